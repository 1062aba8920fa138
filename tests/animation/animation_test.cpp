// Animation sets and the player: what a clip does to the objects it moves, when its events fire,
// and how a player takes another set while the game runs.
#include <gtest/gtest.h>

#include "platform/animation/animation.h"
#include "platform/core/engine.h"
#include "platform/scenefile/scene_file.h"

namespace {

using namespace cm;

// Checks clips at three levels: the two sampling functions on hand-built keys, a player driven by
// engine frames, and sets read from files. The player tests share PlayerFixture, whose rig carries
// a Listener and an AnimationPlayer and whose child "Arm" is moved by the clip. They edit the
// shared set first, then run a frame, call play and run more frames. Results are read back from
// the arm's position, the listener's counters and the engine's log.
AnimationKey key(float t, Vec3 v) {
    AnimationKey k;
    k.time = t;
    k.value = v;
    return k;
}

// Counts the events it receives and remembers the last argument.
struct Listener : Component {
    // lastInt starts at -1, so a Count that did not run can be told from one that received 7.
    int hits = 0, lastInt = -1;
    std::vector<std::string> seen;
    AnimationPlayer* switchTo = nullptr;   // Switch() plays "Other" on this player
    void Hit() { ++hits; seen.push_back("Hit"); }
    void Count(int n) { lastInt = n; seen.push_back("Count"); }
    // Runs while the player is firing a state's events, so play is entered again from inside that
    // work.
    void Switch() { seen.push_back("Switch"); if (switchTo) switchTo->play("Other"); }
    // An event finds its method by the name given here, not by the C++ name. Count takes an int
    // while the event holds the text "7", so the argument is converted on the way.
    static void registerType(TypeRegistration<Listener>& t) {
        t.op("Hit", &Listener::Hit).op("Count", &Listener::Count).op("Switch", &Listener::Switch);
    }
};

// Matches any part of a line, so callers can leave out the wording around the piece they care
// about.
bool logHas(const Log& log, const std::string& part) {
    for (const auto& l : log.lines())
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

struct SampleCase {
    const char* what;
    float time;
    Vec3 expected;
};

class PositionSampling : public ::testing::TestWithParam<SampleCase> {};

TEST_P(PositionSampling, IsLinearBetweenKeysAndHoldsTheEnds) {
    // The spans differ in length (2 s and 1 s), so a sampler has to divide by the span it is in.
    // The first key is at 1 rather than 0, which leaves room for a time before it.
    std::vector<AnimationKey> keys = {key(1, {0, 0, 0}), key(3, {4, 2, 0}), key(4, {4, 2, 10})};
    Vec3 p = samplePosition(keys, GetParam().time);
    EXPECT_NEAR(distance(p, GetParam().expected), 0, 1e-4) << GetParam().what;
}

// Time 2 is (2-1)/(3-1) = 0.5 of the first span, giving {2, 1, 0}. Time 3.25 is 0.25 of the last
// span, where only z moves, from 0 to 10, giving 2.5.
INSTANTIATE_TEST_SUITE_P(Keys, PositionSampling, ::testing::Values(
    SampleCase{"before the first key holds it", 0, {0, 0, 0}},
    SampleCase{"on a key", 3, {4, 2, 0}},
    SampleCase{"halfway between two keys", 2, {2, 1, 0}},
    SampleCase{"a quarter into the last span", 3.25f, {4, 2, 2.5f}},
    SampleCase{"after the last key holds it", 9, {4, 2, 10}}));

TEST(RotationSampling, TurnsHalfwayAtTheMiddle) {
    // The values are angles in degrees. Halfway to 90 about y is 45, which turns forward {0, 0, 1}
    // to x = z = sqrt(0.5); the positive x also pins the direction of the turn.
    std::vector<AnimationKey> keys = {key(0, {0, 0, 0}), key(2, {0, 90, 0})};
    Vec3 forward = sampleRotation(keys, 1) * Vec3{0, 0, 1};
    EXPECT_NEAR(forward.x, std::sqrt(0.5f), 1e-4);
    EXPECT_NEAR(forward.z, std::sqrt(0.5f), 1e-4);
}

struct PlayerFixture : ::testing::Test {
    Engine engine;
    // The player is given this same pointer, so a test that changes set->states changes what the
    // player plays.
    std::shared_ptr<AnimationSet> set = std::make_shared<AnimationSet>();
    SceneObject* rig = nullptr;
    SceneObject* arm = nullptr;
    AnimationPlayer* player = nullptr;
    Listener* listener = nullptr;

    PlayerFixture() {
        engine.log.echo = false;
        registerAnimationTypes(engine.types);
        engine.types.add<Listener>("Listener");
        set->assetPath = "test/rig.json";
        AnimationState move;
        move.name = "Move";
        move.length = 2;
        AnimationTrack t;
        t.target = "Arm";
        // The arm rises 2 units a second, so its expected height at time t is 2t, up to 4 at the
        // end.
        t.position = {key(0, {0, 0, 0}), key(2, {0, 4, 0})};
        move.tracks = {t};
        AnimationEvent half;
        half.time = 1;
        half.op = "Hit";
        AnimationEvent start;
        start.time = 0;
        start.op = "Count";
        start.arg = "7";
        // Deliberately out of time order: index 0 is the event at 1 s and index 1 the one at 0 s.
        // Tests below address them by these indexes.
        move.events = {half, start};
        AnimationState other;
        other.name = "Other";
        // No tracks and no events, so switching to this state adds nothing to the listener's
        // counts.
        other.length = 1;
        set->states = {move, other};

        rig = &engine.createObject("Rig");
        arm = &engine.createObject("Arm", rig);
        listener = &rig->addComponent<Listener>();
        player = &rig->addComponent<AnimationPlayer>();
        player->set = set;
    }
    // Steps whole frames, so the time played is rounded up: 0.75 s at 0.1 s a frame is 8 frames,
    // or 0.8 s. The 1e-4 margin keeps float error in the running sum from adding a frame.
    void runSeconds(float s, float dt = 0.1f) {
        for (float t = 0; t < s - 1e-4f; t += dt) engine.runFrame(dt);
    }
};

TEST_F(PlayerFixture, PlayingMovesTheTargetInGameTime) {
    engine.runFrame(0.1f);
    ASSERT_TRUE(player->play("Move"));
    // Ten frames bring the clip to 1 s, half of its 2 s, hence a height of 2. The next 3 s run
    // well past the end.
    runSeconds(1.0f);
    EXPECT_NEAR(arm->transform().localPosition().y, 2, 1e-3);
    runSeconds(3.0f);
    EXPECT_NEAR(arm->transform().localPosition().y, 4, 1e-3) << "a clip that does not loop holds its last pose";
}

TEST_F(PlayerFixture, TimeScaleZeroHoldsTheClip) {
    engine.runFrame(0.1f);
    player->play("Move");
    engine.setTimeScale(0);
    runSeconds(3.0f);
    // Compared exactly: with a time scale of 0 the 30 frames must add nothing at all, not merely
    // little.
    EXPECT_EQ(player->stateTime(), 0);
    EXPECT_EQ(listener->hits, 0);
}

TEST_F(PlayerFixture, EventsFireOnceAtTheirTimeWithTheirArgument) {
    engine.runFrame(0.1f);
    player->play("Move");
    engine.runFrame(0.1f);
    EXPECT_EQ(listener->lastInt, 7) << "an event at time 0 fires on the first frame of the state";
    EXPECT_EQ(listener->hits, 0);
    // One frame has been played, so these 8 frames reach 0.9 s, just short of the event at 1 s.
    // The 2 frames after them reach 1.1 s and cross it.
    runSeconds(0.75f);
    EXPECT_EQ(listener->hits, 0);
    runSeconds(0.2f);
    EXPECT_EQ(listener->hits, 1);
    runSeconds(3.0f);
    EXPECT_EQ(listener->hits, 1) << "a held clip does not fire its events again";
}

TEST_F(PlayerFixture, LoopingClipFiresItsEventsEveryLap) {
    set->states[0].loop = true;
    engine.runFrame(0.1f);
    player->play("Move");
    // Three laps of 2 s, with "Hit" due at 1, 3 and 5 s.
    runSeconds(6.0f);
    EXPECT_EQ(listener->hits, 3);
    // The run ends where a lap begins. The tolerance allows for one frame into the new lap, which
    // is 0.1 s or 0.2 units up.
    EXPECT_NEAR(arm->transform().localPosition().y, 0, 0.25f);
}

TEST_F(PlayerFixture, UnknownStateIsLoggedAndChangesNothing) {
    engine.runFrame(0.1f);
    player->play("Move");
    // Taken after the good play, so the comparison below shows that a refused name does not count
    // as a play.
    int plays = player->plays();
    EXPECT_FALSE(player->play("Dance"));
    EXPECT_EQ(player->currentState(), "Move");
    EXPECT_EQ(player->plays(), plays);
    EXPECT_TRUE(logHas(engine.log, "has no state 'Dance'"));
}

TEST_F(PlayerFixture, AnEventThatPlaysAnotherStateStopsTheRestOfTheClip) {
    set->states[0].events[0].op = "Switch";   // at 1 s
    AnimationEvent after;
    after.time = 1;
    after.op = "Hit";
    // Due at the same moment as "Switch" but later in the list, so it would fire in the same frame
    // if the player went on with the old state's events.
    set->states[0].events.push_back(after);
    listener->switchTo = player;
    engine.runFrame(0.1f);
    player->play("Move");
    runSeconds(1.5f);
    EXPECT_EQ(player->currentState(), "Other");
    EXPECT_EQ(listener->hits, 0);
}

TEST_F(PlayerFixture, AnotherSetPlaysItsEntryState) {
    auto standing = std::make_shared<AnimationSet>();
    AnimationState idle;
    idle.name = "Idle";
    AnimationTrack t;
    t.target = "Arm";
    // A single key gives the same pose at any time, so the check does not depend on how far the
    // clip has run.
    t.position = {key(0, {1, 1, 1})};
    idle.tracks = {t};
    standing->states = {idle};
    standing->entry = "Idle";
    engine.runFrame(0.1f);
    player->play("Move");
    // Called in the middle of "Move" and with no play call after it: the new set's entry alone
    // must choose the state.
    player->setAnimationSet(standing);
    engine.runFrame(0.1f);
    EXPECT_EQ(player->currentState(), "Idle");
    EXPECT_NEAR(distance(arm->transform().localPosition(), {1, 1, 1}), 0, 1e-4);
}

TEST_F(PlayerFixture, EventWithNoReceiverIsLogged) {
    set->states[0].events[0].op = "Nobody";
    engine.runFrame(0.1f);
    player->play("Move");
    runSeconds(1.5f);
    EXPECT_TRUE(logHas(engine.log, "event 'Nobody' of state 'Move'"));
}

TEST_F(PlayerFixture, AnOptionalEventWithNoReceiverIsNoErrorAndStillReachesOne) {
    set->states[0].events[0].op = "Nobody";
    set->states[0].events[0].optional = true;
    AnimationEvent counted = set->states[0].events[1];   // "Count" at 0
    counted.optional = true;
    set->states[0].events[1] = counted;
    engine.runFrame(0.1f);
    player->play("Move");
    runSeconds(1.5f);
    // A shorter text than the test above looks for, so any message about this event fails the
    // check.
    EXPECT_FALSE(logHas(engine.log, "event 'Nobody'"));
    EXPECT_EQ(listener->lastInt, 7) << "an optional event still calls the component that has the operation";
}

// The humanoid's walk and run clips step at each footfall: twice a lap, harder running.
TEST(AnimationSetFile, TheHumanoidsWalkAndRunStepTwiceALap) {
    Engine engine;
    engine.log.echo = false;
    registerAnimationTypes(engine.types);
    SceneFileLoader loader(engine, COBBLE_SOURCE_DIR "/content");
    std::string error;
    // The cast gives null both when loading failed and when the file holds another kind of asset.
    auto set = std::dynamic_pointer_cast<AnimationSet>(loader.loadAsset("animation/humanoid.json", error));
    ASSERT_TRUE(set) << error;
    struct Case {
        const char* state;
        float lap;   // the clip's length
        // Compared as text, so "1" in the file matches and "1.0" would not.
        const char* loudness;
    } cases[] = {{"Walk", 1.0f, "0.7"}, {"Run", 0.66f, "1"}};
    for (const auto& c : cases) {
        const AnimationState* s = set->state(c.state);
        ASSERT_TRUE(s) << c.state;
        ASSERT_EQ(s->events.size(), 2u) << c.state;
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(s->events[i].op, "Step") << c.state;
            EXPECT_TRUE(s->events[i].optional) << c.state << ": a figure without footsteps is no error";
            EXPECT_EQ(s->events[i].arg, c.loudness) << c.state;
        }
        // Walk steps at 0.25 and 0.75 s, Run at 0.165 and 0.495 s.
        EXPECT_NEAR(s->events[1].time - s->events[0].time, c.lap / 2, 1e-3) << c.state << ": evenly, a step per foot";
        EXPECT_NEAR(s->events[0].time, c.lap / 4, 1e-3) << c.state << ": the left foot comes down a quarter in";
    }
    for (const char* quiet : {"Idle", "Jump", "Fall", "Locomotion"})
        EXPECT_TRUE(set->state(quiet)->events.empty()) << quiet << " has no steps";
}

TEST(AnimationSetFile, TheMenuCameraSetLoadsWithItsFiveMoves) {
    Engine engine;
    engine.log.echo = false;
    registerAnimationTypes(engine.types);
    SceneFileLoader loader(engine, COBBLE_SOURCE_DIR "/content");
    std::string error;
    auto asset = loader.loadAsset("animation/menu_camera.json", error);
    ASSERT_TRUE(asset) << error;
    auto set = std::dynamic_pointer_cast<AnimationSet>(asset);
    ASSERT_TRUE(set);
    for (const char* name : {"Camera", "next", "next2", "back", "back2"}) EXPECT_TRUE(set->state(name)) << name;
    const AnimationState* next = set->state("next");
    // Sampling at the clip's own length gives the pose it ends on.
    Vec3 end = samplePosition(next->tracks[0].position, next->length);
    EXPECT_NEAR(end.x, 4, 1e-4) << "\"next\" ends in front of character 2";
}

TEST(AnimationSetFile, AStateWithAnUnknownFieldIsAnErrorNamingIt) {
    Engine engine;
    engine.log.echo = false;
    registerAnimationTypes(engine.types);
    std::string dir = ::testing::TempDir() + "/anim_bad";
    std::system(("mkdir -p " + dir).c_str());
    FILE* f = std::fopen((dir + "/bad.json").c_str(), "w");
    // The misspelt "lenght" is the point of the test; spelling it correctly would remove the error
    // being looked for.
    std::fputs(R"({"type": "AnimationSet", "fields": {"states": [{"name": "A", "lenght": 2}]}})", f);
    // Closing writes out the buffered text, so it must come before the loader reads the file.
    std::fclose(f);
    SceneFileLoader loader(engine, dir);
    std::string error;
    EXPECT_FALSE(loader.loadAsset("bad.json", error));
    EXPECT_NE(error.find("lenght"), std::string::npos) << error;
}

}  // namespace
