// Timed loaders, unknown scene names, the loading screen, the water-reload rule and the home.
#include "tests/scenes/fixture.h"

#include "platform/animation/animation.h"
#include "platform/kits/loading_screen.h"
#include "platform/kits/vehicle/water_reload.h"
#include "scenes/home.h"

namespace game::testing {
namespace {

// One loader under test. The component type differs per row, so attach wraps the typed
// addComponent call in a function that the shared fixture can run.
struct LoaderCase {
    const char* what;
    std::function<void(cm::SceneObject&)> attach;
    const char* scene;
};

// Attaches the row's loader and runs its first frame, so each test body begins with the delay
// already counting.
class TimedLoaders : public ScenesTest, public ::testing::WithParamInterface<LoaderCase> {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        codeScenes({"Map", "menu", "parking", "Elsewhere"});
        GetParam().attach(engine.createObject("Loader"));
        frame(0.05f);   // the loader starts here
    }
};

TEST_P(TimedLoaders, LoadTheirSceneNineSecondsAfterStarting) {
    // 0.05 + 8.8 is 8.85 seconds, still short of nine; the 0.3 that follows makes 9.15. The
    // margins leave room for whether the starting frame itself is counted.
    runSeconds(8.8);
    EXPECT_TRUE(loads.empty());
    runSeconds(0.3);
    EXPECT_EQ(loads, std::vector<std::string>{GetParam().scene});
}

TEST_P(TimedLoaders, CountGameTimeSoAPauseDelaysThem) {
    engine.setTimeScale(0);
    // Twenty seconds is over twice the delay, so a loader that ignored the time scale would have
    // loaded its scene before the first check.
    runSeconds(20);
    engine.setTimeScale(1);
    runSeconds(8.8);
    EXPECT_TRUE(loads.empty());
    runSeconds(0.3);
    EXPECT_EQ(loads.size(), 1u);
}

TEST_P(TimedLoaders, LeavingTheSceneFirstCancelsTheLoad) {
    runSeconds(4);
    ASSERT_TRUE(engine.requestSceneLoad("Elsewhere"));
    // Four seconds plus ten passes the nine-second mark, so a delayed call that outlived its scene
    // would add a second entry to loads.
    runSeconds(10);
    EXPECT_EQ(loads, std::vector<std::string>{"Elsewhere"});
    EXPECT_EQ(engine.currentScene(), "Elsewhere");
}

INSTANTIATE_TEST_SUITE_P(Table, TimedLoaders, ::testing::Values(
    LoaderCase{"LoadingMap", [](cm::SceneObject& o) { o.addComponent<LoadingMap>(); }, "Map"},
    LoaderCase{"Loadmenu", [](cm::SceneObject& o) { o.addComponent<Loadmenu>(); }, "menu"},
    LoaderCase{"loadparking", [](cm::SceneObject& o) { o.addComponent<loadparking>(); }, "parking"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ScenesTest, AnUnknownSceneIsLoggedAndChangesNothing) {
    codeScenes({"Menu", "parking"});   // no "loadingmap"
    ASSERT_EQ(engine.loadSceneNow("Menu"), "");
    loads.clear();
    auto& m = engine.createObject("MenuLogic").addComponent<Menu>();
    // This valid request is still pending when the unknown one arrives, which shows that a refused
    // name neither replaces nor clears it.
    ASSERT_TRUE(engine.requestSceneLoad("parking"));
    m.StartFreeDrive();
    frame();
    EXPECT_TRUE(logHas(engine.log, "Scene 'loadingmap' is not a known scene"));
    EXPECT_EQ(loads, std::vector<std::string>{"parking"}) << "the earlier request stands";
}

TEST_F(ScenesTest, CheckPublishesItsPlayModeEveryFrame) {
    auto& c = engine.createObject("Mode").addComponent<check>();
    c.havasar = 1;
    check::msn = 0;
    frame();
    EXPECT_EQ(check::msn, 1);
    // Overwrites the static from outside. Seeing 1 again after one frame proves that the component
    // writes on each frame and not just when it starts.
    check::msn = 5;
    frame();
    EXPECT_EQ(check::msn, 1);
}

// ---- the loading screen -------------------------------------------------------------------

class LoadingScreenTest : public ScenesTest {
protected:
    // Leaves a known current scene, an empty load list, a started gateway and a loaded
    // interstitial, so whatever is recorded afterwards comes from the loading screen.
    void SetUp() override {
        ScenesTest::SetUp();
        codeScenes({"Start", "Home"});
        ASSERT_EQ(engine.loadSceneNow("Start"), "");
        loads.clear();
        startGateway();
        services.interstitials->setInterstitialLoaded(true);
    }
    // Builds the screen switched off and makes it live only once its fields are filled in.
    // Activation starts the load, so the level, the mode and the two-second duration must be set
    // by then. The Continue child and the label are kept in the fixture for the tests to read.
    cm::LoadingScreen& screen(const std::string& level, const std::string& proceed) {
        cm::SceneObject& o = engine.createObject("Screen", nullptr, false);
        o.setActive(false);
        auto& s = o.addComponent<cm::LoadingScreen>();
        s.level = level;
        s.proceed = proceed;
        s.loadSeconds = 2;
        cont = &engine.createObject("Continue", &o);
        s.continueControl = cont;
        label = &o.addComponent<cm::TextLabel>();
        s.progressLabel = label;
        engine.makeLive({&o, cont});
        o.setActive(true);   // created here: the load starts
        return s;
    }
    cm::SceneObject* cont = nullptr;
    cm::TextLabel* label = nullptr;
};

TEST_F(LoadingScreenTest, WhenReadyItRequestsAnInterstitialThenSwitches) {
    auto& s = screen("Home", "whenReady");
    EXPECT_TRUE(s.loading());
    // One second of the two set in loadSeconds gives the 50% expected in the label.
    runSeconds(1);
    EXPECT_EQ(label->text, "Loading 50%");
    EXPECT_TRUE(loads.empty());
    // The total is now 2.1 seconds, just past the load time, and in this mode no control has to be
    // pressed.
    runSeconds(1.1);
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 1);
    EXPECT_EQ(loads, std::vector<std::string>{"Home"});
}

TEST_F(LoadingScreenTest, OnControlItWaitsForTheContinueControl) {
    auto& s = screen("Home", "onControl");
    // A press before the load is done must be dropped, not remembered. Otherwise the scene would
    // switch by itself at two seconds and the check after the wait would fail.
    s.Proceed();
    frame();
    EXPECT_TRUE(loads.empty()) << "not ready yet";
    EXPECT_FALSE(cont->activeSelf());
    runSeconds(2.1);
    EXPECT_TRUE(cont->activeSelf());
    EXPECT_TRUE(loads.empty());
    // Two presses with no frame between them stand for a double tap: the second arrives before the
    // requested switch has happened.
    s.Proceed();
    s.Proceed();
    frame();
    EXPECT_EQ(loads, std::vector<std::string>{"Home"});
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 1) << "one advert for one switch";
}

TEST_F(LoadingScreenTest, AnUnknownLevelIsLoggedAndNeverSwitches) {
    auto& s = screen("Nowhere", "whenReady");
    // More than twice the load time, so the empty load list can't be put down to a load still in
    // progress. loading() being false shows that the screen gave up instead of waiting.
    runSeconds(5);
    EXPECT_FALSE(s.loading());
    EXPECT_TRUE(loads.empty());
    EXPECT_TRUE(logHas(engine.log, "scene 'Nowhere' is not a known scene"));
}

TEST_F(LoadingScreenTest, WithoutAGatewayItStillSwitches) {
    // Undoes the gateway started in SetUp before the screen exists, so the advert step finds
    // nothing to ask.
    Ad::ad.reset();
    screen("Home", "whenReady");
    runSeconds(2.1);
    EXPECT_EQ(loads, std::vector<std::string>{"Home"});
}

// ---- the vehicle kit's water rule ----------------------------------------------------------

struct WaterCase {
    const char* tag;
    bool reloads;
};

// Feeds collisions straight to the component, with no physics step. The tag comparison is exact,
// so the lowercase water row must not reload.
class WaterRule : public ScenesTest, public ::testing::WithParamInterface<WaterCase> {};

TEST_P(WaterRule, ReloadsTheCurrentSceneOnlyOnWater) {
    codeScenes({"ToCity"});
    ASSERT_EQ(engine.loadSceneNow("ToCity"), "");
    // Drops the entry made by the direct load above. A reload of the same scene would otherwise be
    // impossible to tell from it.
    loads.clear();
    auto& car = engine.createObject("Car").addComponent<cm::WaterReload>();
    cm::SceneObject& other = engine.createObject("Other");
    other.tag = GetParam().tag;
    cm::Collision hit;
    hit.other = &other;
    car.onCollisionEnter(hit);
    frame();
    EXPECT_EQ(loads.size(), GetParam().reloads ? 1u : 0u);
    if (GetParam().reloads) { EXPECT_EQ(loads[0], "ToCity"); }
}

INSTANTIATE_TEST_SUITE_P(Table, WaterRule, ::testing::Values(
    WaterCase{"Water", true}, WaterCase{"water", false}, WaterCase{"Untagged", false}));

// ---- home ----------------------------------------------------------------------------------

class HomeTest : public ScenesTest {
protected:
    // Puts Home and its animation player on one object with two animation sets. The first holds
    // the SitUp clip and names no entry state; the second enters at Idle, which is how a test
    // recognises that the set was exchanged. The closing frame starts Home, which hides Main.
    void SetUp() override {
        ScenesTest::SetUp();
        codeScenes({"ToCity"});
        wake = std::make_shared<cm::AnimationSet>();
        cm::AnimationState sit;
        sit.name = "SitUp";
        sit.length = 2.5f;
        wake->states = {sit};
        standing = std::make_shared<cm::AnimationSet>();
        cm::AnimationState idle;
        idle.name = "Idle";
        standing->states = {idle};
        standing->entry = "Idle";

        player = &engine.createObject("Player");
        anim = &player->addComponent<cm::AnimationPlayer>();
        anim->set = wake;
        home = &player->addComponent<Home>();
        home->Anim = anim;
        home->Player = player;
        home->mainAnim = standing;
        home->Main = &engine.createObject("Main");
        home->animCanvas = &engine.createObject("AnimCanvas");
        home->ToCity = &engine.createObject("ToCity");
        home->ToCity->setActive(false);
        frame();
    }
    cm::Component& volumeTagged(const std::string& tag) {
        cm::SceneObject& o = engine.createObject("Volume" + tag);
        o.tag = tag;
        return o.addComponent<check>();   // any component stands for the other volume
    }
    std::shared_ptr<cm::AnimationSet> wake, standing;
    cm::SceneObject* player = nullptr;
    cm::AnimationPlayer* anim = nullptr;
    Home* home = nullptr;
};

TEST_F(HomeTest, StandingUpGivesThePlayerItsNormalSetAndShowsMain) {
    EXPECT_FALSE(home->Main->activeSelf());
    home->SitUp();
    EXPECT_EQ(anim->currentState(), "SitUp");
    EXPECT_FALSE(home->animCanvas->activeSelf());
    // The clip lasts 2.5 seconds. At 2.4 Main must still be hidden, and at 2.6 the exchange must
    // have taken place.
    runSeconds(2.4);
    EXPECT_FALSE(home->Main->activeSelf());
    runSeconds(0.2);
    EXPECT_TRUE(home->Main->activeSelf());
    EXPECT_EQ(anim->set, standing);
    EXPECT_EQ(anim->currentState(), "Idle");
}

TEST_F(HomeTest, TheExitVolumeShowsAndHidesTheCityControl) {
    // FFGO is the tag that drives the control; the volume tagged Player serves as the one to be
    // ignored, both on entering and on leaving.
    cm::Component& exit = volumeTagged("FFGO");
    cm::Component& other = volumeTagged("Player");
    home->onTriggerEnter(exit);
    EXPECT_TRUE(home->ToCity->activeSelf());
    home->onTriggerLeave(other);
    EXPECT_TRUE(home->ToCity->activeSelf()) << "leaving another volume changes nothing";
    home->onTriggerLeave(exit);
    EXPECT_FALSE(home->ToCity->activeSelf());
    home->onTriggerEnter(other);
    EXPECT_FALSE(home->ToCity->activeSelf());
    home->onTriggerEnter(exit);
    EXPECT_TRUE(home->ToCity->activeSelf()) << "re-entering shows it again";
}

TEST_F(HomeTest, TheCityControlRequestsAnInterstitialAndLoadsToCity) {
    startGateway();
    // The interstitial has to be loaded before cc() runs, because the gateway shows only what is
    // ready at the time of the request.
    services.interstitials->setInterstitialLoaded(true);
    home->cc();
    frame();
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 1);
    EXPECT_EQ(loads, std::vector<std::string>{"ToCity"});
}

TEST_F(ScenesTest, HomeManagerShowsTheOpeningPanelForThreeSeconds) {
    auto& hm = engine.createObject("HomeManager").addComponent<homeManager>();
    hm.StartAnimPanel = &engine.createObject("Panel");
    hm.joystick = &engine.createObject("Joystick");
    // The opposite of the state expected after the first frame, so the component must switch the
    // panel on itself.
    hm.StartAnimPanel->setActive(false);
    frame(0.05f);
    EXPECT_TRUE(hm.StartAnimPanel->activeSelf());
    EXPECT_FALSE(hm.joystick->activeSelf());
    // Ends at 2.95 seconds, inside the three; the next step reaches 3.15, when the panel goes and
    // the joystick comes back.
    runSeconds(2.9);
    EXPECT_TRUE(hm.StartAnimPanel->activeSelf());
    runSeconds(0.2);
    EXPECT_FALSE(hm.StartAnimPanel->activeSelf());
    EXPECT_TRUE(hm.joystick->activeSelf());
}

}  // namespace
}  // namespace game::testing
