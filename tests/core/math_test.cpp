// The angle conventions every game number relies on.
#include <gtest/gtest.h>

#include "platform/core/curve.h"
#include "platform/core/engine.h"

namespace {

using namespace cm;

// Checks rotations, transforms and curves against values that can be worked out by hand. Vectors
// go through expectNear, which compares each part within 0.001, since turning by sines and cosines
// leaves small rounding errors, and names the case when it fails. Angles are in degrees
// throughout.
void expectNear(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}

struct TurnCase {
    const char* what;
    Vec3 euler;
    Vec3 axis;       // turned
    Vec3 expected;   // becomes
};

TEST(EulerConvention, PositiveRotationsTurnTheWayTheGameExpects) {
    const TurnCase cases[] = {
        {"pitched 30 nose down: forward dips", {30, 0, 0}, Vec3::forward(), {0, -0.5f, 0.8660254f}},
        {"positive x turns up towards forward", {90, 0, 0}, Vec3::up(), {0, 0, 1}},
        {"positive y turns forward towards right", {0, 90, 0}, Vec3::forward(), {1, 0, 0}},
        {"positive z turns right towards up", {0, 0, 90}, Vec3::right(), {0, 1, 0}},
        {"z applies first, then x, then y", {90, 90, 0}, Vec3::up(), {1, 0, 0}},
    };
    // The last case fixes the order. Up is turned by x 90 to forward, then by y 90 to right; with
    // y first, up would stay as it was and x would leave it at forward.
    for (const auto& c : cases) expectNear(Quat::euler(c.euler) * c.axis, c.expected, c.what);
}

TEST(EulerConvention, AnglesReadBackInZeroTo360) {
    // The x angles stay well away from 90 and 270, where different y and z values describe the
    // same rotation and a round trip need not return the same numbers.
    const Vec3 cases[] = {{30, 0, 0}, {0, 270, 0}, {350, 10, 5}, {20, 190, 300}};
    for (Vec3 e : cases) {
        Vec3 back = Quat::euler(e).eulerAngles();
        expectNear(back, e, "round trip");
    }
    EXPECT_NEAR(Quat::euler(0, -90, 0).eulerAngles().y, 270, 1e-3f);
}

TEST(TransformTest, ChildFollowsParentAndLooksAt) {
    Engine engine;
    auto& parent = engine.createObject("p");
    auto& child = engine.createObject("c", &parent);
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setEulerAngles({0, 90, 0});
    // The parent's 90 degree turn takes local (0, 0, 2) to (2, 0, 0), and its position adds 10,
    // giving (12, 0, 0).
    child.transform().setLocalPosition({0, 0, 2});
    expectNear(child.transform().position(), {12, 0, 0}, "local forward is world right");
    // The target lies straight along world z from the child, so the parent's turn must be
    // cancelled out for forward to be (0, 0, 1).
    child.transform().lookAt({12, 0, 10});
    expectNear(child.transform().forward(), {0, 0, 1}, "look at");
    child.transform().rotate({0, 90, 0}, Space::World);
    expectNear(child.transform().forward(), {1, 0, 0}, "world rotate");
}

TEST(ResponseCurveTest, HermiteSegmentsAndHeldEnds) {
    ResponseCurve line = ResponseCurve::linear(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(line.evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(line.evaluate(-3), 0);
    EXPECT_FLOAT_EQ(line.evaluate(7), 1);
    ResponseCurve ease{{CurveKey{0, 0, 0, 0}, CurveKey{1, 1, 0, 0}}};
    // With flat slopes at both ends the curve is 3t² - 2t³; at 0.25 that is 0.1875 - 0.03125 =
    // 0.15625.
    EXPECT_FLOAT_EQ(ease.evaluate(0.25f), 0.15625f);
}

}  // namespace
