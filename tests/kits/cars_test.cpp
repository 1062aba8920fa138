// The kit's cars and bikes on a flat floor: standing on their wheels, accelerating, braking,
// reversing, steering, sliding on the handbrake, and a bike that balances only when ridden.
#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/kits/vehicle/vehicle_sound.h"
#include "tests/kits/kit_fixture.h"

namespace cm::testing {
namespace {

// Drives cars and bikes over a flat floor in the simulated world and checks how their bodies
// respond. A test builds its vehicle, usually lets it settle, sets controls that stay in force
// until they are set again, runs frames of 0.02 s and compares what it measured with loose bounds.
// Where a peak matters, such as a tilt, a skid or an engine note, it is sampled after each frame,
// since the end state alone would miss it. The bike tests build on the car fixture for its floor
// and its measuring helpers.
class CarTest : public KitTest {
protected:
    CarTest() { ground(); }

    // The cosine of the tilt: 1 is level, 0 lies on its side, below 0 is upside down. The bounds
    // read as angles: 0.999 allows about 2.6 degrees, 0.9 about 26.
    static float upright(const SceneObject& o) { return dot(o.transform().up(), Vec3::up()); }
    // In degrees and wrapping at a full circle, so a turn has to be summed frame by frame with
    // deltaAngle.
    static float heading(const SceneObject& o) { return o.transform().eulerAngles().y; }
    Vec3 at(const CarController& c) const { return c.transform().position(); }

