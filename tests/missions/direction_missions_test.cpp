// The direction run and the time trial, played in the missions' own city fragment with a player
// whose pickups are driven by hand (the fixture stands in for the physics world's reports).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_setup.h"
#include "missions/direction_missions.h"
#include "platform/core/engine.h"
#include "platform/services/install.h"
#include "player/pickups.h"
#include "services/advertising.h"
#include "services/register_types.h"
#include "state/wallet.h"

namespace {

using game::C;
using game::Timer;

// One step of simulated time in seconds; the frame counts in the tests rest on it, so frame(90) is
// 1.5 s of play.
constexpr float kFrame = 1.0f / 60.0f;

// These values are static, so they outlive the engine of one test and would leak into the next.
// The two references are cleared as well, because they point at components owned by an engine that
// is about to go or is already gone.
void resetSharedState() {
    C::Buttondirection0 = C::ButtonTime1 = C::boolik = false;
    C::Dc = C::TimerDc = 0;
    game::Money::money = game::Money::diamond = game::Money::stars = 0;
    Timer::tim.reset();
    game::Ad::ad.reset();
}

// Gives each test its own engine and a freshly loaded scene. The tests act from outside through
// touch(), leave() or a button method, then call frame() so that the scene can react. Results
// checked before a frame belong to the call itself; those checked after one may come from the
// frame update.
struct MissionScene : ::testing::Test {
    cm::Engine engine;
    cm::RecordingServices services;

    // The order matters: the component types and the recording services must be in place before
    // load(), because the scene's first frame starts the components that use them.
    void SetUp() override {
        resetSharedState();
        engine.log.echo = false;
        game::SetupOptions options;
        options.contentRoot = COBBLE_SOURCE_DIR "/content";
        options.dataDir = "-";
        ASSERT_EQ(game::setupEngine(engine, options).error, "");
        game::registerServicesTypes(engine.types);
        services = cm::installRecordingServices(engine);
        engine.scenes.add("MissionsTest", COBBLE_SOURCE_DIR "/tests/missions/mission_scene.json");
        // A fatal assertion inside a helper leaves just that helper; this wrapper passes the
        // failure on and stops the set-up here.
        ASSERT_NO_FATAL_FAILURE(load());
    }
    void TearDown() override { resetSharedState(); }

