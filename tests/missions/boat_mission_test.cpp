// The boat mission, beside the on-foot missions of the city (their fragment gives the shared
// countdown): the offer when the boat leaves the start, the course and the countdown, the
// finish marker at 7, the finish panel at 9, the claim, the lose panel at 0; the marker's
// template that a run's end leaves alone; and the countdown the boat shares with the time trial.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "missions/boat_mission.h"
#include "missions/direction_missions.h"
#include "platform/core/engine.h"
#include "platform/physics/colliders.h"
#include "platform/services/install.h"
#include "services/advertising.h"
#include "services/links.h"
#include "services/register_types.h"
#include "state/wallet.h"

namespace {

using game::boatMission;
using game::C;
using game::Timer;

// The step handed to every runFrame call. seconds() multiplies by 60 to turn time into frames, so
// the two have to change together.
constexpr float kFrame = 1.0f / 60.0f;

// These are statics and so outlive any one engine: a gate count or a balance left by one test
// would be seen by the next. SetUp and TearDown both call this, which also keeps other tests in
// the same program from inheriting values. Timer::tim and Ad::ad are emptied too, so that SetUp
// can check that this test's own scene fills them again.
void resetSharedState() {
    C::Buttondirection0 = C::ButtonTime1 = C::boolik = false;
    C::Dc = C::TimerDc = 0;
    boatMission::wallNumber = 0;
    game::Money::money = game::Money::diamond = game::Money::stars = 0;
    Timer::tim.reset();
    game::Ad::ad.reset();
}

// Gives each test a fresh engine with the mission scene loaded and a boat mission wired by hand to
// plain objects. The tests drive it by calling its methods, writing the static gate count and
// running frames, then read panels, texts, money and recorded service calls. The engine is
// declared first and so destroyed last, after the template pointers below it are released.
struct BoatMissionTest : ::testing::Test {
    cm::Engine engine;
    cm::RecordingServices services;
    // Borrowed: the component sits on the object made in SetUp, and nothing here deletes it.
    boatMission* mission = nullptr;
    std::shared_ptr<cm::SceneObject> courseTemplate, finishTemplate;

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
        // The tests look up "Missions" and "MissionUI/LosePanel" by path and nothing in this
        // fixture creates them, so they must exist once the scene is loaded.
        ASSERT_EQ(engine.loadSceneNow("MissionsTest"), "");

        // The course: nine gates; the finish marker: one more.
        courseTemplate = engine.makeTemplateObject("BoatCourse");
        for (int i = 0; i < 9; ++i) {
            auto gate = engine.makeTemplateObject("Gate" + std::to_string(i));
            gate->tag = "darpas";
            gate->setParent(courseTemplate.get(), false);
            gate->transform().setLocalPosition({0, 0, 20.0f * static_cast<float>(i)});
            // The local pointer ends with each pass of the loop; this copy holds the gate for the
            // whole test.
            keep.push_back(gate);
        }
        finishTemplate = engine.makeTemplateObject("BoatFinish");
        finishTemplate->tag = "darpas";

        cm::SceneObject& m = engine.createObject("BoatMission");
        m.transform().setPosition({1790, 41, 1700});
        m.addComponent<cm::BoxCollider>().isTrigger = true;
        mission = &m.addComponent<boatMission>();
        // These panels are not switched off here, unlike TT further down, so the test that expects
        // them hidden at the start does not pass through the fixture's own doing.
        mission->boatMissionPanel.reset(&engine.createObject("Offer"));
        mission->botawave.reset(&engine.createObject("Wave"));
        mission->FinishPanel.reset(&engine.createObject("FinishPanel"));
        mission->Mission.emplace_back(courseTemplate.get());
        cm::SceneObject& tt = engine.createObject("BoatProgress");
        mission->TT.reset(&tt);
        mission->numberText.reset(&engine.createObject("Count", &tt).addComponent<cm::TextLabel>());
        mission->nText.reset(&engine.createObject("Goal", &tt).addComponent<cm::TextLabel>());
        mission->Finish.reset(finishTemplate.get());
        mission->LosePanel.reset(&engine.createObject("LosePanel"));
        tt.setActive(false);

