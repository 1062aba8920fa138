// Ray casts and sweeps.

#include "platform/physics/casts_ignoring.h"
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

namespace cm::testing {
namespace {

// Casts against a very big box (a city's ground: 1000 x 1 x 1000, its top at y = 0.5), at its
// far corners and at grazing angles: each hits where the box is. The same casts through the
// kit's casts that look past an object agree.
struct BigBoxCase {
    const char* name;
    Vec3 origin, direction;
    float radius;          // 0: a ray; else a sphere of this radius
    float expectDistance;  // how far the ray, or the sphere's centre, goes
    Vec3 expectNormal;
    float turned = 0;      // the box turned this many degrees about y
};

class BigBox : public PhysicsTest, public ::testing::WithParamInterface<BigBoxCase> {};

// Where along a ray from `o` along unit `d` the height reaches `y`.
float toHeight(Vec3 o, Vec3 d, float y) { return (y - o.y) / d.normalized().y; }

TEST_P(BigBox, CastsHitItAtTheExactDistance) {
    const BigBoxCase& c = GetParam();
    SceneObject& ground = object("Ground", {0, 0, 0});
    ground.addComponent<BoxCollider>().size = {1000, 1, 1000};
    ground.transform().setRotation(Quat::euler(0, c.turned, 0));
    object("Walker", {0, 100, 0}).addComponent<SphereCollider>();   // something to look past
    frames(1);
    const SceneObject* walker = engine.find("Walker");
    for (bool ignoring : {false, true}) {
        RaycastHit hit;
        bool any = false;
        if (c.radius == 0)
            any = ignoring ? raycastIgnoring(*world, walker, c.origin, c.direction, 3000, hit)
                           : world->raycast(c.origin, c.direction, 3000, hit);
        else
            any = ignoring ? sphereCastIgnoring(*world, walker, c.origin, c.radius, c.direction, 3000, hit)
                           : world->sphereCast(c.origin, c.radius, c.direction, 3000, hit);
        ASSERT_TRUE(any) << (ignoring ? "ignoring" : "plain");
        ASSERT_NE(hit.object, nullptr);
        EXPECT_EQ(hit.object->name, "Ground");
        // A ray to the millimetre; a sphere to a centimetre along the way, which at these
        // angles is a hundredth of a millimetre in height.
        EXPECT_NEAR(hit.distance, c.expectDistance, c.radius == 0 ? 2e-3f : 1e-2f) << (ignoring ? "ignoring" : "plain");
        EXPECT_LT(distance(hit.normal, c.expectNormal), 1e-3f);
        Vec3 centre = c.origin + c.direction.normalized() * hit.distance;
        EXPECT_LT(distance(hit.point, centre - c.expectNormal * c.radius), 2e-3f);
        if (c.radius > 0 && c.expectNormal.y > 0.5f) {
            EXPECT_NEAR(centre.y - c.radius, 0.5f, 1e-4f) << "the sphere's lowest point on the top";
        }
    }
}

const Vec3 kUp{0, 1, 0};
const Vec3 kGrazing{0, -0.001f, 1};     // one in a thousand
const Vec3 kShallow{1, -0.01f, 1};      // one in a hundred, across a diagonal

INSTANTIATE_TEST_SUITE_P(
    , BigBox,
    ::testing::Values(
        BigBoxCase{"ray_down_at_the_far_corner", {499.9f, 10, 499.9f}, {0, -1, 0}, 0, 9.5f, kUp},
        BigBoxCase{"ray_down_at_the_opposite_corner", {-499.9f, 10, -499.9f}, {0, -1, 0}, 0, 9.5f, kUp},
        BigBoxCase{"ray_along_the_ground_into_its_side", {-600, 0.49f, 499}, {1, 0, 0}, 0, 100, {-1, 0, 0}},
        BigBoxCase{"ray_grazing_over_the_near_edge", {0, 1.5f, -600}, kGrazing, 0, toHeight({0, 1.5f, -600}, kGrazing, 0.5f), kUp},
        BigBoxCase{"ray_shallow_across_the_diagonal", {-700, 10.5f, -700}, kShallow, 0,
                   toHeight({-700, 10.5f, -700}, kShallow, 0.5f), kUp},
        BigBoxCase{"ray_grazing_a_turned_box", {0, 1.5f, -800}, kGrazing, 0, toHeight({0, 1.5f, -800}, kGrazing, 0.5f), kUp, 30},
        BigBoxCase{"sphere_down_at_the_far_corner", {499, 10, 499}, {0, -1, 0}, 0.5f, 9, kUp},
        BigBoxCase{"sphere_along_the_ground_into_its_side", {-600, 0, 0}, {1, 0, 0}, 0.5f, 99.5f, {-1, 0, 0}},
        BigBoxCase{"sphere_grazing_over_the_near_edge", {0, 2, -600}, kGrazing, 0.5f, toHeight({0, 2, -600}, kGrazing, 1), kUp},
        BigBoxCase{"sphere_shallow_across_the_diagonal", {-700, 11, -700}, kShallow, 0.5f,
                   toHeight({-700, 11, -700}, kShallow, 1), kUp}),
    [](const auto& info) { return std::string(info.param.name); });

// A capsule (a walker's shape) sweeping along a big box's top and down onto it.
TEST_F(PhysicsTest, ACapsuleSweepOnABigBoxStopsWhereItTouches) {
    object("Ground", {0, 0, 0}).addComponent<BoxCollider>().size = {1000, 1, 1000};
    frames(1);
    RaycastHit hit;
    // Upright, 1.8 tall, its lowest point 1 above the top: down by 1.
    ASSERT_TRUE(world->capsuleCast({480, 1.9f, 480}, {480, 2.9f, 480}, 0.4f, {0, -1, 0}, 50, hit));
    EXPECT_NEAR(hit.distance, 1.0f, 2e-3f);
    // Lying, grazing down the length of the box: within 5 mm along the way, which at this
    // angle is 5 micrometres in height.
    ASSERT_TRUE(world->capsuleCast({-1, 1.5f, -600}, {1, 1.5f, -600}, 0.5f, kGrazing, 3000, hit));
    EXPECT_NEAR(hit.distance, toHeight({0, 1.5f, -600}, kGrazing, 1), 5e-3f);
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
}

// Ground that is a plane: casts meet it exactly too, and only from above.
TEST_F(PhysicsTest, CastsMeetAPlaneFromAboveOnly) {
    ground();
    frames(1);
    RaycastHit hit;
    ASSERT_TRUE(world->raycast({0, 1, -900}, kGrazing, 3000, hit));
    EXPECT_NEAR(hit.distance, toHeight({0, 1, -900}, kGrazing, 0), 2e-3f);
    ASSERT_TRUE(world->sphereCast({0, 1.5f, -900}, 0.5f, kGrazing, 3000, hit));
    EXPECT_NEAR(hit.distance, toHeight({0, 1.5f, -900}, kGrazing, 0.5f), 2e-3f);
    EXPECT_NEAR(hit.point.y, 0, 1e-5f);
    EXPECT_FALSE(world->raycast({0, -1, 0}, {0, 1, 0}, 10, hit)) << "from under the ground";
    EXPECT_FALSE(world->raycast({0, -1, 0}, {0, -1, 0}, 10, hit)) << "from inside it";
}

}  // namespace
}  // namespace cm::testing
