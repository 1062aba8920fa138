// Response curves as the helicopter uses them: the cubic Hermite segments, the held end values,
// the default input curves of the input profile, and weighted keys.
#include <gtest/gtest.h>

#include "helicopter/profiles/profiles.h"
#include "platform/core/curve.h"

using HelicopterController::profiles::InputSettingsProfile;

namespace {

cm::CurveKey key(float t, float v, float in = 0, float out = 0) {
    cm::CurveKey k;
    k.time = t;
    k.value = v;
    k.inTangent = in;
    k.outTangent = out;
    return k;
}

struct CurveCase {
    const char* name;
    cm::ResponseCurve curve;
    float x;
    float expected;
};

const InputSettingsProfile kDefaults;

const CurveCase kCurveCases[] = {
    {"stick half way gives half", kDefaults.PitchInputCurve, 0.5f, 0.5f},
    {"stick a quarter gives 0.15625", kDefaults.PitchInputCurve, 0.25f, 0.15625f},
    {"the ease is odd about the centre", kDefaults.PitchInputCurve, -0.25f, -0.15625f},
    {"full stick gives full", kDefaults.YawInputCurve, -1, -1},
    {"the middle key is hit exactly", kDefaults.RollInputCurve, 0, 0},
    {"throttle below the first key holds 0", kDefaults.ThrottleInputCurve, -0.3f, 0},
    {"throttle above the last key holds 1", kDefaults.ThrottleInputCurve, 1.7f, 1},
    {"throttle at 0.5", kDefaults.ThrottleInputCurve, 0.5f, 0.5f},
    // With slopes equal to the chord the Hermite segment is the straight line.
    {"matching tangents make a line", cm::ResponseCurve{{key(0, 0, 2, 2), key(1, 2, 2, 2)}}, 0.3f, 0.6f},
    // h x ma enters the formula: a segment 2 wide with out-tangent 1 and flat end, at s = 0.5:
    // 0.5 x 0 + 0.125 x 2 x 1 + 0.5 x 0 + (-0.125) x 2 x 0 = 0.25.
    {"tangents are slopes per input unit", cm::ResponseCurve{{key(0, 0, 0, 1), key(2, 0, 0, 0)}}, 1, 0.25f},
    {"the in-tangent of the right key bends the end", cm::ResponseCurve{{key(0, 0), key(2, 0, 1, 0)}}, 1, -0.25f},
    {"a later segment is used past the middle key",
     cm::ResponseCurve{{key(0, 0), key(1, 1), key(3, 5)}}, 2, 3},
    {"an empty curve reads 0", cm::ResponseCurve{}, 0.4f, 0},
    {"a single key holds its value everywhere", cm::ResponseCurve{{key(1, 0.7f)}}, -9, 0.7f},
};

class CurveCases : public testing::TestWithParam<CurveCase> {};

TEST_P(CurveCases, EvaluatesTheHermiteSegment) {
    EXPECT_NEAR(GetParam().curve.evaluate(GetParam().x), GetParam().expected, 1e-5f) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Curve, CurveCases, testing::ValuesIn(kCurveCases));

TEST(Curve, DefaultKeysAreFlatUnweightedAndWeightless) {
    for (const auto* c : {&kDefaults.ThrottleInputCurve, &kDefaults.PitchInputCurve, &kDefaults.RollInputCurve,
                          &kDefaults.YawInputCurve})
        for (const auto& k : c->keys) {
            EXPECT_EQ(k.inTangent, 0);
            EXPECT_EQ(k.outTangent, 0);
            EXPECT_EQ(k.weighting, cm::KeyWeighting::None);
            EXPECT_EQ(k.inWeight, 0);
            EXPECT_EQ(k.outWeight, 0);
        }
    EXPECT_EQ(kDefaults.ThrottleInputCurve.keys.size(), 2u);
    EXPECT_EQ(kDefaults.PitchInputCurve.keys.size(), 3u);
}

// Weighted keys are a cubic Bezier in (time, value) with the inner control points a weight's
// fraction of the segment along the tangents. Weights of one third are the plain Hermite curve.
TEST(Curve, WeightsOfOneThirdGiveTheUnweightedCurve) {
    cm::ResponseCurve plain{{key(0, 0, 0, 1.5f), key(2, 1, -0.5f, 0)}};
    cm::ResponseCurve weighted = plain;
    weighted.keys[0].weighting = cm::KeyWeighting::Both;
    weighted.keys[1].weighting = cm::KeyWeighting::Both;
    weighted.keys[0].outWeight = weighted.keys[1].inWeight = 1.0f / 3.0f;
    for (float x = 0; x <= 2; x += 0.125f) EXPECT_NEAR(weighted.evaluate(x), plain.evaluate(x), 1e-4f) << x;
}

TEST(Curve, WeightedSegmentsMeetTheirKeysAndFollowTheWeights) {
    cm::ResponseCurve c{{key(0, 0, 0, 0), key(1, 1, 0, 0)}};
    c.keys[0].weighting = cm::KeyWeighting::Out;
    c.keys[0].outWeight = 0.9f;   // a long flat start: the curve stays low for longer
    EXPECT_NEAR(c.evaluate(0), 0, 1e-6f);
    EXPECT_NEAR(c.evaluate(1), 1, 1e-6f);
    cm::ResponseCurve plain{{key(0, 0), key(1, 1)}};
    EXPECT_LT(c.evaluate(0.5f), plain.evaluate(0.5f) - 0.05f);
    // Still monotonic between the keys for any weights in 0..1.
    float last = -1;
    for (float x = 0; x <= 1.0001f; x += 0.05f) {
        float v = c.evaluate(x);
        EXPECT_GE(v, last - 1e-5f) << x;
        last = v;
    }
    // Equal heavy weights on both sides keep the segment symmetric about its middle.
    c.keys[1].weighting = cm::KeyWeighting::In;
    c.keys[0].outWeight = c.keys[1].inWeight = 0.8f;
    EXPECT_NEAR(c.evaluate(0.5f), 0.5f, 1e-4f);
}

TEST(Curve, AnInWeightOnTheLeftKeyDoesNotWeightTheSegmentAfterIt) {
    cm::ResponseCurve c{{key(0, 0), key(1, 1)}};
    c.keys[0].weighting = cm::KeyWeighting::In;   // weights the segment before key 0: there is none
    c.keys[0].inWeight = 0.9f;
    EXPECT_NEAR(c.evaluate(0.25f), 0.15625f, 1e-5f);
}

}  // namespace
