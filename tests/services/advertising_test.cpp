/*
 * Checks the advert gateway by comparing the calls it makes on recording networks with expected
 * lists, from its start through each kind of request to the reload after a close. Tests start an
 * Ad with fixed unit names, set what is ready or finish pending loads by hand, then make a
 * request. Later tests add the banner holder, whose panel appears when a banner load finishes and
 * which must survive a scene change. The gateway and the holder are reached through the statics
 * Ad::ad and dontDestroy::DD. The last test replaces the recorders with the desktop services and
 * an engine of its own, so it resets both statics itself.
 */
#include <algorithm>

#include "fixture.h"
#include "platform/core/scene_object.h"

namespace game::testing {
namespace {

class AdTest : public ServicesTest {
protected:
    // The unit names are filled in between creating the component and running the frame, because
    // starting passes them to the network. The engine owns the object, so the reference is good
    // only until that object is destroyed.
    Ad& startAd() {
        Ad& a = addObjectWith<Ad>("Adverts");
        a.BannerID = "BANNER-UNIT";
        a.InterID = "INTER-UNIT";
        a.RewardID = "REWARD-UNIT";
        frame();
        return a;
    }
    // Returns the calls recorded after a count taken earlier. The list only has to have grown
    // since then: from must not exceed its present size, or the range would be invalid.
    std::vector<std::string> interstitialCallsSince(size_t from) const {
        const auto& c = services.interstitials->calls;
        return {c.begin() + static_cast<long>(from), c.end()};
    }
};

TEST_F(AdTest, StartPublishesTheGatewayThenPutsUpTheBannerThenPreloadsAnInterstitial) {
    EXPECT_FALSE(Ad::ad);
    Ad& a = startAd();
    EXPECT_EQ(Ad::ad.get(), &a);
    // The order is part of the check. Each callback is attached before or after its load exactly
    // as listed; for the interstitial, the close handler is in place before the first load begins.
    std::vector<std::string> expected = {
        "banner.create BANNER-UNIT 320x50 top", "banner.load",       "banner.onLoaded",
        "interstitial.create INTER-UNIT",       "interstitial.onClosed", "interstitial.load",
    };
    EXPECT_EQ(services.interstitials->calls, expected);
    // Starting asks the video network nothing, which is what lets later tests compare its whole
    // call list without taking a count first.
    EXPECT_TRUE(services.video->calls.empty());
}

TEST_F(AdTest, TheLastAdToStartIsTheGateway) {
    startAd();
    // The first Ad still exists here, so the static has to be replaced and not merely filled when
    // empty.
    Ad& second = startAd();
    EXPECT_EQ(Ad::ad.get(), &second);
}

// One line per row of the request table, and the cases around it.
struct RequestCase {
    const char* name;
    // The operation is called by its registered name, so each row also exercises the lookup and
    // the call through the type registry.
    const char* operation;
    bool interstitialLoaded;
    bool defaultVideoReady;
    bool rewardedReady;
    std::vector<std::string> interstitialCalls;   // after start
    std::vector<std::string> videoCalls;
};
// Makes the test library print a failing row by its name instead of dumping the bytes of the
// struct.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }


class AdRequestTable : public AdTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(AdRequestTable, ShowsTheFirstReadySourceInTheTableOrder) {
    const RequestCase& c = GetParam();
    Ad& a = startAd();
    services.interstitials->setInterstitialLoaded(c.interstitialLoaded);
    services.video->setReady(c.defaultVideoReady);
    // The rewarded placement has a readiness of its own, apart from the default video set above,
    // so a row can make one ready without the other.
    services.video->setReady("rewardedVideo", c.rewardedReady);
    // Counted after start, because the banner and preload calls are already in this list.
    size_t before = services.interstitials->calls.size();

    std::string error;
    ASSERT_TRUE(engine.callOperation(a, c.operation, cm::Value{}, &error)) << error;

