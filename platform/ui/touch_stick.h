#pragma once
// The on-screen stick of a touch screen: a thumb on it walks the player (or drives the car) as the
// keys and a gamepad's stick do. The front end hands it the finger's offset from the stick's
// centre; the stick turns that into the analogue channels "touch x" and "touch y" (-1..1, up
// positive), which the input axes read (content/input/axes.json). Pushed to its rim it also holds
// `runKey` (on foot: run).
//
// Its object is the stick's area (a UiRect); its children draw it (a base and the knob, which it
// moves with the thumb). It shows only on a touch screen (unless `touchOnly` is false) and not
// while any object of `hideWhile` is shown (other controls in its place, the balloon's); while it
// shows, the objects of `standsFor` are hidden (the steering buttons it replaces).

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace cm {

class Input;

class TouchStick : public Component {
public:
    Ref<SceneObject> knob;          // moved with the thumb
    float reach = 0.8f;             // full deflection at this share of the stick's radius from its centre
    float deadZone = 0.15f;         // of full deflection: a thumb resting near the centre reads 0
    float runFrom = 0.9f;           // from this deflection on, `runKey` is held
    std::string runKey = "left shift";
    bool touchOnly = true;
    std::vector<Ref<SceneObject>> standsFor;
    std::vector<Ref<SceneObject>> hideWhile;

    void onEveryFrame() override;
    void onDisabled() override;

    // The stick's value for a thumb at (dx, dy) units of full deflection from the centre (up
    // positive): nothing inside the dead zone, then rising to 1 at full deflection, never more.
    static Vec3 valueAt(float dx, float dy, float deadZone);

    // The front end, between frames: a thumb at (dx, dy) of the stick's radius from its centre
    // (up positive), or let go.
    void hold(Input& input, float dx, float dy);
    void letGo(Input& input);

    // Whether it is on screen to be touched.
    bool shown() const;
    bool held() const { return held_; }
    Vec3 value() const { return value_; }

    static void registerType(TypeRegistration<TouchStick>& type);

private:
    void showParts(bool show);

    bool held_ = false;
    bool runHeld_ = false;
    Vec3 value_, thumb_;
    int shownState_ = -1;   // what its parts were last set to: -1 not yet, 0 hidden, 1 shown
};

}  // namespace cm
