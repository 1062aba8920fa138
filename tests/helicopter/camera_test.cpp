// The chase camera: the wanted position behind the heading at the helicopter's height whatever
// its pitch, the view from above, the follow rate and the mode switch.
#include <gtest/gtest.h>

#include "helicopter/game/camera_follow.h"
#include "platform/core/engine.h"

using HelicopterController::game::CameraFollow;

namespace {

// GoogleTest builds a fresh fixture for each test, so camera position, mode, keys and log counts
// do not carry over. The raw pointers refer to objects made through the engine member, so they
// must not be used beyond the fixture.
class CameraTest : public testing::Test {
protected:
    void SetUp() override {
        engine.log.echo = false;
        heli = &engine.createObject("Helicopter");
        cameraObject = &engine.createObject("Camera");
        camera = &cameraObject->addComponent<CameraFollow>();
        camera->follower.reset(heli);
    }
    // The follow rate is frame time times follow speed, so the expected values below hold only for
    // this 0.02 s step.
    void step() { engine.runFrame(0.02f); }

    cm::Engine engine;
    cm::SceneObject* heli = nullptr;
    cm::SceneObject* cameraObject = nullptr;
    CameraFollow* camera = nullptr;
};

struct TargetCase {
    const char* name;
    CameraFollow::CameraModes mode;
    cm::Vec3 euler;          // the helicopter's rotation
    cm::Vec3 expectedOffset; // camera position minus helicopter position once it has arrived
};

// The offset turns with the heading alone: yaw 90 faces +x, so ten units behind becomes -10 on x.
// Pitch and roll leave it unchanged.
const TargetCase kTargetCases[] = {
    {"level, heading +z", CameraFollow::flying, {0, 0, 0}, {0, 3, -10}},
    {"pitched 30 degrees nose down", CameraFollow::flying, {30, 0, 0}, {0, 3, -10}},
    {"pitched 30 degrees nose up", CameraFollow::flying, {-30, 0, 0}, {0, 3, -10}},
    {"heading +x and pitched", CameraFollow::flying, {20, 90, 0}, {-10, 3, 0}},
    {"rolled does not matter", CameraFollow::flying, {0, 0, 40}, {0, 3, -10}},
    {"parking, level, heading +z", CameraFollow::parking, {0, 0, 0}, {0, 13, -1}},
};

// CameraTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class CameraTargets : public CameraTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(CameraTargets, AFastCameraJumpsToTheWantedPosition) {
    const TargetCase& c = GetParam();
    heli->transform().setPosition({5, 20, 7});
    heli->transform().setEulerAngles(c.euler);
    camera->_cameraMode = c.mode;
    // 0.02 x 50 = 1, the whole way in one step, so the test can compare against the final position
    // without waiting for the camera to settle.
    camera->_cameraFollowSpeed = 50;
    step();
    cm::Vec3 offset = cameraObject->transform().position() - cm::Vec3{5, 20, 7};
    EXPECT_NEAR(offset.x, c.expectedOffset.x, 1e-3f) << c.name;
    EXPECT_NEAR(offset.y, c.expectedOffset.y, 1e-3f) << c.name;
    EXPECT_NEAR(offset.z, c.expectedOffset.z, 1e-3f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Camera, CameraTargets, testing::ValuesIn(kTargetCases));

TEST_F(CameraTest, PitchedThirtyDegreesTheOffsetsCancelVertically) {
    heli->transform().setEulerAngles({30, 0, 0});
    step();
    cm::Vec3 x = camera->offsetAlongForward(), y = camera->verticalCorrection();
    // The offset runs back along the tilted forward axis until it is 10 units behind horizontally,
    // which lifts it by 10 x tan 30 = 5.7735. The correction takes exactly that height away again.
    EXPECT_NEAR(x.x, 0, 1e-4f);
    EXPECT_NEAR(x.y, 5.7735f, 1e-3f);
    EXPECT_NEAR(x.z, -10, 1e-3f);
    EXPECT_NEAR(y.y, -5.7735f, 1e-3f);
    EXPECT_NEAR(y.x, 0, 1e-6f);
    EXPECT_NEAR(y.z, 0, 1e-6f);
}

TEST_F(CameraTest, CoversTenPercentOfTheWayPerStepAndLooksAboveTheHelicopter) {
    heli->transform().setPosition({0, 0, 100});
    camera->_offsetLook = {0, 2, 0};
    step();
    // Target (0, 3, 90); from the origin one step covers 0.02 x 5 = 10 %.
    cm::Vec3 p = cameraObject->transform().position();
    EXPECT_NEAR(p.y, 0.3f, 1e-4f);
    EXPECT_NEAR(p.z, 9, 1e-4f);
    // Turned before it moved: towards (0, 2, 100) as seen from the origin.
    cm::Vec3 f = cameraObject->transform().forward();
    cm::Vec3 expected = cm::Vec3{0, 2, 100}.normalized();
    EXPECT_NEAR(f.y, expected.y, 1e-4f);
    EXPECT_NEAR(f.z, expected.z, 1e-4f);
    step();
    // The second step covers a tenth of what is left, 90 - 9 = 81, and ends at 17.1. The approach
    // slows down as the gap closes.
    EXPECT_NEAR(cameraObject->transform().position().z, 9 + 81 * 0.1f, 1e-3f);
}

TEST_F(CameraTest, BothToggleKeysInOneFrameSwitchOnceAndLogOnce) {
    engine.input.pressKey(13);
    engine.input.pressKey(335);
    step();
    EXPECT_EQ(camera->_cameraMode, CameraFollow::parking);
    EXPECT_EQ(engine.log.count("Switching camera view"), 1);
    // A frame runs with both keys up, so the second switch comes from a new press and not from a
    // key still held.
    engine.input.releaseKey(13);
    engine.input.releaseKey(335);
    step();
    engine.input.pressKey(13);
    step();
    EXPECT_EQ(camera->_cameraMode, CameraFollow::flying);
    EXPECT_EQ(engine.log.count("Switching camera view"), 2);
}

TEST_F(CameraTest, AnUnknownModeLeavesTheCameraWhereItIs) {
    camera->_cameraMode = static_cast<CameraFollow::CameraModes>(5);
    cameraObject->transform().setPosition({1, 2, 3});
    // The key press is still logged, but a value outside the enum has no counterpart to switch to
    // and no target to follow, so mode and position stay exactly as set.
    engine.input.pressKey(13);
    step();
    EXPECT_EQ(static_cast<int>(camera->_cameraMode), 5);
    EXPECT_EQ(cameraObject->transform().position(), (cm::Vec3{1, 2, 3}));
    EXPECT_EQ(engine.log.count("Switching camera view"), 1);
}

}  // namespace
