#pragma once
// The prize wheel: spins on request and leaves its prize pending for the fortune panel.
//
// The wheel is the object that carries SpinWheel; it turns about its z axis (world Euler z, in
// degrees) and segment i of `prize` is under the pointer when the wheel stands at
// i x anglePerItem degrees.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/curve.h"
#include "platform/core/scene_object.h"

namespace game {

class SpinWheel : public cm::Component {
public:
    std::vector<int> prize;                         // prize code of each segment, in segment order
    std::vector<cm::ResponseCurve> animationCurves; // easing: elapsed fraction -> turned fraction

private:
    bool spinning = false;
    float anglePerItem = 0;   // width of one segment in degrees
    int randomTime = 0;       // 1 to 3: full turns and 5-second units of this spin
    int itemNumber = 0;       // winning segment of this spin

public:
    static inline int spin = 0;           // 1: spin as soon as the wheel is idle
    static inline int winnerNumber = 0;   // prize code of the last finished spin
    static inline bool b = false;         // the last spin's prize is still to be granted

    cm::Ref<cm::SceneObject> spinBtn;     // the free-spin control

    void onStart() override;
    void onEveryFrame() override;
    void onDisabled() override;

    // The free-spin control (the spelling is the name its control binds to, on purpose).
    void spinnnnning();
    // The spin routine: turns the wheel to the absolute angle maxAngle over `time` seconds.
    cm::Routine SpinTheWheel(float time, float maxAngle);

    bool isSpinning() const { return spinning; }

    static void registerType(cm::TypeRegistration<SpinWheel>& type) {
        type.field("prize", &SpinWheel::prize)
            .field("animationCurves", &SpinWheel::animationCurves)
            .field("spinBtn", &SpinWheel::spinBtn)
            .op("spinnnnning", &SpinWheel::spinnnnning);
    }

private:
    float ease(int curve, float fraction) const;
    void setWheelAngle(float z);
    // The end of a spin: exactly on the segment, the prize logged and granted.
    void finishSpin();
    void grant();

    float targetAngle_ = 0;   // where the running spin ends
    int spinSerial_ = 0;      // which spin the running routine belongs to
};

}  // namespace game
