// The balloon: its start button, the start itself, and the six drifting directions (no stop,
// opposite directions replace each other, the position moved every physics step).
#include <cmath>
#include <functional>
#include <vector>

#include "tests/vehicles/fixture.h"
#include "vehicles/balloon.h"

namespace game::testing {
namespace {

// The component under test sits on the stand, a trigger box, while the balloon is a separate
// object it reaches through references. Tests call its operations directly or walk a figure into
// the stand, then run frames and look at the balloon's position and at which objects are active.
class BalloonTest : public VehiclesTest {
protected:
    void SetUp() override {
        VehiclesTest::SetUp();
        balloonObject = &object("Ballon", {100, 50, 100});
        balloonObject->addComponent<cm::BoxCollider>().size = {2, 1.2f, 2};
        // The box spans 97 to 103 on x and z and 49.5 to 52.5 on y, so a walker with its feet at
        // {100, 50, 100} is inside and one at x = 110 is well outside.
        stand = &volume("Stand", "Untagged", {100, 51, 100}, {6, 3, 6});
        ballon = &stand->addComponent<BallonTest>();
        ballon->Ballon.reset(balloonObject);
        canvas = &object("Canvas");
        colliders = &object("Coliders", {}, balloonObject);
        button = &object("StartButton");
        ballon->Canvas.reset(canvas);
        ballon->coliders.reset(colliders);
        ballon->canvasActivatorButton.reset(button);
        // The references must be set before this frame, because the component hides the canvas,
        // the basket and the button when it starts.
        frame();
    }
    cm::Vec3 at() const { return balloonObject->transform().position(); }
    // World units per second over one second of physics steps.
    cm::Vec3 velocity() {
        cm::Vec3 from = at();
        seconds(1);
        return at() - from;
    }

