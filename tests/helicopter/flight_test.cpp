// The flight controller on the real physics world: a helicopter built in code with the city
// helicopter's mass, inertia and lift points, flown through its profiles and the named axes.
#include <gtest/gtest.h>

#include <cmath>

#include "helicopter/physics/helicopter_controller.h"
#include "platform/core/engine.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

using namespace HelicopterController;
using Controller = HelicopterController::physics::HelicopterController;

namespace {

constexpr float kMass = 840;   // hovers at half collective with the new profile's ThrottleForce

class FlightTest : public testing::Test {
protected:
    void SetUp() override {
        engine.log.echo = false;
        cm::installPhysics(engine);
        input = std::make_shared<profiles::InputSettingsProfile>();
        heliProfile = std::make_shared<profiles::HelicopterPhysicsProfile>();
        wind = std::make_shared<profiles::WindPhysicsProfile>();

        auto& ground = engine.createObject("Ground");
        ground.addComponent<cm::PlaneCollider>();

        body = &engine.createObject("Helicopter");
        body->transform().setPosition({0, 0.76f, 0});
        body->setActive(false);   // built whole, then brought to life
        rb = &body->addComponent<cm::RigidBody>();
        rb->mass = kMass;
        auto& hull = body->addComponent<cm::BoxCollider>();
        hull.size = {2, 1.5f, 6};
        rb->setInertiaTensor({4000, 4000, 2000});
        heli = &body->addComponent<Controller>();
        heli->_settingsInput = input;
        heli->_settingsHelicopter = heliProfile;
        heli->_settingsWind = wind;
        heli->_com.reset(&child("COM", {0, 0, 0}));
        heli->_rearPoint.reset(&child("RearPoint", {0, 1, -2}));
        heli->_frontPoint.reset(&child("FrontPoint", {0, 1, 2}));
        heli->_leftPoint.reset(&child("LeftPoint", {-2, 1, 0}));
        heli->_rightPoint.reset(&child("RightPoint", {2, 1, 0}));
        // The tail pushes sideways: its forward points to the right.
        heli->_forcePointYaw.reset(&child("YawForcePoint", {0, 0, -6}, {0, 90, 0}));
    }

    cm::SceneObject& child(const char* name, cm::Vec3 local, cm::Vec3 euler = {}) {
        auto& o = engine.createObject(name, body);
        o.transform().setLocalPosition(local);
        o.transform().setLocalEulerAngles(euler);
        return o;
    }
    void start() { body->setActive(true); }
    void run(float seconds) {
        int frames = static_cast<int>(std::lround(seconds / 0.02f));
        for (int i = 0; i < frames; ++i) engine.runFrame(0.02f);
    }
    float height() const { return body->transform().position().y; }
    // Heading in degrees, 0 along +z, positive towards +x.
    float heading() const {
        cm::Vec3 f = body->transform().forward();
        return std::atan2(f.x, f.z) * cm::kRadToDeg;
    }
    float climbRate() const { return rb->velocity().y; }
    // Boots the motors at idle, then holds the collective at `throttle`.
    void bootAndHold(float throttle) {
        start();
        engine.input.overrideAxis("KeyboardThrottle", 0);
        run(3.5f);
        ASSERT_FALSE(heli->Mixer().Booting);
        engine.input.overrideAxis("KeyboardThrottle", throttle);
    }