        // By the end of this first frame the timer and the advertising object must have registered
        // themselves in the statics emptied above; countdown() dereferences one of them without a
        // check.
        frame();
        ASSERT_TRUE(Timer::tim);
        ASSERT_TRUE(game::Ad::ad);
        services.interstitials->setInterstitialLoaded(true);
        services.video->setReady(true);
        // Forgets whatever was recorded during start-up, so that a test expecting exactly one show
        // call counts only what it caused itself.
        services.interstitials->clearCalls();
        services.video->clearCalls();
    }
    void TearDown() override { resetSharedState(); }

    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) engine.runFrame(kFrame);
    }
    // The half rounds to the nearest frame before the cast cuts the fraction off: 21 seconds give
    // 1260.5 and so 1260 frames, 60 more than a countdown of 20 needs.
    void seconds(float s) { frame(static_cast<int>(s * 60 + 0.5f)); }
    // An empty reference counts as hidden, so a false result does not prove that the object still
    // exists.
    bool shown(const cm::Ref<cm::SceneObject>& o) const { return o && o->activeSelf(); }
    Timer& countdown() { return *Timer::tim.get(); }
    // The boat's hull leaves (or enters) the start volume.
    void boatLeaves(const std::string& tag = "Ship") {
        cm::SceneObject& hull = engine.createObject("Hull");
        hull.tag = tag;
        auto& box = hull.addComponent<cm::BoxCollider>();
        // The handler is called directly, so no hull has to move through the volume and no physics
        // step is needed. Each call leaves its hull in the scene.
        mission->onTriggerLeave(box);
    }
    // The template has the same name as the marker spawned from it. The count works because
    // engine.objects() does not list templates: it is 0 at six gates, although the template
    // already exists.
    int markers() {
        int n = 0;
        for (auto* o : engine.objects())
            if (o->name == "BoatFinish" && !o->isDestroyed()) ++n;
        return n;
    }
    // Sets the static count instead of driving through gates, then runs one frame so that the
    // mission can react. Jumps are fine: some tests go straight from 0 to 9.
    void gates(int count) {
        boatMission::wallNumber = count;
        frame();
    }
    C& onFoot() { return *engine.find("Missions")->getComponent<C>(); }

    std::vector<std::shared_ptr<cm::SceneObject>> keep;
};

TEST_F(BoatMissionTest, EverythingIsHiddenUntilTheBoatLeavesTheStart) {
    for (auto* ref : {&mission->boatMissionPanel, &mission->botawave, &mission->FinishPanel, &mission->LosePanel})
        EXPECT_FALSE(shown(*ref));
}

TEST_F(BoatMissionTest, TheOfferComesEachTimeTheBoatLeavesTheStart) {
    struct Case {
        const char* name;
        const char* tag;
        bool offered;
    } cases[] = {{"a car", "Vehicle", false}, {"the player swimming", "Player", false}, {"the boat", "Ship", true},
                 {"the boat again, after no thanks", "Ship", true}};
    // The rows run in order on one mission. Hiding the offer before each keeps an earlier row's
    // panel from counting for a later one, and the last row shows that the offer is not a one-time
    // event.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mission->offpanel();
        boatLeaves(c.tag);
        EXPECT_EQ(shown(mission->boatMissionPanel), c.offered);
    }
    // No thanks hides only the offer; the wave stays.
    mission->offpanel();
    EXPECT_FALSE(shown(mission->boatMissionPanel));
    EXPECT_TRUE(shown(mission->botawave));
    // Coming in shows nothing.
    mission->botawave->setActive(false);
    cm::SceneObject& hull = engine.createObject("Hull");
    hull.tag = "Ship";
    mission->onTriggerEnter(hull.addComponent<cm::BoxCollider>());
    EXPECT_FALSE(shown(mission->boatMissionPanel));
}

TEST_F(BoatMissionTest, StartingSpawnsTheCourseAndStartsTheCountdown) {
    engine.find("BoatMission")->transform().setEulerAngles({0, 9, 0});
    // Puts the offer up first, so that finding it hidden after the start means something.
    boatLeaves();
    mission->StartMission();
    EXPECT_EQ(services.video->count("video.show"), 1) << "starting asks the video network first";
    EXPECT_FALSE(shown(mission->boatMissionPanel));
    EXPECT_TRUE(shown(mission->TT));
    EXPECT_EQ(mission->nText->text, "/8");
    EXPECT_TRUE(countdown().b);
    // Read before any frame has run, so nothing has been taken off the 20 yet.
    EXPECT_FLOAT_EQ(countdown().time, 20);
    cm::SceneObject* course = mission->huga.get();
    ASSERT_NE(course, nullptr);
    EXPECT_LT(cm::distance(course->transform().position(), {1659.223f, 44.67329f, 1705.285f}), 1e-3f);
    // 9 degrees on the mission's object and -9 of its own: the course faces north.
    EXPECT_LT(cm::distance(course->transform().forward(), {0, 0, 1}), 1e-4f);
    gates(3);
    EXPECT_EQ(mission->numberText->text, "3");
}

