// The character motor and its user control: how fast a move vector walks or runs, turning,
// jumping and landing, the animation states it plays, and the bodies it can move.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/animation/animation.h"
#include "platform/core/engine.h"
#include "platform/kits/third_person_character.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"

namespace cm {
namespace {

// Steps a character through frames of 0.02 s and checks its speed, facing, motor state and
// animation. The motor tests call Move themselves through step(), which runs a frame first and
// then notes each newly started animation state in a shared list. In the user control tests the
// component makes that call inside the frame, so they only run frames and measure the way covered.
// The sets built here hold named looping states and no more, which is enough to follow what the
// motor plays.
std::shared_ptr<AnimationSet> setOf(std::vector<std::string> names, std::string entry = "") {
    auto set = std::make_shared<AnimationSet>();
    set->entry = std::move(entry);
    for (auto& n : names) {
        AnimationState s;
        s.name = n;
        s.loop = true;
        set->states.push_back(s);
    }
    return set;
}

class MotorTest : public ::testing::Test {
protected:
    MotorTest() {
        engine.log.echo = false;
        installPhysics(engine);
        engine.input.defineDefaultAxes();
        SceneObject& g = engine.createObject("Ground");
        g.addComponent<PlaneCollider>();
    }

    // A walker with a controller, a motor and an animation player of the humanoid's states.
    CharacterMotor& walker(Vec3 at = {0, 0.1f, 0}) {
        SceneObject& o = engine.createObject("Walker");
        o.transform().setPosition(at);
        auto& cc = o.addComponent<CharacterController>();
        // With the controller's centre 1 up, the object's origin is at its feet and its y reads as
        // the height above the ground.
        cc.center = {0, 1, 0};
        auto& m = o.addComponent<CharacterMotor>();
        m.walkSpeed = 4;
        m.runSpeed = 8;
        m.jumpSpeed = 6;
        animator = &o.addComponent<AnimationPlayer>();
        animator->set = setOf({"Idle", "Walk", "Run", "Jump", "Fall", "Land"}, "Idle");
        // It starts a little above the ground. Settling lands it and also records "Idle" as the
        // first entry of states.
        settle(m);
        return m;
    }
    void settle(CharacterMotor& m) {
        // 0.2 s without a move; at a gravity of 20 the default drop of 0.1 takes about 0.1 s.
        for (int i = 0; i < 10; ++i) step(m, {});
    }
    // One frame with one Move call, as the user control makes it.
    void step(CharacterMotor& m, Vec3 move, bool jump = false) {
        // The frame comes first so that Move works with its time step. Move shifts a controller at
        // once, so the new position can be read right after the step.
        engine.runFrame(0.02f);
        m.Move(move, false, jump);
        // Only a change is recorded. An empty list counts as "", so a player that has not started
        // adds nothing, and tests without a player skip this.
        if (animator && animator->currentState() != (states.empty() ? "" : states.back()))
            states.push_back(animator->currentState());
    }
    // Averages over 25 frames, 0.5 s, leaving out height. The character should already be at
    // speed, or the start drags the average down.
    float horizontalSpeed(CharacterMotor& m, Vec3 move) {
        Vec3 before = m.transform().position();
        for (int i = 0; i < 25; ++i) step(m, move);
        Vec3 d = m.transform().position() - before;
        return Vec3{d.x, 0, d.z}.length() / 0.5f;
    }

