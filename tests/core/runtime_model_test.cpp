// The frame loop's promises: when each callback runs, what time scale does, and what happens to
// destroyed objects and their delayed calls and routines.
#include <gtest/gtest.h>

#include "platform/core/engine.h"

namespace {

using namespace cm;

// Records the order of its callbacks into a shared list.
struct Recorder : Component {
    std::vector<std::string>* events = nullptr;
    std::string name;
    int frames = 0, steps = 0, starts = 0;

    // Lets a Recorder be added without arguments; it records nothing until events is set, because
    // add() checks for null.
    Recorder() = default;
    Recorder(std::vector<std::string>* e, std::string n) : events(e), name(std::move(n)) {}

    void onCreated() override { add("created"); }
    void onStart() override { ++starts; add("start"); }
    void onEveryFrame() override { ++frames; add("frame"); }
    void onPhysicsStep() override { ++steps; }
    void onDestroyed() override { add("destroyed"); }
    void ping() { add("ping"); }
    void add(const std::string& e) { if (events) events->push_back(name + ":" + e); }

    // Registering the method under a name is what lets invoke("ping", ...) refer to it by text.
    static void registerType(TypeRegistration<Recorder>& t) { t.op("ping", &Recorder::ping); }
};

struct Fixture : ::testing::Test {
    Engine engine;
    std::vector<std::string> events;
    Fixture() {
        engine.log.echo = false;
        engine.types.add<Recorder>("Recorder");
    }
    Recorder& make(const std::string& name) {
        // The list and the name go to the constructor, so they are in place when onCreated runs
        // and "created" is not lost.
        return engine.createObject(name).addComponent<Recorder>(&events, name);
    }
};

TEST_F(Fixture, StartRunsOnceBeforeTheFirstFrame) {
    Recorder& a = make("a");
    // No frame has run yet: onCreated comes with adding the component, while onStart waits for the
    // first frame.
    EXPECT_EQ(events, (std::vector<std::string>{"a:created"}));
    engine.runFrame(1 / 60.0f);
    engine.runFrame(1 / 60.0f);
    EXPECT_EQ(a.starts, 1);
    EXPECT_EQ(a.frames, 2);
    EXPECT_EQ(events[1], "a:start");
    EXPECT_EQ(events[2], "a:frame");
}

TEST_F(Fixture, InactiveObjectIsCreatedOnlyAtItsFirstActivation) {
    auto& o = engine.createObject("sleeper", nullptr, false);
    o.setActive(false);
    auto& r = o.addComponent<Recorder>();
    // The fields can still be filled in here because onCreated has not run on the inactive object.
    // Had it run in addComponent, events would have been null and "s:created" would be missing
    // below.
    r.events = &events;
    r.name = "s";
    engine.makeLive({&o});
    // Even a live object that gets a frame stays silent while it is inactive.
    engine.runFrame(0.02f);
    EXPECT_TRUE(events.empty());
    o.setActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"s:created"}));
    engine.runFrame(0.02f);
    EXPECT_EQ(r.starts, 1);
}

struct StepCase {
    const char* what;
    float timeScale;
    int frames;
    float frameSeconds;
    int expectedSteps;
};

class FixedSteps : public Fixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FixedSteps, CountFollowsScaledTime) {
    const StepCase& c = GetParam();
    Recorder& r = make("r");
    engine.setTimeScale(c.timeScale);
    // A step is 0.02 s and a 60 fps frame is shorter, so time left over must carry from frame to
    // frame; otherwise no step would ever run.
    for (int i = 0; i < c.frames; ++i) engine.runFrame(c.frameSeconds);
    EXPECT_EQ(r.steps, c.expectedSteps) << c.what;
}

// Expected counts are scaled time divided by 0.02 s: 1 / 0.02 = 50 and 0.5 / 0.02 = 25. The 5 s
// frame counts as a third of a second, 0.333 / 0.02 = 16.7, of which 16 whole steps run.
INSTANTIATE_TEST_SUITE_P(Engine, FixedSteps, ::testing::Values(
    StepCase{"one second at 60 fps gives 50 steps", 1, 60, 1 / 60.0f, 50},
    StepCase{"time scale 0 stops fixed steps", 0, 60, 1 / 60.0f, 0},
    StepCase{"half speed halves the steps", 0.5f, 60, 1 / 60.0f, 25},
    StepCase{"a long frame is capped at a third of a second", 1, 1, 5.0f, 16}));

