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
    if (c.enters == 0) EXPECT_EQ(zoneLog.count("stay:Player"), 0);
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