TEST_F(BoatMissionTest, TheMarkerComesAtSevenThePanelAtNine) {
    engine.find("BoatMission")->transform().setEulerAngles({0, 9, 0});
    mission->StartMission();
    struct Case {
        int count;
        int markers;
        bool panel;
    } cases[] = {{6, 0, false}, {7, 1, false}, {8, 1, false}, {9, 1, true}, {10, 1, true}};
    // The rows stand on both sides of each threshold, 6 and 7 for the marker, 8 and 9 for the
    // panel. The count staying at 1 up to 10 shows that the marker is not spawned again every
    // frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        gates(c.count);
        EXPECT_EQ(markers(), c.markers);
        EXPECT_EQ(shown(mission->FinishPanel), c.panel);
        EXPECT_EQ(mission->numberText->text, std::to_string(c.count));
    }
    ASSERT_NE(mission->finishMarker(), nullptr);
    cm::Transform& t = mission->finishMarker()->transform();
    EXPECT_LT(cm::distance(t.position(), {1073.1f, 61.2f, 1917.6f}), 1e-3f);
    // The marker's own turn is added to the mission object's: 9 and 242.972 make 251.972 degrees
    // about the vertical axis. Directions are compared because a quaternion and its negative are
    // the same rotation.
    cm::Quat own = cm::Quat::euler(0, 9, 0) * cm::Quat::euler(0, 242.972f, 0);
    EXPECT_LT(cm::distance(t.forward(), own * cm::Vec3::forward()), 1e-4f);
}

TEST_F(BoatMissionTest, ClaimingPaysEndsTheRunAndStopsTheCountdown) {
    mission->StartMission();
    gates(7);
    gates(9);
    ASSERT_TRUE(shown(mission->FinishPanel));
    services.video->clearCalls();
    mission->claim();
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 1) << "claiming asks the interstitial first";
    EXPECT_EQ(game::Money::money, 1000);
    EXPECT_EQ(game::Money::diamond, 100);
    EXPECT_EQ(game::Money::stars, 1);
    EXPECT_EQ(boatMission::wallNumber, 0);
    EXPECT_FALSE(shown(mission->FinishPanel));
    EXPECT_FALSE(shown(mission->TT));
    EXPECT_FALSE(countdown().b);
    EXPECT_FLOAT_EQ(countdown().time, 1);
    // The panels, money and countdown are checked right after the claim; the course and the marker
    // are given a frame to go.
    frame();
    EXPECT_FALSE(mission->huga) << "the course is removed";
    EXPECT_EQ(markers(), 0) << "so is the finish marker spawned for the run";
    EXPECT_FALSE(mission->running());
}

TEST_F(BoatMissionTest, RunningOutOfTimeShowsTheLosePanelAndPaysNothing) {
    mission->StartMission();
    gates(7);
    gates(9);   // the finish panel is up, but nobody claims it
    seconds(21);
    EXPECT_TRUE(shown(mission->LosePanel));
    EXPECT_FALSE(shown(mission->FinishPanel));
    EXPECT_FALSE(shown(mission->TT));
    EXPECT_EQ(boatMission::wallNumber, 0);
    EXPECT_FLOAT_EQ(countdown().time, 1);
    EXPECT_FALSE(mission->huga);
    EXPECT_EQ(markers(), 0);
    EXPECT_EQ(game::Money::money, 0);
    // Half a second more, to see that the panel does not close by itself.
    frame(30);
    EXPECT_TRUE(shown(mission->LosePanel)) << "the panel's own control closes it";
    mission->offLosePanel();
    EXPECT_FALSE(shown(mission->LosePanel));
}