TEST_F(Fixture, DestroyedObjectStaysReadableUntilTheEndOfTheFrame) {
    struct Killer : Component {
        Ref<SceneObject> victim;
        bool sawVictim = false;
        void onEveryFrame() override {
            // The reference empties once the victim is removed, so in a later frame there is
            // nothing left to destroy.
            if (!victim) return;
            engine().destroy(*victim);
            // Reads the name through the reference after destroy(), which works because removal
            // waits for the end of the frame.
            sawVictim = victim->name == "victim";
        }
    };
    auto& victim = engine.createObject("victim");
    // A second reference, held outside the scene, shows that removal empties references the engine
    // was not told about in this test.
    Ref<SceneObject> held(&victim);
    auto& k = engine.createObject("killer").addComponent<Killer>();
    k.victim = &victim;
    engine.runFrame(0.02f);
    EXPECT_TRUE(k.sawVictim);
    EXPECT_FALSE(held) << "the reference goes empty once the object is removed";
    EXPECT_EQ(engine.find("victim"), nullptr);
}

TEST_F(Fixture, DelayedCallIsDroppedWithItsObject) {
    Recorder& a = make("a");
    Recorder& b = make("b");
    engine.runFrame(0.1f);
    a.invoke("ping", 0.2f);
    b.invoke("ping", 0.2f);
    // The call is already waiting when its object goes. b has the same delay and is left alone,
    // which proves that the call would have come.
    engine.destroy(a.object());
    events.clear();
    // Half a second is well past the 0.2 s delay, so a call that repeated would be counted more
    // than once.
    for (int i = 0; i < 5; ++i) engine.runFrame(0.1f);
    EXPECT_EQ(std::count(events.begin(), events.end(), "b:ping"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "a:ping"), 0);
}

TEST_F(Fixture, DelayedCallWaitsForGameTime) {
    Recorder& a = make("a");
    a.invoke("ping", 0.5f);
    engine.setTimeScale(0);
    // Ten seconds of frame time pass with the clock stopped, twenty times the delay.
    for (int i = 0; i < 100; ++i) engine.runFrame(0.1f);
    EXPECT_EQ(std::count(events.begin(), events.end(), "a:ping"), 0) << "time scale 0 stops delayed calls";
    engine.setTimeScale(1);
    // The wait starts from zero here: 0.6 s of game time covers the full 0.5 s delay.
    for (int i = 0; i < 6; ++i) engine.runFrame(0.1f);
    EXPECT_EQ(std::count(events.begin(), events.end(), "a:ping"), 1);
}

struct Stepper : Component {
    std::vector<std::string> trace;
    // Each push marks the point reached after one kind of wait, so the length of the trace tells
    // how far the routine has come.
    Routine walk() {
        trace.push_back("first");
        co_await nextFrame();
        trace.push_back("second");
        co_await seconds(1.0f);
        trace.push_back("after a second");
        co_await endOfFrame();
        trace.push_back("end of frame");
    }
};

TEST_F(Fixture, RoutineRunsItsFirstStepInsideTheStartingCall) {
    auto& s = engine.createObject("s").addComponent<Stepper>();
    s.startRoutine(s.walk());
    ASSERT_EQ(s.trace, (std::vector<std::string>{"first"}));
    // This frame ends the nextFrame wait, and the one-second wait begins in it. Nine more frames
    // make 0.9 s and the tenth completes the second.
    engine.runFrame(0.1f);
    EXPECT_EQ(s.trace.size(), 2u);
    for (int i = 0; i < 9; ++i) engine.runFrame(0.1f);
    EXPECT_EQ(s.trace.size(), 2u) << "nine tenths of a second is not a second";
    engine.runFrame(0.1f);
    // Two entries arrive in one frame: "after a second" and then "end of frame".
    EXPECT_EQ(s.trace.size(), 4u) << "the end-of-frame wait resumes in the same frame";
}

