// What the world looks at each step, and that looking at less changes nothing a game sees:
// static volumes sleep yet still meet what moves onto them, colliders follow moved parents,
// setters act at once, bodies fall asleep at their thresholds, a lone collider is its body's
// shape, and reports are kept only for pairs somebody listens to.

#include "tests/physics/physics_fixture.h"

namespace cm::testing {
namespace {

TEST_F(PhysicsTest, StaticTriggerMovedOntoASleepingBodyStillEnters) {
    ground();
    SceneObject& b = ball("Ball", {0, 0.6f, 0});
    auto* rb = b.getComponent<RigidBody>();
    for (int i = 0; i < 300 && !rb->isSleeping(); ++i) frames(1);
    ASSERT_TRUE(rb->isSleeping());
    SceneObject& z = zone("Zone", {20, 0.5f, 0}, 1);
    auto& log = z.addComponent<Recorder>();
    frames(3);
    z.transform().setPosition({0, 0.5f, 0});
    frames(3);
    EXPECT_EQ(log.count("enter:Ball"), 1);
    EXPECT_GE(log.count("stay:Ball"), 1);
}

TEST_F(PhysicsTest, MovingAParentMovesItsStaticChildCollider) {
    SceneObject& sign = object("Sign", {0, 0, 0});
    SceneObject& board = engine.createObject("Board", &sign);
    board.transform().setLocalPosition({0, 1, 0});
    board.addComponent<BoxCollider>();
    frames(1);
    sign.transform().setPosition({10, 0, 0});
    frames(1);
    RaycastHit hit;
    EXPECT_FALSE(world->raycast({0, 5, 0}, {0, -1, 0}, 10, hit));
    ASSERT_TRUE(world->raycast({10, 5, 0}, {0, -1, 0}, 10, hit));
    EXPECT_EQ(hit.object, &board);
    EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f);
}

struct SetterCase {
    const char* name;
    void (*change)(SceneObject&);
    bool hitsAfter;
    float distanceAfter;   // from y = 5 straight down
};

class Setters : public PhysicsTest, public ::testing::WithParamInterface<SetterCase> {};

// A static box of size 1 at the origin, its top at y = 0.5, seen by a ray from y = 5.
TEST_P(Setters, TakeEffectAtOnceWithoutAStep) {
    SceneObject& o = object("Crate", {0, 0, 0});
    o.addComponent<BoxCollider>();
    frames(60);
    GetParam().change(o);
    RaycastHit hit;
    bool any = world->raycast({0, 5, 0}, {0, -1, 0}, 20, hit);
    ASSERT_EQ(any, GetParam().hitsAfter);
    if (any) {
        EXPECT_NEAR(hit.distance, GetParam().distanceAfter, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , Setters,
    ::testing::Values(
        SetterCase{"size", [](SceneObject& o) { o.getComponent<BoxCollider>()->setSize({1, 4, 1}); }, true, 3},
        SetterCase{"centre", [](SceneObject& o) { o.getComponent<BoxCollider>()->setCenter({0, 2, 0}); }, true, 2.5f},
        SetterCase{"trigger", [](SceneObject& o) { o.getComponent<BoxCollider>()->setTrigger(true); }, false, 0},
        SetterCase{"off_the_ray", [](SceneObject& o) { o.getComponent<BoxCollider>()->setCenter({5, 0, 0}); }, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct SleepCase {
    const char* name;
    float threshold;   // sleepLinearSpeed; negative keeps the default
    bool asleep;
};

class SleepThresholds : public PhysicsTest, public ::testing::WithParamInterface<SleepCase> {};

// A ball gliding at 0.5 units per second with nothing to slow it.
TEST_P(SleepThresholds, DecideWhetherASlowBodyFallsAsleep) {
    SceneObject& b = ball("Glider", {0, 5, 0});
    auto* rb = b.getComponent<RigidBody>();
    rb->useGravity = false;
    rb->angularDrag = 0;
    if (GetParam().threshold >= 0) rb->sleepLinearSpeed = GetParam().threshold;
    frames(1);
    rb->setVelocity({0.5f, 0, 0});
    frames(200);   // four seconds: twice the time a body must stay slow
    EXPECT_EQ(rb->isSleeping(), GetParam().asleep);
    if (GetParam().asleep) {
        EXPECT_LT(b.transform().position().x, 1.6f);   // stopped after about two seconds
    } else {
        EXPECT_NEAR(b.transform().position().x, 2.0f, 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P(, SleepThresholds,
                         ::testing::Values(SleepCase{"bulletsDefaultPutsItToSleep", -1, true},
                                           SleepCase{"aLowerThresholdKeepsItGliding", 0.1f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, MovingTheCentreOfMassOfALoneColliderKeepsTheBodyOnItsCourse) {
    SceneObject& o = object("Crate", {0, 5, 0});
    o.addComponent<BoxCollider>();
    auto& rb = o.addComponent<RigidBody>();
    rb.useGravity = false;
    rb.angularDrag = 0;
    frames(1);
    rb.setVelocity({1, 0, 0});
    frames(25);
    const Vec3 before = o.transform().position();
    rb.setCenterOfMass({0, 0, 1});   // the body's shape can no longer be the collider's alone
    EXPECT_LT(distance(o.transform().position(), before), 1e-4f);
    frames(25);
    EXPECT_NEAR(o.transform().position().x, before.x + 0.5f, 0.02f);
    EXPECT_NEAR(o.transform().position().y, 5, 1e-3f);
    EXPECT_NEAR(distance(rb.worldCenterOfMass(), o.transform().position() + Vec3{0, 0, 1}), 0, 1e-3f);
}

TEST_F(PhysicsTest, OnlyPairsSomebodyListensToAreKept) {
    ground();
    SceneObject& b = ball("Ball", {0, 0.6f, 0});
    frames(30);
    EXPECT_EQ(world->pairCount(), 0u) << "a ball on the ground, and nobody listening";
    auto& log = b.addComponent<Recorder>();
    frames(2);
    EXPECT_EQ(world->pairCount(), 1u);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.front(), "hit:Ground") << "the first report a new listener gets is an enter";
    EXPECT_GE(log.count("touch:Ground"), 1);
}

TEST_F(PhysicsTest, RemovingOneOfSeveralTouchingVolumesLeavesTheOthersPairs) {
    SceneObject& player = object("Player", {0, 0, 0});
    auto& reach = player.addComponent<SphereCollider>();
    reach.setRadius(3);
    reach.setTrigger(true);
    player.addComponent<RigidBody>().isKinematic = true;
    auto& log = player.addComponent<Recorder>();
    zone("A", {-1, 0, 0}, 0.5f);
    SceneObject& b = zone("B", {0, 0, 1}, 0.5f);
    zone("C", {1, 0, 0}, 0.5f);
    frames(2);
    ASSERT_EQ(world->pairCount(), 3u);
    engine.destroy(b);
    frames(3);
    EXPECT_EQ(world->pairCount(), 2u);
    EXPECT_EQ(log.countPrefix("leave:"), 0);
    const int staysA = log.count("stay:A"), staysC = log.count("stay:C");
    frames(2);
    EXPECT_EQ(log.count("stay:A"), staysA + 2);
    EXPECT_EQ(log.count("stay:C"), staysC + 2);
}

}  // namespace
}  // namespace cm::testing
