// The one seat mechanism: the prompt at the door, getting in and out, the keys reaching a
// vehicle only while someone sits in it, the exit on free ground beside the door, and the
// force-exit flag.
#include "platform/kits/vehicle/vehicle_seat.h"

#include "platform/kits/vehicle/follow_camera.h"
#include "tests/kits/kit_fixture.h"

namespace cm::testing {
namespace {

// Shared scene for the seat tests: a floor, a walker 8 m to the car's left, a HUD with its follow
// camera on the walker, and a settled car with one seat. A test either walks to the door and goes
// through the HUD's offer, or calls the seat's Enter directly, which needs no walk.
class SeatTest : public KitTest {
protected:
    // The order matters: the HUD's camera takes the player as its target, and the seat is built
    // onto the car. The car starts at 0.5, slightly above its resting height, so 30 frames (0.6 s)
    // let it settle on its wheels.
    SeatTest() {
        ground();
        defineDrivingAxes();
        player = &walker({-8, 0.05f, 0});
        hud = &drivingHud(player);
        saloon = &car("Car", {0, 0.5f, 0});
        seat = &seatIn(*saloon);
        frames(30);
    }
    // The seat's trigger spans x -1.8 to -0.2 in the car's frame. A walker of radius 0.4 at x =
    // -2.0 reaches to -1.6, so it overlaps the trigger by 0.2 m yet stays clear of the body, whose
    // side is at -0.9. This holds only while the car stands where the fixture put it.
    void walkToTheDoor() {
        player->transform().setPosition({-2.0f, 0.05f, 0.2f});
        frames(3);
    }
    Vec3 feet() const { return player->transform().position(); }