TEST_F(BoatMissionTest, AcceptingAgainWhileRunningRestartsTheCountdownWithANewCourse) {
    mission->StartMission();
    // Leaves about 15 seconds, so reading exactly 20 afterwards can only come from a restart.
    seconds(5);
    cm::SceneObject* first = mission->huga.get();
    mission->StartMission();
    EXPECT_FLOAT_EQ(countdown().time, 20);
    // Comparing addresses is sound here because the first course is still alive, as the count at
    // the end shows, so its address cannot have been reused.
    EXPECT_NE(mission->huga.get(), first);
    mission->claim();
    frame();
    EXPECT_FALSE(mission->huga);
    int courses = 0;
    for (auto* o : engine.objects()) courses += o->name == "BoatCourse" && !o->isDestroyed();
    EXPECT_EQ(courses, 1) << "the first course is no longer referenced and stays";
}

// The time-out and the claim take away the marker spawned for the run, never the template it
// came from; the marker still comes only once while the scene lives.
TEST_F(BoatMissionTest, ARunsEndLeavesTheMarkersTemplateAlone) {
    struct Case {
        const char* name;
        bool claimed;
    } cases[] = {{"claimed", true}, {"timed out", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows run in one scene, where the marker is spawned once, so it appears in the first
        // row only.
        mission->StartMission();
        gates(7);
        gates(9);
        if (c.claimed) mission->claim();
        else seconds(21);
        frame();
        EXPECT_TRUE(mission->Finish) << "the template is still there";
        EXPECT_FALSE(finishTemplate->isDestroyed());
        EXPECT_EQ(markers(), 0);
    }
    // Catches an attempt to destroy the template that the engine refused, which would leave the
    // checks above unchanged.
    EXPECT_EQ(engine.log.count("is a template and cannot be destroyed"), 0);
    mission->StartMission();
    gates(7);
    EXPECT_EQ(markers(), 0) << "spawned once per scene";
}

// ---- the countdown it shares with the time trial -------------------------------------------

TEST_F(BoatMissionTest, RunningOutEndsBothRunsOnTheCountdown) {
    struct Case {
        const char* name;
        bool boatFirst;
    } cases[] = {{"the trial started first", false}, {"the boat started first", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.boatFirst) mission->StartMission();
        onFoot().TimeBtn();
        if (!c.boatFirst) mission->StartMission();
        seconds(21);
        EXPECT_TRUE(shown(mission->LosePanel));
        EXPECT_TRUE(engine.find("MissionUI/LosePanel")->activeSelf());
        EXPECT_FALSE(C::boolik);
        EXPECT_FALSE(mission->running());
        // Both panels are closed by hand so that the second row cannot pass on what the first one
        // left open.
        mission->offLosePanel();
        engine.find("MissionUI/LosePanel")->setActive(false);
        frame();
    }
}

TEST_F(BoatMissionTest, AClaimLeavesTheCountdownRunningForTheOtherRun) {
    onFoot().TimeBtn();
    mission->StartMission();
    gates(9);
    mission->claim();
    // With no other run, as in the claiming test, the same call stops the countdown.
    EXPECT_TRUE(countdown().b) << "the time trial still runs";
    seconds(21);
    EXPECT_TRUE(engine.find("MissionUI/LosePanel")->activeSelf()) << "and it can still run out";
    EXPECT_FALSE(C::boolik);
    EXPECT_FALSE(shown(mission->LosePanel)) << "the claimed boat run has not lost";
}

TEST_F(BoatMissionTest, StartingOneRunNeverCutsTheOthersTime) {
    onFoot().TimeBtn();
    countdown().time = 45;   // gates passed on foot
    mission->StartMission();
    EXPECT_FLOAT_EQ(countdown().time, 45);
    // Takes 45 down to about 15. Had the boat's start put the countdown back to 20, both runs
    // would have ended by now.
    seconds(30);
    EXPECT_TRUE(C::boolik);
    EXPECT_TRUE(mission->running());
    // Alone, each still starts at 20.
    onFoot().claimtIME();
    mission->StartMission();
    EXPECT_FLOAT_EQ(countdown().time, 20);
}

TEST_F(BoatMissionTest, RateAndMoreGamesOpenTheirLinks) {
    game::Links::set("LinkOwnStorePage", "https://store.example/own");
    game::Links::set("LinkPromoGameC", "https://store.example/game-c");
    mission->Rate();
    mission->MoreGames();
    // The whole list is compared, so the order counts and an extra request would fail too.
    EXPECT_EQ(services.links->requested,
              (std::vector<std::string>{"https://store.example/own", "https://store.example/game-c"}));
}

}  // namespace