TEST_F(Fixture, RoutineStopsWithItsObject) {
    auto& s = engine.createObject("s").addComponent<Stepper>();
    s.startRoutine(s.walk());
    // The routine is waiting for its next frame when its object is destroyed. The two frames after
    // it would resume it if it were still held; the trace is not read because s goes with its
    // object.
    engine.destroy(s.object());
    engine.runFrame(0.1f);
    engine.runFrame(0.1f);
    EXPECT_EQ(engine.find("s"), nullptr);
}

TEST_F(Fixture, ThrowingComponentIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Component {
        void onEveryFrame() override { throw std::runtime_error("boom"); }
    };
    engine.types.add<Thrower>("Thrower");
    auto& parent = engine.createObject("City");
    // Made before the Recorder, so the exception comes earlier in the pass and would cost "after"
    // its frame if it got out of the loop.
    engine.createObject("Bad", &parent).addComponent<Thrower>();
    Recorder& after = make("after");
    engine.runFrame(0.02f);
    EXPECT_EQ(after.frames, 1);
    // This stops the test on failure, because the next line takes the last log line and needs it
    // to be the error.
    ASSERT_EQ(engine.log.countLevel(LogLevel::Error), 1);
    const std::string& line = engine.log.lines().back().text;
    // The message must give the path from the root object and the registered type name, so that
    // the component can be found in a large scene.
    EXPECT_NE(line.find("City/Bad (Thrower)"), std::string::npos) << line;
    EXPECT_NE(line.find("boom"), std::string::npos) << line;
}

TEST_F(Fixture, EmptyReferenceIsReportedNotFatal) {
    struct Follower : Component {
        Ref<SceneObject> target;
        // target is never set, so this goes through an empty reference; it must end as one logged
        // error, with later objects still getting their frame.
        void onEveryFrame() override { target->setActive(false); }
    };
    engine.createObject("f").addComponent<Follower>();
    Recorder& after = make("after");
    engine.runFrame(0.02f);
    EXPECT_EQ(after.frames, 1);
    EXPECT_EQ(engine.log.countLevel(LogLevel::Error), 1);
}

TEST_F(Fixture, SpawnCopiesFieldsAndPointsInnerReferencesAtTheCopy) {
    struct Holder : Component {
        Ref<SceneObject> child;
        Ref<SceneObject> outside;
        int value = 0;
        static void registerType(TypeRegistration<Holder>& t) {
            t.field("child", &Holder::child).field("outside", &Holder::outside).field("value", &Holder::value);
        }
    };
    engine.types.add<Holder>("Holder");
    auto& world = engine.createObject("World");
    auto tpl = engine.makeTemplateObject("Crate");
    auto& h = tpl->addComponent<Holder>();
    auto lid = std::make_shared<SceneObject>(&engine, "Lid");
    lid->markAsTemplate();
    lid->setParent(tpl.get(), false);
    // One reference points inside the template and the other at an object in the scene. The copy
    // must have the first moved to its own Lid and the second left as it is.
    h.child = lid.get();
    h.outside = &world;
    h.value = 7;

    SceneObject& copy = engine.spawn(*tpl, {1, 2, 3}, Quat::euler(0, 90, 0));
    auto* hc = copy.getComponent<Holder>();
    ASSERT_NE(hc, nullptr);
    EXPECT_EQ(hc->value, 7);
    // Compared with the Lid found under the copy, so a reference still pointing at the template's
    // Lid fails.
    EXPECT_EQ(hc->child.get(), copy.findChild("Lid"));
    EXPECT_EQ(hc->outside.get(), &world);
    EXPECT_EQ(copy.transform().position(), (Vec3{1, 2, 3}));
}

TEST_F(Fixture, UnknownSceneNameIsRefusedAndNothingChanges) {
    make("keep");
    // A name outside the known scenes is refused at once with false, even when it looks like a
    // file path; this engine has no scenes registered, hence "none" in the message.
    EXPECT_FALSE(engine.requestSceneLoad("/etc/passwd"));
    // A load that had been queued in spite of the refusal would get its chance in this frame and
    // take "keep" away.
    engine.runFrame(0.02f);
    EXPECT_NE(engine.find("keep"), nullptr);
    EXPECT_TRUE(engine.log.contains("Scene '/etc/passwd' is not a known scene (the known scenes: none); staying in ''"));
}

}  // namespace
