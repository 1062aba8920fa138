// The on-screen stick: what a thumb at a place on it gives the input axes, and when it shows.

#include "platform/ui/touch_stick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace cm {
namespace {

TEST(TouchStickValue, FromTheCentreToTheRim) {
    const float dz = 0.15f;
    struct Case {
        const char* shows;
        float dx, dy;
        float x, y;
    } cases[] = {
        {"the centre reads nothing", 0, 0, 0, 0},
        {"a thumb resting near the centre reads nothing", 0.1f, -0.05f, 0, 0},
        {"the dead zone's edge still reads nothing", 0.15f, 0, 0, 0},
        {"halfway out reads a little under half", 0.5f, 0, (0.5f - dz) / (1 - dz), 0},
        {"full deflection reads 1", 0, 1, 0, 1},
        {"past the rim still reads 1", -3, 0, -1, 0},
        {"a diagonal at the rim is no faster", 0.70710678f, 0.70710678f, 0.70710678f, 0.70710678f},
        {"pulled down reads negative", 0, -0.8f, 0, -(0.8f - dz) / (1 - dz)},
    };
    for (const auto& c : cases) {
        Vec3 v = TouchStick::valueAt(c.dx, c.dy, dz);
        EXPECT_NEAR(v.x, c.x, 1e-5f) << c.shows;
        EXPECT_NEAR(v.y, c.y, 1e-5f) << c.shows;
        // Bounds both axes together, so that a diagonal cannot beat a straight push.
        EXPECT_LE(v.length(), 1 + 1e-5f) << c.shows;
    }
    // NaN compares unequal to everything, so this fails if the NaN gets through to the result.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(TouchStick::valueAt(nan, 0.5f, dz).length(), 0) << "a broken position reads nothing";
}

// A canvas with a 200 x 200 stick, its knob, and a button the stick stands for. The engine owns
// the objects; the pointers here only refer to them.
class StickFixture : public ::testing::Test {
protected:
    StickFixture() {
        engine.log.echo = false;
        registerUiTypes(engine.types);
        engine.input.defineDefaultAxes();
        canvas = &engine.createObject("Canvas");
        canvas->addComponent<Canvas>();
        SceneObject& o = engine.createObject("Stick", canvas);
        o.addComponent<UiRect>().size = {200, 200, 0};
        SceneObject& knobObject = engine.createObject("Knob", &o);
        knobObject.addComponent<Panel>();
        stick = &o.addComponent<TouchStick>();
        stick->knob.reset(&knobObject);
        knob = &knobObject;
        button = &engine.createObject("SteerLeft", canvas);
        stick->standsFor.push_back(Ref<SceneObject>(button));
        // A stick left at its default `touchOnly` shows only while this is set.
        engine.input.touchScreen = true;
    }
    void frame() { engine.runFrame(1.0f / 60); }

    Engine engine;
    SceneObject* canvas = nullptr;
    TouchStick* stick = nullptr;
    SceneObject* knob = nullptr;
    SceneObject* button = nullptr;
};

TEST_F(StickFixture, AThumbFeedsTheAxesTheKeysFeedAndTheRimRuns) {
    frame();
    // At the rim's reach (0.8 of the radius) to the right: full right, and running.
    stick->hold(engine.input, 0.8f, 0);
    frame();
    EXPECT_NEAR(engine.input.axis("Horizontal"), 1, 1e-4f);
    EXPECT_NEAR(engine.input.axis("Vertical"), 0, 1e-4f);
    EXPECT_TRUE(engine.input.key("left shift")) << "at the rim the character runs";
    EXPECT_GT(knob->transform().localPosition().x, 40) << "the knob follows the thumb";
    // Half way up: walking forward, no longer running.
    stick->hold(engine.input, 0, 0.4f);
    frame();
    // hold() takes parts of the radius and full deflection is at 0.8, so 0.4 counts as 0.5 before
    // the dead zone is taken off: 0.35 / 0.85, about 0.41.
    EXPECT_NEAR(engine.input.axis("Vertical"), (0.5f - 0.15f) / 0.85f, 1e-3f);
    EXPECT_NEAR(engine.input.axis("Horizontal"), 0, 1e-4f);
    EXPECT_FALSE(engine.input.key("left shift"));
    // Let go: everything back to rest.
    stick->hold(engine.input, 0.8f, 0);
    // No frame runs between the hold and the release, so the release has to win over a hold made
    // in the same frame.
    stick->letGo(engine.input);
    frame();
    EXPECT_EQ(engine.input.axis("Horizontal"), 0);
    EXPECT_FALSE(engine.input.key("left shift"));
    EXPECT_FALSE(stick->held());
    EXPECT_NEAR(knob->transform().localPosition().x, 0, 1e-4f);
}

TEST_F(StickFixture, HiddenUnderTheThumbItLetsGo) {
    frame();
    stick->hold(engine.input, 0.8f, 0.8f);
    frame();
    // Pushed past the reach on both axes, each reads about 0.71. Without this check the zeros
    // below could pass on a stick that never moved.
    ASSERT_GT(engine.input.axis("Vertical"), 0.5f);
    // Nobody calls letGo() here: hiding a parent of the stick has to be enough to clear the axes
    // and the run key.
    canvas->setActive(false);   // the player got into a car
    frame();
    EXPECT_EQ(engine.input.axis("Vertical"), 0);
    EXPECT_EQ(engine.input.axis("Horizontal"), 0);
    EXPECT_FALSE(engine.input.key("left shift"));
}

TEST_F(StickFixture, ItShowsOnATouchScreenInThePlaceOfWhatItStandsFor) {
    SceneObject& balloonControls = engine.createObject("BalloonControls", canvas);
    balloonControls.setActive(false);
    stick->hideWhile.push_back(Ref<SceneObject>(&balloonControls));
    frame();
    EXPECT_TRUE(stick->shown());
    EXPECT_TRUE(knob->activeSelf());
    EXPECT_FALSE(button->activeSelf()) << "the steering buttons give way to the stick";

    engine.input.touchScreen = false;   // a mouse clicked: a desktop
    frame();
    EXPECT_FALSE(stick->shown());
    EXPECT_FALSE(knob->activeSelf());
    EXPECT_TRUE(button->activeSelf());

    engine.input.touchScreen = true;
    balloonControls.setActive(true);
    frame();
    EXPECT_FALSE(stick->shown()) << "other controls in its place";
    // The other controls must go first, since they would keep the stick hidden whatever
    // `touchOnly` says.
    balloonControls.setActive(false);
    stick->touchOnly = false;
    engine.input.touchScreen = false;
    frame();
    EXPECT_TRUE(stick->shown()) << "a stick for the mouse too";
}

}  // namespace
}  // namespace cm
