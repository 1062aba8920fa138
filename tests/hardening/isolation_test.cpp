// A component that throws from any of its callbacks is logged once with its object path and
// class, and every other component still gets each of its callbacks of that frame: components
// before it and after it in scene order, on its own object, on the object it touches.
#include <gtest/gtest.h>

#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "scenes/main_menu.h"
#include "scenes/pause.h"
#include "platform/core/ref.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace {

using namespace cm;

// Counts every callback it gets; its delayed call and its routine count too.
struct Witness : Component {
    int created = 0, starts = 0, steps = 0, frames = 0, afters = 0, pings = 0, routineSteps = 0, presses = 0,
        triggers = 0, collisions = 0;
    void onCreated() override { ++created; }
    void onStart() override { ++starts; }
    void onPhysicsStep() override { ++steps; }
    void onEveryFrame() override { ++frames; }
    void onAfterFrame() override { ++afters; }
    void onPointerPress() override { ++presses; }
    void onTriggerEnter(Component&) override { ++triggers; }
    void onCollisionEnter(const Collision&) override { ++collisions; }
    void Ping() { ++pings; }
    Routine ticks() {
        for (;;) {
            co_await nextFrame();
            ++routineSteps;
        }
    }
    static void registerType(TypeRegistration<Witness>& t) { t.op("Ping", &Witness::Ping); }
};

enum class Thrown { Runtime, MissingRef, NotAnException };

// Throws from the one callback it is told to.
struct Thrower : Component {
    std::string failIn;
    Thrown kind = Thrown::Runtime;
    Ref<SceneObject> nothing;   // never set: following it throws MissingReference

    void fail(const std::string& where) {
        if (where != failIn) return;
        if (kind == Thrown::MissingRef) nothing->setActive(false);
        if (kind == Thrown::NotAnException) throw 42;
        throw std::runtime_error("boom in " + where);
    }
    void onCreated() override { fail("created"); }
    void onStart() override { fail("start"); }
    void onPhysicsStep() override { fail("physics step"); }
    void onEveryFrame() override { fail("every frame"); }
    void onPointerPress() override { fail("pointer press"); }
    void onTriggerEnter(Component&) override { fail("trigger enter"); }
    void onCollisionEnter(const Collision&) override { fail("collision enter"); }
    void Explode() { fail("Explode"); }
    Routine trip() {
        co_await nextFrame();
        fail("routine");
    }
    static void registerType(TypeRegistration<Thrower>& t) { t.op("Explode", &Thrower::Explode); }
};

// Stands in for the physics world: each step reports one trigger and one collision between the
// failing object and the object after it, to every component of both, through the engine's
// guard as the physics world does.
struct ReportingPhysics : PhysicsServer {
    Engine& engine;
    SceneObject* a;
    SceneObject* b;
    ReportingPhysics(Engine& e, SceneObject* x, SceneObject* y) : engine(e), a(x), b(y) {}
    void step(float) override {}
    void deliverReports() override {
        auto report = [&](SceneObject* self, SceneObject* other) {
            Component& otherVolume = *other->components().front();
            for (const auto& c : self->components())
                engine.guarded(*c, "trigger enter", [&] { c->onTriggerEnter(otherVolume); });
            Collision hit;
            hit.other = other;
            hit.otherCollider = &otherVolume;
            for (const auto& c : self->components())
                engine.guarded(*c, "collision enter", [&] { c->onCollisionEnter(hit); });
        };
        report(a, b);
        report(b, a);
    }
};

struct Case {
    const char* callback;     // the callback that throws, as the log line names it
    Thrown kind;
    const char* message;      // what the log line says after the callback
};

class Isolation : public ::testing::TestWithParam<Case> {};