    // Loads the scene and runs its first frame; both advert sources are ready afterwards.
    void load() {
        // Loading reports trouble as text, so an empty string means success.
        ASSERT_EQ(engine.loadSceneNow("MissionsTest"), "");
        // The two references checked next are filled in when their components start, which takes a
        // frame.
        frame();
        ASSERT_TRUE(Timer::tim) << "the countdown did not start";
        ASSERT_TRUE(game::Ad::ad) << "the advert gateway did not start";
        services.interstitials->setInterstitialLoaded(true);
        services.video->setReady(true);
        // Clears what the first frame may have asked for, so that a test counts its own requests
        // from zero, after a reload too.
        services.interstitials->clearCalls();
        services.video->clearCalls();
    }

    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) engine.runFrame(kFrame);
    }
    // Finds hidden objects as well, which shown() relies on to report false. A wrong path throws
    // with its name in the message, instead of ending in a null dereference.
    cm::SceneObject& at(const std::string& path) {
        cm::SceneObject* o = engine.find(path);
        if (!o) throw std::runtime_error("no object at " + path);
        return *o;
    }
    C& missions() { return *at("Missions").getComponent<C>(); }
    // Reads the static reference at each call, so after a reload it gives the new scene's
    // countdown; a reference kept from before the reload would not.
    Timer& countdown() { return *Timer::tim.get(); }
    bool shown(const std::string& path) { return at(path).activeSelf(); }
    std::string label(const std::string& path) { return at(path).getComponent<cm::TextLabel>()->text; }

    // The player's collider starts to overlap the object's volume.
    void touch(cm::SceneObject& volume) {
        // The handlers take a component, not an object. The first component will do, and an object
        // that has none is given a plain one.
        cm::Component* c = volume.components().empty() ? &volume.addComponent<cm::Component>()
                                                       : volume.components().front().get();
        // Calls the handler directly, with no physics step in between, so one touch() is exactly
        // one contact and no time passes on the countdown.
        at("Player").getComponent<game::ManCollider>()->onTriggerEnter(*c);
    }
    // The counterpart of touch(): it reports the end of the overlap and likewise needs a frame
    // before the scene is checked.
    void leave(cm::SceneObject& volume) {
        cm::Component* c = volume.components().empty() ? &volume.addComponent<cm::Component>()
                                                       : volume.components().front().get();
        at("Player").getComponent<game::ManCollider>()->onTriggerLeave(*c);
    }
    // Live checkpoints of the course `course` (or of every course when null).
    std::vector<cm::SceneObject*> checkpoints(const std::string& tag, cm::SceneObject* course = nullptr) {
        std::vector<cm::SceneObject*> out;
        for (auto* o : engine.findAllWithTag(tag)) {
            if (!course) { out.push_back(o); continue; }
            // Walks up through the parents, so a checkpoint at any depth below the course is
            // found, while the course object itself does not count. This keeps apart two courses
            // that are in the scene together.
            for (auto* p = o->parent(); p; p = p->parent())
                if (p == course) { out.push_back(o); break; }
        }
        return out;
    }
    // Touches every checkpoint of the course, one a frame.
    void runThrough(const std::string& tag, cm::SceneObject* course, int count) {
        // The list is taken once, before the first touch, so index i names a new checkpoint each
        // time, whatever a touch does to those already passed. The course may hold more than
        // `count`. Callers wrap the call in ASSERT_NO_FATAL_FAILURE because the assertion below
        // ends just this helper.
        auto list = checkpoints(tag, course);
        ASSERT_GE(static_cast<int>(list.size()), count);
        for (int i = 0; i < count; ++i) {
            touch(*list[i]);
            frame();
        }
    }
    // Searches by name instead of reading `hugaga`, so a second marker, or one no longer
    // referenced, would be noticed. Objects already marked as destroyed may still be listed and
    // are skipped.
    int directionFinishes() {
        int n = 0;
        for (auto* o : engine.objects())
            if (o->name == "DirectionFinish" && !o->isDestroyed()) ++n;
        return n;
    }
};

// ---- the content --------------------------------------------------------------------------------

TEST_F(MissionScene, CoursesAreSpawnedAtTheCoursePositionWithTheRunnersRotation) {
    // The rotation is set before the start, since the course copies it when it is spawned; the
    // position is fixed and does not depend on the runner.
    at("Missions").transform().setEulerAngles({10, 30, 0});
    missions().Direction0Btn();
    cm::SceneObject* course = missions().huga.get();
    ASSERT_NE(course, nullptr);
    // Near 1600 neighbouring float values lie about 0.00012 apart, so a tolerance of 0.001 leaves
    // room for rounding but not for a wrong position.
    EXPECT_LT(cm::distance(course->transform().position(), {1600.802f, 60.19431f, 1335.285f}), 1e-3f);
    EXPECT_LT(cm::distance(course->transform().forward(), at("Missions").transform().forward()), 1e-4f);
    missions().TimeBtn();
    EXPECT_LT(cm::distance(missions().huga->transform().position(), {1600.802f, 60.19431f, 1335.285f}), 1e-3f);
}

TEST_F(MissionScene, TheFinishMarkerTurnsEightyDegreesAboutItsOwnVerticalAxis) {
    // A tilted runner tells a turn in the marker's own space from one about the world's axis.
    at("Missions").transform().setEulerAngles({10, 30, 0});
    // Setting the value by hand skips the run; the next frame then spawns the marker.
    C::Dc = 11;
    frame();
    cm::SceneObject* marker = missions().hugaga.get();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->tag, "direction");
    EXPECT_LT(cm::distance(marker->transform().position(), {1634.504f, 53.54257f, 1658.843f}), 1e-3f);
    // The order of the product decides the axis: the turn on the right is made in the marker's own
    // space, the turn on the left about the world's axis. Without the tilt of 10 both would be the
    // same turn of 30 + 80 = 110 degrees, and the last check could not tell them apart.
    cm::Quat own = cm::Quat::euler(10, 30, 0) * cm::Quat::euler(0, 80, 0);
    cm::Quat world = cm::Quat::euler(0, 80, 0) * cm::Quat::euler(10, 30, 0);
    cm::Vec3 forward = marker->transform().forward();
    EXPECT_LT(cm::distance(forward, own * cm::Vec3::forward()), 1e-4f);
    EXPECT_GT(cm::distance(forward, world * cm::Vec3::forward()), 0.05f);
}

