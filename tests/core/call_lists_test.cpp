// The frame loop calls only the components that override a callback, in scene order, and keeps
// that order as components are added, enabled, disabled and destroyed, also in the middle of a
// pass; destroyed objects leave the scene without disturbing the others.
#include <gtest/gtest.h>

#include "platform/core/engine.h"

namespace {

using namespace cm;

// Checks which callbacks are found from a component's class, and in what order the frame loop
// makes the per-frame call. The small structs at the top have empty bodies because only the fact
// of overriding matters; their masks are compared bit for bit. The other tests use the CallLists
// fixture, where each Tracer adds its name to one shared trace, and frame() clears that trace,
// runs one engine frame and returns the names in call order. A Tracer's during hook changes the
// scene from inside the pass, so that frame shows what takes effect at once and the next one shows
// the settled order.
struct Idle : Component {};
struct Ticker : Component {
    void onEveryFrame() override {}
};
struct TickerChild : Ticker {};   // inherits the override
struct Stepper : Component {
    void onPhysicsStep() override {}
    void onTriggerEnter(Component&) override {}
};
struct Follower : Component {
    void onAfterFrame() override {}
    void onCollisionLeave(const Collision&) override {}
    void onPointerRelease() override {}
};

struct CallsCase {
    const char* name;
    // Both numbers are sets of kCall bits, so a missing callback and an extra one both fail the
    // comparison.
    uint32_t calls;
    uint32_t expected;
};

TEST(OverriddenCalls, AreReadFromTheClass) {
    const CallsCase cases[] = {
        {"a plain component overrides nothing", overriddenCalls<Idle>(), 0},
        {"the per-frame call", overriddenCalls<Ticker>(), kCallEveryFrame},
        {"an override inherited from a base class counts", overriddenCalls<TickerChild>(), kCallEveryFrame},
        {"physics step and trigger enter", overriddenCalls<Stepper>(), kCallPhysicsStep | kCallTriggerEnter},
        {"after frame, collision leave, pointer release", overriddenCalls<Follower>(),
         kCallAfterFrame | kCallCollisionLeave | kCallPointerRelease},
    };
    for (const auto& c : cases) EXPECT_EQ(c.calls, c.expected) << c.name;
}

TEST(OverriddenCalls, TravelWithTheComponentIntoItsObjectAndItsCopies) {
    Engine engine;
    auto& o = engine.createObject("o");
    auto& t = o.addComponent<Ticker>();
    o.addComponent<Stepper>();
    EXPECT_EQ(t.calls(), kCallEveryFrame);
    // The object's mask is the union of its components' masks: one bit from Ticker and two from
    // Stepper.
    EXPECT_EQ(o.componentCalls(), kCallEveryFrame | kCallPhysicsStep | kCallTriggerEnter);
    // This copy belongs to no object, so its mask must have come from the component it was copied
    // from.
    Ticker copy(t);
    EXPECT_EQ(copy.calls(), kCallEveryFrame);
    engine.types.add<Follower>("Follower");
    // Here the component is made through the type registry by name, without addComponent, and must
    // still know its calls.
    auto made = engine.types.find("Follower")->create();
    EXPECT_EQ(static_cast<Component&>(*made).calls(), overriddenCalls<Follower>());
}

// Writes its name into a shared trace each frame, and may change others while it runs.
struct Tracer : Component {
    // Must be set before the first frame, because onEveryFrame uses it without a check; tracer()
    // does this, and the template test sets it by hand.
    std::vector<std::string>* trace = nullptr;
    std::string name;
    std::function<void()> during;
    void onEveryFrame() override {
        trace->push_back(name);
        // The hook is taken out before it is called, so it runs in one frame only and the
        // following frame shows its lasting effect.
        if (during) std::exchange(during, nullptr)();
    }
};

struct CallLists : ::testing::Test {
    Engine engine;
    std::vector<std::string> trace;
    CallLists() { engine.log.echo = false; }
    Tracer& tracer(SceneObject& o, const std::string& name) {
        auto& t = o.addComponent<Tracer>();
        t.trace = &trace;
        t.name = name;
        return t;
    }
    Tracer& make(const std::string& name) { return tracer(engine.createObject(name), name); }
    std::vector<std::string> frame() {
        // Clearing first makes each result cover exactly one frame; the list is returned as a
        // copy, so a later frame does not change it.
        trace.clear();
        engine.runFrame(1 / 60.0f);
        return trace;
    }
};

using Names = std::vector<std::string>;

TEST_F(CallLists, ComponentAddedLaterToAnEarlierObjectIsCalledInItsSceneOrder) {
    make("a");
    SceneObject& b = engine.createObject("b");
    make("c");
    b.addComponent<Idle>();
    // This frame runs before b has a Tracer, so the order of a and c is already in use when b
    // joins. Putting the newcomer at the end would give a, c, b.
    frame();
    tracer(b, "b");
    EXPECT_EQ(frame(), (Names{"a", "b", "c"}));
}

TEST_F(CallLists, EnablingLaterInTheSceneCountsThisFrameEarlierFromTheNext) {
    Tracer& a = make("a");
    Tracer& b = make("b");
    Tracer& c = make("c");
    frame();
    a.setEnabled(false);
    c.setEnabled(false);
    EXPECT_EQ(frame(), (Names{"b"}));
    // The change is made from b's turn, in the middle of the pass, with one disabled component
    // behind it and one ahead.
    b.during = [&] {
        a.setEnabled(true);
        c.setEnabled(true);
    };
    EXPECT_EQ(frame(), (Names{"b", "c"})) << "a was passed already, c was still ahead";
    EXPECT_EQ(frame(), (Names{"a", "b", "c"}));
}

TEST_F(CallLists, DisabledDeactivatedOrDestroyedInThePassIsNotCalledAfter) {
    make("a");
    Tracer& b = make("b");
    Tracer& c = make("c");
    Tracer& d = make("d");
    Tracer& e = make("e");
    frame();
    // Three ways of leaving the pass, each applied to a component whose turn has not come yet:
    // disabling it, deactivating its object and destroying its object.
    b.during = [&] {
        c.setEnabled(false);
        d.object().setActive(false);
        engine.destroy(e.object());
    };
    EXPECT_EQ(frame(), (Names{"a", "b"}));
    EXPECT_EQ(frame(), (Names{"a", "b"}));
    // They are switched on in the opposite order, d before c, yet must return to their scene
    // places; e was destroyed and stays away.
    d.object().setActive(true);
    c.setEnabled(true);
    EXPECT_EQ(frame(), (Names{"a", "b", "c", "d"}));
}

TEST_F(CallLists, SpawnedDuringThePassStartsNextFrameAfterTheOthers) {
    make("a");
    Tracer& b = make("b");
    make("c");
    frame();
    // The new object stands last in the scene, so its place is still ahead of b, but it must wait
    // for the next frame all the same.
    b.during = [&] { make("new"); };
    EXPECT_EQ(frame(), (Names{"a", "b", "c"}));
    EXPECT_EQ(frame(), (Names{"a", "b", "c", "new"}));
}

TEST_F(CallLists, EveryComponentOfASpawnedCopyStartsAndIsCalledInItsPlace) {
    engine.types.add<Tracer>("Tracer");
    make("before");
    auto original = engine.makeTemplateObject("Pair");
    auto& first = original->addComponent<Tracer>();
    first.trace = &trace;
    first.name = "first";
    // The plain component sits between the two tracers, so a copy that skips or shifts components
    // would show up in the trace.
    original->addComponent<Idle>();
    auto& second = original->addComponent<Tracer>();
    second.trace = &trace;
    second.name = "second";
    SceneObject& copy = engine.spawn(*original);
    make("after");
    // The template itself is not called: "first" and "second" appear once each, from the copy,
    // between the objects made before and after the spawn.
    EXPECT_EQ(frame(), (Names{"before", "first", "second", "after"}));
    EXPECT_EQ(copy.componentCalls(), kCallEveryFrame);
}

TEST_F(CallLists, ManyDestroyedObjectsLeaveTheRestInOrderAndFindable) {
    std::vector<Tracer*> all;
    for (int i = 0; i < 300; ++i) all.push_back(&make("o" + std::to_string(i)));
    frame();
    for (int i = 0; i < 300; ++i)
        if (i % 3 != 0) engine.destroy(all[i]->object());
    // Destroyed objects are removed by the end of a frame, so this one clears them out and the
    // next shows the order that is left.
    frame();
    Names expected;
    for (int i = 0; i < 300; i += 3) expected.push_back("o" + std::to_string(i));
    EXPECT_EQ(frame(), expected);
    // The indices divisible by 3 survive: 0, 3 and so on up to 297, which makes 100.
    EXPECT_EQ(engine.objectCount(), 100u);
    EXPECT_EQ(engine.find("o1"), nullptr);
    ASSERT_NE(engine.find("o297"), nullptr);
    // An object made after so many removals must still go to the end and not into a gap.
    make("late");
    expected.push_back("late");
    frame();
    EXPECT_EQ(frame(), expected);
}

}  // namespace