    cm::SceneObject* balloonObject = nullptr;
    cm::SceneObject* stand = nullptr;
    cm::SceneObject* canvas = nullptr;
    cm::SceneObject* colliders = nullptr;
    cm::SceneObject* button = nullptr;
    BallonTest* ballon = nullptr;
};

// All three objects were created active, so finding them inactive shows that the component hid
// them during the set-up frame.
TEST_F(BalloonTest, ParkedItsControlsAndBasketAreHidden) {
    EXPECT_FALSE(button->activeSelf());
    EXPECT_FALSE(canvas->activeSelf());
    EXPECT_FALSE(colliders->activeSelf());
    EXPECT_TRUE(balloonObject->getComponent<cm::BoxCollider>()->enabled());
    EXPECT_NEAR(cm::distance(velocity(), {}), 0, 1e-6f);
}

TEST_F(BalloonTest, OnlyThePlayerWalkingInOffersTheStartButton) {
    struct Case {
        const char* name;
        const char* tag;
        bool offered;
    } cases[] = {{"a pedestrian", "Untagged", false}, {"a car", "Vehicle", false}, {"the player", "Player", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        button->setActive(false);
        cm::SceneObject& w = walker({110, 50, 100}, c.name);
        // The walker helper tags its figure "Player", so the tag is replaced before any frame lets
        // the stand see it.
        w.tag = c.tag;
        // The figure first settles outside the stand, so that the move below is a real entry.
        frame(2);
        w.transform().setPosition({100, 50, 100});
        frame(3);
        EXPECT_EQ(button->activeSelf(), c.offered);
        // Walking away again leaves it as it was.
        w.transform().setPosition({110, 50, 100});
        frame(3);
        EXPECT_EQ(button->activeSelf(), c.offered);
        w.setActive(false);
    }
}

TEST_F(BalloonTest, StartingShowsTheControlsAndBasketAndSwitchesTheBoxOff) {
    // The button is shown first because the start-up hid it; otherwise its being hidden afterwards
    // would prove nothing.
    button->setActive(true);
    ballon->activator();
    EXPECT_TRUE(colliders->activeSelf());
    EXPECT_TRUE(canvas->activeSelf());
    EXPECT_FALSE(button->activeSelf());
    EXPECT_FALSE(balloonObject->getComponent<cm::BoxCollider>()->enabled());
}

// Each axis keeps its own direction. A call on another axis adds to the motion, while a call on
// the same axis replaces what was there, so up and then down gives -10 and not 0.
TEST_F(BalloonTest, TheDirectionsDriftItAlongTheWorldsAxesAtTenUnitsASecond) {
    using Op = void (BallonTest::*)();
    struct Case {
        const char* name;
        std::vector<Op> ops;
        cm::Vec3 perSecond;
    } cases[] = {
        {"up", {&BallonTest::verev}, {0, 10, 0}},
        {"down", {&BallonTest::nerqevv}, {0, -10, 0}},
        {"right", {&BallonTest::ajj}, {10, 0, 0}},
        {"left", {&BallonTest::dzaxx}, {-10, 0, 0}},
        {"forward", {&BallonTest::uxixx}, {0, 0, 10}},
        {"back", {&BallonTest::hetevv}, {0, 0, -10}},
        {"up, then right: both at once", {&BallonTest::verev, &BallonTest::ajj}, {10, 10, 0}},
        {"all three axes", {&BallonTest::nerqevv, &BallonTest::dzaxx, &BallonTest::uxixx}, {-10, -10, 10}},
        {"up, then down: down replaces up", {&BallonTest::verev, &BallonTest::nerqevv}, {0, -10, 0}},
        {"right, then left", {&BallonTest::ajj, &BallonTest::dzaxx}, {-10, 0, 0}},
        {"back, then forward", {&BallonTest::hetevv, &BallonTest::uxixx}, {0, 0, 10}},
        {"down, up, down", {&BallonTest::nerqevv, &BallonTest::verev, &BallonTest::nerqevv}, {0, -10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A direction cannot be cleared once set, so each case needs a fresh component that has no
        // motion left from the case before.
        BallonTest& b = stand->addComponent<BallonTest>();
        ballon->setEnabled(false);
        b.Ballon.reset(balloonObject);
        frame();
        for (Op op : c.ops) (b.*op)();
        // At 0.2 a step, the 50 steps in this second add up to 10 units on each moving axis.
        cm::Vec3 v = velocity();
        EXPECT_NEAR(v.x, c.perSecond.x, 1e-3f);
        EXPECT_NEAR(v.y, c.perSecond.y, 1e-3f);
        EXPECT_NEAR(v.z, c.perSecond.z, 1e-3f);
        // Left enabled, it would go on moving the same balloon, and its drift would add to the
        // next case's.
        b.setEnabled(false);
    }
}

TEST_F(BalloonTest, ThereIsNoStopOnceAnAxisHasMoved) {
    ballon->verev();
    // Every operation there is, in turn: the climb only ever reverses.
    BallonTest& b = *ballon;
    const std::vector<std::function<void()>> ops = {
        [&] { b.ajj(); },    [&] { b.dzaxx(); },   [&] { b.uxixx(); },    [&] { b.hetevv(); },
        [&] { b.nerqevv(); }, [&] { b.verev(); }, [&] { b.activator(); }};
    for (const auto& op : ops) {
        op();
        EXPECT_NE(b.vertical(), 0);
        // Either sign passes, since going down replaces going up. The limit lies just under 10 to
        // leave room for rounding.
        EXPECT_GT(std::fabs(velocity().y), 9.99f);
    }
}

TEST_F(BalloonTest, ItTurnedAroundItStillMovesAlongTheWorldsAxes) {
    // If the drift followed the balloon's own axes, the 90 degree turn would swing forward from z
    // onto x.
    balloonObject->transform().setEulerAngles({0, 90, 20});
    ballon->uxixx();
    cm::Vec3 v = velocity();
    EXPECT_NEAR(v.x, 0, 1e-3f);
    EXPECT_NEAR(v.z, 10, 1e-3f);
}

// Moved by its position, step by step: each physics step moves it 5 x 0.02 x 2 = 0.2, and a
// frame with no physics step in it moves it not at all.
TEST_F(BalloonTest, ItsPositionIsSetEveryPhysicsStep) {
    ballon->verev();
    struct Case {
        const char* name;
        float frameTime;
        int frames;
        int steps;
    } cases[] = {{"one step a frame", 0.02f, 5, 5}, {"two steps a frame", 0.04f, 3, 6},
                 {"frames shorter than a step", 0.01f, 1, 0}, {"and the next one makes the step", 0.01f, 1, 1}};
    // The order of the cases matters: the third leaves half a physics step of time over, and the
    // fourth adds the other half, which makes one step and 0.2 of climb.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float from = at().y;
        frame(c.frames, c.frameTime);
        EXPECT_NEAR(at().y - from, 0.2f * c.steps, 1e-4f);
    }
    // A body on it would not change that: the position is set, not pushed.
    auto& rb = balloonObject->addComponent<cm::RigidBody>();
    // A kinematic body is not moved by gravity or forces, so the ten frames still give 10 x 0.2 =
    // 2.0.
    rb.isKinematic = true;
    float from = at().y;
    frame(10);
    EXPECT_NEAR(at().y - from, 2.0f, 1e-3f);
}

TEST_F(BalloonTest, TheDirectionsWorkBeforeItIsStarted) {
    // The start operation is never called here, so moving does not depend on it, and moving does
    // not bring up the canvas either.
    ballon->ajj();
    EXPECT_NEAR(velocity().x, 10, 1e-3f);
    EXPECT_FALSE(canvas->activeSelf());
}

}  // namespace
}  // namespace game::testing