// One row for each mission: `course` picks the start button (0 for the direction run, otherwise
// the time trial), `tag` is what its checkpoints carry and `least` is the smallest number
// accepted.
struct CourseCase {
    const char* name;
    int course;
    const char* tag;
    size_t least;
};

TEST_F(MissionScene, CheckpointsStandOnTheGroundWhereThePlayerRuns) {
    const CourseCase cases[] = {{"direction run", 0, "direction", 11}, {"time trial", 1, "darpas", 11}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.course == 0) missions().Direction0Btn();
        else missions().TimeBtn();
        // Both starts store their course in the same field, so it has to be read again after each
        // one.
        cm::SceneObject* course = missions().huga.get();
        auto list = checkpoints(k.tag, course);
        EXPECT_GE(list.size(), k.least);
        // The finish marker comes at eleven and touching it makes twelve, so a twelfth checkpoint
        // could take the marker's place.
        if (k.course == 0) { EXPECT_EQ(list.size(), 11u) << "the run's finish needs exactly eleven"; }
        for (auto* p : list) {
            cm::Vec3 w = p->transform().position();
            // The ground's top is at 50; the checkpoint's volume reaches down five units to it.
            EXPECT_NEAR(w.y, 55, 0.01) << p->path();
            EXPECT_GT(w.x, 1500);
            EXPECT_LT(w.x, 1800);
            EXPECT_GT(w.z, 1300);
            EXPECT_LT(w.z, 1700);
        }
        frame();
    }
}

// ---- the direction run ----------------------------------------------------------------------

TEST_F(MissionScene, DirectionRunFromStartZoneToClaim) {
    // The start button follows the player in and out of the zone.
    touch(at("Zones/DirectionStartZone"));
    // The touch is reported between frames; the button is checked after the frame that reacts to
    // it.
    frame();
    EXPECT_TRUE(shown("MissionUI/StartDirection"));
    leave(at("Zones/DirectionStartZone"));
    frame();
    EXPECT_FALSE(shown("MissionUI/StartDirection"));
    touch(at("Zones/DirectionStartZone"));
    frame();

    missions().Direction0Btn();
    // Checked before any frame, which shows that the request is made inside the button call. The
    // video source is ready, so the interstitial is not needed as a fallback.
    EXPECT_EQ(services.video->count("video.show"), 1) << "starting asks the video network first";
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 0);
    frame();
    EXPECT_FALSE(C::Buttondirection0);
    EXPECT_FALSE(shown("MissionUI/StartDirection"));
    EXPECT_FALSE(shown("Zones/DirectionStartZone"));
    EXPECT_TRUE(shown("MissionUI/Progress"));
    EXPECT_EQ(label("MissionUI/Progress/Goal"), "/11");
    cm::SceneObject* course = missions().huga.get();

    auto list = checkpoints("direction", course);
    ASSERT_EQ(list.size(), 11u);
    // On pass i the marker must still be absent before the touch, and the label must read i + 1
    // after it: "1" on the first pass, "11" on the last.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(directionFinishes(), 0);
        touch(*list[i]);
        frame();
        EXPECT_EQ(label("MissionUI/Progress/Count"), std::to_string(i + 1));
    }
    // Eleven checkpoints bring the finish marker but not the panel, although the label says 11/11.
    EXPECT_EQ(C::Dc, 11);
    // The frame that sees the eleventh checkpoint also spawns the marker, so no further frame is
    // needed here.
    EXPECT_EQ(directionFinishes(), 1);
    EXPECT_FALSE(shown("MissionUI/DirectionFinishPanel"));
    EXPECT_EQ(label("MissionUI/Progress/Goal"), "/11");

    touch(*missions().hugaga.get());
    frame();
    EXPECT_EQ(C::Dc, 12);
    EXPECT_TRUE(shown("MissionUI/DirectionFinishPanel"));
    // The count label goes on to 12 while the goal beside it is still for eleven, because touching
    // the marker is counted like a checkpoint.
    EXPECT_EQ(label("MissionUI/Progress/Count"), "12");

    // The reward and the advert are checked at once, since they happen in the call. The panel, the
    // course and the marker are checked after a frame has run.
    missions().claim();
    EXPECT_EQ(game::Money::money, 1000);
    EXPECT_EQ(game::Money::diamond, 100);
    EXPECT_EQ(game::Money::stars, 1);
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 1) << "claiming asks the interstitial first";
    frame();
    EXPECT_EQ(C::Dc, 0);
    EXPECT_FALSE(shown("MissionUI/DirectionFinishPanel"));
    EXPECT_FALSE(shown("MissionUI/Progress"));
    EXPECT_FALSE(missions().huga) << "the course is removed";
    EXPECT_FALSE(missions().hugaga) << "the finish marker is removed";
    EXPECT_FALSE(shown("Zones/DirectionStartZone")) << "the run is played once per scene";
}

