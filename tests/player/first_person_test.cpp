// PlayerMove and PlayerLook: diagonal input, the run easing, the slope probe and push, the jump
// along its curve and how it ends, and the pitch clamp of the view.
#include <cmath>

#include "player/first_person.h"
#include "tests/player/fixture.h"

namespace player_test {
namespace {

using cm::Vec3;

class PlayerMoveTest : public PlayerWorld {
protected:
    // The body at `at`, its feet on whatever is below, with the fields of a typical scene.
    game::PlayerMove& body(Vec3 at = {0, 0.1f, 0}) {
        cm::SceneObject& o = object("Player", at);
        cc = &capsule(o);
        auto& m = o.addComponent<game::PlayerMove>();
        set(m, "horizontalInputName", std::string("Horizontal"));
        set(m, "verticalInputName", std::string("Vertical"));
        set(m, "walkSpeed", 4.0f);
        set(m, "runSpeed", 10.0f);
        set(m, "runBuildUpSpeed", 3.0f);
        set(m, "runKey", cm::key::LeftShift);
        set(m, "movementSpeed", 4.0f);
        set(m, "slopeForce", 5.0f);
        set(m, "slopeForceRayLength", 1.5f);
        set(m, "jumpFallOff", cm::ResponseCurve::linear(0, 1, 0.5f, 0));   // rises for half a second
        set(m, "jumpMultiplier", 12.0f);
        set(m, "jumpKey", cm::key::Space);
        move = &m;
        frames(10);   // settled on the ground
        return m;
    }
    void axes(float h, float v) {
        engine.input.overrideAxis("Horizontal", h);
        engine.input.overrideAxis("Vertical", v);
    }
    void tapJump() {
        engine.input.pressKey(cm::key::Space);
        frames(1);
        engine.input.releaseKey(cm::key::Space);
    }
    Vec3 position() const { return move->transform().position(); }
    float speed() { return getFloat(*move, "movementSpeed"); }
    bool jumping() { return getBool(*move, "isJumping"); }
    // A ramp of `degrees` falling towards +z from height 3 at z = 0.
    void downhill(float degrees) {
        float a = degrees * cm::kDegToRad;
        Vec3 along{0, -std::sin(a), std::cos(a)}, normal{0, std::cos(a), std::sin(a)};
        cm::SceneObject& r = box("Ramp", Vec3{0, 3, 0} + along * 15 - normal * 0.5f, {10, 1, 30});
        r.transform().setEulerAngles({degrees, 0, 0});
    }