    SceneObject* player = nullptr;
    DrivingHud* hud = nullptr;
    CarController* saloon = nullptr;
    VehicleSeat* seat = nullptr;
};

TEST_F(SeatTest, TheDoorOffersTheSeatAndWalkingAwayWithdrawsIt) {
    EXPECT_FALSE(hud->enterButton->activeSelf());
    walkToTheDoor();
    EXPECT_TRUE(seat->riderAtDoor());
    EXPECT_TRUE(hud->enterButton->activeSelf());
    EXPECT_EQ(hud->offered(), seat);
    player->transform().setPosition({-8, 0.05f, 0});
    frames(3);
    EXPECT_FALSE(hud->enterButton->activeSelf());
    EXPECT_EQ(hud->offered(), nullptr);
}

TEST_F(SeatTest, GettingInHandsTheCarToThePlayerAndTheCamera) {
    walkToTheDoor();
    // Goes through the HUD's current offer instead of the seat, so this also covers the path from
    // the prompt to the seat.
    hud->EnterOffered();
    frames(1);
    EXPECT_TRUE(seat->seated());
    EXPECT_FALSE(player->activeSelf());
    EXPECT_TRUE(saloon->driven());
    EXPECT_TRUE(saloon->object().getComponent<VehicleUserControl>()->enabled());
    EXPECT_EQ(hud->followCamera->followed(), &saloon->object());
    EXPECT_FALSE(hud->enterButton->activeSelf());
    EXPECT_TRUE(hud->exitButton->activeSelf());
    EXPECT_TRUE(hud->drivingPanel->activeSelf());
    engine.input.pressKey('w');
    seconds(2);
    engine.input.releaseKey('w');
    EXPECT_GT(saloon->speed, 4);
}

TEST_F(SeatTest, TheOnFootControlsMakeWayForThePedalsWhileDriving) {
    SceneObject& onFoot = object("OnFootControls", {});
    SceneObject& alreadyHidden = object("HiddenAlready", {});
    // Hidden before the drive, so that leaving has to restore each object's earlier state and not
    // simply show the whole list.
    alreadyHidden.setActive(false);
    hud->hideWhileDriving = {Ref<SceneObject>(&onFoot), Ref<SceneObject>(&alreadyHidden)};
    // Walking in first person, the follow camera was off.
    Camera& view = hud->followCamera->object().addComponent<Camera>();
    view.setEnabled(false);
    seat->Enter();
    frames(1);
    EXPECT_FALSE(onFoot.activeSelf());
    EXPECT_TRUE(view.enabled());
    seat->Leave();
    frames(1);
    EXPECT_TRUE(onFoot.activeSelf());
    EXPECT_FALSE(alreadyHidden.activeSelf());   // what was hidden before stays hidden
}

TEST_F(SeatTest, KeysOnFootMoveNoVehicle) {
    walkToTheDoor();
    // The keys cover throttle, steering, brake and space, and stay down for the whole 3 s. The
    // body's velocity is checked because it would also show sideways or vertical movement.
    for (int key : {'w', 'd', 's', ' '}) engine.input.pressKey(key);
    seconds(3);
    EXPECT_LT(saloon->body()->velocity().length(), 0.05f);
    EXPECT_FALSE(saloon->object().getComponent<VehicleUserControl>()->enabled());
}

TEST_F(SeatTest, GettingOutPutsTheDriverOnTheGroundBesideTheDoor) {
    walkToTheDoor();
    seat->Enter();
    engine.input.pressKey('w');
    seconds(2);
    engine.input.releaseKey('w');
    engine.input.pressKey('s');
    while (saloon->speed > 0.1f) frames(1);
    engine.input.releaseKey('s');
    frames(5);
    // In the car's frame the exit spot is the seat's (-1.0, 0, 0.2) plus the offset (-0.8, 0, 0),
    // so (-1.8, 0, 0.2). It is converted to world space only after braking, because the car has
    // driven away from its starting place.
    Vec3 door = seat->transform().transformPoint(seat->exitOffset);
    seat->Leave();
    frames(1);
    EXPECT_FALSE(seat->seated());
    EXPECT_TRUE(player->activeSelf());
    EXPECT_NEAR(feet().x, door.x, 0.3f);
    EXPECT_NEAR(feet().z, door.z, 0.3f);
    EXPECT_NEAR(feet().y, 0.05f, 0.06f);   // on the floor
    EXPECT_EQ(hud->followCamera->followed(), player);
    EXPECT_FALSE(saloon->driven());
    EXPECT_FALSE(hud->exitButton->activeSelf());
    EXPECT_FALSE(hud->drivingPanel->activeSelf());
    // And the car no longer answers the keys.
    engine.input.pressKey('w');
    seconds(1);
    EXPECT_LT(std::fabs(saloon->speed), 0.1f);
}

TEST_F(SeatTest, AWallAtTheDoorSendsTheDriverOutTheOtherSide) {
    // The wall fills x -1.7 to -1.3. A walker of radius 0.4 at the usual exit spot, x = -1.8,
    // would span -2.2 to -1.4 and stand inside it, so that side is not free.
    wall("Wall", {-1.5f, 1, 0}, {0.4f, 2, 10});   // right against the driver's door
    seat->Enter();
    frames(2);
    seat->Leave();
    frames(1);
    EXPECT_GT(feet().x, 1.0f);   // out on the passenger side
    EXPECT_NEAR(feet().y, 0.05f, 0.06f);
}

TEST_F(SeatTest, HighUpTheDriverStillStepsOutOntoTheGround) {
    // A car parked on a roof edge, its door over the street 6 m below.
    wall("Roof", {21, 5.5f, 0}, {3, 1, 10});   // its edge at x = 19.5
    // The car's body spans x 19.6 to 21.4, just inside the roof edge, while the exit spot lies at
    // 20.5 - 1.8 = 18.7, beyond it. The spot beside the door therefore has no floor at the car's
    // own level.
    saloon->transform().setPosition({20.5f, 6.5f, 0});
    frames(30);
    seat->Enter();
    frames(2);
    seat->Leave();
    frames(1);
    EXPECT_NEAR(feet().y, 0.05f, 0.06f);   // down in the street, not in mid-air beside the roof
    EXPECT_LT(feet().x, 19.5f);
}

// A helicopter's seat: the pilot gets out only close to the ground, and its own exit control
// shows only then; a forced exit still puts the pilot out from any height.
TEST_F(SeatTest, WithAHeightLimitThePilotStaysInUpHighAndGetsOutCloseToTheGround) {
    // With a limit of 2, the steps below try 12 and 2.5, which must be refused, and then 1.8,
    // which must be allowed.
    seat->maxExitHeight = 2;
    SceneObject& getOut = object("OwnGetOut", {});
    seat->exitButton.reset(&getOut);
    auto* body = saloon->object().getComponent<RigidBody>();
    seat->Enter();
    frames(2);
    // Kinematic, so the car hangs at each height the test sets instead of falling during the
    // frames that follow.
    body->setKinematic(true);
    struct Step {
        float height;   // of the vehicle's origin above the ground
        bool mayLeave;
    } steps[] = {{12, false}, {2.5f, false}, {1.8f, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.height);
        saloon->transform().setPosition({0, step.height, 0});
        frames(2);
        EXPECT_EQ(seat->mayLeave(), step.mayLeave);
        EXPECT_EQ(getOut.activeSelf(), step.mayLeave);
        if (!step.mayLeave) {
            // A refused Leave changes nothing: the driver stays seated and the walker stays
            // hidden, so the next step starts from the same state.
            seat->Leave();
            frames(1);
            EXPECT_TRUE(seat->seated()) << "refused up there";
            EXPECT_FALSE(player->activeSelf());
        }
    }
    seat->Leave();
    frames(1);
    EXPECT_FALSE(seat->seated());
    EXPECT_NEAR(feet().y, 0.05f, 0.06f);

    seat->Enter();
    saloon->transform().setPosition({0, 30, 0});
    frames(2);
    // The flag is shared by all vehicles and is acted on during a frame, so it is raised for
    // exactly one. At 30 m an ordinary Leave would be refused.
    VehicleKit::forceExit = true;
    frames(1);
    VehicleKit::forceExit = false;
    EXPECT_FALSE(seat->seated()) << "a forced exit ignores the limit";
}

TEST_F(SeatTest, TheForceExitFlagPutsTheDriverOutAndKeepsEveryoneOut) {
    walkToTheDoor();
    seat->Enter();
    frames(2);
    VehicleKit::forceExit = true;
    frames(1);
    EXPECT_FALSE(seat->seated());
    EXPECT_TRUE(player->activeSelf());
    walkToTheDoor();
    EXPECT_FALSE(hud->enterButton->activeSelf());
    // Both ways in are tried while the flag is up: the seat directly, then the HUD's offer.
    // Neither may seat the walker, although it stands at the door.
    seat->Enter();
    hud->EnterOffered();
    frames(1);
    EXPECT_FALSE(seat->seated());
    VehicleKit::forceExit = false;
    // The walker has not moved from the door, so one frame after the flag drops the prompt returns
    // by itself.
    frames(1);
    EXPECT_TRUE(hud->enterButton->activeSelf());
    hud->EnterOffered();
    EXPECT_TRUE(seat->seated());
}

TEST_F(SeatTest, OnScreenPedalsDriveAndSeveralHoldAtOnce) {
    SceneObject& gas = object("Gas", {});
    gas.addComponent<VehicleTouchControl>().pedal = "throttle";
    SceneObject& right = object("Right", {});
    right.addComponent<VehicleTouchControl>().pedal = "right";
    seat->Enter();
    frames(2);
    // Queued presses take effect in the next frame. Two separate controls are pressed without a
    // release between them, so a HUD that remembered only the latest pedal would fail here.
    engine.queuePointerPress(gas);
    engine.queuePointerPress(right);
    frames(1);
    EXPECT_TRUE(hud->held(DrivingHud::Pedal::Throttle));
    EXPECT_TRUE(hud->held(DrivingHud::Pedal::Right));
    float h0 = saloon->transform().eulerAngles().y;
    seconds(3);
    EXPECT_GT(saloon->speed, 3);
    // deltaAngle gives the signed turn across the 0/360 wrap: a heading going from 359 to 25
    // counts as 26, not -334.
    EXPECT_GT(deltaAngle(h0, saloon->transform().eulerAngles().y), 20);   // turning right
    engine.queuePointerRelease(gas);
    frames(1);
    EXPECT_FALSE(hud->held(DrivingHud::Pedal::Throttle));
    EXPECT_TRUE(hud->held(DrivingHud::Pedal::Right));
    // Getting out lets go of whatever was held.
    seat->Leave();
    // This control is not a child of the driving panel, so hiding the panel does not deactivate it
    // and the test does so itself. No pointer release is queued for it, yet the hold must end.
    right.setActive(false);
    frames(1);
    EXPECT_FALSE(hud->held(DrivingHud::Pedal::Right));
}

// The on-screen handbrake is a car's: a vehicle that does not run on wheels (a boat) drives
// without it.
TEST_F(SeatTest, TheHandbrakeShowsOnlyForAVehicleOnWheels) {
    // A child of the driving panel with its own active flag. The panel shows for both vehicles, so
    // the checks read activeSelf to tell the handbrake's state from the panel's.
    SceneObject& handbrake = object("Handbrake", {}, hud->drivingPanel.get());
    hud->handbrakeControl.reset(&handbrake);
    SceneObject& raft = object("Raft", {20, 0.5f, 0});
    raft.addComponent<BoxCollider>().size = {2, 1, 4};
    raft.addComponent<RigidBody>().isKinematic = true;
    // The raft has a seat but no wheeled controller, and the seat lists no controls. It shares the
    // HUD and the player with the car, so each case must leave before the next one enters.
    auto& raftSeat = object("RaftSeat", {20, 0.5f, 0}, &raft).addComponent<VehicleSeat>();
    frames(2);
    struct Case {
        const char* vehicle;
        VehicleSeat* seat;
        bool handbrake;
    } cases[] = {{"a car", seat, true}, {"a raft", &raftSeat, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        c.seat->Enter();
        frames(1);
        ASSERT_TRUE(c.seat->seated());
        EXPECT_TRUE(hud->drivingPanel->activeSelf());
        EXPECT_EQ(handbrake.activeSelf(), c.handbrake);
        c.seat->Leave();
        frames(1);
        ASSERT_FALSE(c.seat->seated());
    }
}

TEST_F(SeatTest, ALeverLeftUpOnFootIsBackAtRestOnceInside) {
    // The lever rises by 0.5 a second, so 2 s of holding brings it to 1, and its zero return rate
    // keeps it there after the key is released.
    engine.input.defineAxis({"Lever", "i", "k", "", "", 0, 0.5f, 0.001f, false, false, -1});
    seat->resetAxes = {"Lever"};
    engine.input.pressKey('i');
    seconds(2);
    engine.input.releaseKey('i');
    frames(1);
    EXPECT_GT(engine.input.axis("Lever"), 0.9f);
    seat->Enter();
    // Read with no frame in between, so the reset has to happen inside Enter itself.
    EXPECT_EQ(engine.input.axis("Lever"), 0);
}

// Getting in with a camera the seat needs gone (or never set beside the vehicle's own) is
// refused before anything changes, naming the field; a forced exit still lets the driver out.
struct MissingCameraCase {
    // Also becomes the test's name suffix, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything and receive the
    // fixture's objects as arguments.
    void (*breakIt)(Engine& engine, VehicleSeat& seat, DrivingHud& hud);
    const char* mustMention;
};

class SeatWithoutACamera : public SeatTest, public ::testing::WithParamInterface<MissingCameraCase> {};

TEST_P(SeatWithoutACamera, RefusesToSeatAndChangesNothing) {
    const MissingCameraCase& c = GetParam();
    engine.log.echo = false;
    c.breakIt(engine, *seat, *hud);
    frames(1);
    walkToTheDoor();
    // Called by name through the engine, so that the refusal ends as an error line in the log,
    // which the loop below searches.
    engine.callOperation(*seat, "Enter", Value{});   // the failure is logged, naming the seat
    bool named = false;
    // One error line must hold both the field's message and the seat's name; the two found in
    // separate lines do not count.
    for (const auto& l : engine.log.lines())
        named |= l.level == LogLevel::Error && l.text.find(c.mustMention) != std::string::npos &&
                 l.text.find("Seat") != std::string::npos;
    EXPECT_TRUE(named) << (engine.log.lines().empty() ? std::string("no log line") : engine.log.lines().back().text);
    frames(1);
    EXPECT_FALSE(seat->seated());
    EXPECT_TRUE(player->activeSelf());
    EXPECT_FALSE(saloon->driven());
    // The reference is empty in the case that destroyed the follow camera, so this check applies
    // to the other cases only.
    if (auto* follow = hud->followCamera.get()) {
        EXPECT_EQ(follow->followed(), player) << "still following the walker";
    }
}

INSTANTIATE_TEST_SUITE_P(
    , SeatWithoutACamera,
    ::testing::Values(
        MissingCameraCase{"the_vehicle_camera_removed",
                          [](Engine& e, VehicleSeat& seat, DrivingHud&) {
                              SceneObject& cam = e.createObject("OwnCamera");
                              // Set first and then destroyed, so the reference has to read as
                              // unset once its camera is gone. The rider's camera is valid here,
                              // which leaves the vehicle's as the only one to complain about.
                              seat.vehicleCamera.reset(&cam.addComponent<Camera>());
                              seat.riderCamera.reset(&e.createObject("Eyes").addComponent<Camera>());
                              e.destroy(cam);
                          },
                          "vehicleCamera is not set"},
        MissingCameraCase{"the_walkers_camera_never_set_beside_the_vehicles_own",
                          [](Engine& e, VehicleSeat& seat, DrivingHud&) {
                              // Only the vehicle's own camera is set. The other tests enter with
                              // neither camera set, so it is this one that makes the rider's
                              // camera required.
                              seat.vehicleCamera.reset(&e.createObject("OwnCamera").addComponent<Camera>());
                          },
                          "riderCamera is not set"},
        MissingCameraCase{"the_follow_camera_removed",
                          [](Engine& e, VehicleSeat&, DrivingHud& hud) {
                              e.destroy(hud.followCamera->object());
                          },
                          "followCamera (of the DrivingHud) is not set"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cm::testing
