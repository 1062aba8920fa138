// The hold-to-press buttons: a flag per class, set while a pointer holds any of its controls,
// and one log line a frame per component while it is set.
#include <gtest/gtest.h>

#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "world/hold_buttons.h"

namespace {

// The tests put button components in a real engine, queue pointer presses and releases, run
// frames, then read the static flags and count log lines. The flags outlive each engine, so the
// fixture clears both before and after every test. EachButton repeats the shared tests for both
// classes.
class HoldButtons : public ::testing::Test {
protected:
    HoldButtons() {
        engine.log.echo = false;
        engine.preferences.openInMemory();
        game::registerAllTypes(engine.types);
        game::Cameratest::ispressed = false;
        game::pressed::ispressed = false;
    }
    // A test may end with a flag still set, as the one calling "pres" does.
    ~HoldButtons() override {
        game::Cameratest::ispressed = false;
        game::pressed::ispressed = false;
    }
    template <class T>
    cm::SceneObject& button(const std::string& name) {
        cm::SceneObject& o = engine.createObject(name);
        o.addComponent<T>();
        return o;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.runFrame(1.0f / 60);
    }
    int lines(const std::string& text) const { return engine.log.count(text); }

    cm::Engine engine;
};

struct ButtonCase {
    const char* name;
    bool nitro;
};

class EachButton : public HoldButtons, public ::testing::WithParamInterface<ButtonCase> {
protected:
    cm::SceneObject& make(const std::string& name) {
        // The class is a template argument, so the runtime parameter has to choose between two
        // instantiations.
        return GetParam().nitro ? button<game::pressed>(name) : button<game::Cameratest>(name);
    }
    bool flag() const { return GetParam().nitro ? game::pressed::ispressed : game::Cameratest::ispressed; }
    const char* line() const { return GetParam().nitro ? "Pressed nitro" : "Pressed"; }
};

TEST_P(EachButton, HeldItLogsOneLineAFrameAndLetGoItStopsFromTheNextFrame) {
    cm::SceneObject& b = make("Button");
    frames(2);
    EXPECT_EQ(lines(line()), 0);
    engine.queuePointerPress(b);
    // The queued press acts within the first of these frames, before that frame's log line: five
    // frames give five lines.
    frames(5);
    EXPECT_TRUE(flag());
    EXPECT_EQ(lines(line()), 5);
    engine.queuePointerRelease(b);
    // The release also acts before logging, so the count stays at 5.
    frames(3);
    EXPECT_FALSE(flag());
    EXPECT_EQ(lines(line()), 5);
}

TEST_P(EachButton, TwoOfTheSameClassShareTheFlagAndBothLog) {
    cm::SceneObject& a = make("A");
    make("B");
    frames(1);
    engine.queuePointerPress(a);
    frames(3);
    // Only A is pressed, but both components log for three frames: 2 x 3 = 6.
    EXPECT_EQ(lines(line()), 6);
}

TEST_P(EachButton, PresWithoutALaterReleaseLeavesItSet) {
    cm::SceneObject& b = make("Button");
    frames(1);
    std::string error;
    // Calling the operation directly sets the flag without a pointer, so no release follows to
    // clear it.
    ASSERT_TRUE(engine.callOperation(*b.components().front(), "pres", {}, &error)) << error;
    frames(10);
    EXPECT_TRUE(flag());
    EXPECT_EQ(lines(line()), 10);
}

INSTANTIATE_TEST_SUITE_P(Buttons, EachButton,
                         ::testing::Values(ButtonCase{"Cameratest", false}, ButtonCase{"NitroPressed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HoldButtons, TheTwoClassesHaveTheirOwnFlags) {
    cm::SceneObject& camera = button<game::Cameratest>("Camera");
    button<game::pressed>("Nitro");
    frames(1);
    engine.queuePointerPress(camera);
    frames(2);
    EXPECT_TRUE(game::Cameratest::ispressed);
    EXPECT_FALSE(game::pressed::ispressed);
    EXPECT_EQ(lines("Pressed"), 2);
    // The Nitro object ran through the same frames, so zero lines shows it ignores the other
    // class's flag.
    EXPECT_EQ(lines("Pressed nitro"), 0);
}

}  // namespace