    game::PlayerMove* move = nullptr;
    cm::CharacterController* cc = nullptr;
};

struct DirectionCase {
    const char* name;
    float h, v;
    Vec3 direction;   // in world space, the body turned to face +x
    float speed;
};

class Diagonals : public PlayerMoveTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(Diagonals, DiagonalInputIsNoFasterThanStraight) {
    const DirectionCase& c = GetParam();
    ground();
    game::PlayerMove& m = body();
    m.transform().setEulerAngles({0, 90, 0});
    axes(c.h, c.v);
    frames(1);
    Vec3 before = position();
    frames(25);
    Vec3 d = position() - before;
    d.y = 0;
    EXPECT_NEAR(d.length() / 0.5f, c.speed, 0.02f);
    EXPECT_NEAR(dot(d.normalized(), c.direction), 1, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(, Diagonals, ::testing::Values(
    DirectionCase{"forward", 0, 1, {1, 0, 0}, 4},
    DirectionCase{"both_axes_full_is_walking_speed", 1, 1, Vec3{1, 0, -1}.normalized(), 4},
    DirectionCase{"back_and_left", -1, -1, Vec3{-1, 0, 1}.normalized(), 4},
    DirectionCase{"strafe_right", 1, 0, {0, 0, -1}, 4},
    DirectionCase{"half_axes_are_not_stretched", 0.5f, 0.5f, Vec3{1, 0, -1}.normalized(), 4 * 0.70711f}),
    [](const auto& info) { return std::string(info.param.name); });

struct EasingCase {
    const char* name;
    float buildUp;
    int frames;
    float expected;
};

class RunEasing : public PlayerMoveTest, public ::testing::WithParamInterface<EasingCase> {};

TEST_P(RunEasing, TheSpeedEasesTowardsRunningWhileTheKeyIsHeld) {
    const EasingCase& c = GetParam();
    ground();
    game::PlayerMove& m = body();
    set(m, "runBuildUpSpeed", c.buildUp);
    engine.input.pressKey(cm::key::LeftShift);
    frames(c.frames);
    EXPECT_NEAR(speed(), c.expected, 1e-3f);
}

// Frame time 0.02: the factor is 0.02 x the build-up speed, at most 1.
INSTANTIATE_TEST_SUITE_P(, RunEasing, ::testing::Values(
    EasingCase{"one_frame_moves_six_hundredths_of_the_way", 3, 1, 4 + 6 * 0.06f},
    EasingCase{"ten_frames_approach_without_reaching", 3, 10, 10 - 6 * std::pow(0.94f, 10)},
    EasingCase{"a_factor_of_exactly_one_jumps_in_one_frame", 50, 1, 10},
    EasingCase{"a_factor_over_one_is_held_at_one", 200, 1, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerMoveTest, ReleasingTheRunKeyEasesBackAndTheMoveUsesLastFramesSpeed) {
    ground();
    game::PlayerMove& m = body();
    set(m, "runBuildUpSpeed", 50.0f);
    axes(0, 1);
    engine.input.pressKey(cm::key::LeftShift);
    Vec3 before = position();
    frames(1);
    // The first running frame still walks: the easing comes after the move.
    EXPECT_NEAR(position().z - before.z, 4 * 0.02f, 1e-4f);
    EXPECT_NEAR(speed(), 10, 1e-4f);
    before = position();
    frames(1);
    EXPECT_NEAR(position().z - before.z, 10 * 0.02f, 1e-4f);
    set(m, "runBuildUpSpeed", 3.0f);
    engine.input.releaseKey(cm::key::LeftShift);
    frames(1);
    EXPECT_NEAR(speed(), 10 - 6 * 0.06f, 1e-3f);
    frames(200);
    EXPECT_NEAR(speed(), 4, 1e-3f);
}

struct SlopeCase {
    const char* name;
    bool onRamp;
    float v;
    int linesPerFrame;
};

class SlopeProbe : public PlayerMoveTest, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(SlopeProbe, OnSlopeIsLoggedOnlyWhileMovingOnASlope) {
    const SlopeCase& c = GetParam();
    ground();
    if (c.onRamp) downhill(20);
    body(c.onRamp ? Vec3{0, 3.2f, 2} : Vec3{0, 0.1f, 0});
    frames(20);
    int before = logCount("OnSlope");
    Vec3 at = position();
    axes(0, c.v);
    frames(10);
    EXPECT_EQ(logCount("OnSlope") - before, 10 * c.linesPerFrame);
    if (c.v == 0) {
        EXPECT_NEAR(distance(position(), at), 0, 1e-4f);   // no push without input
    }
}

INSTANTIATE_TEST_SUITE_P(, SlopeProbe, ::testing::Values(
    SlopeCase{"walking_on_a_slope_logs_every_frame", true, 1, 1},
    SlopeCase{"standing_on_a_slope_logs_nothing_and_is_not_pushed", true, 0, 0},
    SlopeCase{"walking_on_flat_ground_logs_nothing", false, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerMoveTest, ThePushKeepsTheBodyOnTheSlopeGoingDownhill) {
    ground();
    downhill(30);
    struct Case {
        float slopeForce;
        bool staysDown;
    };
    for (Case c : {Case{0, false}, Case{5, true}}) {
        game::PlayerMove& m = body({0, 2.5f, 1});   // the slope is at 2.42 there
        set(m, "slopeForce", c.slopeForce);
        set(m, "walkSpeed", 10.0f);
        set(m, "movementSpeed", 10.0f);
        axes(0, 1);
        int airborne = 0;
        for (int i = 0; i < 15; ++i) {   // 3 units down the slope
            frames(1);
            airborne += !cc->isGrounded();
        }
        if (c.staysDown) EXPECT_EQ(airborne, 0);
        else EXPECT_GT(airborne, 5);
        axes(0, 0);
        engine.destroyNow(m.object());
        frames(1);
    }
}

TEST_F(PlayerMoveTest, OnSlopeIsFalseWhileJumpingWithoutProbing) {
    ground();
    downhill(20);
    game::PlayerMove& m = body({0, 3.2f, 2});
    frames(20);
    ASSERT_TRUE(m.OnSlope());
    set(m, "isJumping", true);
    int before = logCount("OnSlope");
    EXPECT_FALSE(m.OnSlope());
    EXPECT_EQ(logCount("OnSlope"), before);
}

TEST_F(PlayerMoveTest, AJumpRisesAlongTheCurveAndEndsOnLanding) {
    ground();
    body();
    cc->slopeLimit = 30;
    float ground = position().y;
    tapJump();
    EXPECT_TRUE(jumping());
    EXPECT_EQ(cc->slopeLimit, 90);
    // The first step moved up at once: 1 x 12 x 0.02 (the fall before it was stopped by the ground).
    EXPECT_NEAR(position().y - ground, 0.24f, 1e-4f);
    float top = ground;
    int inAir = 1;
    while (jumping() && inAir < 300) {
        frames(1);
        ++inAir;
        top = std::max(top, position().y);
    }
    EXPECT_FALSE(jumping());
    EXPECT_EQ(cc->slopeLimit, 45);   // whatever it was before
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_GT(top - ground, 1.5f);
    EXPECT_GT(inAir, 30);
}

// Boarding a vehicle mid-jump deactivates the player, which stops the jump's routine: back on
// foot the jump is over and the next one goes.
TEST_F(PlayerMoveTest, AJumpCutShortByDeactivationEndsAndTheNextGoes) {
    ground();
    body();
    tapJump();
    frames(5);
    ASSERT_TRUE(jumping());
    move->object().setActive(false);
    frames(3);
    move->object().setActive(true);
    EXPECT_FALSE(jumping());
    EXPECT_EQ(cc->slopeLimit, 45);
    frames(120);   // down on the ground again
    ASSERT_TRUE(cc->isGrounded());
    float ground = position().y;
    tapJump();
    EXPECT_TRUE(jumping());
    frames(10);
    EXPECT_GT(position().y - ground, 0.5f);
}

TEST_F(PlayerMoveTest, ASecondJumpInTheAirIsIgnored) {
    ground();
    body();
    auto airTime = [&](bool pressAgain) {
        tapJump();
        int n = 1;
        while (jumping() && n < 300) {
            if (pressAgain && n == 10) tapJump();
            else frames(1);
            ++n;
        }
        frames(20);
        return n;
    };
    int once = airTime(false);
    EXPECT_EQ(airTime(true), once);
}

TEST_F(PlayerMoveTest, ATinyFirstLiftEndsAtTheFirstResumeOnTheGround) {
    ground();
    game::PlayerMove& m = body();
    set(m, "jumpFallOff", cm::ResponseCurve::constant(0, 1, 0.1f));
    set(m, "jumpMultiplier", 1.0f);
    float ground = position().y;
    tapJump();
    EXPECT_TRUE(jumping());
    EXPECT_NEAR(position().y - ground, 0.002f, 1e-4f);
    frames(1);
    EXPECT_FALSE(jumping());
}

// A ceiling 0.6 above the head, and a wall at x = 1 under it.
class JumpUnderACeiling : public PlayerMoveTest {
protected:
    JumpUnderACeiling() {
        ground();
        box("Ceiling", {0, 2.8f, 0}, {20, 0.2f, 20});   // underside at 2.7
        box("Wall", {1.5f, 1.35f, 0}, {1, 2.7f, 20});
    }
};

TEST_F(JumpUnderACeiling, AHeadOnlyHitEndsTheJumpAtTheNextResume) {
    game::PlayerMove& m = body({-2, 0.1f, 0});
    set(m, "jumpFallOff", cm::ResponseCurve::constant(0, 2, 1));   // would rise for 2 s
    tapJump();
    int frame = 1;
    while (jumping() && frame < 100) {
        frames(1);
        ++frame;
    }
    // Up 0.24 a frame against 0.6 of room: the head touches within three frames, and the
    // jump ends at the resume after that.
    EXPECT_LE(frame, 4);
    EXPECT_FALSE(jumping());
}

TEST_F(JumpUnderACeiling, AWallAndCeilingHitDoesNotEndIt) {
    game::PlayerMove& m = body({1 - 0.5f - 0.1f, 0.1f, 0});
    m.transform().setEulerAngles({0, 90, 0});   // facing the wall
    set(m, "jumpFallOff", cm::ResponseCurve::constant(0, 1, 1));   // rises for a second
    axes(0, 1);   // walking into the wall all the while
    tapJump();
    frames(30);
    EXPECT_TRUE(jumping());   // pinned under the ceiling against the wall
    EXPECT_NEAR(position().y + 2, 2.7f, cc->skinWidth + 0.01f);
    EXPECT_GT(position().x, 0.4f);
    frames(60);   // the curve is spent: down to the ground, and the jump ends there
    EXPECT_FALSE(jumping());
    EXPECT_TRUE(cc->isGrounded());
}

// ---- PlayerLook --------------------------------------------------------------------------------

class PlayerLookTest : public PlayerWorld {
protected:
    PlayerLookTest() {
        bodyObject = &object("Player");
        eyes = &object("Eyes");
        eyes->setParent(bodyObject);
        eyes->transform().setLocalPosition({0, 1.6f, 0});
        look = &eyes->addComponent<game::PlayerLook>();
        set(*look, "mouseXInputName", std::string("Mouse X"));
        set(*look, "mouseYInputName", std::string("Mouse Y"));
        set(*look, "mouseSensitivity", 2000.0f);   // 40 degrees a frame per unit at 0.02 s
        set(*look, "playerBody", bodyObject);
    }
    void lookBy(float x, float y) {
        engine.input.overrideAxis("Mouse X", x);
        engine.input.overrideAxis("Mouse Y", y);
        frames(1);
    }
    float cameraX() const { return eyes->transform().eulerAngles().x; }

    cm::SceneObject* bodyObject = nullptr;
    cm::SceneObject* eyes = nullptr;
    game::PlayerLook* look = nullptr;
};

TEST_F(PlayerLookTest, LocksThePointerWhenCreated) {
    EXPECT_TRUE(engine.input.pointerLocked);
    EXPECT_EQ(look->pitch(), 0);
}

TEST_F(PlayerLookTest, ThePitchIsClampedAtNinetyBothWays) {
    struct Step {
        const char* name;
        float mouseY;
        float pitch;     // the accumulated pitch after the frame
        float cameraX;   // the camera's world x angle after the frame
    };
    const Step steps[] = {
        {"up_forty_degrees", 1, 40, 320},
        {"up_to_eighty", 1, 80, 280},
        {"past_the_top_is_held_looking_straight_up", 0.5f, 90, 270},
        {"further_up_changes_nothing", 0.25f, 90, 270},
        {"down_again_works_at_once", -0.05f, 88, 272},
        {"down_to_level", -1, 48, 312},
        {"down_to_eight_degrees_up", -1, 8, 352},
        {"down_below_level", -1, -32, 32},
        {"further_down", -1, -72, 72},
        {"past_the_bottom_is_held_looking_straight_down", -1, -90, 90},
        {"up_from_the_bottom_works_at_once", 0.15f, -84, 84},
    };
    for (const Step& s : steps) {
        lookBy(0, s.mouseY);
        EXPECT_NEAR(look->pitch(), s.pitch, 1e-3f) << s.name;
        EXPECT_NEAR(std::fabs(cm::deltaAngle(cameraX(), s.cameraX)), 0, 0.05f) << s.name << ": " << cameraX();
    }
}

TEST_F(PlayerLookTest, TheBodyYawsAndTheCameraOnlyPitches) {
    lookBy(0.5f, 0);        // 20 degrees to the right
    EXPECT_NEAR(bodyObject->transform().eulerAngles().y, 20, 1e-3f);
    lookBy(-0.25f, 0.75f);  // 10 to the left, 30 up
    EXPECT_NEAR(bodyObject->transform().eulerAngles().y, 10, 1e-3f);
    cm::Vec3 local = eyes->transform().localEulerAngles();
    EXPECT_NEAR(cm::deltaAngle(local.x, 330), 0, 1e-2f);
    EXPECT_NEAR(cm::deltaAngle(local.y, 0), 0, 1e-2f);
    EXPECT_NEAR(cm::deltaAngle(local.z, 0), 0, 1e-2f);
    EXPECT_NEAR(eyes->transform().eulerAngles().y, 10, 1e-2f);
}

}  // namespace
}  // namespace player_test