TEST_P(Isolation, FailingCallbackIsLoggedAndEveryOtherCallbackOfTheFrameRuns) {
    const Case& c = GetParam();
    Engine engine;
    engine.log.echo = false;
    engine.types.add<Witness>("Witness");
    engine.types.add<Thrower>("Thrower");

    // Built like a loaded scene: all objects first, then "when created" for all.
    SceneObject& before = engine.createObject("Before", nullptr, false);
    SceneObject& zone = engine.createObject("Zone", nullptr, false);
    SceneObject& bad = engine.createObject("Bad", &zone, false);
    SceneObject& after = engine.createObject("After", nullptr, false);
    std::vector<Witness*> witnesses;
    witnesses.push_back(&before.addComponent<Witness>());
    Thrower& thrower = bad.addComponent<Thrower>();
    thrower.failIn = c.callback;
    thrower.kind = c.kind;
    witnesses.push_back(&bad.addComponent<Witness>());   // on the failing object, after it
    witnesses.push_back(&after.addComponent<Witness>());
    engine.setPhysics(std::make_unique<ReportingPhysics>(engine, &bad, &after));
    engine.makeLive({&before, &zone, &bad, &after});

    for (Witness* w : witnesses) w->startRoutine(w->ticks());
    thrower.startRoutine(thrower.trip());
    witnesses[0]->invoke("Ping", 0);
    thrower.invoke("Explode", 0);
    witnesses[2]->invoke("Ping", 0);
    engine.queuePointerPress(bad);

    engine.runFrame(engine.settings.fixedStep);   // one frame, one fixed step

    const std::string who = std::string("Zone/Bad (Thrower) failed in ") + c.callback + ": ";
    ASSERT_EQ(engine.log.countLevel(LogLevel::Error), 1) << c.callback;
    const std::string& line = engine.log.lines().front().text;
    EXPECT_EQ(line.rfind(who, 0), 0u) << line;
    EXPECT_NE(line.find(c.message), std::string::npos) << line;

    for (size_t i = 0; i < witnesses.size(); ++i) {
        const Witness& w = *witnesses[i];
        SCOPED_TRACE(std::string("witness on ") + w.object().path() + ", thrower failing in " + c.callback);
        EXPECT_EQ(w.created, 1);
        EXPECT_EQ(w.starts, 1);
        EXPECT_EQ(w.steps, 1);
        EXPECT_EQ(w.frames, 1);
        EXPECT_EQ(w.afters, 1);
        EXPECT_EQ(w.routineSteps, 1);
        EXPECT_EQ(w.presses, i == 1 ? 1 : 0) << "only the pressed object's components get the press";
        EXPECT_EQ(w.triggers, i == 0 ? 0 : 1) << "both objects of the report get it";
        EXPECT_EQ(w.collisions, i == 0 ? 0 : 1);
        EXPECT_EQ(w.pings, i == 1 ? 0 : 1);
    }

    // The next frame runs in full too; a thrower failing again within the second is counted,
    // not logged again.
    engine.runFrame(engine.settings.fixedStep);
    for (const Witness* w : witnesses) EXPECT_EQ(w->frames, 2);
    EXPECT_EQ(engine.log.countLevel(LogLevel::Error), 1);
}

INSTANTIATE_TEST_SUITE_P(Engine, Isolation, ::testing::Values(
    Case{"created", Thrown::Runtime, "boom in created"},
    Case{"start", Thrown::Runtime, "boom in start"},
    Case{"physics step", Thrown::Runtime, "boom in physics step"},
    Case{"trigger enter", Thrown::Runtime, "boom in trigger enter"},
    Case{"collision enter", Thrown::MissingRef, "a reference is empty"},
    Case{"pointer press", Thrown::Runtime, "boom in pointer press"},
    Case{"every frame", Thrown::NotAnException, "unknown exception"},
    Case{"Explode", Thrown::Runtime, "boom in Explode"},
    Case{"routine", Thrown::MissingRef, "a reference is empty"}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string n = info.param.callback;
        for (auto& ch : n) if (ch == ' ') ch = '_';
        return n;
    });

}  // namespace