TEST_F(MissionScene, AfterAClaimedRunTheFinishMarkerNeverComesAgain) {
    C::Dc = 11;
    frame();
    ASSERT_EQ(directionFinishes(), 1);
    // Moves straight to the value that touching the marker gives, so the panel can be claimed
    // without running the course.
    C::Dc = 12;
    frame();
    missions().claim();
    frame();
    ASSERT_EQ(directionFinishes(), 0);
    // The same value that brought the marker at the start of this test now brings none. The marker
    // is spawned once per scene, so putting the count back is not enough to get another.
    C::Dc = 11;
    frame(3);
    EXPECT_EQ(directionFinishes(), 0);
    EXPECT_FALSE(missions().hugaga);
}

// ---- the time trial -------------------------------------------------------------------------

TEST_F(MissionScene, TimeTrialWonAndClaimed) {
    touch(at("Zones/TimeTrialStartZone"));
    frame();
    EXPECT_TRUE(shown("MissionUI/StartTimeTrial"));
    missions().TimeBtn();
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 1) << "starting asks the interstitial first";
    // The start sets the clock running with 20 s inside the call; the frame that follows already
    // takes time off it.
    EXPECT_TRUE(countdown().b);
    EXPECT_FLOAT_EQ(countdown().time, 20);
    frame();
    EXPECT_FALSE(C::ButtonTime1);
    EXPECT_FALSE(shown("MissionUI/StartTimeTrial"));
    EXPECT_FALSE(shown("Zones/TimeTrialStartZone"));
    EXPECT_TRUE(shown("MissionUI/Countdown/Clock"));
    EXPECT_EQ(label("MissionUI/Progress/Goal"), "/10");

    auto list = checkpoints("darpas", missions().huga.get());
    ASSERT_GE(list.size(), 11u);
    for (int i = 0; i < 11; ++i) {
        // Read after the previous frame and just before the touch, so the difference is the gate's
        // gain alone, with no running time mixed in.
        float before = countdown().time;
        touch(*list[i]);
        // One gate, one contact: ten seconds in all.
        EXPECT_FLOAT_EQ(countdown().time, before + 10);
        frame();
        EXPECT_EQ(C::TimerDc, i + 1);
        EXPECT_EQ(label("MissionUI/Progress/Count"), std::to_string(i + 1));
        // The panel must stay hidden up to the tenth gate (i = 9) and open on the eleventh (i =
        // 10), even though the label already reads 10/10 one gate earlier.
        EXPECT_EQ(shown("MissionUI/TimeFinishPanel"), i == 10);
    }
    EXPECT_EQ(label("MissionUI/Progress/Goal"), "/10") << "the goal reads ten though eleven are needed";

    services.interstitials->setInterstitialLoaded(true);   // the one shown at the start was used up
    missions().claimtIME();
    EXPECT_EQ(game::Money::money, 1000);
    EXPECT_EQ(game::Money::diamond, 100);
    EXPECT_EQ(game::Money::stars, 1);
    EXPECT_FALSE(countdown().b);
    EXPECT_FLOAT_EQ(countdown().time, 1);
    // One request from the start and one from the claim.
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 2);
    frame();
    EXPECT_FALSE(C::boolik);
    EXPECT_FALSE(shown("MissionUI/TimeFinishPanel"));
    EXPECT_FALSE(shown("MissionUI/Countdown/Clock"));
    EXPECT_FALSE(shown("MissionUI/Progress"));
    EXPECT_FALSE(missions().huga);
    EXPECT_FALSE(shown("Zones/TimeTrialStartZone")) << "the start marker stays hidden after a win";
    // The countdown was stopped: no time-out follows.
    frame(120);
    // 120 frames are 2 s, longer than the 1 s left on the clock, so a countdown still running
    // would have run out by now.
    EXPECT_FALSE(shown("MissionUI/LosePanel"));
}

