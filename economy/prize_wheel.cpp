#include "economy/prize_wheel.h"

#include "economy/fortune.h"
#include "platform/core/engine.h"
#include "state/wallet.h"

namespace game {

namespace {

// What each prize code wins; codes 2 and 6 spin again. Any other code wins nothing.
struct Prize {
    int code;
    int coins;
    int diamonds;
    bool spinAgain;
};
constexpr Prize kPrizes[] = {
    {1, 0, 10, false},   {2, 0, 0, true},      {3, 20000, 0, false}, {4, 200, 0, false},
    {5, 0, 100, false},  {6, 0, 0, true},      {7, 0, 250, false},   {8, 10000, 0, false},
    {9, 1000, 0, false}, {10, 0, 100, false},  {11, 200, 0, false},  {12, 5000, 0, false},
};

}  // namespace

void SpinWheel::onStart() {
    spinning = false;
    if (prize.empty()) {
        // A wheel without segments cannot spin (and must not divide by zero).
        engine().log.error(engine().describe(*this) + ": prize has no entries; the wheel will not spin");
        anglePerItem = 0;
    } else {
        // Integer division on purpose: 7 segments are 51 degrees wide, not 51.43.
        anglePerItem = static_cast<float>(360 / static_cast<int>(prize.size()));
    }
    if (animationCurves.empty())
        engine().log.error(engine().describe(*this) + ": animationCurves has no entries; the wheel turns at an even pace");
    spin = 0;
}

void SpinWheel::onEveryFrame() {
    if (spin != 1 || spinning || prize.empty()) return;
    randomTime = engine().random.range(1, 4);
    itemNumber = engine().random.range(0, static_cast<int>(prize.size()));
    startRoutine(SpinTheWheel(5.0f * randomTime, 360.0f * randomTime + anglePerItem * itemNumber));
    spin = 0;
}

void SpinWheel::spinnnnning() {
    spin = 1;
    spinBtn->setActive(false);
}

cm::Routine SpinWheel::SpinTheWheel(float time, float maxAngle) {
    spinning = true;
    const int serial = ++spinSerial_;
    float timer = 0;
    float startAngle = transform().eulerAngles().z;
    maxAngle = maxAngle - startAngle;   // so the wheel ends at the absolute angle of the spin start
    targetAngle_ = startAngle + maxAngle;
    int animationCurveNumber = engine().random.range(0, static_cast<int>(animationCurves.size()));
    log("Animation Curve No. : " + std::to_string(animationCurveNumber));

    while (timer < time) {
        setWheelAngle(startAngle + maxAngle * ease(animationCurveNumber, timer / time));
        timer += engine().deltaTime();
        co_await cm::nextFrame();
        if (!spinning || serial != spinSerial_) co_return;   // settled when the wheel was hidden
    }
    finishSpin();
}

// Hiding the wheel (closing its panel) ends the routine with it. Settle the spin at once, so a
// paid spin's prize is not lost and the wheel does not stay busy for the rest of the scene.
void SpinWheel::onDisabled() {
    if (spinning) finishSpin();
}

void SpinWheel::finishSpin() {
    // Exactly on the segment, whatever the curve's last value.
    setWheelAngle(targetAngle_);
    spinning = false;
    int v = prize[static_cast<size_t>(itemNumber)];
    log("Prize: " + std::to_string(v));
    winnerNumber = v;
    b = true;
    grant();
}

// An unknown code grants nothing and leaves b set until a later prize is granted (as designed).
void SpinWheel::grant() {
    for (const Prize& p : kPrizes) {
        if (!(b && winnerNumber == p.code)) continue;
        addToBalance(fortune::addCoin, p.coins);
        addToBalance(fortune::addDiamond, p.diamonds);
        if (p.spinAgain) spin = 1;
        b = false;
    }
}

float SpinWheel::ease(int curve, float fraction) const {
    if (curve < 0 || static_cast<size_t>(curve) >= animationCurves.size()) {
        // No easing curve in the scene: turn at an even pace rather than not at all.
        return fraction;
    }
    return animationCurves[static_cast<size_t>(curve)].evaluate(fraction);
}

void SpinWheel::setWheelAngle(float z) { transform().setEulerAngles(cm::Vec3{0, 0, z}); }

}  // namespace game