namespace {

// An operation that changes global state and fails on a missing reference changes nothing.
struct GlobalState {
    float timeScale;
    float volume;
    int quality;
};

struct MissingReferenceCase {
    const char* what;
    void (*run)(Engine& engine);
    const char* mustMention;
};

void PrintTo(const MissingReferenceCase& c, std::ostream* os) { *os << c.what; }

game::pause& pausePanel(Engine& engine, bool withPanel, bool withCamera) {
    SceneObject& o = engine.createObject("Pause");
    auto& p = o.addComponent<game::pause>();
    if (withPanel) p.PausePanel = &engine.createObject("PausePanel");
    if (withCamera) p.Pc = &engine.createObject("PauseCamera").addComponent<Camera>();
    return p;
}

class MissingReferenceFirst : public ::testing::TestWithParam<MissingReferenceCase> {};

TEST_P(MissingReferenceFirst, LeavesTimeVolumeAndQualityAsTheyWere) {
    const MissingReferenceCase& c = GetParam();
    Engine engine;
    engine.log.echo = false;
    game::registerAllTypes(engine.types);
    engine.preferences.openInMemory();
    engine.setTimeScale(0.5f);
    engine.audioVolume = 0.5f;
    engine.qualityLevel = 1;
    engine.runFrame(1 / 60.0f);
    c.run(engine);
    engine.runFrame(1 / 60.0f);
    EXPECT_EQ(engine.timeScale(), 0.5f) << c.what;
    EXPECT_EQ(engine.audioVolume, 0.5f);
    EXPECT_EQ(engine.qualityLevel, 1);
    // The operation's failure is logged (the component's own start may fail for the same reason).
    bool named = false;
    for (const auto& l : engine.log.lines()) named |= l.level == LogLevel::Error && l.text.find(c.mustMention) != std::string::npos;
    EXPECT_TRUE(named) << (engine.log.lines().empty() ? std::string("no log line") : engine.log.lines().back().text);
}

INSTANTIATE_TEST_SUITE_P(Operations, MissingReferenceFirst, ::testing::Values(
    MissingReferenceCase{"pausing without a pause panel",
                         [](Engine& e) { e.callOperation(pausePanel(e, false, true), "pausee", Value{}); },
                         "PausePanel is not set in the scene"},
    MissingReferenceCase{"pausing without the pause camera",
                         [](Engine& e) { e.callOperation(pausePanel(e, true, false), "pausee", Value{}); },
                         "Pc is not set in the scene"},
    MissingReferenceCase{"continuing without a pause panel",
                         [](Engine& e) { e.callOperation(pausePanel(e, false, true), "cont", Value{}); },
                         "Pause (pause) failed in cont: PausePanel"},
    MissingReferenceCase{"a pause panel starting without its panel",
                         [](Engine& e) {
                             pausePanel(e, false, true);
                             e.runFrame(1 / 60.0f);
                         },
                         "failed in start: PausePanel"},
    MissingReferenceCase{"a quality setting without the settings panel",
                         [](Engine& e) {
                             auto& m = e.createObject("Menu").addComponent<game::menu>();
                             e.callOperation(m, "SetQualityLevel", Value{2});
                         },
                         "settingsPanel is not set"}));

// A vehicle removed with its driver inside lets the driver out as it goes, after the driver was
// already removed (both were in the scene that is left): the driver must stay gone, not rejoin
// the frame's calls and be called after it is freed.
TEST(Removal, AnObjectActivatedAgainWhileTheSceneIsRemovedStaysGone) {
    struct Driver : Component {
        int enabled = 0, frames = 0;
        void onEnabled() override { ++enabled; }
        void onEveryFrame() override { ++frames; }
    };
    struct Seat : Component {
        Ref<SceneObject> walker;
        void onDisabled() override {
            if (auto* w = walker.get()) w->setActive(true);
        }
    };
    Engine engine;
    engine.log.echo = false;
    SceneObject& player = engine.createObject("Player");
    Driver& driver = player.addComponent<Driver>();
    SceneObject& car = engine.createObject("Car");
    car.addComponent<Seat>().walker = &player;
    engine.runFrame(1 / 60.0f);
    std::shared_ptr<SceneObject> keep = player.shared_from_this();   // readable after removal
    player.setActive(false);   // seated
    engine.destroy(player);
    engine.destroy(car);
    engine.runFrame(1 / 60.0f);   // removed at the end of this frame, the player first
    EXPECT_EQ(driver.enabled, 1) << "not enabled again once destroyed";
    engine.runFrame(1 / 60.0f);
    EXPECT_EQ(driver.frames, 1) << "no frame call after its removal";
    EXPECT_EQ(engine.find("Player"), nullptr);
}

// A callback that fails every frame: its first failure in full, then one line a second that
// counts the repeats; another component's failure still gets its own first line.
TEST(FailureLog, ACallbackFailingEveryFrameIsSummedUpOnceASecond) {
    Engine engine;
    engine.log.echo = false;
    engine.types.add<Thrower>("Thrower");
    Thrower& every = engine.createObject("Every").addComponent<Thrower>();
    every.failIn = "every frame";
    const int frames = 3 * 60 + 1;   // three seconds and a frame
    for (int i = 0; i < frames; ++i) {
        if (i == 100) {
            Thrower& late = engine.createObject("Late").addComponent<Thrower>();
            late.failIn = "every frame";
        }
        engine.runFrame(1 / 60.0f);
    }
    std::vector<std::string> everyLines;
    for (const auto& l : engine.log.lines())
        if (l.text.rfind("Every (Thrower) failed in every frame", 0) == 0) everyLines.push_back(l.text);
    ASSERT_EQ(everyLines.size(), 4u) << "the first failure and three summaries";
    EXPECT_EQ(everyLines[0], "Every (Thrower) failed in every frame: boom in every frame");
    int counted = 1;
    for (size_t i = 1; i < everyLines.size(); ++i) {
        int n = 0;
        ASSERT_EQ(std::sscanf(everyLines[i].c_str(), "Every (Thrower) failed in every frame %d more times", &n), 1) << everyLines[i];
        EXPECT_NE(everyLines[i].find("in the last 1.0 s; the last time: boom in every frame"), std::string::npos) << everyLines[i];
        counted += n;
    }
    EXPECT_EQ(counted, frames) << "every failure is counted once";
    EXPECT_EQ(engine.log.count("Late (Thrower) failed in every frame: boom in every frame"), 1);
    EXPECT_LE(engine.log.countLevel(LogLevel::Error), 4 + 3);
}

// The same promise with the real physics world: a ball drops through a trigger volume onto the
// ground; its handlers throw on the trigger and on the landing, and the volume's, the ground's
// and the ball's other components still hear every report.
TEST(IsolationWithPhysics, ThrowingTriggerAndCollisionHandlersLeaveEveryOtherReport) {
    struct Clumsy : Component {
        void onTriggerEnter(Component&) override { throw std::runtime_error("dropped the coin"); }
        void onCollisionEnter(const Collision&) override { throw std::runtime_error("tripped"); }
    };
    Engine engine;
    engine.log.echo = false;
    cm::installPhysics(engine);
    cm::registerPhysicsTypes(engine.types);
    engine.types.add<Witness>("Witness");
    engine.types.add<Clumsy>("Clumsy");
    SceneObject& ground = engine.createObject("Ground");
    ground.addComponent<PlaneCollider>();
    Witness& groundWitness = ground.addComponent<Witness>();
    SceneObject& zone = engine.createObject("Zone");
    zone.transform().setPosition({0, 2, 0});
    zone.addComponent<SphereCollider>().isTrigger = true;
    Witness& zoneWitness = zone.addComponent<Witness>();
    SceneObject& ball = engine.createObject("Ball");
    ball.transform().setPosition({0, 4, 0});
    ball.addComponent<SphereCollider>().radius = 0.25f;
    ball.addComponent<RigidBody>();
    ball.addComponent<Clumsy>();
    Witness& ballWitness = ball.addComponent<Witness>();
    for (int i = 0; i < 100; ++i) engine.runFrame(0.02f);

    EXPECT_EQ(zoneWitness.triggers, 1);
    EXPECT_EQ(ballWitness.triggers, 1);
    EXPECT_EQ(groundWitness.collisions, 1);
    EXPECT_EQ(ballWitness.collisions, 1);
    EXPECT_EQ(ballWitness.frames, 100);
    EXPECT_EQ(engine.log.count("Ball (Clumsy) failed in trigger enter: dropped the coin"), 1);
    EXPECT_EQ(engine.log.count("Ball (Clumsy) failed in collision enter: tripped"), 1);
    EXPECT_EQ(engine.log.countLevel(LogLevel::Error), 2);
}

}  // namespace