    EXPECT_EQ(interstitialCallsSince(before), c.interstitialCalls);
    EXPECT_EQ(services.video->calls, c.videoCalls);
}

const std::vector<std::string> none;
const std::vector<std::string> interShown = {"interstitial.isLoaded", "interstitial.show"};
// A readiness query with no show after it means that the source was asked and found not ready. An
// empty list means that it was not asked at all.
const std::vector<std::string> interAsked = {"interstitial.isLoaded"};
const std::vector<std::string> videoShown = {"video.isReady", "video.show"};
const std::vector<std::string> videoAsked = {"video.isReady"};
const std::vector<std::string> rewardedShown = {"video.isReady rewardedVideo", "video.show rewardedVideo"};
const std::vector<std::string> rewardedAsked = {"video.isReady rewardedVideo"};

// Rows with something ready that must stay unused are the telling ones. AdGoogle with no
// interstitial, no default video but a ready rewarded video expects just two queries, so the
// rewarded placement is never borrowed. AdGoogle with no interstitial and a ready default video
// gives interstitial.isLoaded, then video.isReady and video.show. Ad_NoSkip_Unity, with only its
// rewarded video missing, shows nothing although the other two are ready.
INSTANTIATE_TEST_SUITE_P(
    Requests, AdRequestTable,
    ::testing::Values(
        RequestCase{"AdGoogleWithLoadedInterstitialNeverTouchesVideo", "AdGoogle", true, true, true, interShown, none},
        RequestCase{"AdGoogleFallsBackToTheDefaultVideo", "AdGoogle", false, true, true, interAsked, videoShown},
        RequestCase{"AdGoogleWithNothingReadyShowsNothing", "AdGoogle", false, false, true, interAsked, videoAsked},
        RequestCase{"AdUnityWithBothReadyShowsTheVideo", "AdUnity", true, true, false, none, videoShown},
        RequestCase{"AdUnityFallsBackToTheInterstitial", "AdUnity", true, false, true, interShown, videoAsked},
        RequestCase{"AdUnityWithNothingReadyShowsNothing", "AdUnity", false, false, false, interAsked, videoAsked},
        RequestCase{"OnlyUnityShowsTheDefaultVideo", "Ad_OnlyUnity", true, true, false, none, videoShown},
        RequestCase{"OnlyUnityHasNoFallback", "Ad_OnlyUnity", true, false, true, none, videoAsked},
        RequestCase{"NoSkipShowsRewardedVideo", "Ad_NoSkip_Unity", true, true, true, none, rewardedShown},
        RequestCase{"NoSkipWithRewardedNotReadyDoesNothingThoughInterstitialLoaded", "Ad_NoSkip_Unity", true, true,
                    false, none, rewardedAsked}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST_F(AdTest, ReadinessIsTestedAtTheCallAndNothingIsQueued) {
    Ad& a = startAd();
    // Nothing is ready at this point, so the request is lost. Were it kept for later, one of the
    // ten frames below would show it once both sources become ready.
    a.AdGoogle();
    services.interstitials->setInterstitialLoaded(true);
    services.video->setReady(true);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 0);
    EXPECT_EQ(services.video->count("video.show"), 0);
    a.AdGoogle();
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 1);
}

TEST_F(AdTest, ClosingStartsANewLoadAtOnceAndASecondRequestBeforeItFinishesGetsTheVideo) {
    Ad& a = startAd();
    services.interstitials->finishInterstitialLoads();
    services.video->setReady(true);
    // The interstitial is loaded, so the ready video isn't even queried. The comparison with
    // videoShown further down relies on that: it allows one query and one show in total.
    a.AdGoogle();
    ASSERT_EQ(services.interstitials->count("interstitial.show"), 1);

    size_t before = services.interstitials->calls.size();
    services.interstitials->closeInterstitial();
    // No frame has run since the close, so the new load comes from the close callback itself.
    EXPECT_EQ(interstitialCallsSince(before), std::vector<std::string>{"interstitial.load"});

    // The reload is pending until finishInterstitialLoads is called, so this request falls through
    // to the video.
    a.AdGoogle();
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 1);
    EXPECT_EQ(services.video->calls, videoShown);

