/*
 * Lets the character ride the jetpack and collect gates. mtnelHelnel calls enter or leave
 * depending on okey, and those two switch the parent, animation set, gravity, controls, cameras
 * and panels in opposite directions. While okey is set, onEveryFrame turns the codes stored by
 * verev and bldo into movement and keeps the last forward or back choice in b, which eff01 reads
 * for its tilt. The gate count and the mission panel work whether or not anyone is flying.
 */
#include "vehicles/jetpack.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/kits/third_person_character.h"
#include "platform/kits/vehicle/traffic.h"
#include "platform/physics/character_controller.h"
#include "platform/render/render.h"
#include "player/view_modes.h"
#include "services/advertising.h"

namespace game {

namespace {
// Where the character sits on the jetpack, in the jetpack's axes.
constexpr cm::Vec3 kSeat{0, 0.0075f, -0.001f};
}  // namespace

// Keeps the body in rb so enter and leave can switch its gravity; with no person or no body, rb
// stays empty and they skip that step.
void jetpack::onStart() {
    if (cm::SceneObject* p = person.get()) rb.reset(p->getComponent<cm::RigidBody>());
}

// An index past the end gives null, which show ignores, so a scene with fewer panels skips the
// absent ones.
cm::SceneObject* jetpack::panel(size_t index) { return index < Panels.size() ? Panels[index].get() : nullptr; }

void jetpack::onEveryFrame() {
    // Sits above the flight check so the count also refreshes on foot; after three gates it reads
    // "3 /7".
    if (auto* label = DiamondText.get()) label->text = std::to_string(diamond) + " /7";
    if (!okey) return;

    // Along the world's axes, whichever way the jetpack faces.
    cm::Transform& t = transform();
    const float dt = engine().deltaTime();
    // This switch and the next both run each frame, so a code from each combines, such as climbing
    // while going forward. Up and down run at 2 units a second, sideways at 2 * 3 = 6.
    switch (i) {
        case 1: t.setPosition(t.position() + verx * dt); break;
        case -1: t.setPosition(t.position() + niz * dt); break;
        case 2: t.setPosition(t.position() + aj * dt * 3); break;
        case -2: t.setPosition(t.position() + dzax * dt * 3); break;
        default: break;
    }
    // Forward covers 5 * 1.5 = 7.5 units a second, back 4 * 1.5 = 6. Turning shares this code, so
    // it replaces that motion but leaves b alone: going from 3 to 4 keeps b at 3, and eff01 still
    // applies its +8 degrees.
    switch (a) {
        case 3:
            t.setPosition(t.position() + uxix * dt * 1.5f);
            b = 3;
            break;
        case -3:
            t.setPosition(t.position() + het * dt * 1.5f);
            b = -3;
            break;
        // The up and down vectors double as the turn: 40 degrees a second about its own up.
        case 4: t.rotate(verx * dt * 20); break;
        case -4: t.rotate(niz * dt * 20); break;
        case 0: b = 0; break;
        default: break;
    }
}

// Once per press, not scaled by time; nothing levels it again, as designed.
void jetpack::eff01() {
    if (b == 3) transform().rotate({8, 0, 0});
    else if (b == -3) transform().rotate({-8, 0, 0});
}

void jetpack::setAnimationSet(const std::shared_ptr<cm::AnimationSet>& set) {
    cm::SceneObject* p = person.get();
    // A null set leaves the character's current animations in place.
    if (!p || !set) return;
    if (auto* player = p->getComponentInChildren<cm::AnimationPlayer>()) player->setAnimationSet(set);
}

void jetpack::setCharacterControls(bool on) {
    cm::SceneObject* p = person.get();
    if (!p) return;
    if (auto* control = p->getComponent<cm::CharacterUserControl>()) control->setEnabled(on);
    if (auto* capsule = p->getComponent<cm::CharacterController>()) capsule->setEnabled(on);
}

void jetpack::mtnelHelnel() {
    // Both ways, before anything else.
    if (Ad::ad) Ad::ad->AdUnity();
    if (okey) leave();
    else enter();
}

// The motion codes are kept for the next flight, as designed.
void jetpack::leave() {
    cm::SceneObject* p = person.get();
    setAnimationSet(General);
    if (p) p->setParent(nullptr, true);
    show(fires.get(), false);
    okey = false;
    show(panel(0), false);
    if (auto* body = rb.get()) body->setUseGravity(true);
    setCharacterControls(true);
    if (cm::SceneObject* cam = PersonCamera.get()) {
        if (auto* traffic = cam->getComponent<cm::TrafficSpawner>()) traffic->setEnabled(true);
        if (auto* view = cam->getComponent<cm::Camera>()) view->setEnabled(true);
    }
    show(panel(1), false);
    show(MainCamera.get(), false);
    show(panel(2), true);
    // Runs last, once the on-foot controls and camera are back on. Clearing the flag first means
    // each ride restores first person at most once, and a player who entered in third person stays
    // there.
    if (firstPersonBefore_) {
        firstPersonBefore_ = false;
        if (auto* view = p ? p->getComponent<FirstPersonSwitch>() : nullptr) view->FirstPerson();
    }
}

void jetpack::enter() {
    cm::SceneObject* p = person.get();
    // The eyes' camera goes before the flying camera shows.
    firstPersonBefore_ = false;
    if (auto* view = p ? p->getComponent<FirstPersonSwitch>() : nullptr; view && view->firstPerson) {
        firstPersonBefore_ = true;
        view->ThirdPerson();
    }
    if (p) p->setParent(&object(), true);
    setAnimationSet(JetPack);
    if (p) {
        p->transform().setPosition(transform().position());
        // Local values are relative to the parent, so setParent has to come first. The seat offset
        // replaces the world position just set, and the identity rotation lines the character up
        // with the jetpack.
        p->transform().setLocalPosition(kSeat);
        p->transform().setLocalRotation(cm::Quat{});
    }
    show(fires.get(), true);
    okey = true;
    show(panel(0), true);
    setCharacterControls(false);
    if (cm::SceneObject* cam = PersonCamera.get()) {
        if (auto* view = cam->getComponent<cm::Camera>()) view->setEnabled(false);
        if (auto* traffic = cam->getComponent<cm::TrafficSpawner>()) traffic->setEnabled(false);
    }
    show(MainCamera.get(), true);
    if (auto* body = rb.get()) body->setUseGravity(false);
    show(panel(2), false);
}

// The button shows for the player; independently, every gate that comes in is counted and
// removed, flying or not.
void jetpack::onTriggerEnter(cm::Component& otherVolume) {
    cm::SceneObject& other = otherVolume.object();
    if (other.tag == "Player") show(JetButton.get(), true);
    if (other.tag == "darpas") {
        ++diamond;
        // Tested for exactly 7, so the hint is hidden once; a later gate still raises the count
        // but leaves the hint alone.
        if (diamond == 7) show(tekst.get(), false);
        destroy(other);
    }
}

void jetpack::onTriggerLeave(cm::Component& otherVolume) {
    if (otherVolume.object().tag == "Player") show(JetButton.get(), false);
}

void jetpack::Mission() {
    if (bolo) {
        if (auto* player = anim.get()) player->play("panel02");
        bolo = false;
    } else {
        if (auto* player = anim.get()) player->play("panel01");
        bolo = true;
    }
}

void jetpack::MissionDiamonds() {
    show(panel(3), true);
    if (auto* player = anim.get()) player->play("panel02");
    // Marks the panel closed, so the next Mission call plays the opening animation instead of
    // closing it again.
    bolo = false;
}

// Leaves diamond as it is, so gates counted before the mission opened still count towards the
// seven.
void jetpack::openMission() {
    show(panel(3), false);
    show(tekst.get(), true);
    show(JetMission.get(), true);
    if (Ad::ad) Ad::ad->AdGoogle();
}

void jetpack::registerType(cm::TypeRegistration<jetpack>& type) {
    type.field("person", &jetpack::person)
        .field("fires", &jetpack::fires)
        .field("tekst", &jetpack::tekst)
        .field("Panels", &jetpack::Panels)
        .field("anim", &jetpack::anim)
        .field("MainCamera", &jetpack::MainCamera)
        .field("JetButton", &jetpack::JetButton)
        .field("PersonCamera", &jetpack::PersonCamera)
        .field("General", &jetpack::General)
        .field("JetPack", &jetpack::JetPack)
        .field("diamond", &jetpack::diamond)
        .field("DiamondText", &jetpack::DiamondText)
        .field("JetMission", &jetpack::JetMission)
        .property("flying", &jetpack::flying)
        .property("missionPanelOpen", &jetpack::missionPanelOpen)
        .property("verticalCode", &jetpack::verticalCode)
        .property("forwardCode", &jetpack::forwardCode)
        .op("verev", &jetpack::verev)
        .op("bldo", &jetpack::bldo)
        .op("mtnelHelnel", &jetpack::mtnelHelnel)
        .op("eff01", &jetpack::eff01)
        .op("Mission", &jetpack::Mission)
        .op("MissionDiamonds", &jetpack::MissionDiamonds)
        .op("openMission", &jetpack::openMission);
}

}  // namespace game
