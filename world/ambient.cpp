/*
 * Runs small scene effects that work independently of one another: rotations advanced every frame,
 * a glow that follows a light's state, a sound object switched by delayed calls, and a label
 * refreshed from a settings profile.
 */
#include "world/ambient.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace game {

void FerrisSpin::onEveryFrame() {
    transform().rotateAround({0, 0, -1}, speed * engine().deltaTime(), cm::Space::Self);
}

void WheelRot::wheelRot() {
    baseNum += 1;
    if (wheelSpeed >= 0.4f) wheelSpeed = 0.4f;
    else if (wheelSpeed <= -0.4f) wheelSpeed = -0.4f;
    TotalSpeed = maxSpeed * wheelSpeed;
    // baseNum starts at 1, so with wheelSpeed 0.1 and maxSpeed 50 the first call sets 2 * 5 = 10
    // degrees and the next 15. The whole angle is recomputed each time, so changing wheelSpeed
    // makes the wheels jump to a new angle.
    for (auto& wheel : wheels) wheel->transform().setRotation(cm::Quat::euler(baseNum * TotalSpeed, 0, 0));
}

void WheelRot::registerType(cm::TypeRegistration<WheelRot>& type) {
    type.field("wheelSpeed", &WheelRot::wheelSpeed)
        .field("wheels", &WheelRot::wheels)
        .field("TotalSpeed", &WheelRot::TotalSpeed)
        .field("maxSpeed", &WheelRot::maxSpeed)
        .property("baseNum", &WheelRot::frameCount)
        .op("wheelRot", &WheelRot::wheelRot);
}

void lightON::onStart() { projection->setActive(false); }

void lightON::onEveryFrame() {
    cm::Light& light = *brakelight;
    projection->setActive(light.enabled() && light.object().activeInHierarchy());
}

void sounON::onStart() { sound->setActive(false); }

void sounON::onTriggerEnter(cm::Component& other) {
    if (other.object().tag == "Finish") invoke("on", 1);
}

void sounON::onTriggerLeave(cm::Component& other) {
    if (other.object().tag == "Finish") invoke("off", 1);
}

void sounON::on() { sound->setActive(true); }

void sounON::off() { sound->setActive(false); }

void CurrentInputText::onEveryFrame() {
    // Without a profile the label keeps the text it last had.
    if (!InputSettings) return;
    int mode = static_cast<int>(InputSettings->ControlInput);
    // Other values are shown as their number, as an enumeration prints one it has no name for.
    Text->text = mode == 0 ? "Keyboard" : mode == 1 ? "Joystick" : std::to_string(mode);
}

}  // namespace game