    services.interstitials->finishInterstitialLoads();
    a.AdGoogle();
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 2);
}

TEST_F(AdTest, TheSameInterstitialHandleIsReloadedAfterEveryClose) {
    Ad& a = startAd();
    for (int i = 0; i < 3; ++i) {
        services.interstitials->finishInterstitialLoads();
        a.AdGoogle();
        services.interstitials->closeInterstitial();
    }
    EXPECT_EQ(services.interstitials->interstitials.size(), 1u);
    // One load at start and one after each of the three closes makes 4, all on the single handle
    // counted above.
    EXPECT_EQ(services.interstitials->count("interstitial.load"), 4);
}

// A load that never finishes is the network's failed load: nothing asks again until a close, so
// both interstitial-capable requests can only serve the default video from then on.
TEST_F(AdTest, AFailedInterstitialLoadIsNotRetriedAndRequestsServeTheVideo) {
    Ad& a = startAd();
    services.video->setReady(true);
    // Each round makes two requests and both end at the video, so three rounds give 6 shows, while
    // the load made at start stays the only one.
    for (int i = 0; i < 3; ++i) {
        a.AdGoogle();
        a.AdUnity();
        frame();
    }
    EXPECT_EQ(services.interstitials->count("interstitial.load"), 1);
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 0);
    EXPECT_EQ(services.video->count("video.show"), 6);
}

TEST_F(AdTest, NoGatewayBeforeAnAdStartsOrAfterItsObjectIsGone) {
    Ad& a = addObjectWith<Ad>("Adverts");
    EXPECT_FALSE(Ad::ad);   // created, not started
    frame();
    ASSERT_TRUE(Ad::ad);
    engine.destroy(a.object());
    // The destroyed object is gone after this frame, and Ad::ad then tests false without anyone
    // resetting it.
    frame();
    EXPECT_FALSE(Ad::ad);
    // The way every caller asks for an advert: skipped, and nothing is logged as an error.
    if (Ad::ad) Ad::ad->AdGoogle();
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 0);
}

TEST_F(AdTest, ANetworkCallbackAfterTheAdIsGoneDoesNothing) {
    Ad& a = startAd();
    services.interstitials->finishInterstitialLoads();
    // The interstitial is on show when its owner is destroyed, so the close reported below reaches
    // a callback whose Ad no longer exists.
    a.AdGoogle();
    engine.destroy(a.object());
    frame();
    // Counted after the destruction, so that only calls provoked by the late callbacks would
    // appear. Another interstitial.load would mean that the close handler still acted.
    size_t before = services.interstitials->calls.size();
    services.interstitials->closeInterstitial();
    // The banner was never finished while the Ad lived, so its load callback also arrives late.
    services.interstitials->finishBannerLoads();
    EXPECT_EQ(interstitialCallsSince(before), none);
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 0);
}

TEST_F(AdTest, WithoutNetworksTheRequestsDoNothing) {
    // A separate engine with no advert network provided. It needs its own type registration, since
    // it shares nothing with the fixture's engine.
    cm::Engine bare;
    bare.log.echo = false;
    registerServicesTypes(bare.types);
    Ad& a = bare.createObject("Adverts").addComponent<Ad>();
    bare.runFrame(1.0f / 60);
    a.AdGoogle();
    a.AdUnity();
    a.Ad_OnlyUnity();
    a.Ad_NoSkip_Unity();
    EXPECT_EQ(bare.log.countLevel(cm::LogLevel::Error), 0);
    // Four requests have followed the start, so a count of 1 shows that none of them adds a
    // warning of its own.
    EXPECT_EQ(bare.log.countLevel(cm::LogLevel::Warning), 1);   // said once, at start
}