    // Controls alone do not move a car that is not driven, so the driver is set first. Each call
    // replaces all four controls: leaving out steer and handbrake straightens the wheels and lets
    // the handbrake go.
    void drive(CarController& c, float throttle, float brake, float steer = 0, bool handbrake = false) {
        c.setDriven(true);
        c.setControls({throttle, brake, steer, handbrake});
    }
};

TEST_F(CarTest, ItStandsOnItsFourWheelsAtItsRideHeight) {
    CarController& c = car("Car", {0, 0.7f, 0});
    seconds(2);
    EXPECT_EQ(c.vehicle()->groundedWheels(), 4);
    EXPECT_NEAR(at(c).y, 0.45f, 0.06f);
    EXPECT_GT(upright(c.object()), 0.999f);
    EXPECT_LT(c.body()->velocity().length(), 0.05f);
    EXPECT_EQ(c.object().tag, "Vehicle");
    // The wheels are drawn where the physics has them: on the floor.
    SceneObject* w = c.wheelFrontLeft.get();
    EXPECT_NEAR(w->transform().position().y, 0.36f, 0.05f);
    // A quarter turn about z carries the wheel's own up axis onto -x, hence -1. Spin about the
    // axle does not change this value.
    EXPECT_NEAR(dot(w->transform().up(), Vec3::right()), -1, 0.01f);   // still a cylinder on its side
}

TEST_F(CarTest, MovedAndTurnedByAScriptItStaysFlatOnItsWheels) {
    CarController& c = car("Car", {0, 0.5f, 0}, 90);
    seconds(2);
    // Place and heading change together with no frame between, so the suspension has to follow
    // both at once. The height is just above the settled 0.45.
    c.transform().setPosition({10, 0.5f, 10});
    c.transform().setRotation(Quat::euler(0, 0, 0));
    float worst = 1;
    // 1.6 s, looked at frame by frame: a car that tips and then rights itself must fail too.
    for (int i = 0; i < 80; ++i) {
        frames(1);
        worst = std::min(worst, upright(c.object()));
    }
    EXPECT_GT(worst, 0.999f);
    EXPECT_NEAR(at(c).y, 0.45f, 0.06f);
}

TEST_F(CarTest, ParkedItDoesNotRollAway) {
    CarController& c = car("Car", {0, 0.5f, 0});
    seconds(1);
    // Along +z, the way the wheels roll, so only the parked car's own braking can stop it.
    // Stopping from 3 within 2 units takes at least 3 * 3 / (2 * 2) = 2.25 of deceleration.
    c.body()->setVelocity({0, 0, 3});   // a shove
    seconds(3);
    EXPECT_LT(c.body()->velocity().length(), 0.05f);
    EXPECT_LT(at(c).z, 2.0f);
}

TEST_F(CarTest, ThrottleThenBrakeStopsInLessDistanceThanItTookToSpeedUp) {
    CarController& c = car("Car", {0, 0.5f, 0});
    seconds(1);
    float start = at(c).z;
    drive(c, 1, 0);
    seconds(3);
    float reached = c.speed;
    float accelDistance = at(c).z - start;
    EXPECT_GT(reached, 10);
    EXPECT_GT(c.gear, 1);   // the automatic has shifted up
    drive(c, 0, 1);
    float brakeStart = at(c).z;
    // At most 400 frames, 8 s: a car that never stops fails the speed check below instead of
    // hanging the test.
    int steps = 0;
    while (c.speed > 0.05f && steps++ < 400) frames(1);
    // The pedal comes up as soon as the car stands, because a brake held at a standstill selects
    // reverse and the backing up would spoil the measured distance.
    drive(c, 0, 0);
    seconds(1);
    EXPECT_LT(std::fabs(c.speed), 0.05f);
    EXPECT_EQ(c.direction(), 1);   // let go at once, it has not gone into reverse
    float brakeDistance = at(c).z - brakeStart;
    EXPECT_LT(brakeDistance, accelDistance);
    EXPECT_GT(brakeDistance, 0);
    EXPECT_NEAR(at(c).x, 0, 0.3f);   // straight on
    EXPECT_GT(upright(c.object()), 0.99f);
}

TEST_F(CarTest, HoldingTheBrakeWhenStoppedReverses) {
    CarController& c = car("Car", {0, 0.5f, 0});
    seconds(1);
    drive(c, 0, 1);
    seconds(4);
    EXPECT_EQ(c.direction(), -1);
    EXPECT_EQ(c.gear, -1);
    EXPECT_LT(c.speed, -3);
    // Speed is signed and reverseSpeed is positive, so the limit in reverse is a lower bound, with
    // 0.5 of slack.
    EXPECT_GE(c.speed, -c.reverseSpeed - 0.5f);
    EXPECT_LT(at(c).z, -3);
    // The throttle first brakes the reversing car, then drives it forward again.
    drive(c, 1, 0);
    seconds(3);
    EXPECT_EQ(c.direction(), 1);
    EXPECT_GT(c.speed, 3);
}

TEST_F(CarTest, ItReachesItsTopSpeedAndNoMore) {
    CarController& c = car("Car", {0, 0.5f, 0});
    c.topSpeed = 30;
    seconds(1);
    drive(c, 1, 0);
    seconds(30);
    EXPECT_GT(c.speed, 0.9f * 30);
    EXPECT_LT(c.speed, 1.03f * 30);
    EXPECT_EQ(c.gear, c.gears);
}

// The sign of steer is the side, positive to the right. throttleSeconds is the run-up at full
// throttle before the lock goes on; 0 turns from a standstill.
struct TurnCase {
    const char* name;
    float steer;
    float throttleSeconds;
};

class CarTurnTest : public CarTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(CarTurnTest, FullLockTurnsThatWayWithoutTipping) {
    const TurnCase& t = GetParam();
    CarController& c = car("Car", {0, 0.5f, 0});
    seconds(1);
    drive(c, 1, 0);
    seconds(t.throttleSeconds);
    float minUp = 1;
    float turned = 0, last = heading(c.object());
    drive(c, 0.6f, 0, t.steer);
    for (int i = 0; i < 150; ++i) {
        frames(1);
        minUp = std::min(minUp, upright(c.object()));
        float h = heading(c.object());
        // Summing the short way round keeps the wrap out: from 350 to 10 adds 20, not -340.
        turned += deltaAngle(last, h);
        last = h;
    }
    // The product makes one bound serve both sides: 80 degrees to the left is -80 * -1 = 80.
    EXPECT_GT(turned * t.steer, 60) << "turned " << turned;
    EXPECT_GT(minUp, 0.9f);
    EXPECT_GE(c.vehicle()->groundedWheels(), 3);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores and must differ.
INSTANTIATE_TEST_SUITE_P(Corners, CarTurnTest,
                         ::testing::Values(TurnCase{"RightAtTownSpeed", 1, 2}, TurnCase{"LeftAtTownSpeed", -1, 2},
                                           TurnCase{"RightFast", 1, 5}, TurnCase{"LeftFromStandstill", -1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CarTest, SteeringNarrowsWithSpeed) {
    CarController& c = car("Car", {0, 0.5f, 0});
    seconds(1);
    // Standing still with the wheel hard over, which gives the full steering angle to compare
    // with.
    drive(c, 0, 0, 1);
    seconds(1);
    float slowLock = c.vehicle()->wheel(0).steering;
    // Straight ahead while it gains speed, since turning would hold the speed down.
    drive(c, 1, 0, 0);
    seconds(6);
    drive(c, 1, 0, 1);
    seconds(0.5f);
    float fastLock = c.vehicle()->wheel(0).steering;
    EXPECT_NEAR(slowLock, c.steerAngle, 0.5f);
    EXPECT_LT(fastLock, slowLock * 0.75f);
    EXPECT_EQ(c.vehicle()->wheel(2).steering, 0);   // the rear wheels do not steer
}

TEST_F(CarTest, TheHandbrakeSlidesTheRear) {
    CarController& grip = car("Grip", {0, 0.5f, 0});
    // Both cars run in the same world, 40 apart so that they cannot touch, and get the same
    // commands except for the handbrake.
    CarController& slide = car("Slide", {40, 0.5f, 0});
    seconds(1);
    drive(grip, 1, 0);
    drive(slide, 1, 0);
    seconds(4);
    drive(grip, 0, 0, 0.5f, false);
    drive(slide, 0, 0, 0.5f, true);
    float gripYaw = 0, slideYaw = 0, slideSkid = 0;
    for (int i = 0; i < 40; ++i) {
        frames(1);
        gripYaw = std::max(gripYaw, std::fabs(grip.body()->angularVelocity().y));
        slideYaw = std::max(slideYaw, std::fabs(slide.body()->angularVelocity().y));
        slideSkid = std::max(slideSkid, slide.skid());
    }
    EXPECT_GT(slideYaw, gripYaw * 1.3f);
    EXPECT_GT(slideSkid, 0.3f);
    EXPECT_GT(upright(slide.object()), 0.9f);
}

TEST_F(CarTest, TheAntiRollBarsKeepItFlatInATurn) {
    auto roll = [&](float antiRoll) {
        // The setting also picks the name and the lane: x = 0 with bars, x = 60 without.
        CarController& c = car(antiRoll > 0 ? "Bars" : "NoBars", {antiRoll > 0 ? 0.0f : 60.0f, 0.5f, 0});
        c.antiRoll = antiRoll;
        seconds(1);
        drive(c, 1, 0);
        seconds(4);
        drive(c, 0.5f, 0, 1);
        float most = 0;
        for (int i = 0; i < 100; ++i) {
            frames(1);
            // The height of the unit right vector is the sine of the roll, 0 when level. Its size
            // is taken, so the side does not matter.
            most = std::max(most, std::fabs(dot(c.transform().right(), Vec3::up())));
        }
        // The controls are still on, so the car would drive on during the second run.
        c.object().setActive(false);
        return most;
    };
    float withBars = roll(20), without = roll(0);
    EXPECT_LT(withBars, without * 0.7f) << withBars << " vs " << without;
}

TEST_F(CarTest, NobodyAtTheWheelMeansNoDrive) {
    CarController& c = car("Car", {0, 0.5f, 0});
    seconds(1);
    // Set directly, because drive() would also put a driver in.
    c.setControls({1, 0, 1, false});   // asked, but not driven
    seconds(2);
    EXPECT_LT(c.body()->velocity().length(), 0.05f);
}

TEST_F(CarTest, ItHitsAWallAsABody) {
    CarController& c = car("Car", {0, 0.5f, 0});
    wall("Wall", {0, 1, 30}, {10, 2, 1});
    seconds(1);
    drive(c, 1, 0);
    seconds(6);
    // The wall's near face is at 29.5 and the car reaches about 2 ahead of its centre, so the
    // centre must stay short of 27.5.
    EXPECT_LT(at(c).z, 30 - 0.5f - 2.0f);   // stopped by the wall, not through it
}

TEST_F(CarTest, ItSoundsLikeItDrives) {
    CarController& c = car("Car", {0, 0.5f, 0});
    auto source = [&](const char* name) {
        SceneObject& o = object(name, {}, &c.object());
        return &o.addComponent<AudioSource>();
    };
    auto& sound = c.object().addComponent<VehicleSound>();
    sound.engineSound.reset(source("Engine"));
    sound.skidSound.reset(source("Skid"));
    sound.thumpSound.reset(source("Thump"));
    seconds(1);
    EXPECT_FALSE(sound.engineSound->isPlaying());   // parked: the engine is off
    // A driver without throttle: being driven is enough to start the engine.
    drive(c, 0, 0);
    frames(2);
    EXPECT_TRUE(sound.engineSound->isPlaying());
    float idle = sound.engineSound->pitch;
    EXPECT_NEAR(idle, sound.idlePitch, 0.05f);
    drive(c, 1, 0);
    float highest = idle;
    for (int i = 0; i < 100; ++i) {
        frames(1);
        // The peak is kept because the pitch drops again at each upshift.
        highest = std::max(highest, sound.engineSound->pitch);
    }
    EXPECT_GT(highest, idle + 0.6f * (sound.topPitch - sound.idlePitch));   // revs up through the gears
    EXPECT_FALSE(sound.skidSound->isPlaying());
    // A handbrake turn squeals.
    seconds(3);
    drive(c, 0, 0, 1, true);
    bool squealed = false;
    for (int i = 0; i < 40; ++i) {
        frames(1);
        squealed = squealed || sound.skidSound->isPlaying();
    }
    EXPECT_TRUE(squealed);
    // Into a wall: one thump.
    drive(c, 0, 0);
    seconds(3);
    Vec3 ahead = c.transform().position() + c.transform().forward() * 12;
    // After the handbrake turn the heading is unknown, so the wall is placed ahead of the car and
    // turned with it to be met head on.
    wall("Wall", ahead + Vec3{0, 1, 0}, {20, 2, 1}).transform().setRotation(c.transform().rotation());
    drive(c, 1, 0);
    seconds(4);
    // The throttle stays on against the wall, and that must not thump again. The count also covers
    // everything before, so neither settling nor the slide may have thumped.
    EXPECT_EQ(sound.thumpSound->playCount(), 1);
}

// ---- bikes --------------------------------------------------------------------------------------

class BikeTest : public CarTest {
protected:
    // The wheels reach 0.25 + 0.32 = 0.57 below the origin and the box only 0.2, so the bike rests
    // on its wheels and the box meets the floor only when it falls.
    BikeController& bike(Vec3 position) {
        SceneObject& b = object("Bike", position);
        auto& rb = b.addComponent<RigidBody>();
        rb.mass = 220;
        rb.angularDrag = 0.5f;
        rb.setCenterOfMass({0, -0.1f, 0});
        auto& box = b.addComponent<BoxCollider>();
        box.size = {0.4f, 0.8f, 1.9f};
        box.center = {0, 0.2f, 0};
        auto& bc = b.addComponent<BikeController>();
        bc.wheelRadius = 0.32f;
        bc.topSpeed = 30;
        bc.driveForce = 1800;
        bc.brakeForce = 2500;
        bc.handbrakeForce = 800;
        auto wheel = [&](const char* n, float z) {
            SceneObject& w = object(n, {}, &b);
            w.transform().setLocalPosition({0, -0.25f, z});
            w.transform().setLocalRotation(Quat::euler(0, 0, 90));
            return &w;
        };
        bc.wheelFront.reset(wheel("Front", 0.7f));
        bc.wheelRear.reset(wheel("Rear", -0.7f));
        return bc;
    }
};

TEST_F(BikeTest, RiddenItStaysUprightAndLeansIntoTurns) {
    BikeController& b = bike({0, 0.7f, 0});
    // Ridden from the first frame, since without a rider nothing balances it while it settles.
    b.setDriven(true);
    seconds(1);
    EXPECT_GT(upright(b.object()), 0.98f);
    b.setControls({1, 0, 0, false});
    seconds(4);
    EXPECT_GT(b.speed, 8);
    EXPECT_GT(upright(b.object()), 0.97f);
    b.setControls({0.5f, 0, 1, false});
    seconds(1.5f);
    EXPECT_GT(b.lean, 10);   // into a right-hand turn
    b.setControls({0.5f, 0, -1, false});
    // Longer than the turn before, as it must first come up from the right and then go over to the
    // left.
    seconds(2.5f);
    EXPECT_LT(b.lean, -10);
    EXPECT_GE(b.vehicle()->groundedWheels(), 2);
}

TEST_F(BikeTest, LeftAloneItFallsOver) {
    BikeController& b = bike({0, 0.7f, 0});
    // It balances for a second first, so the fall comes from losing the rider and not from the
    // drop.
    b.setDriven(true);
    seconds(1);
    b.setDriven(false);
    seconds(3);
    // Which side it falls to is left open.
    EXPECT_GT(std::fabs(b.lean), 60);
}

}  // namespace
}  // namespace cm::testing