    Engine engine;
    // Null until walker() or a test sets it; the component belongs to its object.
    AnimationPlayer* animator = nullptr;
    std::vector<std::string> states;   // animation states in the order they started
};

// Half a move is the full walking speed and a whole one the full running speed, with a straight
// blend below and between; the multiplier scales the result.
struct SpeedCase {
    const char* name;
    Vec3 move;
    float multiplier;
    float speed;
};

class MoveSpeeds : public MotorTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(MoveSpeeds, TheLengthOfTheMoveWalksOrRuns) {
    const SpeedCase& c = GetParam();
    CharacterMotor& m = walker();
    m.moveSpeedMultiplier = c.multiplier;
    for (int i = 0; i < 50; ++i) step(m, c.move);   // turned and under way
    EXPECT_NEAR(horizontalSpeed(m, c.move), c.speed, 0.05f);
}

// With 4 walking and 8 running, 0.25 gives 4 * 0.25 / 0.5 = 2 and 0.75 gives 4 + 4 * 0.5 = 6. {3,
// 0, 4} has length 5 and is cut to 1, so 8. The height goes before the length is taken, or {0, 5,
// 0.5} would run. The multiplier comes after the cut: 8 * 1.3 = 10.4.
INSTANTIATE_TEST_SUITE_P(, MoveSpeeds, ::testing::Values(
    SpeedCase{"a_quarter_walks_at_half_the_walking_speed", {0, 0, 0.25f}, 1, 2},
    SpeedCase{"half_walks", {0, 0, 0.5f}, 1, 4},
    SpeedCase{"three_quarters_is_halfway_to_running", {0.75f, 0, 0}, 1, 6},
    SpeedCase{"one_runs", {0, 0, -1}, 1, 8},
    SpeedCase{"longer_than_one_is_cut_to_one", {3, 0, 4}, 1, 8},
    SpeedCase{"its_vertical_part_is_ignored", {0, 5, 0.5f}, 1, 4},
    SpeedCase{"the_multiplier_scales_walking", {0, 0, 0.5f}, 9, 36},
    SpeedCase{"the_multiplier_scales_running", {0, 0, 1}, 1.3f, 10.4f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorTest, TheMultiplierTakesEffectAtTheNextMove) {
    CharacterMotor& m = walker();
    for (int i = 0; i < 30; ++i) step(m, {0, 0, 0.5f});
    m.moveSpeedMultiplier = 2;
    Vec3 before = m.transform().position();
    step(m, {0, 0, 0.5f});
    // Twice 4 for one frame is 0.16; the old speed would give 0.08, so there is no easing in.
    EXPECT_NEAR(m.transform().position().z - before.z, 8 * 0.02f, 1e-3f);
}

TEST_F(MotorTest, TurnsTowardsTheMoveAtItsTurnSpeed) {
    CharacterMotor& m = walker();
    // The two rates differ so that using the wrong one shows: one frame at 720 would turn 14.4
    // degrees instead of 7.2.
    m.stationaryTurnSpeed = 720;
    m.movingTurnSpeed = 360;
    ASSERT_NEAR(m.transform().eulerAngles().y, 0, 0.01f);
    step(m, {1, 0, 0});   // full run to the right: 360 degrees a second
    EXPECT_NEAR(m.transform().eulerAngles().y, 7.2f, 0.05f);
    // 21 steps of 7.2 would make 151 degrees, so this also shows that the turn stops at its
    // target.
    for (int i = 0; i < 20; ++i) step(m, {1, 0, 0});
    EXPECT_NEAR(m.transform().eulerAngles().y, 90, 0.05f);   // and then holds the heading
    // The walk goes the way asked at once; only the facing catches up.
    Vec3 before = m.transform().position();
    step(m, {0, 0, -1});
    EXPECT_NEAR(m.transform().position().z - before.z, -8 * 0.02f, 1e-3f);
    EXPECT_NEAR(m.transform().eulerAngles().y, 90 + 7.2f, 0.05f);   // the short way round to 180
    // Standing still keeps the last heading.
    for (int i = 0; i < 5; ++i) step(m, {});
    EXPECT_NEAR(m.transform().eulerAngles().y, 97.2f, 0.05f);
}

TEST_F(MotorTest, AJumpRisesFallsAndLandsThroughItsAnimationStates) {
    CharacterMotor& m = walker();
    step(m, {0, 0, 0.5f});
    step(m, {0, 0, 0.5f}, true);
    EXPECT_EQ(m.state(), CharacterMotor::State::Jumping);
    float top = 0;
    int frames = 0;
    // Ends on touching down, or after 200 frames if it never does. The counter is raised before
    // the body runs, so the first pass sees 1.
    while (m.state() != CharacterMotor::State::Landing && frames++ < 200) {
        step(m, {0, 0, 0.5f}, frames == 5);   // a second press in the air is ignored
        top = std::max(top, m.transform().position().y);
    }
    // 6 up against 20 down: a top of 6^2 / 40 = 0.9 above the ground.
    EXPECT_NEAR(top, 0.9f + m.object().getComponent<CharacterController>()->skinWidth, 0.12f);
    EXPECT_NEAR(frames * 0.02f, 0.6f, 0.06f);   // 2 x 6 / 20 seconds in the air
    // 0.6 s, enough for the landing to end and the walk to resume.
    for (int i = 0; i < 30; ++i) step(m, {0, 0, 0.5f});
    EXPECT_EQ(m.state(), CharacterMotor::State::Walking);
    // The whole list since walker(), so it also proves that no state was skipped or started twice.
    EXPECT_EQ(states, (std::vector<std::string>{"Idle", "Walk", "Jump", "Fall", "Land", "Walk"}));
}

// Swimming turns the jump off: a move's jump does nothing until it is allowed again.
TEST_F(MotorTest, AJumpNotAllowedStaysOnTheGround) {
    CharacterMotor& m = walker();
    step(m, {0, 0, 0.5f});
    m.jumpAllowed = false;
    float ground = m.transform().position().y;
    // A jump asked for at each of 10 steps. Had one been taken, it would be about 6 * 0.2 - 10 *
    // 0.2 * 0.2 = 0.8 up by now, far outside the 0.02 allowed.
    for (int i = 0; i < 10; ++i) step(m, {0, 0, 0.5f}, true);
    EXPECT_NE(m.state(), CharacterMotor::State::Jumping);
    EXPECT_NEAR(m.transform().position().y, ground, 0.02f);
    m.jumpAllowed = true;
    step(m, {0, 0, 0.5f}, true);
    EXPECT_EQ(m.state(), CharacterMotor::State::Jumping);
}

TEST_F(MotorTest, AnimationStatesFollowIdleWalkAndRun) {
    CharacterMotor& m = walker();
    struct Case {
        Vec3 move;
        CharacterMotor::State state;
        const char* animation;
    };
    // Run in order on one character with a single step each, so every row also tests the change
    // from the row before, down to running straight into idle.
    const Case cases[] = {
        {{}, CharacterMotor::State::Idle, "Idle"},
        {{0, 0, 0.3f}, CharacterMotor::State::Walking, "Walk"},
        {{0, 0, 0.5f}, CharacterMotor::State::Walking, "Walk"},
        {{0, 0, 0.9f}, CharacterMotor::State::Running, "Run"},
        {{0, 0, 0.02f}, CharacterMotor::State::Idle, "Idle"},   // a twitch of the stick stands
    };
    for (const Case& c : cases) {
        step(m, c.move);
        EXPECT_EQ(m.state(), c.state) << c.animation;
        EXPECT_EQ(animator->currentState(), c.animation);
    }
}

TEST_F(MotorTest, WalkingOffALedgeFallsWithoutAJump) {
    SceneObject& ledge = engine.createObject("Ledge");
    ledge.transform().setPosition({0, 1.5f, 0});
    ledge.addComponent<BoxCollider>().size = {4, 1, 4};   // top at 2, edge at z = 2
    CharacterMotor& m = walker({0, 2.1f, 0});
    // 0.08 a step reaches the edge in about 25 steps; the limit leaves room for the capsule to
    // clear it and ends the loop if it never falls.
    for (int i = 0; i < 60 && m.state() != CharacterMotor::State::Falling; ++i) step(m, {0, 0, 0.5f});
    EXPECT_EQ(m.state(), CharacterMotor::State::Falling);
    EXPECT_EQ(animator->currentState(), "Fall");
    // Falling 2 at a gravity of 20 takes about 0.45 s, so 1.2 s covers the fall and the landing.
    for (int i = 0; i < 60; ++i) step(m, {});
    EXPECT_EQ(m.state(), CharacterMotor::State::Idle);
    EXPECT_LT(m.transform().position().y, 0.2f);
}

TEST_F(MotorTest, WalkingDownASlopeStaysOnIt) {
    SceneObject& r = engine.createObject("Ramp");
    // 25 degrees falling towards +z from y = 3 at z = 0.
    float a = 25 * kDegToRad;
    // Unit vectors down the slope and straight out of its surface.
    Vec3 along{0, -std::sin(a), std::cos(a)}, normal{0, std::cos(a), std::sin(a)};
    // The box's centre lies 10 down the slope and half its thickness under the surface, so the top
    // face passes through y = 3 at z = 0. With a length of 40 it reaches 10 up the slope from
    // there and 30 down.
    r.transform().setPosition(Vec3{0, 3, 0} + along * 10 - normal * 0.5f);
    r.transform().setEulerAngles({25, 0, 0});
    r.addComponent<BoxCollider>().size = {10, 1, 40};
    CharacterMotor& m = walker({0, 3.2f, 1});
    int airborne = 0;
    for (int i = 0; i < 60; ++i) {
        // A running step goes 0.16 ahead, where the slope is 0.075 lower, but gravity alone drops
        // it only about 0.008 in one frame. Without being held to the ground it would leave the
        // slope at every step.
        step(m, {0, 0, 1});
        airborne += !m.grounded();
    }
    EXPECT_EQ(airborne, 0);
    EXPECT_EQ(m.state(), CharacterMotor::State::Running);
}

TEST_F(MotorTest, ASetOfItsOwnIsLeftPlaying) {
    CharacterMotor& m = walker();
    step(m, {0, 0, 0.5f});
    ASSERT_EQ(animator->currentState(), "Walk");
    animator->setAnimationSet(setOf({"Swim"}, "Swim"));   // into the water
    // The motor goes on to Running meanwhile, but this set has no state of that name, so Swim
    // plays on.
    for (int i = 0; i < 10; ++i) step(m, {0, 0, 1});
    EXPECT_EQ(animator->currentState(), "Swim");
    auto general = setOf({"Idle", "Walk", "Run", "Jump", "Fall"}, "Idle");
    animator->setAnimationSet(general);   // out again: the motor's state plays at once
    // The motor was already running, so no change of its state starts the animation; the new set
    // alone has to.
    step(m, {0, 0, 1});
    EXPECT_EQ(animator->currentState(), "Run");
}

TEST_F(MotorTest, ARigidBodyIsWalkedByItsVelocityAndFallsByItsOwnGravity) {
    SceneObject& o = engine.createObject("Pilot");
    o.transform().setPosition({0, 3, 0});
    auto& capsule = o.addComponent<CapsuleCollider>();
    capsule.center = {0, 1, 0};
    // Without friction the ground does not brake the velocity the motor gives the body.
    capsule.friction = 0;
    auto& rb = o.addComponent<RigidBody>();
    // Keeps the capsule from tipping over; the motor turns the character itself.
    rb.setFreezeRotation(true, true, true);
    auto& m = o.addComponent<CharacterMotor>();
    m.walkSpeed = 4;
    // 2 s to fall from 3 up and come to rest. This test has no animation player, so step() records
    // nothing.
    for (int i = 0; i < 100; ++i) step(m, {});
    EXPECT_TRUE(m.grounded());
    EXPECT_NEAR(o.transform().position().y, 0, 0.05f);
    for (int i = 0; i < 10; ++i) step(m, {0, 0, 0.5f});
    EXPECT_NEAR(rb.velocity().z, 4, 0.05f);
    // With the body's gravity off (strapped to the jetpack) a jump floats away.
    rb.setUseGravity(false);
    step(m, {}, true);
    for (int i = 0; i < 50; ++i) step(m, {});
    EXPECT_GT(o.transform().position().y, 5);
    // With no gravity the rise never turns into a fall, so the state stays. The motor must not add
    // a pull of its own to a body.
    EXPECT_EQ(m.state(), CharacterMotor::State::Jumping);
}

TEST_F(MotorTest, WithoutABodyItOnlyTurnsAndAnimates) {
    SceneObject& o = engine.createObject("Pedestrian");
    o.transform().setPosition({2, 0, 2});
    auto& m = o.addComponent<CharacterMotor>();
    animator = &o.addComponent<AnimationPlayer>();
    animator->set = setOf({"Idle", "Walk"}, "Idle");
    for (int i = 0; i < 40; ++i) step(m, {-0.5f, 0, 0});
    // Compared exactly: with neither a controller nor a body, the motor must not touch the
    // position.
    EXPECT_EQ(o.transform().position(), (Vec3{2, 0, 2}));
    EXPECT_NEAR(o.transform().eulerAngles().y, 270, 0.05f);
    EXPECT_EQ(animator->currentState(), "Walk");
}

TEST_F(MotorTest, NothingMovesWhilePaused) {
    CharacterMotor& m = walker();
    Vec3 before = m.transform().position();
    // Makes the next frame's time step zero. The step below asks for a run and a jump, and neither
    // may show.
    engine.setTimeScale(0);
    step(m, {0, 0, 1}, true);
    EXPECT_EQ(m.transform().position(), before);
    EXPECT_EQ(m.state(), CharacterMotor::State::Idle);
}

// ---- the user control --------------------------------------------------------------------------

class UserControlTest : public MotorTest {
protected:
    UserControlTest() {
        SceneObject& cam = engine.createObject("Camera");
        // The tilt is there to show that only the camera's heading counts: if it shortened the
        // forward move, the speeds expected below would not be met.
        cam.transform().setEulerAngles({20, 90, 0});   // looking along +x, tilted down
        camera = &cam;
    }
    // From here on the component calls Move in each frame, so the tests use walkFor(); step()
    // would make a second call.
    CharacterUserControl& control(CharacterMotor& m) {
        auto& c = m.object().addComponent<CharacterUserControl>();
        c.cameraObject = camera;
        return c;
    }
    // Returns the net way covered, so a path that bends comes out shorter than it was.
    Vec3 walkFor(int frames) {
        SceneObject& o = engine.find("Walker") ? *engine.find("Walker") : *camera;
        Vec3 before = o.transform().position();
        for (int i = 0; i < frames; ++i) engine.runFrame(0.02f);
        return o.transform().position() - before;
    }
    SceneObject* camera = nullptr;
};

TEST_F(UserControlTest, TheAxesMoveRelativeToTheCamera) {
    struct Case {
        const char* name;
        float h, v;
        bool run;
        Vec3 direction;
        float speed;
    };
    // With the camera turned 90 degrees, forward is +x and right is -z. Full axes give a walk,
    // half the longest move, unless the run key is down. Both axes at 1 have length 1.41 and are
    // still cut to a walk.
    const Case cases[] = {
        {"forward_is_where_the_camera_looks", 0, 1, false, {1, 0, 0}, 4},
        {"right_is_the_cameras_right", 1, 0, false, {0, 0, -1}, 4},
        {"diagonal_is_no_faster", 1, 1, false, Vec3{1, 0, -1}.normalized(), 4},
        {"the_run_key_runs", 0, -1, true, {-1, 0, 0}, 8},
    };
    CharacterMotor& m = walker();
    control(m);
    for (const Case& c : cases) {
        engine.input.overrideAxis("Horizontal", c.h);
        engine.input.overrideAxis("Vertical", c.v);
        if (c.run) engine.input.pressKey(key::LeftShift);
        // A few frames to leave the last case's direction before the measured 0.5 s begin.
        walkFor(5);
        Vec3 d = walkFor(25);
        EXPECT_NEAR(d.length() / 0.5f, c.speed, 0.05f) << c.name;
        EXPECT_NEAR(dot(d.normalized(), c.direction), 1, 1e-3f) << c.name;
        // Let go in every case, so that a run cannot carry over into a later one.
        engine.input.releaseKey(key::LeftShift);
    }
}

TEST_F(UserControlTest, TheJumpKeyAndTheJumpButtonJump) {
    CharacterMotor& m = walker();
    auto& c = control(m);
    engine.input.pressKey(key::Space);
    walkFor(1);
    // Released before it lands, so the key cannot ask for another jump.
    engine.input.releaseKey(key::Space);
    EXPECT_EQ(m.state(), CharacterMotor::State::Jumping);
    // 1.2 s, twice the 0.6 s a jump lasts, since the next one needs the ground.
    walkFor(60);
    ASSERT_TRUE(m.grounded());
    // Only asks for the jump; the next frame carries it out.
    c.Jump();
    walkFor(1);
    EXPECT_EQ(m.state(), CharacterMotor::State::Jumping);
}

TEST_F(UserControlTest, DisablingItLeavesTheCharacterStanding) {
    CharacterMotor& m = walker();
    auto& c = control(m);
    engine.input.overrideAxis("Vertical", 1);
    walkFor(10);
    ASSERT_EQ(animator->currentState(), "Walk");
    // The axis stays pushed forward, so the stop comes from disabling the component and not from
    // the input.
    c.setEnabled(false);
    Vec3 d = walkFor(10);
    // Exactly zero: it stops at once, without sliding to a halt.
    EXPECT_EQ(d, Vec3{});
    EXPECT_EQ(m.state(), CharacterMotor::State::Idle);
    EXPECT_EQ(animator->currentState(), "Idle");
}

}  // namespace
}  // namespace cm