// ---- the banner holder --------------------------------------------------------------------

class BannerHolderTest : public AdTest {
protected:
    // A holder with its banner panel as a child, hidden.
    dontDestroy& makeHolder(const std::string& name) {
        cm::SceneObject& o = engine.createObject(name);
        cm::SceneObject& panel = engine.createObject("panel_for_banner", &o);
        // Hidden beforehand, so a visible panel can only be the result of a banner load.
        panel.setActive(false);
        auto& h = o.addComponent<dontDestroy>();
        // Points the holder at the panel; the engine's object tree still owns it.
        h.panel_for_banner.reset(&panel);
        return h;
    }
};

TEST_F(BannerHolderTest, ABannerLoadShowsTheHoldersPanel) {
    dontDestroy& h = makeHolder("BannerHolder");
    startAd();
    // Starting the Ad only begins the banner load. The panel must wait until the load has
    // finished.
    EXPECT_FALSE(h.panel_for_banner->activeSelf());
    services.interstitials->finishBannerLoads();
    EXPECT_TRUE(h.panel_for_banner->activeSelf());
}

TEST_F(BannerHolderTest, ABannerLoadWithNoHolderShowsNothingAndLogsNothing) {
    startAd();
    services.interstitials->finishBannerLoads();
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 0);
}

// The parameter says whether the banner finished loading before the scene change, so both panel
// states are carried across.
class BannerHolderAcrossLoads : public BannerHolderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BannerHolderAcrossLoads, ALaterHolderRemovesItselfAndTheFirstKeepsItsPanelState) {
    const bool panelShown = GetParam();
    CodeScenes* scenes = nullptr;
    auto loader = std::make_shared<CodeScenes>();
    // The engine receives the shared pointer, and this plain one is kept to fill in the builders.
    // They capture local variables by reference, so no load may run after this test body has
    // ended.
    scenes = loader.get();
    engine.setSceneLoader(loader);
    engine.scenes.add("First", "first");
    engine.scenes.add("Later", "later");
    dontDestroy* first = nullptr;
    cm::SceneObject* laterHolder = nullptr;
    scenes->builders["first"] = [&](cm::Engine&) { first = &makeHolder("BannerHolder"); };
    scenes->builders["later"] = [&](cm::Engine& e) {
        laterHolder = &makeHolder("BannerHolder").object();
        e.createObject("Ground");
    };

    ASSERT_EQ(engine.loadSceneNow("First"), "");
    startAd();
    // When skipped, the banner load stays pending and the panel remains hidden throughout.
    if (panelShown) services.interstitials->finishBannerLoads();
    ASSERT_EQ(dontDestroy::DD.get(), first);
    ASSERT_EQ(first->panel_for_banner->activeSelf(), panelShown);

    ASSERT_TRUE(engine.requestSceneLoad("Later"));
    frame();
    ASSERT_NE(laterHolder, nullptr);
    // The object is marked destroyed in the very frame that loads the scene. It is read before the
    // next frame, after which the pointer is not used again.
    EXPECT_TRUE(laterHolder->isDestroyed());
    frame();

