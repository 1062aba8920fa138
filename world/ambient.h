#pragma once
// Small components that make the world look and sound alive: the turning Ferris wheel, the
// spinning display wheels, a light's glow, a sound switched on near a "Finish" object, and the
// label that names the helicopter's current input source. Two more, axper and TerrainRand, do
// nothing in the game. None of them reads or writes the game's shared state.

#include <memory>
#include <string>
#include <vector>

#include "helicopter/profiles/profiles.h"
#include "platform/core/component.h"
#include "platform/core/transform.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace game {

// Turns its object steadily about its own (0, 0, -1) axis: the Ferris wheel.
class FerrisSpin : public cm::Component {
public:
    float speed = 10;   // degrees per second; one turn in 36 seconds

    void onEveryFrame() override;

    static void registerType(cm::TypeRegistration<FerrisSpin>& type) { type.field("speed", &FerrisSpin::speed); }
};

// Spins display wheels about the world's x axis by a step a frame (so the rate follows the frame
// rate, as designed), setting their world rotation outright.
class WheelRot : public cm::Component {
public:
    float wheelSpeed = 0.1f;                     // clamped to -0.4 .. 0.4 every frame (the field itself)
    std::vector<cm::Ref<cm::SceneObject>> wheels;
    float TotalSpeed = 0;                        // degrees a frame, worked out every frame
    float maxSpeed = 50;                         // the scale of wheelSpeed

private:
    float baseNum = 1;                           // the frame count the angle grows with

public:
    void onEveryFrame() override { wheelRot(); }
    void wheelRot();
    float frameCount() const { return baseNum; }

    static void registerType(cm::TypeRegistration<WheelRot>& type);
};

// Shows its glow object only while the light it watches shines (enabled, on an active object).
class lightON : public cm::Component {
public:
    cm::Ref<cm::Light> brakelight;
    cm::Ref<cm::SceneObject> projection;

    void onStart() override;
    void onEveryFrame() override;

    static void registerType(cm::TypeRegistration<lightON>& type) {
        type.field("brakelight", &lightON::brakelight).field("projection", &lightON::projection);
    }
};

// A sound zone: a volume tagged "Finish" coming in switches the sound object on a second later,
// one going out switches it off a second later. The delayed calls are never cancelled, so a quick
// in and out turns it on and then off, each a second late, in that order.
class sounON : public cm::Component {
public:
    cm::Ref<cm::SceneObject> sound;

    void onStart() override;
    void onTriggerEnter(cm::Component& other) override;
    void onTriggerLeave(cm::Component& other) override;
    void on();
    void off();

    static void registerType(cm::TypeRegistration<sounON>& type) {
        type.field("sound", &sounON::sound).op("on", &sounON::on).op("off", &sounON::off);
    }
};

// Keeps its object level whatever its parent does (a Ferris wheel's cabins hang straight down):
// after every per-frame call its world rotation is set back to its heading alone.
class KeepUpright : public cm::Component {
public:
    float heading = 0;   // degrees about the world's up axis

    void onAfterFrame() override { transform().setRotation(cm::Quat::euler(0, heading, 0)); }

    static void registerType(cm::TypeRegistration<KeepUpright>& type) { type.field("heading", &KeepUpright::heading); }
};

// Shows "Keyboard" or "Joystick": the input source of the helicopter's input settings profile.
class CurrentInputText : public cm::Component {
public:
    std::shared_ptr<HelicopterController::profiles::InputSettingsProfile> InputSettings;
    cm::Ref<cm::TextLabel> Text;

    void onEveryFrame() override;

    static void registerType(cm::TypeRegistration<CurrentInputText>& type) {
        type.field("InputSettings", &CurrentInputText::InputSettings).field("Text", &CurrentInputText::Text);
    }
};

// Has no behaviour in the game: its operation and its first-frame and per-frame handlers are
// empty, as designed.
class axper : public cm::Component {
public:
    void onStart() override {}
    void onEveryFrame() override {}
    void smbo() {}

    static void registerType(cm::TypeRegistration<axper>& type) { type.op("smbo", &axper::smbo); }
};

// Settings for scattering copies of an object over the ground that no operation of the game
// reads: they are kept as designed, and nothing is scattered.
class TerrainRand : public cm::Component {
public:
    cm::Ref<cm::SceneObject> objectTemplate;   // the object that would be scattered
    int count = 1000;
    float randomRotationX = 0;
    float randomRotationY = 0;
    float randomRotationZ = 0;

    static void registerType(cm::TypeRegistration<TerrainRand>& type) {
        type.field("objectTemplate", &TerrainRand::objectTemplate)
            .field("count", &TerrainRand::count)
            .field("randomRotationX", &TerrainRand::randomRotationX)
            .field("randomRotationY", &TerrainRand::randomRotationY)
            .field("randomRotationZ", &TerrainRand::randomRotationZ);
    }
};

}  // namespace game