TEST_F(MissionScene, AnUnclaimedFinishPanelDoesNotSaveTheRunFromTheTimeOut) {
    missions().TimeBtn();
    frame();
    cm::SceneObject* course = missions().huga.get();
    ASSERT_NO_FATAL_FAILURE(runThrough("darpas", course, 11));
    ASSERT_TRUE(shown("MissionUI/TimeFinishPanel"));
    // 20 s plus 10 s for each of the eleven gates, less what has run: let it all run out.
    int frames = 0;
    // The limit is 12000 frames, or 200 s of play, so a countdown that never ends fails the test
    // instead of hanging it.
    while (!shown("MissionUI/LosePanel") && frames < 200 * 60) {
        frame();
        ++frames;
    }
    ASSERT_TRUE(shown("MissionUI/LosePanel"));
    // The clock was given 20 + 11 * 10 = 130 s, and 12 frames (0.2 s) had run before this loop, so
    // about 129.8 s are expected. The half second of tolerance covers that and the rounding of
    // many small steps.
    EXPECT_NEAR(frames * kFrame, 130, 0.5);
    // The lose panel is the first sign of the time-out; the checks below are made one frame later,
    // when the clean-up has taken effect.
    frame();
    EXPECT_EQ(C::TimerDc, 0);
    EXPECT_FALSE(C::boolik);
    EXPECT_FALSE(shown("MissionUI/TimeFinishPanel"));
    EXPECT_FALSE(shown("MissionUI/Progress"));
    EXPECT_FALSE(shown("MissionUI/Countdown/Clock"));
    EXPECT_TRUE(shown("Zones/TimeTrialStartZone")) << "the trial can be started again";
    EXPECT_FALSE(missions().huga);
    EXPECT_FLOAT_EQ(countdown().time, 1);
    EXPECT_EQ(game::Money::money, 0);
    EXPECT_EQ(game::Money::diamond, 0);
    EXPECT_EQ(game::Money::stars, 0);
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 1) << "only the start asked for an advert";

    // Closing the lose panel and starting again plays a fresh trial.
    at("MissionUI/LosePanel").setActive(false);
    missions().TimeBtn();
    frame();
    // No course is given, so this counts the whole scene: exactly eleven means that no gate of the
    // lost trial was left behind.
    EXPECT_EQ(checkpoints("darpas").size(), 11u);
    EXPECT_FALSE(shown("MissionUI/LosePanel"));
}

TEST_F(MissionScene, StartingTheOtherMissionReplacesTheCourseTheTimeOutRemoves) {
    missions().Direction0Btn();
    cm::SceneObject* directionCourse = missions().huga.get();
    ASSERT_NO_FATAL_FAILURE(runThrough("direction", directionCourse, 11));
    ASSERT_TRUE(missions().hugaga);

    missions().TimeBtn();
    // The second start overwrites the course reference. From here on the time-out can reach the
    // trial's course but not the direction run's.
    cm::SceneObject* trialCourse = missions().huga.get();
    ASSERT_NE(trialCourse, directionCourse);
    // Less than one frame of 0.0167 s, so the clock runs out in the first of the two frames; the
    // second lets the removals take effect.
    countdown().time = 0.01f;
    frame(2);
    EXPECT_TRUE(shown("MissionUI/LosePanel"));
    EXPECT_EQ(engine.find("TimeTrialCourse"), nullptr);
    EXPECT_NE(engine.find("DirectionCourse"), nullptr) << "the replaced course is no longer referenced";
    EXPECT_EQ(directionFinishes(), 0) << "the time-out also removes the run's finish marker";
    // The run's count survives, and the finish marker is not spawned a second time.
    EXPECT_EQ(C::Dc, 11);
    // The value that brings the marker is still 11 after the removal, so without the
    // once-per-scene rule these frames would spawn it again.
    frame(3);
    EXPECT_EQ(directionFinishes(), 0);
}