    EXPECT_EQ(dontDestroy::DD.get(), first);
    auto holders = engine.findComponents<dontDestroy>();
    ASSERT_EQ(holders.size(), 1u);
    // Compares identity as well as number: one holder would also be left if the later one had
    // replaced the first.
    EXPECT_EQ(holders[0], first);
    EXPECT_EQ(first->panel_for_banner->activeSelf(), panelShown);
    // Removing the duplicate holder must not take the rest of its scene with it.
    EXPECT_NE(engine.find("Ground"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(PanelState, BannerHolderAcrossLoads, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "shown" : "hidden"; });

TEST_F(BannerHolderTest, TheRegistryNamesTheFieldsOperationsAndStatics) {
    const cm::TypeInfo* ad = engine.types.find("Ad");
    ASSERT_NE(ad, nullptr);
    for (const char* f : {"BannerID", "InterID", "RewardID"}) EXPECT_NE(ad->field(f), nullptr) << f;
    // Includes the request and callback methods as well as the four advert requests, so these too
    // must be reachable by name.
    for (const char* op : {"AdGoogle", "AdUnity", "Ad_OnlyUnity", "Ad_NoSkip_Unity", "RequestBanner",
                           "RequestInterstitial", "requestNewInterstitial", "HandleOnAdLoaded", "HandleOnAdClosed"})
        EXPECT_NE(ad->operation(op), nullptr) << op;
    EXPECT_NE(engine.types.find("dontDestroy")->operation("on"), nullptr);
    EXPECT_NE(engine.types.find("dontDestroy")->field("panel_for_banner"), nullptr);
    EXPECT_NE(engine.types.findStatic("Ad.ad"), nullptr);
    EXPECT_NE(engine.types.findStatic("dontDestroy.DD"), nullptr);
}

}  // namespace
}  // namespace game::testing

namespace game::testing {
namespace {

// The gateway on the desktop stand-ins, headless, with the game paused: adverts still get ready.
TEST(AdOnDesktop, APausedGameGetsItsBannerPanelAndAnInterstitialThatReloadsAfterClosing) {
    // There is no fixture here to clear the statics, so anything left by an earlier test is
    // dropped before the engine is built.
    Ad::ad.reset();
    dontDestroy::DD.reset();
    cm::Engine engine;
    engine.log.echo = false;
    registerServicesTypes(engine.types);
    cm::DesktopServiceOptions options;
    options.dataDir = ::testing::TempDir();
    options.adverts.readySeconds = 1.0;
    auto desktop = cm::installDesktopServices(engine, options);

    cm::SceneObject& holder = engine.createObject("BannerHolder");
    cm::SceneObject& panel = engine.createObject("panel_for_banner", &holder);
    panel.setActive(false);
    holder.addComponent<dontDestroy>().panel_for_banner.reset(&panel);
    Ad& ad = engine.createObject("Adverts").addComponent<Ad>();
    ad.BannerID = "BANNER-UNIT";
    ad.InterID = "INTER-UNIT";
    // Game time stands still from the first frame, so advert readiness has to follow the frame
    // time passed to runFrame.
    engine.setTimeScale(0);
    // Twelve frames of 0.1 make 1.2 seconds, past the 1.0 set in readySeconds, so both the banner
    // and the interstitial are ready.
    for (int i = 0; i < 12; ++i) engine.runFrame(0.1f);

    EXPECT_TRUE(panel.activeSelf());
    EXPECT_TRUE(desktop.interstitials->bannerVisible());
    Ad::ad->AdGoogle();
    EXPECT_TRUE(desktop.interstitials->interstitialShowing());
    engine.runFrame(0.1f);   // headless: the placeholder closes, and a new load starts
    EXPECT_FALSE(desktop.interstitials->interstitialShowing());
    // The load begun by the close has had no time to finish, so this request is served by the
    // video and the interstitial count stays at 1.
    Ad::ad->AdGoogle();
    EXPECT_EQ(desktop.interstitials->interstitialsShown(), 1);
    EXPECT_EQ(desktop.video->videosShown(), 1);
    // Another 1.1 seconds is enough for the second interstitial, which takes the count to 2.
    for (int i = 0; i < 11; ++i) engine.runFrame(0.1f);
    Ad::ad->AdGoogle();
    EXPECT_EQ(desktop.interstitials->interstitialsShown(), 2);
    // The engine is local to this test, so both statics are cleared before it goes and later tests
    // begin with neither set.
    Ad::ad.reset();
    dontDestroy::DD.reset();
}

}  // namespace
}  // namespace game::testing
