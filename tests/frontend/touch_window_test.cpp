// Touch in a real window (under Xvfb: scripts/with-xvfb.sh), fed as SDL finger events through
// SDL's event queue, the way a touch screen's fingers arrive: several fingers at once, the
// on-screen stick, controls grown to a thumb, a finger turning the view.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/ui_layout.h"
#include "frontend/window.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/ui/touch_stick.h"
#include "platform/ui/ui.h"
#include "tests/support/window_layout.h"

namespace cm {
namespace {

// Counts the presses and releases its control's object gets.
class Presses : public Component {
public:
    int presses = 0, releases = 0;
    void onPointerPress() override { ++presses; }
    void onPointerRelease() override { ++releases; }
    // Counting instead of keeping a flag lets a test check both that a control is down and that it
    // was pressed exactly once.
    bool held() const { return presses > releases; }
};

// A test places controls on the canvas, runs frames so that they are drawn, reads where they
// landed, then queues finger events. Queued events have no effect until the next call of frames()
// polls them, so what a test expects is checked after that call.
class TouchWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the skip below, so that it is paired with the end in TearDown, which gtest
        // also runs for a skipped test.
        COBBLE_LEAKS_IGNORED_BEGIN();
        if (!displayAvailable()) GTEST_SKIP() << "no display (run under scripts/with-xvfb.sh)";
        // The last argument, 0, keeps a driver already set in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        engine.log.echo = false;
        registerUiTypes(engine.types);
        registerRenderTypes(engine.types);
        engine.input.defineDefaultAxes();
        WindowOptions o;
        o.width = 960;
        o.height = 540;
        o.vsync = false;
        o.sound = false;
        std::string error;
        ASSERT_TRUE(window.open(engine, o, error)) << error;
        window.attach(engine);
        engine.createObject("Camera").addComponent<Camera>();
        canvas = &engine.createObject("Canvas");
        canvas->addComponent<Canvas>();
    }
    void TearDown() override {
        // After a skip or a failed open there is no window to detach or close.
        if (window.isOpen()) {
            window.detach(engine);
            window.close();
        }
        COBBLE_LEAKS_IGNORED_END();
    }

    // A control at (x, y) from the canvas's bottom left, `w` x `h` reference pixels.
    Presses& control(const std::string& name, float x, float y, float w, float h) {
        SceneObject& o = engine.createObject(name, canvas);
        auto& r = o.addComponent<UiRect>();
        // With both anchors and the pivot at the parent's bottom left corner, the offset is simply
        // the distance from that corner to the control's own bottom left.
        r.anchorMin = r.anchorMax = r.pivot = {0, 0, 0};
        r.offset = {x, y, 0};
        r.size = {w, h, 0};
        o.addComponent<Control>().label = name;
        // The counter sits on the same object as the Control, since pointer calls go to the
        // components of the pressed control's object.
        return o.addComponent<Presses>();
    }
    TouchStick& stick(float x, float y, float size) {
        SceneObject& o = engine.createObject("Stick", canvas);
        auto& r = o.addComponent<UiRect>();
        r.anchorMin = r.anchorMax = r.pivot = {0, 0, 0};
        r.offset = {x, y, 0};
        r.size = {size, size, 0};
        SceneObject& knob = engine.createObject("Knob", &o);
        // The knob is 0.4 of the stick's size: 96 across for a stick of 240.
        knob.addComponent<UiRect>().size = {size * 0.4f, size * 0.4f, 0};
        knob.addComponent<Panel>().shape = "disc";
        TouchStick& s = o.addComponent<TouchStick>();
        s.knob.reset(&knob);
        return s;
    }
    // Events are polled before the frame runs, so whatever was queued since the last call is
    // already seen by the first of these frames.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            window.pollEvents(engine);
            engine.runFrame(1.0f / 60);
        }
    }
    // Takes window pixels from the top left, as ScreenRect has them, and divides by the window's
    // size because SDL's finger events carry positions from 0 to 1. In a window 960 wide, x = 480
    // is sent as 0.5. The id ties a motion or a lift to the finger that went down.
    void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / static_cast<float>(window.windowWidth());
        e.tfinger.y = y / static_cast<float>(window.windowHeight());
        e.tfinger.pressure = 1;
        e.tfinger.windowID = SDL_GetWindowID(window.sdlWindow());
        SDL_PushEvent(&e);
    }
    // Needs a drawn frame first. If the control was not drawn, the failure is recorded but the
    // test goes on with the rectangle as it was declared.
    ScreenRect rectOf(const Component& c) {
        ScreenRect r;
        EXPECT_TRUE(window.ui().lastRectOf(c.object(), r)) << c.object().name << " was not drawn";
        return r;
    }
    static float cx(const ScreenRect& r) { return (r.x0 + r.x1) / 2; }
    static float cy(const ScreenRect& r) { return (r.y0 + r.y1) / 2; }

    Engine engine;
    GameWindow window;
    SceneObject* canvas = nullptr;
};