TEST_F(MissionScene, WhileBothRunTheTimeTrialCountIsShown) {
    missions().Direction0Btn();
    // Three checkpoints here against one in the trial below, so the label shows which of the two
    // counts it is reading.
    ASSERT_NO_FATAL_FAILURE(runThrough("direction", missions().huga.get(), 3));
    missions().TimeBtn();
    ASSERT_NO_FATAL_FAILURE(runThrough("darpas", missions().huga.get(), 1));
    EXPECT_EQ(label("MissionUI/Progress/Count"), "1");
    EXPECT_EQ(label("MissionUI/Progress/Goal"), "/10");
}

TEST_F(MissionScene, MissionsStartAndPayWithoutAnAdvertGateway) {
    // Destroying the object is enough to make the static reference read as empty, so the starts
    // and claims have to check it before asking for an advert.
    engine.destroy(at("Adverts"));
    frame();
    ASSERT_FALSE(game::Ad::ad);
    missions().TimeBtn();
    // Jumps to the eleven gates that finish the trial, without running the course.
    C::TimerDc = 11;
    frame();
    missions().claimtIME();
    EXPECT_EQ(game::Money::money, 1000);
    EXPECT_EQ(services.interstitials->count("interstitial.show") + services.video->count("video.show"), 0);
}

// ---- scene reload -----------------------------------------------------------------------------

TEST_F(MissionScene, ReloadingResetsOnlyTheZoneFlagAndTheCounts) {
    // Everything is set to a value a fresh scene would not have, so whatever survives the load can
    // be seen. The time trial's flag does survive, and its start button is therefore shown in the
    // new scene although the player has not entered the zone.
    C::Buttondirection0 = C::ButtonTime1 = true;
    C::Dc = 5;
    C::TimerDc = 7;
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_FALSE(C::Buttondirection0);
    EXPECT_EQ(C::Dc, 0);
    EXPECT_EQ(C::TimerDc, 0);
    EXPECT_TRUE(C::ButtonTime1);
    EXPECT_TRUE(shown("MissionUI/StartTimeTrial"));
    EXPECT_FALSE(shown("MissionUI/LosePanel"));
}

TEST_F(MissionScene, ATimeTrialRunningAcrossAReloadEndsInTheNewScenesLosePanel) {
    missions().TimeBtn();
    frame();
    // Four gates are passed so that the zero checked after the reload is a real reset.
    ASSERT_NO_FATAL_FAILURE(runThrough("darpas", missions().huga.get(), 4));
    // The running flag survives the load; the new scene's countdown has no time left.
    ASSERT_NO_FATAL_FAILURE(load());
    // load() has already run the new scene's first frame, and that one frame is enough for the
    // loss to be noticed and cleaned up.
    EXPECT_TRUE(shown("MissionUI/LosePanel"));
    EXPECT_FALSE(C::boolik);
    EXPECT_EQ(C::TimerDc, 0);
    EXPECT_FLOAT_EQ(countdown().time, 1);
    EXPECT_EQ(game::Money::money, 0);
}

// ---- the countdown ----------------------------------------------------------------------------

TEST_F(MissionScene, CountdownShowsWholeSecondsAndHidesItselfAtZero) {
    // The fields are set directly, so the countdown is tested without a mission. It starts at 1.5,
    // which would round to "2"; one frame later it has fallen below the half and reads "1".
    Timer& t = countdown();
    t.b = true;
    t.time = 1.5f;
    frame();
    EXPECT_TRUE(shown("MissionUI/Countdown/Clock"));
    EXPECT_EQ(label("MissionUI/Countdown/Clock"), "1");   // 1.483 s left
    // Together with the frame above this makes 91 frames, about 1.517 s, just past the 1.5 s on
    // the clock.
    frame(90);
    EXPECT_FALSE(t.b);
    EXPECT_LE(t.time, 0);
    EXPECT_FALSE(shown("MissionUI/Countdown/Clock"));
    // The last step may go slightly below zero, so the value is remembered instead of being
    // compared with 0.
    float stopped = t.time;
    frame(10);
    EXPECT_FLOAT_EQ(t.time, stopped) << "a stopped countdown stays where it stopped";
}

