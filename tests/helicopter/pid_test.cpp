// The rate controllers: incremental output, clamping only when a bound is set, no anti-windup.
#include <gtest/gtest.h>

#include <vector>

#include "helicopter/physics/pid.h"

using HelicopterController::physics::PIDController;
using HelicopterController::physics::PIDSettings;
using HelicopterController::physics::Vector2;

namespace {

// Feeds a PIDController scripted sequences of errors and compares Output after each Refresh. A
// call adds its share to the Output left by the call before, so each case is an ordered history
// that begins with a fresh controller at zero. UpdateSettings supplies the gains before the first
// Refresh and leaves that history in place. The separate tests pin down the sign of the error, the
// state kept across a change of gains, and the constructors and copying of PIDSettings.
struct PidCase {
    const char* name;
    PIDSettings gains;
    std::vector<float> errors;     // target - current of each call, tdt 0.02
    std::vector<float> outputs;    // Output after each call
    float integralAfter;           // the accumulator after the last call
};

const PidCase kPidCases[] = {
    {"three-argument gains leave the output unbounded", PIDSettings(1, 0, 0), {10, 10, 10, 10, 10, 10, 10},
     {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f}, 0},
    {"limits -1..1 stop the output at 1 after five calls", PIDSettings(1, 0, 0, {-1, 1}), {10, 10, 10, 10, 10, 10, 10},
     {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f}, 0},
    {"the integral grows by 0.2 per call", PIDSettings(0, 1, 0, {-1, 1}),
     {10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
     // Output += reset x tdt with reset 0.2, 0.4, 0.6, ...
     {0.004f, 0.012f, 0.024f, 0.04f, 0.06f, 0.084f, 0.112f, 0.144f, 0.18f, 0.22f}, 2.0f},
    {"the integral winds up past a limit the output never leaves", PIDSettings(1, 1, 0, {-1, 1}),
     {10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
     {0.204f, 0.412f, 0.624f, 0.84f, 1, 1, 1, 1, 1, 1}, 2.0f},
    {"a step of the error kicks the output by 5 once", PIDSettings(0, 0, 0.5f), {0, 10, 10, 10}, {0, 5, 5, 5}, 0},
    {"a negative step kicks the other way", PIDSettings(0, 0, 0.5f), {10, 0}, {5, 0}, 0},
    {"the yaw limits hold 4.5 at the upper bound 4", PIDSettings(1, 0, 0, {-5, 4}), {225}, {4}, 0},
    {"the yaw limits let -4.5 through (lower bound -5)", PIDSettings(1, 0, 0, {-5, 4}), {-225}, {-4.5f}, 0},
    {"a lower bound alone clamps too", PIDSettings(1, 0, 0, {-1, 0}), {-100, 100}, {-1, 0}, 0},
};

class PidCases : public testing::TestWithParam<PidCase> {};

TEST_P(PidCases, OutputsFollowTheIncrementalSum) {
    const PidCase& c = GetParam();
    PIDController pid;
    pid.UpdateSettings(c.gains);
    for (size_t i = 0; i < c.errors.size(); ++i) {
        // With current at 0 the target is the error itself, so the table's errors go in unchanged.
        float out = pid.Refresh(0.02f, c.errors[i], 0);
        EXPECT_NEAR(out, c.outputs[i], 1e-4f) << "call " << i + 1;
        EXPECT_EQ(out, pid.Output);
        EXPECT_EQ(pid.Target, c.errors[i]);
    }
    EXPECT_NEAR(pid.integral(), c.integralAfter, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Pid, PidCases, testing::ValuesIn(kPidCases),
                         [](const testing::TestParamInfo<PidCase>& info) {
                             std::string n;
                             // Test names may hold only letters, digits and underscores, so
                             // everything else becomes an underscore. Two case names that differ
                             // only in punctuation would collide.
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(Pid, TheErrorIsTargetMinusCurrent) {
    PIDController pid;
    pid.UpdateSettings(PIDSettings(1, 0, 0));
    EXPECT_NEAR(pid.Refresh(0.02f, 30, 40), -0.2f, 1e-6f);
}

TEST(Pid, NewSettingsKeepTheStateSoAResumedControllerContinues) {
    PIDController pid;
    pid.UpdateSettings(PIDSettings(1, 1, 0.5f));
    pid.Refresh(0.02f, 10, 0);
    float out = pid.Output, integral = pid.integral();
    pid.UpdateSettings(PIDSettings(0, 0, 0));
    EXPECT_EQ(pid.Output, out);
    EXPECT_EQ(pid.integral(), integral);
    // With zero gains the next call still adds the kept integral times the step.
    EXPECT_FLOAT_EQ(pid.Refresh(0.02f, 10, 0), out + integral * 0.02f);
}

TEST(PidSettingsRecord, ConstructorsAndCopy) {
    PIDSettings none;
    EXPECT_EQ(none.P, 0);
    EXPECT_EQ(none.MinMax.x, 0);
    EXPECT_EQ(none.MinMax.y, 0);
    PIDSettings three(1, 2, 3);
    EXPECT_EQ(three.D, 3);
    EXPECT_EQ(three.MinMax.x, 0);
    EXPECT_EQ(three.MinMax.y, 0);
    PIDSettings four(1, 2, 3, Vector2(-5, 4));
    PIDSettings copy;
    copy.CopyFromOriginal(four);
    EXPECT_EQ(copy.P, 1);
    EXPECT_EQ(copy.I, 2);
    EXPECT_EQ(copy.D, 3);
    EXPECT_EQ(copy.MinMax.x, -5);
    EXPECT_EQ(copy.MinMax.y, 4);
}

}  // namespace
