// Rigid bodies: falling, resting, forces and their modes, centre of mass, kinematic switch,
// gravity switch, constraints, sleep, and the angle conventions of the rates.

#include <cmath>

#include "tests/physics/physics_fixture.h"

namespace cm::testing {
namespace {

// Drops, pushes and turns small bodies and compares where they end up with values worked out by
// hand. A frame here is one physics step of 0.02 s, so 50 frames make a second, and the bounds on
// positions and speeds follow from that. A typical test builds its objects, steps some frames and
// then reads the transform, the RigidBody or a ray cast through the world. Gravity and angular
// drag are switched off where they would blur the rate being measured. The suites with parameters
// run one test over a table of named cases.
TEST_F(PhysicsTest, FallingBallLandsOnThePlaneAndRests) {
    ground();
    SceneObject& b = ball("Ball", {0, 5, 0});
    // 0.2 s of fall at about 9.8 gives a drop near 0.2 and a speed near 2; the bounds leave room
    // for the solver.
    frames(10);
    EXPECT_LT(b.transform().position().y, 4.9f);
    EXPECT_LT(b.getComponent<RigidBody>()->velocity().y, -1.0f);
    // The fall of 4.5 takes about one second, which leaves two for the ball to settle with its
    // centre one radius up.
    frames(150);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f);
    EXPECT_LT(b.getComponent<RigidBody>()->velocity().length(), 0.05f);
}

TEST_F(PhysicsTest, BoxLandsOnALargeStaticBoxAndKeepsItsHeading) {
    SceneObject& floor = object("Floor", {0, -1, 0});
    floor.addComponent<BoxCollider>().size = {100, 2, 100};
    SceneObject& box = object("Crate", {0, 3, 0});
    box.transform().setEulerAngles({0, 30, 0});
    box.addComponent<BoxCollider>().size = {1, 1, 1};
    box.addComponent<RigidBody>();
    frames(150);
    EXPECT_NEAR(box.transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(box.transform().eulerAngles().y, 30.0f, 0.5f);
}

TEST_F(PhysicsTest, ObjectScaleAppliesToTheShape) {
    ground();
    SceneObject& b = ball("Big", {0, 4, 0});
    // Scaled by 2, the ball's radius goes from 0.5 to 1, and its resting height with it.
    b.transform().setLocalScale({2, 2, 2});
    frames(150);
    EXPECT_NEAR(b.transform().position().y, 1.0f, 0.03f);
}

// Applies one push in its physics step, then nothing.
struct Pusher : Component {
    Vec3 force;
    ForceMode mode = ForceMode::Force;
    bool torque = false;
    bool done = false;
    void onPhysicsStep() override {
        // The push must fall in one step only, or the speeds the tests expect would grow with each
        // frame.
        if (done) return;
        done = true;
        // There must be a RigidBody on the same object.
        auto* rb = object().getComponent<RigidBody>();
        if (torque) rb->addTorque(force, mode);
        else rb->addForce(force, mode);
    }
};

struct ModeCase {
    const char* name;
    ForceMode mode;
    float expectedSpeed;   // after one step of 0.02 s, mass 2, push 4
};

class ForceModes : public PhysicsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ForceModes, OnePushChangesVelocityByTheModesRule) {
    SceneObject& b = ball("Ball", {0, 5, 0}, 0.5f, 2);
    auto* rb = b.getComponent<RigidBody>();
    rb->useGravity = false;
    auto& p = b.addComponent<Pusher>();
    p.force = {4, 0, 0};
    p.mode = GetParam().mode;
    frames(1);
    EXPECT_NEAR(rb->velocity().x, GetParam().expectedSpeed, 1e-3f);
    frames(5);   // continuous forces last one step only
    EXPECT_NEAR(rb->velocity().x, GetParam().expectedSpeed, 1e-3f);
}

// The empty first argument leaves the suite without a prefix, and the last one names each case;
// gtest allows only letters, digits and underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(, ForceModes,
                         ::testing::Values(ModeCase{"force_is_divided_by_mass_and_lasts_one_step", ForceMode::Force, 0.04f},
                                           ModeCase{"acceleration_ignores_mass", ForceMode::Acceleration, 0.08f},
                                           ModeCase{"impulse_is_momentum", ForceMode::Impulse, 2.0f},
                                           ModeCase{"velocity_change_ignores_mass", ForceMode::VelocityChange, 4.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The mass of 7 would show in the result if the inertia counted; the spin must be the push itself,
// 3 radians a second about y.
TEST_F(PhysicsTest, TorqueVelocityChangeSetsTheSpinWhateverTheInertia) {
    SceneObject& b = ball("Ball", {0, 5, 0}, 0.5f, 7);
    auto* rb = b.getComponent<RigidBody>();
    rb->useGravity = false;
    rb->angularDrag = 0;
    auto& p = b.addComponent<Pusher>();
    p.force = {0, 3, 0};
    p.torque = true;
    p.mode = ForceMode::VelocityChange;
    frames(1);
    EXPECT_NEAR(rb->angularVelocity().y, 3.0f, 1e-3f);
}

struct ComCase {
    const char* name;
    Vec3 centerOfMass;   // local
    Vec3 point;          // local point pushed
    Vec3 push;
    Vec3 spinAxis;       // expected direction of the angular velocity, or zero for none
};

class CentreOfMass : public PhysicsTest, public ::testing::WithParamInterface<ComCase> {};

// The turn follows the arm from the centre of mass to the point, crossed with the push. In the
// nose case that is (0, 0, 1) x (0, 1, 0) = (-1, 0, 0); with the centre at z = 2 the arm is (0, 0,
// -1) and the axis flips to (1, 0, 0).
TEST_P(CentreOfMass, OffCentrePushTurnsAboutTheCentreOfMass) {
    const ComCase& c = GetParam();
    SceneObject& o = object("Block", {0, 5, 0});
    o.addComponent<BoxCollider>().size = {1, 1, 4};
    auto& rb = o.addComponent<RigidBody>();
    rb.useGravity = false;
    rb.angularDrag = 0;
    rb.setCenterOfMass(c.centerOfMass);
    frames(1);
    EXPECT_NEAR(distance(rb.worldCenterOfMass(), Vec3{0, 5, 0} + c.centerOfMass), 0, 1e-4f);
    rb.addForceAtPosition(c.push, o.transform().transformPoint(c.point), ForceMode::Impulse);
    // Read without a frame in between: the impulse changes the rates at once.
    Vec3 w = rb.angularVelocity();
    if (c.spinAxis == Vec3{}) {
        EXPECT_LT(w.length(), 1e-4f);
    } else {
        // A vector of no length has no direction, so this must hold before it is normalized.
        ASSERT_GT(w.length(), 1e-3f);
        // Only the direction is compared, to within about 2.6 degrees, since the size depends on
        // the block's inertia.
        EXPECT_GT(dot(w.normalized(), c.spinAxis), 0.999f) << w.x << " " << w.y << " " << w.z;
    }
    // The push moves the centre of mass by push / mass whatever the point.
    EXPECT_NEAR(rb.velocity().length(), c.push.length(), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    , CentreOfMass,
    ::testing::Values(
        ComCase{"lift_at_the_nose_pitches_nose_up", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        ComCase{"centre_moved_past_the_point_flips_the_turn", {0, 0, 2}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
        ComCase{"push_at_the_centre_of_mass_does_not_turn", {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {}},
        ComCase{"forward_push_left_of_the_centre_turns_nose_right", {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, BodySpinsAboutItsCentreOfMassNotItsOrigin) {
    SceneObject& o = object("Rotor", {0, 5, 0});
    o.addComponent<BoxCollider>();
    auto& rb = o.addComponent<RigidBody>();
    rb.useGravity = false;
    rb.angularDrag = 0;
    // Puts the centre at (2, 5, 0) in the world, 2 away from the object's origin.
    rb.setCenterOfMass({2, 0, 0});
    rb.setAngularVelocity({0, kPi / 2, 0});   // a quarter turn per second
    frames(50);
    // The centre stays put; the origin swings round it: (-2, 0, 0) from the centre turns by 90
    // degrees about y (z towards x) to (0, 0, 2).
    EXPECT_NEAR(distance(rb.worldCenterOfMass(), {2, 5, 0}), 0, 0.02f);
    EXPECT_NEAR(distance(o.transform().position(), {2, 5, 2}), 0, 0.05f);
}

TEST_F(PhysicsTest, CentreOfMassFromTheSceneFieldTurnsOffTheAutomaticOne) {
    const TypeInfo* t = engine.types.find("RigidBody");
    ASSERT_NE(t, nullptr);
    RigidBody rb;
    // assign() returns an error text, empty when it worked. Setting the centre this way also
    // clears the automatic flag.
    ASSERT_TRUE(t->field("centerOfMass")->assign(rb, Value(Vec3{0, -1, 0})).empty());
    EXPECT_FALSE(rb.automaticCenterOfMass);
    EXPECT_EQ(rb.centerOfMass, (Vec3{0, -1, 0}));
}

TEST_F(PhysicsTest, AutomaticCentreOfMassIsTheMiddleOfTheColliders) {
    SceneObject& o = object("Lopsided", {0, 5, 0});
    // The box sits 3 ahead of the origin and is the only collider, so the centre lands at (0, 5,
    // 3).
    o.addComponent<BoxCollider>().center = {0, 0, 3};
    auto& rb = o.addComponent<RigidBody>();
    rb.useGravity = false;
    frames(1);
    EXPECT_NEAR(distance(rb.worldCenterOfMass(), {0, 5, 3}), 0, 1e-4f);
}

struct HeadingCase {
    const char* name;
    Vec3 euler;
};

class PitchRate : public PhysicsTest, public ::testing::WithParamInterface<HeadingCase> {};

// A body pitching nose down at 10 degrees per second reads +10 degrees per second about its own
// x axis, whatever way it faces.
TEST_P(PitchRate, NoseDownPitchIsPositiveLocalX) {
    SceneObject& o = object("Heli", {0, 50, 0});
    o.transform().setEulerAngles(GetParam().euler);
    o.addComponent<BoxCollider>().size = {2, 1, 4};
    auto& rb = o.addComponent<RigidBody>();
    rb.useGravity = false;
    rb.angularDrag = 0;
    frames(1);
    // The rate is set in world space, so the body's own right axis gives its direction, and the
    // factor turns degrees into radians.
    rb.setAngularVelocity(o.transform().right() * (10 * kDegToRad));
    Vec3 forwardBefore = o.transform().forward();
    Vec3 rightBefore = o.transform().right();
    Vec3 upBefore = o.transform().up();
    frames(10);
    Vec3 local = rb.localAngularVelocity() * kRadToDeg;
    EXPECT_NEAR(local.x, 10, 0.05f);
    EXPECT_NEAR(local.y, 0, 0.05f);
    EXPECT_NEAR(local.z, 0, 0.05f);
    // The same through the transform, as game code would write it.
    Vec3 viaTransform = o.transform().inverseTransformDirection(rb.angularVelocity()) * kRadToDeg;
    EXPECT_NEAR(viaTransform.x, 10, 0.05f);
    // 0.2 s at 10 deg/s: the nose went 2 degrees down, towards the body's own belly.
    Vec3 expected = Quat::axisAngle(rightBefore, 2) * forwardBefore;
    EXPECT_LT(distance(o.transform().forward(), expected), 1e-3f);
    // Measured against the body's own up axis, so it holds for the banked case as well.
    EXPECT_LT(dot(o.transform().forward() - forwardBefore, upBefore), 0);
}

INSTANTIATE_TEST_SUITE_P(, PitchRate,
                         ::testing::Values(HeadingCase{"facing_north", {0, 0, 0}}, HeadingCase{"facing_east", {0, 90, 0}},
                                           HeadingCase{"facing_south_west", {0, 225, 0}},
                                           HeadingCase{"banked_and_turned", {0, 300, 20}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformUntilSwitchedToDynamic) {
    ground();
    SceneObject& b = ball("Lift", {0, 5, 0});
    auto* rb = b.getComponent<RigidBody>();
    rb->isKinematic = true;
    frames(20);
    EXPECT_FLOAT_EQ(b.transform().position().y, 5);
    // A kinematic body is moved through its transform; one frame later the ray, cast down at the
    // new x, must find it there.
    b.transform().setPosition({3, 5, 0});
    frames(1);
    RaycastHit hit;
    ASSERT_TRUE(world->raycast({3, 10, 0}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.object, &b);
    EXPECT_EQ(hit.rigidBody, rb);

    rb->setKinematic(false);
    // 0.4 s of free fall is about 0.8, so the ball should be near 4.2.
    frames(20);
    EXPECT_LT(b.transform().position().y, 4.5f);
    EXPECT_NEAR(b.transform().position().x, 3, 1e-3f);

    rb->setKinematic(true);
    // Read after the switch, in mid-fall: the speed it had must not carry it on.
    float held = b.transform().position().y;
    frames(20);
    EXPECT_FLOAT_EQ(b.transform().position().y, held);
}

TEST_F(PhysicsTest, GravityOffKeepsHeightAndStraightFlight) {
    SceneObject& b = ball("Drone", {0, 5, 0});
    auto* rb = b.getComponent<RigidBody>();
    rb->useGravity = false;
    frames(1);
    rb->setVelocity({1, 0, 0});
    frames(50);
    EXPECT_NEAR(b.transform().position().y, 5, 1e-4f);
    EXPECT_NEAR(b.transform().position().x, 1, 0.03f);
    rb->useGravity = true;   // a plain field write counts from the next step
    frames(10);
    EXPECT_LT(rb->velocity().y, -1.5f);
}

TEST_F(PhysicsTest, DragSlowsAndFrozenRotationIgnoresTorque) {
    SceneObject& b = ball("Puck", {0, 5, 0});
    auto* rb = b.getComponent<RigidBody>();
    rb->useGravity = false;
    rb->drag = 5;
    rb->setFreezeRotation(true, true, true);
    frames(1);
    rb->setVelocity({2, 0, 0});
    // The push is one unit off centre, so without the freeze it would spin the ball about y.
    rb->addForceAtPosition({0, 0, 10}, b.transform().position() + Vec3{1, 0, 0}, ForceMode::Impulse);
    // With drag 5 the speed of 2 shrinks by about a tenth each step, to about 0.7 after ten.
    frames(10);
    EXPECT_LT(rb->velocity().x, 1.0f);
    EXPECT_GT(rb->velocity().x, 0.1f);
    EXPECT_LT(rb->angularVelocity().length(), 1e-5f);
}

TEST_F(PhysicsTest, PointVelocityAddsTheSpin) {
    SceneObject& b = ball("Top", {0, 5, 0});
    auto* rb = b.getComponent<RigidBody>();
    rb->useGravity = false;
    frames(1);
    rb->setVelocity({0, 1, 0});
    rb->setAngularVelocity({0, 1, 0});
    // The spin adds (0, 1, 0) x (1, 0, 0) = (0, 0, -1) to the body's own (0, 1, 0).
    Vec3 v = rb->getPointVelocity(b.transform().position() + Vec3{1, 0, 0});
    EXPECT_NEAR(v.x, 0, 1e-5f);
    EXPECT_NEAR(v.y, 1, 1e-5f);
    EXPECT_NEAR(v.z, -1, 1e-5f);   // y turns z towards x, so a point on +x moves to -z
}

TEST_F(PhysicsTest, SleepingBodyHangsUntilWoken) {
    SceneObject& b = ball("Apple", {0, 5, 0});
    auto* rb = b.getComponent<RigidBody>();
    frames(1);
    rb->sleep();
    EXPECT_TRUE(rb->isSleeping());
    float y = b.transform().position().y;
    // Gravity is still on, so an awake body would drop about 0.2 in these frames.
    frames(10);
    EXPECT_FLOAT_EQ(b.transform().position().y, y);
    rb->wakeUp();
    frames(10);
    EXPECT_FALSE(rb->isSleeping());
    EXPECT_LT(b.transform().position().y, y - 0.1f);
}

TEST_F(PhysicsTest, BodyAddedAtRunTimeTakesOverTheStaticColliderAndGivesItBack) {
    ground();
    SceneObject& prop = object("Prop", {0, 3, 0});
    prop.addComponent<BoxCollider>();
    frames(5);
    EXPECT_FLOAT_EQ(prop.transform().position().y, 3);
    auto& rb = prop.addComponent<RigidBody>();
    rb.mass = 90;
    frames(100);
    EXPECT_NEAR(prop.transform().position().y, 0.5f, 0.03f);
    // With the body disabled the collider is static again: it stays where the transform puts it,
    // and a hit on it reports no body.
    rb.setEnabled(false);
    prop.transform().setPosition({0, 3, 0});
    frames(10);
    EXPECT_FLOAT_EQ(prop.transform().position().y, 3);
    RaycastHit hit;
    ASSERT_TRUE(world->raycast({0, 10, 0}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.object, &prop);
    EXPECT_EQ(hit.rigidBody, nullptr);
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
}

TEST_F(PhysicsTest, ChildColliderIsPartOfTheParentsBody) {
    ground();
    SceneObject& car = object("Car", {0, 3, 0});
    auto& rb = car.addComponent<RigidBody>();
    SceneObject& shell = engine.createObject("Shell", &car);
    shell.transform().setLocalPosition({0, 0, 0});
    shell.addComponent<BoxCollider>().size = {2, 1, 4};
    frames(100);
    EXPECT_NEAR(car.transform().position().y, 0.5f, 0.03f);
    RaycastHit hit;
    // 1.5 along z lies inside the shell, which is 4 long. The hit names the child as its object
    // but the parent's body, and the ground does not count as a body.
    ASSERT_TRUE(world->raycast({0, 10, 1.5f}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.object, &shell);
    EXPECT_EQ(hit.rigidBody, &rb);
    EXPECT_EQ(world->bodyCount(), 1u);
}

TEST_F(PhysicsTest, RegistryKnowsEveryPhysicsComponent) {
    struct Want { const char* type; const char* field; };
    const Want wants[] = {{"BoxCollider", "size"},       {"BoxCollider", "isTrigger"},
                          {"SphereCollider", "radius"},  {"SphereCollider", "center"},
                          {"CapsuleCollider", "height"}, {"CapsuleCollider", "direction"},
                          {"PlaneCollider", "isTrigger"}, {"RigidBody", "mass"},
                          {"RigidBody", "angularDrag"},  {"RigidBody", "isKinematic"},
                          {"RigidBody", "useGravity"},   {"CharacterController", "slopeLimit"},
                          {"CharacterController", "stepOffset"}, {"CharacterController", "skinWidth"}};
    // The type is asserted before its fields are looked up, since the lookup goes through the
    // pointer.
    for (const Want& w : wants) {
        const TypeInfo* t = engine.types.find(w.type);
        ASSERT_NE(t, nullptr) << w.type;
        EXPECT_NE(t->field(w.field), nullptr) << w.type << "." << w.field;
    }
    EXPECT_NE(engine.types.find("RigidBody")->operation("WakeUp"), nullptr);
}

TEST_F(PhysicsTest, SpawnedCopyOfABodyIsABodyOfItsOwn) {
    ground();
    SceneObject& original = ball("Ball", {0, 3, 0});
    frames(1);
    SceneObject& copy = engine.spawn(original, {5, 3, 0}, Quat::identity());
    frames(100);
    EXPECT_EQ(world->bodyCount(), 2u);
    EXPECT_NEAR(copy.transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(copy.transform().position().x, 5, 0.01f);
    EXPECT_NEAR(original.transform().position().x, 0, 0.01f);
}

}  // namespace
}  // namespace cm::testing

namespace cm::testing {
namespace {

struct ShapeCase {
    const char* name;
    int shape;          // 0 box, 1 sphere, 2 capsule
    // 0 is x, 1 is y and 2 is z, as the case names show.
    int direction;      // capsule axis
    float restHeight;   // of the object's origin on the ground
};

class Shapes : public PhysicsTest, public ::testing::WithParamInterface<ShapeCase> {};

// The resting height is half the shape's height: 0.4 / 2 = 0.2 for the box, the radius 0.3 for the
// sphere, 2 / 2 = 1 for the standing capsule, whose height takes in its round ends, and the radius
// 0.25 for a lying one.
TEST_P(Shapes, EachShapeRestsOnItsOwnExtent) {
    ground();
    SceneObject& o = object("Thing", {0, 3, 0});
    const ShapeCase& c = GetParam();
    if (c.shape == 0) o.addComponent<BoxCollider>().size = {1, 0.4f, 1};
    if (c.shape == 1) o.addComponent<SphereCollider>().radius = 0.3f;
    if (c.shape == 2) {
        auto& cap = o.addComponent<CapsuleCollider>();
        cap.radius = 0.25f;
        cap.height = 2;
        cap.direction = c.direction;
    }
    auto& rb = o.addComponent<RigidBody>();
    rb.setFreezeRotation(true, true, true);   // an upright capsule would topple
    frames(150);
    EXPECT_NEAR(o.transform().position().y, c.restHeight, 0.03f);
}

INSTANTIATE_TEST_SUITE_P(, Shapes,
                         ::testing::Values(ShapeCase{"flat_box", 0, 1, 0.2f}, ShapeCase{"sphere", 1, 1, 0.3f},
                                           ShapeCase{"standing_capsule", 2, 1, 1.0f},
                                           ShapeCase{"capsule_lying_along_z", 2, 2, 0.25f},
                                           ShapeCase{"capsule_lying_along_x", 2, 0, 0.25f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, TurningAColliderIntoATriggerLetsTheBodyFallThrough) {
    SceneObject& floor = object("Floor", {0, -0.5f, 0});
    floor.addComponent<BoxCollider>().size = {10, 1, 10};
    SceneObject& b = ball("Walker", {0, 1, 0});
    frames(60);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.03f);
    b.getComponent<SphereCollider>()->isTrigger = true;   // a plain field write, as a ragdoll switch does
    // 0.6 s of fall is about 1.8, from 0.5 to near -1.3; nothing lies under the floor to stop it.
    frames(30);
    EXPECT_LT(b.transform().position().y, -1.0f);
}

}  // namespace
}  // namespace cm::testing