TEST_F(MissionScene, BtStartsAFiftySecondCountdown) {
    engine.callOperation(countdown(), "bt", {});
    EXPECT_TRUE(countdown().b);
    // Checked before a frame runs. After one, 49.983 s are left, which still rounds to the "50" on
    // the label.
    EXPECT_FLOAT_EQ(countdown().time, 50);
    frame();
    EXPECT_EQ(label("MissionUI/Countdown/Clock"), "50");
}

// Uses a bare engine without a scene, so that the test decides when a countdown becomes the live
// one.
TEST(CountdownBt, SetsItsOwnTimeAndStartsOnlyTheLiveCountdown) {
    resetSharedState();
    cm::Engine engine;
    engine.log.echo = false;
    game::registerAllTypes(engine.types);
    auto& idle = engine.createObject("Idle").addComponent<Timer>();
    idle.bt();   // before any countdown has started
    EXPECT_FLOAT_EQ(idle.time, 50) << "a missing live countdown skips only the start";
    EXPECT_FALSE(idle.b);

    engine.runFrame(kFrame);   // Idle starts and becomes the live countdown
    auto& other = engine.createObject("Other").addComponent<Timer>();
    // Names the live countdown explicitly, so that the call on the other one is certain to reach a
    // different component.
    Timer::tim = &idle;
    // Any value other than 50 would do; it shows that the call leaves the live countdown's time
    // alone.
    idle.time = 3;
    other.bt();
    EXPECT_TRUE(idle.b) << "the live countdown is the one started";
    EXPECT_FLOAT_EQ(idle.time, 3);
    EXPECT_FLOAT_EQ(other.time, 50) << "the time set is the caller's own";
    EXPECT_FALSE(other.b);
    // The reference points into the local engine, so it is cleared before that engine is
    // destroyed.
    resetSharedState();
}

// A time in seconds and the label text expected for it.
struct FormatCase {
    float seconds;
    const char* text;
};

// Halves go away from zero: 2.5 gives "3" and -0.5 gives "-1", where rounding halves to even would
// give "2" and "0". A small negative time such as -0.3 must read "0", without a minus sign.
TEST(CountdownLabel, RoundsToTheNearestWholeSecond) {
    const FormatCase cases[] = {
        {20, "20"},   {19.6f, "20"}, {19.4f, "19"}, {19.5f, "20"}, {0.5f, "1"},   {0.49f, "0"},
        {0, "0"},     {-0.3f, "0"},  {-0.5f, "-1"}, {-1.6f, "-2"}, {130, "130"}, {2.5f, "3"},
    };
    for (const auto& k : cases) EXPECT_EQ(game::formatWholeSeconds(k.seconds), k.text) << k.seconds;
}

// ---- a scene that forgot its references ------------------------------------------------------

TEST(MissionsWithoutReferences, EachEmptyFieldIsReportedOnceAndPlayGoesOn) {
    // The component is created with none of its fields set, and the engine has no countdown and no
    // advert gateway either, so each of these is met empty.
    resetSharedState();
    cm::Engine engine;
    engine.log.echo = false;
    game::registerAllTypes(engine.types);
    auto& runner = engine.createObject("Runner").addComponent<C>();
    engine.runFrame(kFrame);
    // Asks for the finish marker, whose template is missing; the 30 frames below give the same
    // complaint many chances to repeat.
    C::Dc = 11;
    runner.TimeBtn();
    runner.claimtIME();
    for (int i = 0; i < 30; ++i) engine.runFrame(kFrame);
    EXPECT_EQ(game::Money::money, 1000) << "the reward does not depend on the panels";
    int buttons = 0, finish = 0;
    // Counts matching lines instead of just looking for one, because a message logged on every
    // frame would bury the rest of the log.
    for (const auto& line : engine.log.lines()) {
        if (line.text.find("Buttons[0] is not set") != std::string::npos) ++buttons;
        if (line.text.find("directionFinish is not set") != std::string::npos) ++finish;
    }
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(finish, 1);
    resetSharedState();
}

}  // namespace