TEST_F(TouchWindow, TwoFingersHoldTwoControlsAndLiftingOneLetsOnlyItGo) {
    // In canvas units Brake spans 820 to 970 and Gas 1000 to 1140, so the two never overlap and
    // each finger has one control under it.
    Presses& gas = control("Gas", 1000, 60, 140, 170);
    Presses& brake = control("Brake", 820, 60, 150, 110);
    frames(2);
    ScreenRect g = rectOf(gas), b = rectOf(brake);
    finger(SDL_FINGERDOWN, 11, cx(g), cy(g));
    finger(SDL_FINGERDOWN, 12, cx(b), cy(b));
    frames(1);
    EXPECT_TRUE(gas.held());
    EXPECT_TRUE(brake.held()) << "the second finger registers too";
    finger(SDL_FINGERUP, 11, cx(g), cy(g));
    // Finger 12 sends nothing in this frame: its hold has to last without new events.
    frames(1);
    EXPECT_FALSE(gas.held());
    EXPECT_TRUE(brake.held()) << "lifting one finger lets only its control go";
    finger(SDL_FINGERUP, 12, cx(b), cy(b));
    frames(1);
    EXPECT_EQ(brake.releases, 1);
    EXPECT_EQ(gas.presses, 1);
}

TEST_F(TouchWindow, AThumbOnTheStickWalksWhileAnotherFingerJumps) {
    TouchStick& s = stick(40, 40, 240);
    Presses& jump = control("Jump", 1100, 200, 130, 130);
    frames(2);   // the first finger turns touch mode on; until then the stick is hidden
    // A tap in the window's top left corner, away from the stick at the bottom left and from the
    // jump button, so it presses neither.
    finger(SDL_FINGERDOWN, 1, 5, 5);
    finger(SDL_FINGERUP, 1, 5, 5);
    frames(2);
    ASSERT_TRUE(s.shown());
    ASSERT_TRUE(s.knob->activeSelf());
    // Where the stick is drawn: (40, 40) .. (280, 280) of the canvas, from its bottom left.
    const float h = static_cast<float>(window.windowHeight());
    const float scale = canvasFrame(1280, 720, static_cast<float>(window.windowWidth()), h).scale;
    // Canvas units run up from the bottom and window pixels down from the top, hence the
    // subtraction from h. In a 960 x 540 window the scale is 0.75, so the centre is at (120, 420)
    // and the radius is 90 pixels.
    const float centreX = (40 + 120) * scale, centreY = h - (40 + 120) * scale;
    const float radius = 120 * scale;

    finger(SDL_FINGERDOWN, 2, centreX, centreY);
    frames(1);
    EXPECT_TRUE(s.held());
    EXPECT_NEAR(engine.input.axis("Horizontal"), 0, 1e-4f) << "a thumb put down at the centre does not move";
    finger(SDL_FINGERMOTION, 2, centreX + radius, centreY);
    frames(1);
    EXPECT_NEAR(engine.input.axis("Horizontal"), 1, 1e-3f) << "at the rim: full right";
    EXPECT_TRUE(engine.input.key("left shift")) << "and running";

    // Meanwhile another finger presses the jump button: both count.
    ScreenRect j = rectOf(jump);
    finger(SDL_FINGERDOWN, 3, cx(j), cy(j));
    // Taking away from y moves the thumb up. The value expected below treats 0.4 of the radius as
    // a push of 0.5; with the dead zone of 0.15 cut off and the rest stretched back to a full
    // range, that leaves 0.35 / 0.85, about 0.41. The run key must be let go again at this push.
    finger(SDL_FINGERMOTION, 2, centreX, centreY - radius * 0.4f);
    frames(1);
    EXPECT_EQ(jump.presses, 1);
    EXPECT_NEAR(engine.input.axis("Horizontal"), 0, 1e-3f);
    EXPECT_NEAR(engine.input.axis("Vertical"), (0.5f - 0.15f) / 0.85f, 0.01f) << "up, half way: walking";
    EXPECT_FALSE(engine.input.key("left shift"));

    // By the same measure 0.05 of the radius is a push of about 0.06, well under the dead zone's
    // 0.15.
    finger(SDL_FINGERMOTION, 2, centreX + radius * 0.05f, centreY);
    frames(1);
    EXPECT_EQ(engine.input.axis("Vertical"), 0) << "in the dead zone";

    finger(SDL_FINGERUP, 2, centreX, centreY);
    frames(1);
    EXPECT_FALSE(s.held());
    EXPECT_TRUE(jump.held()) << "the other finger still holds its button";
    finger(SDL_FINGERUP, 3, cx(j), cy(j));
    frames(1);
}