    cm::Engine engine;
    std::shared_ptr<profiles::InputSettingsProfile> input;
    std::shared_ptr<profiles::HelicopterPhysicsProfile> heliProfile;
    std::shared_ptr<profiles::WindPhysicsProfile> wind;
    cm::SceneObject* body = nullptr;
    cm::RigidBody* rb = nullptr;
    Controller* heli = nullptr;
};

TEST_F(FlightTest, AtIdleArmedAndMixedEachLiftPointGetsAQuarterOfTheThrottleForceTimesMinEsc) {
    // In free space, without drag or the yaw controller: only lift and the shaft torque act.
    rb->setUseGravity(false);
    wind->Multiplier = 0;
    heliProfile->PidYaw = physics::PIDSettings(0, 0, 0);
    start();
    heli->mixer.ShaftValue = 1;   // already spun up
    engine.runFrame(0.02f);   // the first step mixes at idle
    ASSERT_FALSE(heli->Mixer().Booting);
    ASSERT_FLOAT_EQ(heli->Mixer().ESC_Value_Rear, 0.2f);
    const float dt = 0.02f;
    float lift = heliProfile->ThrottleForce * 0.25f * heliProfile->MinEscSigal;
    EXPECT_NEAR(rb->velocity().y, 4 * lift / kMass * dt, 1e-3f);
    EXPECT_NEAR(rb->velocity().x, 0, 1e-4f);
    EXPECT_NEAR(rb->velocity().z, 0, 1e-4f);
    // Equal quarters: no pitch or roll; the shaft torque turns it about its up axis.
    cm::Vec3 w = rb->angularVelocity();
    EXPECT_NEAR(w.x, 0, 1e-4f);
    EXPECT_NEAR(w.z, 0, 1e-4f);
    EXPECT_NEAR(w.y, heliProfile->MainShaftTorqueEffect * 0.2f / 4000 * dt, 2e-3f);
}

TEST_F(FlightTest, APitchRateAboutTheRightAxisReadsPositiveWhateverTheHeading) {
    for (float headingDeg : {0.0f, 90.0f, 200.0f, -45.0f}) {
        SCOPED_TRACE(headingDeg);
        body->transform().setEulerAngles({0, headingDeg, 0});
        rb->setUseGravity(false);
        start();
        cm::Vec3 right = body->transform().right();
        rb->setAngularVelocity(right * (10 * cm::kDegToRad));
        engine.runFrame(0.02f);
        EXPECT_NEAR(heli->_localAngularVelocity.x, 10, 0.05f);
        EXPECT_NEAR(heli->_localAngularVelocity.y, 0, 0.05f);
        EXPECT_NEAR(heli->_localAngularVelocity.z, 0, 0.05f);
        body->setActive(false);
    }
}

TEST_F(FlightTest, TenMetresPerSecondIsReportedAs36) {
    rb->setUseGravity(false);
    body->transform().setPosition({0, 50, 0});
    start();
    rb->setVelocity({6, 0, 8});
    engine.runFrame(0.02f);
    EXPECT_NEAR(heli->Speed(), 36, 1e-3f);
    EXPECT_NEAR(heli->_globalVelocity.x, 21.6f, 1e-3f);
}

TEST_F(FlightTest, BothArmKeysInOneFrameToggleOnce) {
    start();
    engine.input.pressKey(32);
    engine.input.pressKey(334);
    engine.runFrame(0.02f);
    EXPECT_FALSE(heli->_armed);
    engine.input.releaseKey(32);
    engine.input.releaseKey(334);
    engine.runFrame(0.02f);
    engine.input.pressKey(334);
    engine.runFrame(0.02f);
    EXPECT_TRUE(heli->_armed);
}

TEST_F(FlightTest, DisarmingStopsTheControllersAndTheMotorsFade) {
    bootAndHold(0.5f);
    run(1);
    engine.input.pressKey(32);
    run(0.02f);   // the key is read after this frame's step
    engine.input.releaseKey(32);
    EXPECT_FALSE(heli->_armed);
    float shaft = heli->Mixer().ShaftValue;
    float pitchOutput = heli->pidControllerPitch.Output;
    run(0.02f);
    EXPECT_EQ(heli->ControlYaw(), 0);
    EXPECT_EQ(heli->controlPitch, 0);
    EXPECT_NEAR(heli->Mixer().ShaftValue, shaft * 0.982f, 1e-4f);
    run(1);
    EXPECT_EQ(heli->pidControllerPitch.Output, pitchOutput);   // kept, not reset
    EXPECT_LT(heli->Mixer().ShaftValue, shaft * 0.5f);
}

TEST_F(FlightTest, IdleLiftDoesNotLiftItWhileTheMotorsBoot) {
    start();
    run(1);
    EXPECT_TRUE(heli->Mixer().Booting);
    EXPECT_NEAR(height(), 0.76f, 0.05f);
    run(2.5f);
    EXPECT_FALSE(heli->Mixer().Booting);
    EXPECT_NEAR(height(), 0.76f, 0.05f);
}

struct HoverCase {
    float throttle;
    float minClimb, maxClimb;   // m/s after holding the collective for 8 s in the air
};

class HoverCases : public FlightTest, public testing::WithParamInterface<HoverCase> {};

TEST_P(HoverCases, HalfCollectiveHoversWithTheNewProfile) {
    bootAndHold(0);
    body->transform().setPosition({0, 30, 0});
    rb->setVelocity({});
    engine.input.overrideAxis("KeyboardThrottle", GetParam().throttle);
    run(8);
    EXPECT_GE(climbRate(), GetParam().minClimb);
    EXPECT_LE(climbRate(), GetParam().maxClimb);
}

INSTANTIATE_TEST_SUITE_P(Flight, HoverCases,
                         testing::Values(HoverCase{0.45f, -99, -0.3f}, HoverCase{0.5f, -0.1f, 0.1f},
                                         HoverCase{0.55f, 0.3f, 99}));

TEST_F(FlightTest, ClimbsYawsAndLands) {
    bootAndHold(1);
    run(4);
    EXPECT_GT(height(), 8);
    float startHeading = heading();
    EXPECT_NEAR(startHeading, 0, 15);
    EXPECT_GT(body->transform().up().y, 0.99f);   // straight up, no tilt

    // Hover, then half a second of full right yaw.
    engine.input.overrideAxis("KeyboardThrottle", 0.5f);
    run(2);
    engine.input.overrideAxis("KeyboardYaw", 1);
    run(0.5f);
    EXPECT_GT(heli->_localAngularVelocity.y, 60);
    engine.input.overrideAxis("KeyboardYaw", 0);
    run(2.5f);
    float turned = cm::deltaAngle(startHeading, heading());
    EXPECT_GT(turned, 40);
    EXPECT_LT(turned, 170);
    EXPECT_LT(std::fabs(heli->_localAngularVelocity.y), 5);   // the turn stops with the key
    EXPECT_GT(height(), 8);

    // Down on the collective until it sits on the ground, then the motors off.
    engine.input.overrideAxis("KeyboardThrottle", 0.3f);
    run(12);
    EXPECT_LT(height(), 1);
    engine.input.pressKey(32);
    run(0.02f);
    engine.input.releaseKey(32);
    ASSERT_FALSE(heli->_armed);
    run(5);
    EXPECT_NEAR(height(), 0.76f, 0.1f);
    EXPECT_LT(rb->velocity().length(), 0.2f);
    EXPECT_GT(body->transform().up().y, 0.99f);
    // The shaft torque changes with the collective on the way down; the yaw hold lags a little.
    EXPECT_NEAR(cm::deltaAngle(startHeading, heading()), turned, 40);
}

}  // namespace
