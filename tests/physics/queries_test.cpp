// Ray casts and sweeps.

#include "tests/physics/physics_fixture.h"

namespace cm::testing {
namespace {

struct RayCase {
    const char* name;
    Vec3 origin, direction;
    float maxDistance;
    bool hitTriggers;
    const char* expectObject;   // null: a miss
    float expectDistance;
    Vec3 expectNormal;
};

class Raycasts : public PhysicsTest, public ::testing::WithParamInterface<RayCase> {
protected:
    void SetUp() override {
        ground();
        object("Crate", {0, 0.5f, 5}).addComponent<BoxCollider>();
        zone("Coin", {0, 0.5f, 2}, 0.5f);
        frames(1);
    }
};

TEST_P(Raycasts, HitsTheNearestColliderWithPointNormalAndDistance) {
    const RayCase& c = GetParam();
    RaycastHit hit;
    bool any = world->raycast(c.origin, c.direction, c.maxDistance, hit, c.hitTriggers);
    if (!c.expectObject) {
        EXPECT_FALSE(any);
        return;
    }
    ASSERT_TRUE(any);
    ASSERT_NE(hit.object, nullptr);
    EXPECT_EQ(hit.object->name, c.expectObject);
    EXPECT_EQ(&hit.collider->object(), hit.object);
    EXPECT_NEAR(hit.distance, c.expectDistance, 1e-3f);
    EXPECT_LT(distance(hit.normal, c.expectNormal), 1e-3f);
    EXPECT_LT(distance(hit.point, c.origin + c.direction.normalized() * c.expectDistance), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    , Raycasts,
    ::testing::Values(
        RayCase{"passes_through_a_trigger_to_the_crate", {0, 0.5f, 0}, {0, 0, 1}, 100, false, "Crate", 4.5f, {0, 0, -1}},
        RayCase{"stops_at_the_trigger_when_asked", {0, 0.5f, 0}, {0, 0, 1}, 100, true, "Coin", 1.5f, {0, 0, -1}},
        RayCase{"too_short_misses", {0, 0.5f, 0}, {0, 0, 1}, 4, false, nullptr, 0, {}},
        RayCase{"down_onto_the_ground", {0, 3, 10}, {0, -2, 0}, 100, false, "Ground", 3, {0, 1, 0}},
        RayCase{"up_into_the_sky_misses", {0, 3, 10}, {0, 1, 0}, 100, false, nullptr, 0, {}},
        RayCase{"zero_direction_misses", {0, 3, 10}, {0, 0, 0}, 100, false, nullptr, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, StaticColliderMovedByAScriptIsFoundAtItsNewPlace) {
    SceneObject& crate = object("Crate", {0, 0, 5});
    crate.addComponent<BoxCollider>();
    frames(1);
    crate.transform().setPosition({10, 0, 5});
    frames(1);
    RaycastHit hit;
    EXPECT_FALSE(world->raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    ASSERT_TRUE(world->raycast({10, 0, 0}, {0, 0, 1}, 100, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

TEST_F(PhysicsTest, DisabledColliderIsNotHit) {
    SceneObject& crate = object("Crate", {0, 0, 5});
    auto& box = crate.addComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(world->raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    box.setEnabled(false);
    EXPECT_FALSE(world->raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    box.setEnabled(true);
    EXPECT_TRUE(world->raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
}

TEST_F(PhysicsTest, SphereAndCapsuleSweepsStopWhereTheyTouch) {
    object("Wall", {0, 1, 5}).addComponent<BoxCollider>().size = {10, 2, 1};
    frames(1);
    RaycastHit hit;
    ASSERT_TRUE(world->sphereCast({0, 1, 0}, 0.5f, {0, 0, 1}, 20, hit));
    EXPECT_EQ(hit.object->name, "Wall");
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);   // face at 4.5, minus the radius
    EXPECT_NEAR(hit.point.z, 4.5f, 0.02f);
    EXPECT_FALSE(world->sphereCast({0, 1, 0}, 0.5f, {0, 0, 1}, 3.9f, hit));
    // A lying capsule 3 units wide grazes the wall's end that a thin ray would miss.
    ASSERT_TRUE(world->capsuleCast({4, 1, 0}, {7, 1, 0}, 0.3f, {0, 0, 1}, 20, hit));
    EXPECT_NEAR(hit.distance, 4.2f, 0.02f);
    EXPECT_FALSE(world->raycast({6, 1, 0}, {0, 0, 1}, 20, hit));
}

}  // namespace
}  // namespace cm::testing
