#include "player/view_modes.h"

#include "platform/core/engine.h"
#include "platform/kits/third_person_character.h"
#include "platform/kits/vehicle/follow_camera.h"
#include "player/first_person.h"

namespace game {

namespace {
void enable(cm::Component* c, bool on) {
    if (c) c->setEnabled(on);
}
void show(const cm::Ref<cm::SceneObject>& o, bool on) {
    if (auto* p = o.get()) p->setActive(on);
}
}  // namespace

void FirstPersonSwitch::onStart() { apply(true); }

// Only on foot: while the player is out of the scene (in a vehicle) the view stays.
void FirstPersonSwitch::Toggle() {
    if (!object().activeInHierarchy()) return;
    firstPerson = !firstPerson;
    apply(true);
}

void FirstPersonSwitch::FirstPerson() {
    if (firstPerson || !object().activeInHierarchy()) return;
    firstPerson = true;
    apply(true);
}

void FirstPersonSwitch::ThirdPerson() {
    if (!firstPerson) return;
    firstPerson = false;
    apply(true);
}

void FirstPersonSwitch::apply(bool switchCameras) {
    cm::SceneObject& me = object();
    cm::Engine& e = engine();
    auto* follow = thirdPersonCamera ? thirdPersonCamera->object().getComponent<cm::PlayerFollowCamera>() : nullptr;
    if (firstPerson) {
        // Look the way the follow camera looked.
        if (auto* cam = thirdPersonCamera.get()) {
            float yaw = cam->transform().eulerAngles().y;
            transform().setRotation(cm::Quat::euler(0, yaw, 0));
        }
        if (follow) followPitch_ = follow->pitch;
    } else if (follow) {
        // Back behind the character's heading, at the height it had: the mouse that looked
        // around in first person turned the idle follow camera too.
        follow->yaw = transform().eulerAngles().y;
        if (followPitch_) follow->pitch = *followPitch_;
    }
    enable(me.getComponent<cm::CharacterUserControl>(), !firstPerson);
    enable(me.getComponent<cm::CharacterMotor>(), !firstPerson);
    enable(me.getComponent<PlayerMove>(), firstPerson);
    show(body, !firstPerson);
    show(eyes, firstPerson);
    show(firstPersonHud, firstPerson);
    show(thirdPersonHud, !firstPerson);
    if (switchCameras) enable(thirdPersonCamera.get(), !firstPerson);
    if (firstPerson) {
        if (auto* look = eyes ? eyes->getComponent<PlayerLook>() : nullptr) look->LockCursor();
    } else {
        e.input.pointerLocked = false;
    }
}

void FirstPersonSwitch::onEveryFrame() {
    cm::Engine& e = engine();
    if (releaseFire_) {
        releaseFire_ = false;
        if (auto* f = fireControl.get()) e.queuePointerRelease(*f);
    }
    if (!firstPerson) return;
    // The pointer is free while the game is paused, so the pause panel can be used.
    e.input.pointerLocked = e.timeScale() > 0;
    if (e.timeScale() > 0 && e.input.keyDown(fireButton))
        if (auto* f = fireControl.get(); f && f->activeInHierarchy()) {
            e.queuePointerPress(*f);
            releaseFire_ = true;
        }
}

// Leaving on foot (into a vehicle) ends first person; the vehicle switches the cameras itself.
void FirstPersonSwitch::onDisabled() {
    if (!firstPerson) return;
    firstPerson = false;
    apply(false);
}

void FirstPersonSwitch::registerType(cm::TypeRegistration<FirstPersonSwitch>& type) {
    type.field("thirdPersonCamera", &FirstPersonSwitch::thirdPersonCamera)
        .field("eyes", &FirstPersonSwitch::eyes)
        .field("body", &FirstPersonSwitch::body)
        .field("firstPersonHud", &FirstPersonSwitch::firstPersonHud)
        .field("thirdPersonHud", &FirstPersonSwitch::thirdPersonHud)
        .field("fireControl", &FirstPersonSwitch::fireControl)
        .field("fireButton", &FirstPersonSwitch::fireButton)
        .field("firstPerson", &FirstPersonSwitch::firstPerson)
        .op("Toggle", &FirstPersonSwitch::Toggle)
        .op("FirstPerson", &FirstPersonSwitch::FirstPerson)
        .op("ThirdPerson", &FirstPersonSwitch::ThirdPerson);
}

}  // namespace game
