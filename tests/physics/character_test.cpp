// The character controller: falling and standing, walls, steps, slopes, and triggers.

#include "tests/physics/physics_fixture.h"

namespace cm::testing {
namespace {

class CharacterTest : public PhysicsTest {
protected:
    CharacterController& walker(Vec3 at) {
        SceneObject& o = object("Player", at);
        auto& cc = o.addComponent<CharacterController>();
        cc.center = {0, 1, 0};   // feet at the object's origin
        return cc;
    }
    // One frame of walking at `speed` under gravity.
    void walk(CharacterController& cc, Vec3 speed, int n) {
        for (int i = 0; i < n; ++i) {
            cc.simpleMove(speed);
            frames(1);
        }
    }
};

TEST_F(CharacterTest, FallsOntoTheGroundAndStandsThere) {
    ground();
    auto& cc = walker({0, 3, 0});
    walk(cc, {}, 5);
    EXPECT_FALSE(cc.isGrounded());
    EXPECT_LT(cc.velocity().y, -0.5f);
    walk(cc, {}, 80);
    EXPECT_TRUE(cc.isGrounded());
    EXPECT_NEAR(cc.transform().position().y, cc.skinWidth, 0.03f);
    EXPECT_NE(cc.collisionFlags() & CollidedBelow, 0);
    walk(cc, {}, 20);
    EXPECT_NEAR(cc.transform().position().y, cc.skinWidth, 0.03f);   // no sinking
}

TEST_F(CharacterTest, SlidesAlongAWallInsteadOfStopping) {
    ground();
    SceneObject& wall = object("Wall", {3, 2, 0});
    wall.addComponent<BoxCollider>().size = {2, 4, 40};   // face at x = 2
    auto& cc = walker({0, 0.1f, 0});
    walk(cc, {}, 10);
    int sides = 0;
    for (int i = 0; i < 100; ++i) {
        cc.simpleMove(Vec3{4, 0, 4});   // diagonally into the wall
        sides += (cc.collisionFlags() & CollidedSides) != 0;
        frames(1);
        ASSERT_LT(cc.transform().position().x, 2 - cc.radius + 1e-3f);
    }
    EXPECT_NEAR(cc.transform().position().x, 2 - cc.radius - cc.skinWidth, 0.03f);
    EXPECT_GT(cc.transform().position().z, 6);   // 100 frames of 0.08 forward: most of 8
    EXPECT_GT(sides, 50);
    EXPECT_TRUE(cc.isGrounded());
}

struct StepCase {
    const char* name;
    float stepHeight;
    bool climbs;
};

class Steps : public CharacterTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Steps, ClimbsStepsUpToTheStepOffset) {
    ground();
    float h = GetParam().stepHeight;
    object("Step", {0, h / 2, 3}).addComponent<BoxCollider>().size = {10, h, 2};   // from z 2 to 4
    auto& cc = walker({0, 0.1f, 0});
    walk(cc, {}, 10);
    walk(cc, {0, 0, 3}, 60);
    Vec3 p = cc.transform().position();
    if (GetParam().climbs) {
        EXPECT_GT(p.z, 2.5f);
        EXPECT_TRUE(cc.isGrounded());
    } else {
        EXPECT_LT(p.z, 2 - cc.radius + 1e-3f);
        EXPECT_LT(p.y, 0.2f);
    }
}

INSTANTIATE_TEST_SUITE_P(, Steps,
                         ::testing::Values(StepCase{"kerb_is_climbed", 0.2f, true},
                                           StepCase{"knee_high_box_blocks", 0.6f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterTest, HeadHitsACeilingWhenJumping) {
    ground();
    object("Ceiling", {0, 2.6f, 0}).addComponent<BoxCollider>().size = {10, 0.2f, 10};   // underside at 2.5
    auto& cc = walker({0, 0.1f, 0});
    walk(cc, {}, 10);
    int flags = cc.move({0, 1, 0});
    EXPECT_EQ(flags, CollidedAbove);
    EXPECT_NEAR(cc.transform().position().y, 0.5f - cc.skinWidth, 0.03f);
}

struct SlopeCase {
    const char* name;
    float degrees;
    float slopeLimit;
    bool climbs;
};

class RampTest : public CharacterTest {
protected:
    // A ramp of `degrees` rising towards +z, its foot on the ground at z = 1.
    void buildRamp(float degrees) {
        ground();
        float a = degrees * kDegToRad, length = 30;
        // A thin box turned about x; its top face runs from (z 1, y 0) up the slope.
        Vec3 along{0, std::sin(a), std::cos(a)}, normal{0, std::cos(a), -std::sin(a)};
        Vec3 foot{0, 0, 1};
        Vec3 middle = foot + along * (length / 2) - normal * 0.5f;
        SceneObject& r = object("Ramp", middle);
        r.transform().setEulerAngles({-degrees, 0, 0});
        r.addComponent<BoxCollider>().size = {20, 1, length};
        slopeNormal = normal;
    }
    Vec3 slopeNormal;
};

class Slopes : public RampTest, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(Slopes, WalksUpRampsWithinTheSlopeLimitOnly) {
    const SlopeCase& c = GetParam();
    buildRamp(c.degrees);
    auto& cc = walker({0, 0.1f, 0});
    cc.slopeLimit = c.slopeLimit;
    walk(cc, {}, 10);
    ASSERT_TRUE(cc.isGrounded());
    float highest = 0;
    for (int i = 0; i < 150; ++i) {   // 3 s at 4 units per second up the slope
        cc.simpleMove({0, 0, 4});
        frames(1);
        highest = std::max(highest, cc.transform().position().y);
    }
    if (c.climbs) {
        // Most of 12 units of walking, along the slope: well up it, and standing on it.
        float z = cc.transform().position().z;
        EXPECT_GT(z, 1 + 12 * std::cos(c.degrees * kDegToRad) * 0.8f);
        EXPECT_NEAR(cc.transform().position().y, (z - 1) * std::tan(c.degrees * kDegToRad), 0.6f);
        EXPECT_TRUE(cc.isGrounded());
    } else {
        EXPECT_LT(highest, 0.35f);   // not even in steps of the step offset
        EXPECT_LT(cc.transform().position().z, 1.5f);
        // Standing on the flat at the foot, pressed against the slope.
        EXPECT_EQ(cc.collisionFlags(), CollidedBelow | CollidedSides);
    }
}

INSTANTIATE_TEST_SUITE_P(, Slopes,
                         ::testing::Values(SlopeCase{"thirty_degrees_is_walked_up", 30, 45, true},
                                           SlopeCase{"sixty_degrees_is_a_wall", 60, 45, false},
                                           SlopeCase{"sixty_degrees_with_the_limit_at_ninety", 60, 90, true},
                                           SlopeCase{"thirty_degrees_over_a_limit_of_twenty", 30, 20, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RampTest, StandingOnTooSteepASlopeSlidesDown) {
    buildRamp(60);
    // Dropped onto the middle of the slope, 5 units up.
    float z = 1 + 5 / std::tan(60 * kDegToRad);
    auto& cc = walker({0, 5.3f, z});
    float lowest = 10;
    for (int i = 0; i < 100; ++i) {
        walk(cc, {}, 1);
        lowest = std::min(lowest, cc.transform().position().y);
    }
    EXPECT_LT(lowest, 1);
    EXPECT_LT(cc.transform().position().z, z - 1);
}

struct DownhillCase {
    const char* name;
    float pushDown;   // extra move straight down after each walking move (units)
    bool staysOnTheSlope;
};

class Downhill : public RampTest, public ::testing::WithParamInterface<DownhillCase> {};

// Walking moves straight on and lets gravity bring the body back to a slope that falls away
// under it faster than the ground reach: running downhill it leaves the ground for a while. A
// push down each frame keeps it there.
TEST_P(Downhill, WalkingDownASlopeKeepsTheGroundOnlyWhenPushedDown) {
    buildRamp(30);
    auto& cc = walker({0, 5.3f, 1 + 5 / std::tan(30 * kDegToRad)});
    walk(cc, {}, 30);
    ASSERT_TRUE(cc.isGrounded());
    int airborne = 0;
    for (int i = 0; i < 20; ++i) {
        cc.simpleMove({0, 0, -10});
        if (GetParam().pushDown > 0) cc.move({0, -GetParam().pushDown, 0});
        airborne += !cc.isGrounded();
        frames(1);
    }
    if (GetParam().staysOnTheSlope) EXPECT_EQ(airborne, 0);
    else EXPECT_GT(airborne, 5);
}

INSTANTIATE_TEST_SUITE_P(, Downhill,
                         ::testing::Values(DownhillCase{"walking_alone_leaves_the_slope", 0, false},
                                           DownhillCase{"a_push_down_keeps_the_feet_on_it", 0.3f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterTest, SimpleMoveIgnoresTheVerticalPartAndScalesByTheFrameTime) {
    ground();
    auto& cc = walker({0, 0.1f, 0});
    walk(cc, {}, 20);
    float y = cc.transform().position().y;
    struct Step {
        float dt;
        Vec3 speed;
        Vec3 expected;   // movement of one call
    };
    const Step steps[] = {
        {0.02f, {3, 0, 0}, {0.06f, 0, 0}},
        {0.04f, {3, 0, 0}, {0.12f, 0, 0}},     // twice the frame time, twice as far
        {0.02f, {0, 50, 4}, {0, 0, 0.08f}},    // no rise from the vertical part
        {0.02f, {0, -50, 0}, {0, 0, 0}},       // nor a dive
    };
    for (const Step& s : steps) {
        engine.runFrame(s.dt);
        Vec3 before = cc.transform().position();
        cc.simpleMove(s.speed);
        Vec3 moved = cc.transform().position() - before;
        EXPECT_NEAR(moved.x, s.expected.x, 1e-4f);
        EXPECT_NEAR(moved.y, s.expected.y, 1e-4f);
        EXPECT_NEAR(moved.z, s.expected.z, 1e-4f);
        EXPECT_TRUE(cc.isGrounded());
    }
    EXPECT_NEAR(cc.transform().position().y, y, 1e-4f);
}

TEST_F(CharacterTest, SimpleMoveFallsUnderTheWorldsGravity) {
    auto& cc = walker({0, 100, 0});   // nothing below
    world->setGravity({0, -10, 0});
    frames(1);
    float y0 = cc.transform().position().y;
    walk(cc, {}, 50);   // one second
    // Fall speed grows by g dt each call: 0.02 * 10 * (1 + 2 + ... + 50) * 0.02 = 5.1.
    EXPECT_NEAR(y0 - cc.transform().position().y, 5.1f, 0.01f);
    EXPECT_NEAR(cc.velocity().y, -10, 0.01f);
    EXPECT_EQ(cc.collisionFlags(), CollidedNone);
}

TEST_F(CharacterTest, LandingEndsTheFallSpeed) {
    ground();
    auto& cc = walker({0, 5, 0});
    walk(cc, {}, 80);   // fell and landed
    ASSERT_TRUE(cc.isGrounded());
    // Walking off nothing: the next call starts falling from 0 again, not from the landing speed.
    float y = cc.transform().position().y;
    cc.simpleMove({});
    EXPECT_NEAR(cc.transform().position().y, y, 1e-3f);
}

// A room of 4 by 4 with a ceiling at 2.5: a capsule of height 2 has 0.5 above its head.
class LowCeiling : public CharacterTest {
protected:
    LowCeiling() {
        ground();
        object("Ceiling", {0, 2.6f, 0}).addComponent<BoxCollider>().size = {4, 0.2f, 4};   // underside at 2.5
        object("Wall", {1.5f, 1.25f, 0}).addComponent<BoxCollider>().size = {1, 2.5f, 4};   // face at x = 1
    }
};

TEST_F(LowCeiling, AHeadPressedAgainstTheCeilingStaysReportedAbove) {
    auto& cc = walker({-1, 0.1f, 0});
    walk(cc, {}, 10);
    EXPECT_EQ(cc.move({0, 1, 0}), CollidedAbove);
    EXPECT_NEAR(cc.transform().position().y, 0.5f - cc.skinWidth, 0.03f);
    // Hanging there, the next small fall still touches the ceiling, and only the ceiling.
    EXPECT_EQ(cc.move({0, -0.005f, 0}), CollidedAbove);
    // A walk under the ceiling, away from the wall: still only above.
    EXPECT_EQ(cc.move({-0.05f, -0.005f, 0}), CollidedAbove);
    // Into the wall as well: above and sides.
    cc.transform().setPosition({1 - cc.radius - cc.skinWidth - 0.01f, cc.transform().position().y, 0});
    EXPECT_EQ(cc.move({0.2f, -0.005f, 0}), CollidedAbove | CollidedSides);
    // Falling away from the ceiling: no contact at all.
    EXPECT_EQ(cc.move({0, -0.2f, 0}), CollidedNone);
}

TEST_F(LowCeiling, WalkingUnderItDoesNotLiftTheHeadIntoIt) {
    auto& cc = walker({-1, 0.1f, 0});
    walk(cc, {}, 10);
    walk(cc, {0, 0, 1}, 20);
    EXPECT_TRUE(cc.isGrounded());
    EXPECT_EQ(cc.collisionFlags() & CollidedAbove, 0);
    EXPECT_NEAR(cc.transform().position().y, cc.skinWidth, 0.03f);
}

TEST_F(CharacterTest, AWallCornerStopsTheCapsuleOnBothWalls) {
    ground();
    object("WallEast", {3, 2, 0}).addComponent<BoxCollider>().size = {2, 4, 10};    // face at x = 2
    object("WallNorth", {0, 2, 3}).addComponent<BoxCollider>().size = {10, 4, 2};   // face at z = 2
    auto& cc = walker({0, 0.1f, 0});
    walk(cc, {}, 10);
    for (int i = 0; i < 100; ++i) {
        cc.simpleMove({5, 0, 4});   // into the corner, more east than north
        frames(1);
        Vec3 p = cc.transform().position();
        ASSERT_LT(p.x, 2 - cc.radius + 1e-3f);
        ASSERT_LT(p.z, 2 - cc.radius + 1e-3f);
    }
    Vec3 p = cc.transform().position();
    EXPECT_NEAR(p.x, 2 - cc.radius - cc.skinWidth, 0.03f);
    EXPECT_NEAR(p.z, 2 - cc.radius - cc.skinWidth, 0.03f);
    EXPECT_NE(cc.collisionFlags() & CollidedSides, 0);
    EXPECT_TRUE(cc.isGrounded());
    EXPECT_LT(p.y, 0.2f);   // not climbing the corner
}

TEST_F(CharacterTest, WallsStayWallsWithTheSlopeLimitAtNinety) {
    ground();
    object("Wall", {3, 2, 0}).addComponent<BoxCollider>().size = {2, 4, 40};
    auto& cc = walker({1.4f, 0.1f, 0});
    cc.slopeLimit = 90;
    walk(cc, {}, 10);
    int flags = cc.move({0.3f, 0, 0});
    EXPECT_NE(flags & CollidedSides, 0);
    EXPECT_LT(cc.transform().position().y, 0.2f);
}

TEST(ApproximateVectors, AreEqualOnlyWithinAHundredThousandth) {
    struct Case {
        const char* name;
        Vec3 a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same", {0, 1, 0}, {0, 1, 0}, true},
        {"rounding_tilt", {0, 1, 0}, {3e-6f, 0.999999f, -2e-6f}, true},
        {"slightly_sloped", {0, 1, 0}, {0, 0.9999f, 0.0141f}, false},
        {"two_hundred_thousandths_apart", {0, 1, 0}, {2e-5f, 1, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(approximatelyEqual(c.a, c.b), c.equal) << c.name;
}

TEST_F(CharacterTest, RaysFromInsideTheCapsuleDoNotHitIt) {
    ground();
    auto& cc = walker({0, 0.1f, 0});
    frames(1);
    RaycastHit hit;
    ASSERT_TRUE(world->raycast(cc.transform().position() + Vec3{0, 1, 0}, {0, -1, 0}, 5, hit));
    EXPECT_EQ(hit.object->name, "Ground");
}

TEST_F(CharacterTest, WalkingIntoATriggerFiresItOnBothSides) {
    ground();
    SceneObject& coin = zone("Coin", {0, 1, 4}, 0.5f);
    auto& coinLog = coin.addComponent<Recorder>();
    auto& cc = walker({0, 0.1f, 0});
    auto& playerLog = cc.object().addComponent<Recorder>();
    walk(cc, {0, 0, 4}, 100);
    EXPECT_EQ(coinLog.count("enter:Player"), 1);
    EXPECT_EQ(coinLog.count("leave:Player"), 1);
    EXPECT_EQ(playerLog.count("enter:Coin"), 1);
    EXPECT_EQ(playerLog.volumes.front(), coin.getComponent<SphereCollider>());
    // Standing on the ground reports no collisions: the controller reads its own flags.
    EXPECT_EQ(playerLog.countPrefix("hit:"), 0);
}

TEST_F(CharacterTest, TriggerColliderOnTheControllersObjectCountsAsMoving) {
    SceneObject& coin = zone("Coin", {0, 1, 2}, 0.5f);   // out of the capsule's reach
    auto& coinLog = coin.addComponent<Recorder>();
    auto& cc = walker({0, 0, 0});
    auto& reach = cc.object().addComponent<SphereCollider>();   // a wide pickup radius
    reach.isTrigger = true;
    reach.radius = 2;
    reach.center = {0, 1, 0};
    frames(2);
    EXPECT_EQ(coinLog.count("enter:Player"), 1);
    EXPECT_EQ(coinLog.volumes.front(), &reach);
}

// A capsule placed by setting its position (a script's move or a teleport), not by move().
struct TeleportCase {
    const char* name;
    float firstX, thenX;   // capsule axis; the zone's surface is at x = -1 and x = 1
    int enters;
};

class TeleportedCapsule : public CharacterTest, public ::testing::WithParamInterface<TeleportCase> {};

TEST_P(TeleportedCapsule, EntersATriggerOnlyWhenTheShapesOverlapNow) {
    const TeleportCase& c = GetParam();
    SceneObject& z = zone("Zone", {0, 1, 0}, 1);
    auto& zoneLog = z.addComponent<Recorder>();
    auto& cc = walker({c.firstX, 0, 0});
    auto& playerLog = cc.object().addComponent<Recorder>();
    frames(3);
    cc.transform().setPosition({c.thenX, 0, 0});
    frames(3);
    EXPECT_EQ(zoneLog.count("enter:Player"), c.enters);
    EXPECT_EQ(playerLog.count("enter:Zone"), c.enters);
    if (c.enters == 0) {
        EXPECT_EQ(zoneLog.count("stay:Player"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , TeleportedCapsule,
    ::testing::Values(
        // 0.01 apart on one side, then 0.01 apart on the other: never touching.
        TeleportCase{"through_to_the_other_side_next_to_it", -1.51f, 1.51f, 0},
        TeleportCase{"from_far_away_to_next_to_it", -8, 1.51f, 0},
        TeleportCase{"from_next_to_it_onto_it", -1.51f, 0, 1},
        TeleportCase{"from_next_to_it_to_just_overlapping", -1.51f, 1.45f, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cm::testing
