// The control core: thrust mixing with motor spin-up and spin-down, air drag, and the pilot's
// input handler with its source switch.
#include <gtest/gtest.h>

#include <cmath>

#include "helicopter/core/core.h"
#include "helicopter/profiles/profiles.h"
#include "platform/core/log.h"
#include "platform/input/input.h"

using HelicopterController::core::Core;
using HelicopterController::profiles::InputSettingsProfile;
using InputType = Core::InputHandler::InputType;

namespace {

// ---- mixer --------------------------------------------------------------------------------------

TEST(Mixer, BootingFromRestReachesTheThresholdAfter161StepsAndMixesAtThe162nd) {
    // The mixer keeps a pointer to this log. It is declared first and therefore destroyed after
    // the mixer.
    cm::Log log;
    log.echo = false;
    Core::Mixer mixer;
    mixer.fixedDeltaTime = 0.02f;
    mixer.log = &log;
    for (int step = 1; step <= 161; ++step) {
        mixer.Refresh(0, 0.2f, 0.8f, 0, 0, true);
        ASSERT_TRUE(mixer.Booting) << "step " << step;
        // Each ESC value moves 1 % of the way to 0.2 per step.
        ASSERT_NEAR(mixer.ESC_Value_Rear, 0.2f * (1 - std::pow(0.99f, step)), 1e-5f) << "step " << step;
        // The shaft value is the mean of the four ESC values, here all equal. After 160 steps it
        // is 0.2 x (1 - 0.99^160) = 0.15994, just short of 0.16, and after 161 steps it is
        // 0.16035.
        if (step < 161) { ASSERT_LT(mixer.ShaftValue, 0.16f) << "step " << step; }
    }
    EXPECT_GE(mixer.ShaftValue, 0.16f);
    EXPECT_EQ(log.count("Enginge booting..."), 161);

    // Refresh compares the shaft value left by the previous step, so step 161 still boots although
    // it ends above the threshold, and only this call mixes.
    mixer.Refresh(0, 0.2f, 0.8f, 0, 0, true);
    EXPECT_FALSE(mixer.Booting);
    // The mixed idle level replaces the booting level at once.
    EXPECT_FLOAT_EQ(mixer.ESC_Value_Front, 0.2f);
    EXPECT_FLOAT_EQ(mixer.ShaftValue, 0.2f);
    EXPECT_EQ(log.count("Enginge booting..."), 161);
}

// The first five numbers are inputs and the last five the expected outputs. Refresh takes throttle
// before the idle level and the maximum difference, unlike the order of the fields here.
struct MixCase {
    const char* name;
    float minEsc, maxDiff, throttle, pitch, roll;
    float rear, front, left, right, shaft;
};

// A correction splits its difference around the collective, then shifts the pair to stay within
// 0..1. Full pitch at idle wants 0.2 + 0.4 and 0.2 - 0.4, and raising both by 0.2 gives 0.8 and 0.
// If the difference exceeds 1, the upper limit wins: 1.2 puts one motor at 1 and the other at
// -0.2.
const MixCase kMixCases[] = {
    {"idle with no correction", 0.2f, 0.8f, 0, 0, 0, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f},
    {"full pitch at idle lifts the rear and keeps the moment", 0.2f, 0.8f, 0, 1, 0, 0.8f, 0, 0.2f, 0.2f, 0.3f},
    {"negative pitch at idle mirrors onto the front", 0.2f, 0.8f, 0, -1, 0, 0, 0.8f, 0.2f, 0.2f, 0.3f},
    {"full throttle and left roll give way below the top", 0.2f, 0.8f, 1, 0, -1, 1, 1, 0.2f, 1, 0.8f},
    {"a pitch beyond both margins leaves the front at -0.2", 0.5f, 1, 0, 1.2f, 0, 1, -0.2f, 0.5f, 0.5f, 0.45f},
    {"a roll beyond both margins leaves the right at -0.2", 0.5f, 1, 0, 0, 1.2f, 0.5f, 0.5f, 1, -0.2f, 0.45f},
    {"half throttle is the middle of idle..full", 0.2f, 0.8f, 0.5f, 0, 0, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f},
};

class MixCases : public testing::TestWithParam<MixCase> {};

TEST_P(MixCases, SpreadsTheCollectiveAndCorrections) {
    const MixCase& c = GetParam();
    Core::Mixer mixer;
    // With the shaft value left below the threshold, Refresh would take the booting branch and
    // ignore throttle and corrections.
    mixer.ShaftValue = 1;   // running: past the booting threshold
    mixer.Refresh(c.throttle, c.minEsc, c.maxDiff, c.pitch, c.roll, true);
    EXPECT_FALSE(mixer.Booting);
    EXPECT_NEAR(mixer.ESC_Value_Rear, c.rear, 1e-5f);
    EXPECT_NEAR(mixer.ESC_Value_Front, c.front, 1e-5f);
    EXPECT_NEAR(mixer.ESC_Value_Left, c.left, 1e-5f);
    EXPECT_NEAR(mixer.ESC_Value_Right, c.right, 1e-5f);
    // The shaft value is the plain mean, negative values included: (1 - 0.2 + 0.5 + 0.5) / 4 =
    // 0.45.
    EXPECT_NEAR(mixer.ShaftValue, c.shaft, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Mixer, MixCases, testing::ValuesIn(kMixCases));

TEST(Mixer, DisarmedEachValueKeeps98Point2PercentPerStepAndBootingStands) {
    Core::Mixer mixer;
    mixer.ESC_Value_Rear = 1;
    mixer.ESC_Value_Front = 0.5f;
    mixer.ESC_Value_Left = 0.8f;
    mixer.ESC_Value_Right = 0.2f;
    mixer.Booting = true;
    // Full throttle, pitch and roll are passed on purpose: while disarmed they have no influence,
    // and the values only decay.
    mixer.Refresh(1, 0.2f, 0.8f, 1, 1, false);
    EXPECT_FLOAT_EQ(mixer.ESC_Value_Rear, 0.982f);
    EXPECT_FLOAT_EQ(mixer.ESC_Value_Front, 0.491f);
    mixer.Refresh(1, 0.2f, 0.8f, 1, 1, false);
    EXPECT_FLOAT_EQ(mixer.ESC_Value_Rear, 0.982f * 0.982f);
    // The four values add up to 2.5, so the mean starts at 0.625 and is about 0.6027 after two
    // steps.
    EXPECT_FLOAT_EQ(mixer.ShaftValue, (0.982f * 0.982f) * (1 + 0.5f + 0.8f + 0.2f) * 0.25f);
    EXPECT_TRUE(mixer.Booting);
}

TEST(Mixer, ReArmingAboveTheThresholdMixesAtOnceAndBelowItBootsAgain) {
    Core::Mixer mixer;
    mixer.ShaftValue = 1;
    mixer.Refresh(0, 0.2f, 0.8f, 0, 0, true);
    // Ten disarmed steps leave 0.2 x 0.982^10 = 0.167, still above the threshold, so arming again
    // goes straight to the mixed level 0.2 + 0.5 x 0.8 = 0.6.
    for (int i = 0; i < 10; ++i) mixer.Refresh(0, 0.2f, 0.8f, 0, 0, false);
    ASSERT_GE(mixer.ShaftValue, 0.16f);
    mixer.Refresh(0.5f, 0.2f, 0.8f, 0, 0, true);
    EXPECT_FALSE(mixer.Booting);
    EXPECT_FLOAT_EQ(mixer.ShaftValue, 0.6f);

    // From 0.6 a hundred steps leave about 0.098, which is below 0.16 and forces another boot.
    for (int i = 0; i < 100; ++i) mixer.Refresh(0, 0.2f, 0.8f, 0, 0, false);
    ASSERT_LT(mixer.ShaftValue, 0.16f);
    mixer.Refresh(0.5f, 0.2f, 0.8f, 0, 0, true);
    EXPECT_TRUE(mixer.Booting);
}

// ---- wind ---------------------------------------------------------------------------------------

TEST(Wind, DragIsMultiplierToThePowTimesMassTimesSpeedTimesVelocity) {
    Core::WindClass wind;
    EXPECT_EQ(wind.WindForce(), cm::Vec3{});
    wind.Refresh({100, 0, 0}, 0.175f, 2, 2);
    // The arguments after the velocity are multiplier, power and mass. 0.175^2 = 0.030625, and
    // times mass 2, speed 100 and velocity 100 this gives 612.5 against the motion.
    EXPECT_NEAR(wind.WindForce().x, -0.030625f * 2 * 100 * 100, 0.01f);
    // Against the motion, growing with the square of the speed.
    wind.Refresh({0, -30, 40}, 0.175f, 2, 1);
    // The speed is the length of the whole vector, 50 for (0, -30, 40), and it scales every
    // component. Squaring the components separately would give 30 x 30 here instead of 50 x 30.
    EXPECT_NEAR(wind.WindForce().y, 0.030625f * 50 * 30, 1e-3f);
    EXPECT_NEAR(wind.WindForce().z, -0.030625f * 50 * 40, 1e-3f);
}

// ---- input handler ------------------------------------------------------------------------------

class InputHandlerTest : public testing::Test {
protected:
    // The input has to begin its frame before the handler refreshes, so that the handler sees the
    // keys pressed since the last call.
    void frame(float dt = 0.02f) {
        input.beginFrame(dt);
        handler.Refresh(profile, input, dt);
    }
    // The key is down for exactly one frame. The release is seen by the next frame, so a later tap
    // counts as a new press.
    void tap(int code) {
        input.pressKey(code);
        frame();
        input.releaseKey(code);
    }
    cm::Input input;
    InputSettingsProfile profile;
    Core::InputHandler handler;
};

TEST_F(InputHandlerTest, StartsWithTheDefaults) {
    EXPECT_EQ(handler.ControlInput(), InputType::Keyboard);
    EXPECT_EQ(handler.Throttle, 0);
    EXPECT_EQ(handler.Yaw, 0);
}

TEST_F(InputHandlerTest, KeyboardAxesAreReadRawAndClamped) {
    input.overrideAxis("KeyboardPitch", 0.5f);   // a curve would give 0.5 too; use 0.25
    input.overrideAxis("KeyboardRoll", 0.25f);
    input.overrideAxis("KeyboardYaw", -1);
    input.overrideAxis("KeyboardThrottle", -1);
    frame();
    // The default roll curve would turn 0.25 into 0.15625, so this value tells raw reading from
    // curved reading.
    EXPECT_FLOAT_EQ(handler.Roll, 0.25f);   // no response curve in keyboard mode
    EXPECT_FLOAT_EQ(handler.Pitch, 0.5f);
    EXPECT_FLOAT_EQ(handler.Yaw, -1);
    EXPECT_EQ(handler.Throttle, 0);          // negative throttle is clamped after smoothing
    frame();
    EXPECT_EQ(handler.Throttle, 0);
}

TEST_F(InputHandlerTest, ThrottleSmoothsAtTwiceTheFrameTime) {
    input.overrideAxis("KeyboardThrottle", 1);
    frame(0.1f);
    // The smoothing weight is 2 x 0.1 = 0.2: the first frame goes from 0 to 0.2, and the second
    // adds 0.2 x 0.8 to reach 0.36.
    EXPECT_NEAR(handler.Throttle, 0.2f, 1e-6f);
    frame(0.1f);
    EXPECT_NEAR(handler.Throttle, 0.36f, 1e-6f);
    // A frame of half a second or more jumps to the raw value.
    input.overrideAxis("KeyboardThrottle", 0.7f);
    frame(0.5f);
    EXPECT_FLOAT_EQ(handler.Throttle, 0.7f);
}

TEST_F(InputHandlerTest, JoystickAxesGoThroughTheCurvesAndTheThrottleStickIsNegated) {
    // Set before the frame, the source is copied before the axes are read, so the joystick already
    // counts in this frame.
    profile.ControlInput = InputType::Joystick;
    input.overrideAxis("Left_Y", 0.25f);
    input.overrideAxis("Left_X", -0.5f);
    input.overrideAxis("Right_X", 1);
    input.overrideAxis("Right_Y", 1);   // stick pulled down
    // Half a second makes the smoothing weight 1, so the throttle checks below see the final value
    // after one frame.
    frame(0.5f);
    EXPECT_EQ(handler.ControlInput(), InputType::Joystick);
    // Between flat keys at 0 and 1 the curve is 3x^2 - 2x^3, so 0.25 gives 0.1875 - 0.03125 =
    // 0.15625.
    EXPECT_FLOAT_EQ(handler.Pitch, 0.15625f);
    EXPECT_FLOAT_EQ(handler.Roll, -0.5f);
    EXPECT_FLOAT_EQ(handler.Yaw, 1);
    EXPECT_EQ(handler.Throttle, 0);
    input.overrideAxis("Right_Y", -1);  // stick pushed up
    frame(0.5f);
    EXPECT_FLOAT_EQ(handler.Throttle, 1);
    // The keyboard axes are not read in joystick mode.
    input.overrideAxis("KeyboardYaw", -1);
    frame();
    EXPECT_FLOAT_EQ(handler.Yaw, 1);
}

TEST_F(InputHandlerTest, TheSwitchFrameKeepsTheCommandsAndTheNextFrameReadsTheOtherSource) {
    input.overrideAxis("KeyboardYaw", 0.5f);
    input.overrideAxis("KeyboardThrottle", 1);
    input.overrideAxis("Right_X", -1);
    frame();
    float throttleBefore = handler.Throttle;
    ASSERT_FLOAT_EQ(handler.Yaw, 0.5f);

    tap(112);
    EXPECT_EQ(profile.ControlInput, InputType::Joystick);   // the shared profile is flipped
    EXPECT_EQ(handler.ControlInput(), InputType::Keyboard); // the handler copies it next frame
    EXPECT_FLOAT_EQ(handler.Yaw, 0.5f);
    // One more smoothing step would have moved the throttle from 0.04 to 0.0784, so equality shows
    // that the switch frame leaves it alone.
    EXPECT_FLOAT_EQ(handler.Throttle, throttleBefore);      // not smoothed either

    frame();
    EXPECT_EQ(handler.ControlInput(), InputType::Joystick);
    EXPECT_FLOAT_EQ(handler.Yaw, -1);

    tap(112);
    EXPECT_EQ(profile.ControlInput, InputType::Keyboard);
}

TEST_F(InputHandlerTest, AChangedSwitchKeyTakesEffectFromTheNextFrame) {
    profile.KeycodeChangeInput = 'k';
    tap('k');   // the handler still listens to P this frame; it copies K now
    EXPECT_EQ(profile.ControlInput, InputType::Keyboard);
    // The handler has copied the new key by now, so the old one no longer switches.
    tap(112);
    EXPECT_EQ(profile.ControlInput, InputType::Keyboard);
    tap('k');
    EXPECT_EQ(profile.ControlInput, InputType::Joystick);
}

TEST_F(InputHandlerTest, AnUnknownSourceReadsNothing) {
    input.overrideAxis("KeyboardYaw", 0.5f);
    frame();
    // A first keyboard frame has set yaw to 0.5. With an unknown source the handler keeps its last
    // commands rather than returning them to zero, so the new axis value must not show up.
    profile.ControlInput = static_cast<InputType>(7);
    input.overrideAxis("KeyboardYaw", -0.5f);
    frame();
    EXPECT_FLOAT_EQ(handler.Yaw, 0.5f);
    tap(112);   // only Keyboard and Joystick are flipped
    EXPECT_EQ(static_cast<int>(profile.ControlInput), 7);
}

}  // namespace
