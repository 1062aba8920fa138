/*
 * Holds two unrelated trigger components. Animator_switch turns the player between walking and
 * swimming as the Player tag enters and leaves its volume, through one setUp that changes
 * animations, sound, jumping, camera and speed together, and raises VehicleKit::forceExit for
 * vehicles. AddRig lets a prop be knocked about: a vehicle gives it a body, a timer takes the body
 * away, and onEveryFrame puts the prop back once it is out of sight.
 */
#include "player/swimming.h"

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/kits/third_person_character.h"
#include "platform/kits/vehicle/vehicle_kit.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/visibility.h"

namespace game {

namespace {
constexpr float kWaterLine = 40.7f;
constexpr float kPropMass = 90;
constexpr float kKnockedSeconds = 5;
}  // namespace

// ---- the swimming zone ----------------------------------------------------------------------

void Animator_switch::setUp(const std::shared_ptr<cm::AnimationSet>& set, bool audio, bool jump, float cameraHeight,
                            float moveSpeedMultiplier) {
    // Each part is applied on its own, so an unset reference or a missing component skips that
    // part and the rest still changes.
    cm::SceneObject* p = Player.get();
    if (p && set)
        if (auto* anim = p->getComponentInChildren<cm::AnimationPlayer>()) anim->setAnimationSet(set);
    if (p)
        if (auto* sound = p->getComponent<cm::AudioSource>()) sound->setEnabled(audio);
    if (auto* j = Jump_button.get()) j->setActive(jump);
    if (auto* cam = Main_camera.get()) cam->setTargetOffsetHeight(cameraHeight);
    if (p)
        if (auto* motor = p->getComponent<cm::CharacterMotor>()) {
            motor->moveSpeedMultiplier = moveSpeedMultiplier;
            motor->jumpAllowed = jump;   // the jump key as well as the button
        }
}

void Animator_switch::onTriggerEnter(cm::Component& otherVolume) {
    const std::string& tag = otherVolume.object().tag;
    // Both tags are tested, each on its own.
    if (tag == "Player") {
        setUp(Swimming, false, false, 2.2f, 9);
        if (cm::SceneObject* p = Player.get()) {
            cm::Vec3 at = p->transform().position();
            // Only the height changes: a player entering at (12, 38, -5) is put at (12, 40.7, -5).
            p->transform().setPosition({at.x, kWaterLine, at.z});
        }
    }
    if (tag == "Vehicle") cm::VehicleKit::forceExit = true;
}

void Animator_switch::onTriggerLeave(cm::Component& otherVolume) {
    const std::string& tag = otherVolume.object().tag;
    if (tag == "Player") setUp(General, true, true, 1.7f, 1);
    // Deliberately lowered by the first vehicle out, even if another is still in the water.
    if (tag == "Vehicle") cm::VehicleKit::forceExit = false;
}

// A copy refreshed every frame, so a value written to havasar does not last or reach forceExit.
void Animator_switch::onEveryFrame() { havasar = cm::VehicleKit::forceExit; }

void Animator_switch::GetCar() { setUp(General, true, true, 1.7f, 1.3f); }

void Animator_switch::registerType(cm::TypeRegistration<Animator_switch>& type) {
    type.field("General", &Animator_switch::General)
        .field("Swimming", &Animator_switch::Swimming)
        .field("Player", &Animator_switch::Player)
        .field("Jump_button", &Animator_switch::Jump_button)
        .field("Main_camera", &Animator_switch::Main_camera)
        .field("havasar", &Animator_switch::havasar)
        .op("GetCar", &Animator_switch::GetCar)
        .op("offParticle", &Animator_switch::offParticle);
}

// ---- the street props ---------------------------------------------------------------------------

void AddRig::onStart() {
    // Taken once at the start, so a prop hit again while displaced still returns to its first
    // place.
    pos = transform().position();
    rot = transform().rotation();
    if (auto* m = object().getComponent<cm::MeshRenderer>()) rend.reset(m);
    else if (auto* model = object().getComponent<cm::ModelRenderer>()) rend.reset(model);
}

cm::RigidBody* AddRig::body() const {
    // A body switched off is a body taken away (the engine keeps the component for the next hit).
    auto* rb = object().getComponent<cm::RigidBody>();
    return rb && rb->enabled() ? rb : nullptr;
}

void AddRig::onTriggerEnter(cm::Component& otherVolume) {
    // A prop whose body is still on ignores further hits, so the five seconds are not restarted.
    if (otherVolume.object().tag != "Vehicle" || body()) return;
    cm::RigidBody* rb = object().getComponent<cm::RigidBody>();
    if (rb) {
        rb->setEnabled(true);
    } else {
        rb = &object().addComponent<cm::RigidBody>();
    }
    rb->setMass(kPropMass);
    invoke("removeRigidBody", kKnockedSeconds);
    trig = true;
}

void AddRig::removeRigidBody() {
    if (auto* rb = body()) rb->setEnabled(false);
}

bool AddRig::rendererSeen() const {
    cm::Component* r = rend.get();
    if (auto* m = dynamic_cast<cm::MeshRenderer*>(r)) return cm::isVisibleToAnyCamera(*m);
    if (auto* model = dynamic_cast<cm::ModelRenderer*>(r)) return cm::isVisibleToAnyCamera(*model);
    // With no renderer found, the prop counts as unseen and goes back on the next onEveryFrame.
    return false;
}

void AddRig::onEveryFrame() {
    if (!trig || rendererSeen()) return;
    removeRigidBody();
    // Without this, a prop hit at 0 s, put back at 2 s and hit again at 4 s would lose its new
    // body at 5 s, after one second instead of five.
    cancelInvoke("removeRigidBody");
    transform().setPosition(pos);
    transform().setRotation(rot);
    log("-");
    trig = false;
}

void AddRig::registerType(cm::TypeRegistration<AddRig>& type) {
    type.op("removeRigidBody", &AddRig::removeRigidBody);
}

}  // namespace game