TEST_F(TouchWindow, OnATouchScreenSmallControlsGrowToAThumb) {
    // 16 canvas units at a scale of 0.75 are 12 pixels, under the 20 checked below.
    Presses& tiny = control("Tiny", 600, 300, 16, 16);
    frames(2);
    ScreenRect small = rectOf(tiny);
    EXPECT_LT(small.width(), 20) << "with a mouse it is drawn as designed";
    // Just beside the drawn control: nothing with the mouse's size...
    const float besideX = small.x1 + 8, besideY = cy(small);
    finger(SDL_FINGERDOWN, 1, 5, 5);   // any finger: touch mode
    finger(SDL_FINGERUP, 1, 5, 5);
    frames(2);
    // Read again, because the rectangle taken before the tap is the one drawn for the mouse.
    ScreenRect grown = rectOf(tiny);
    // The press point is 6 + 8 = 14 pixels from the control's centre. A thumb of more than 30
    // pixels reaches at least 15 to either side, so the grown control covers it.
    EXPECT_GT(window.ui().thumbSize(), 30) << "9 mm of the display";
    EXPECT_GE(grown.width(), window.ui().thumbSize() - 0.5f);
    EXPECT_GE(grown.height(), window.ui().thumbSize() - 0.5f);
    EXPECT_NEAR(cx(grown), cx(small), 0.5f) << "about its centre";
    // ... but a thumb there presses it now.
    finger(SDL_FINGERDOWN, 2, besideX, besideY);
    frames(1);
    EXPECT_EQ(tiny.presses, 1);
    finger(SDL_FINGERUP, 2, besideX, besideY);
    frames(1);

    // A mouse click: a desktop again, the control as designed.
    SDL_Event e{};
    // The event's mouse id stays 0, an ordinary mouse, and not SDL_TOUCH_MOUSEID, which marks
    // mouse events that SDL makes from touches.
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = 5;
    e.button.y = 5;
    e.button.windowID = SDL_GetWindowID(window.sdlWindow());
    SDL_PushEvent(&e);
    // SDL_PushEvent copies the event into the queue, so the same variable can be changed and
    // pushed again as the release.
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    frames(2);
    EXPECT_FALSE(engine.input.touchScreen);
    EXPECT_LT(rectOf(tiny).width(), 20);
}

TEST_F(TouchWindow, AFingerOnTheWorldTurnsTheViewAndFiresNothing) {
    // This test adds no controls to the canvas, so a finger in the middle of the window can only
    // land on the world.
    frames(2);
    finger(SDL_FINGERDOWN, 5, 480, 270);
    frames(1);
    // 80 pixels right and 20 up. Window y gets smaller as the finger rises, so the positive "Mouse
    // Y" expected below means the sign is turned over on the way.
    finger(SDL_FINGERMOTION, 5, 560, 250);
    frames(1);
    EXPECT_GT(engine.input.axis("Mouse X"), 0) << "dragged right: the view turns right";
    EXPECT_GT(engine.input.axis("Mouse Y"), 0) << "dragged up";
    EXPECT_FALSE(engine.input.key("mouse 0")) << "a finger on the world is not a click (it would fire in first person)";
    // Lifted where it last was. The axis holds the movement of one frame, not a position, so it
    // must fall back to 0.
    finger(SDL_FINGERUP, 5, 560, 250);
    frames(1);
    EXPECT_EQ(engine.input.axis("Mouse X"), 0);
}

}  // namespace
}  // namespace cm
