// CharacterMovement: one key at a time in the order W, S, A, D, shift doubling, the jump from
// the ground only, air control with W only, and the fall speed that stops growing past -15.
#include <string>
#include <vector>

#include "player/keyboard_movement.h"
#include "tests/player/fixture.h"

namespace player_test {
namespace {

using cm::Vec3;

// Each test builds one walker, presses keys, runs frames of fixed length and then measures either
// how far the transform went or the vertical part of the walker's own moveDirection. walker() has
// to come first, because moved() and vertical() use the pointer it stores. Keys stay down from
// hold() until releaseAll(), so a test that changes keys midway must let go of the old ones
// itself.
class KeyboardWalker : public PlayerWorld {
protected:
    game::CharacterMovement& walker(Vec3 at = {0, 0.1f, 0}) {
        cm::SceneObject& o = object("Walker", at);
        cc = &capsule(o);
        walking = &o.addComponent<game::CharacterMovement>();
        return *walking;
    }
    void hold(const std::vector<std::string>& keys) {
        // The result of keyCodeOf is dereferenced unchecked, so the names in the tables must be
        // ones it knows.
        for (const auto& k : keys) engine.input.pressKey(*cm::keyCodeOf(k));
    }
    void releaseAll() {
        // Covers just the keys these tests press; a case that holds another key needs it added
        // here.
        for (const char* k : {"w", "a", "s", "d", "left shift", "space"}) engine.input.releaseKey(*cm::keyCodeOf(k));
    }
    // Horizontal movement over `n` frames.
    Vec3 moved(int n) {
        Vec3 before = walking->transform().position();
        frames(n);
        Vec3 d = walking->transform().position() - before;
        // Height is dropped so that falling or settling does not count as walking.
        return {d.x, 0, d.z};
    }
    float vertical() { return get(*walking, "moveDirection").as<Vec3>().y; }

    game::CharacterMovement* walking = nullptr;
    cm::CharacterController* cc = nullptr;
};

struct KeysCase {
    // Becomes the test's name through the lambda below, so it must be unique within its table and
    // hold only letters, digits and underscores.
    const char* name;
    std::vector<std::string> keys;
    Vec3 velocity;   // units per second, the walker facing +z (its left is -x)
};

class OnTheGround : public KeyboardWalker, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(OnTheGround, OneKeyDecidesInTheOrderWSAD) {
    ground();
    walker();
    // The walker starts 0.1 above the plane, and S, A and D move it only once it is grounded.
    frames(30);
    ASSERT_TRUE(cc->isGrounded());
    hold(GetParam().keys);
    frames(1);
    // Ten frames of 0.02 s make 0.2 s, so a speed of 7 shows up as 1.4 units.
    Vec3 d = moved(10) / 0.2f;
    EXPECT_NEAR(distance(d, GetParam().velocity), 0, 0.02f) << d.x << " " << d.z;
}

INSTANTIATE_TEST_SUITE_P(, OnTheGround, ::testing::Values(
    KeysCase{"w_walks_forward", {"w"}, {0, 0, 7}},
    KeysCase{"s_walks_back", {"s"}, {0, 0, -7}},
    KeysCase{"a_steps_left", {"a"}, {-7, 0, 0}},
    KeysCase{"d_steps_right", {"d"}, {7, 0, 0}},
    KeysCase{"w_and_s_go_forward_only", {"w", "s"}, {0, 0, 7}},
    KeysCase{"a_and_d_go_left_only", {"a", "d"}, {-7, 0, 0}},
    KeysCase{"w_and_a_go_forward_only", {"w", "a"}, {0, 0, 7}},
    KeysCase{"shift_doubles", {"s", "left shift"}, {0, 0, -14}},
    KeysCase{"shift_alone_does_nothing", {"left shift"}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

class InTheAir : public KeyboardWalker, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(InTheAir, OnlyWStillPushesForward) {
    walker({0, 100, 0});   // nothing below: falling all the while
    frames(2);
    ASSERT_FALSE(cc->isGrounded());
    hold(GetParam().keys);
    frames(1);
    Vec3 d = moved(10) / 0.2f;
    EXPECT_NEAR(distance(d, GetParam().velocity), 0, 0.02f) << d.x << " " << d.z;
}

INSTANTIATE_TEST_SUITE_P(, InTheAir, ::testing::Values(
    KeysCase{"w_pushes_forward", {"w"}, {0, 0, 7}},
    KeysCase{"shift_doubles_it", {"w", "left shift"}, {0, 0, 14}},
    KeysCase{"s_does_nothing", {"s"}, {0, 0, 0}},
    KeysCase{"a_does_nothing", {"a"}, {0, 0, 0}},
    KeysCase{"d_does_nothing", {"d", "left shift"}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyboardWalker, TheFallSpeedStopsGrowingJustPastMinusFifteen) {
    walker({0, 500, 0});
    float previous = 0;
    for (int i = 0; i < 200; ++i) {
        // Steps of 0.03 x 15 = 0.45 miss -15: the 33rd gives -14.85, the 34th -15.3, and there it
        // stays. Steps of 0.3 would land on -15 itself and leave the outcome to rounding.
        frames(1, 0.03f);
        float v = vertical();
        if (previous > -15) EXPECT_NEAR(v, previous - 15 * 0.03f, 1e-4f) << i;
        else EXPECT_EQ(v, previous) << i;
        previous = v;
    }
    // One step past -15 at most: 0.03 x 15 below it.
    EXPECT_LE(previous, -15);
    EXPECT_GT(previous, -15 - 15 * 0.03f - 1e-4f);
}

TEST_F(KeyboardWalker, AJumpStartsOnlyFromTheGround) {
    ground();
    walker();
    frames(30);
    ASSERT_TRUE(cc->isGrounded());
    hold({"space", "w"});
    Vec3 before = walking->transform().position();
    frames(1);
    EXPECT_EQ(vertical(), 7);   // the jump, and nothing else this frame
    // W is held too, so an unchanged z shows that the jump frame takes no walking input.
    EXPECT_NEAR(walking->transform().position().z, before.z, 1e-5f);
    releaseAll();
    frames(5);
    EXPECT_FALSE(cc->isGrounded());
    float v = vertical();
    hold({"space"});   // in the air: ignored
    frames(1);
    // One more step of gravity, 0.3 less; a second jump would have put it back to 7.
    EXPECT_NEAR(vertical(), v - 15 * 0.02f, 1e-4f);
    releaseAll();
    frames(100);
    EXPECT_TRUE(cc->isGrounded());
}

TEST_F(KeyboardWalker, TheSceneMaySetOtherSpeeds) {
    ground();
    game::CharacterMovement& w = walker();
    set(w, "speed", 3.0f);
    set(w, "gravity", 30.0f);
    frames(60);   // 1.2 s: the vertical speed has settled past -30
    hold({"d"});
    frames(1);
    EXPECT_NEAR(moved(10).x / 0.2f, 3, 0.02f);
    // The limit follows the gravity field, and the speed keeps building while the walker stands on
    // the ground: 1.2 s x 30 would be 36 without the limit.
    EXPECT_LE(vertical(), -30);
}

}  // namespace
}  // namespace player_test
