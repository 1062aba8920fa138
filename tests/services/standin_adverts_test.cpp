/*
 * Checks the desktop versions of the two advert networks and the reading of their settings file.
 * The tests use the networks as the game does, through engine.services, and use s for what only
 * the desktop version offers, such as closing an advert or counting those shown. Loading, closing
 * without a window and the frequency cap all move on as frames are run. The two networks are tied
 * together: while one shows a full-screen advert the other reports nothing ready, and the engine
 * is suspended.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/core/engine.h"
#include "platform/services/install.h"

namespace cm {
namespace {

// The desktop networks driven by an engine's frames, as in play.
class DesktopAdverts : public ::testing::Test {
protected:
    // Call this before asking engine.services for a network, since it is what installs them. The
    // options must be complete by then. A cap of zero holds nothing back.
    void install(double readySeconds, bool failLoads, bool window, double capSeconds = 0) {
        engine.log.echo = false;
        DesktopServiceOptions o;
        o.dataDir = ::testing::TempDir();
        o.adverts.readySeconds = readySeconds;
        o.adverts.failLoads = failLoads;
        o.adverts.window = window;
        o.adverts.fullScreenCapSeconds = capSeconds;
        s = installDesktopServices(engine, o);
    }
    // Each frame is a tenth of a second. As 0.1f is not exact, the tests stay a frame away from a
    // deadline: a delay of 0.5 s gets six frames, and one of 1.0 s is checked after nine and after
    // eleven.
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.runFrame(0.1f);
    }
    Engine engine;
    DesktopServices s;
};

TEST_F(DesktopAdverts, LoadsFinishAfterTheDelayInRealTimeEvenWhenTheGameIsPaused) {
    install(1.0, false, true);
    // With the time scale at zero game time stands still, so loads that finish anyway must be
    // counting real time.
    engine.setTimeScale(0);
    auto banner = engine.services.get<InterstitialNetwork>()->createBanner("B", {320, 50}, AdPosition::Top);
    auto inter = engine.services.get<InterstitialNetwork>()->createInterstitial("I");
    int loadedReports = 0;
    banner->onLoaded([&] { ++loadedReports; });
    banner->load({});
    inter->load({});
    frames(9);
    EXPECT_EQ(loadedReports, 0);
    EXPECT_FALSE(inter->isLoaded());
    EXPECT_FALSE(s.interstitials->bannerVisible());
    // The video network is never told to load. It begins by itself and becomes ready after the
    // same delay.
    EXPECT_FALSE(engine.services.get<VideoNetwork>()->isReady());
    frames(2);
    EXPECT_EQ(loadedReports, 1);
    EXPECT_TRUE(inter->isLoaded());
    EXPECT_TRUE(s.interstitials->bannerVisible());
    EXPECT_EQ(s.interstitials->bannerSize().height, 50);
    EXPECT_TRUE(engine.services.get<VideoNetwork>()->isReady());
    EXPECT_TRUE(engine.services.get<VideoNetwork>()->isReady("rewardedVideo"));
    frames(20);
    EXPECT_EQ(loadedReports, 1);   // one report per load
}

TEST_F(DesktopAdverts, FailingLoadsNeverBecomeReady) {
    install(0.5, true, true);
    auto inter = engine.services.get<InterstitialNetwork>()->createInterstitial("I");
    inter->load({});
    // Three seconds, six times the delay, so a load that was merely slow would have finished.
    frames(30);
    EXPECT_FALSE(inter->isLoaded());
    EXPECT_FALSE(engine.services.get<VideoNetwork>()->isReady());
}

TEST_F(DesktopAdverts, InAWindowTheInterstitialStaysUntilItsCloseControlReportsClosed) {
    install(0.5, false, true);
    auto inter = engine.services.get<InterstitialNetwork>()->createInterstitial("I");
    int closed = 0;
    inter->onClosed([&] { ++closed; });
    inter->load({});
    frames(6);
    ASSERT_TRUE(inter->isLoaded());
    inter->show();
    EXPECT_TRUE(s.interstitials->interstitialShowing());
    EXPECT_EQ(s.interstitials->showingUnitId(), "I");
    EXPECT_FALSE(inter->isLoaded());   // a shown advert is used up
    frames(30);
    EXPECT_TRUE(s.interstitials->interstitialShowing());
    EXPECT_EQ(closed, 0);
    s.interstitials->closeInterstitial();
    EXPECT_FALSE(s.interstitials->interstitialShowing());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(s.interstitials->interstitialsShown(), 1);
}

TEST_F(DesktopAdverts, WithoutAWindowShownAdvertsCloseByThemselves) {
    install(0.5, false, false);
    auto inter = engine.services.get<InterstitialNetwork>()->createInterstitial("I");
    int closed = 0;
    inter->onClosed([&] { ++closed; });
    inter->load({});
    frames(6);
    inter->show();
    // Closing happens in the frame after show() and not inside it, so the caller gets control back
    // before its onClosed handler runs.
    frames(1);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(s.interstitials->interstitialShowing());

    auto* video = engine.services.get<VideoNetwork>();
    ASSERT_TRUE(video->isReady("rewardedVideo"));
    video->show("rewardedVideo");
    EXPECT_TRUE(s.video->videoShowing());
    EXPECT_EQ(s.video->showingPlacement(), "rewardedVideo");
    // Showing uses up the video. The network fetches the next one without being asked, so after
    // the delay the placement is ready again.
    EXPECT_FALSE(video->isReady("rewardedVideo"));
    frames(1);
    EXPECT_FALSE(s.video->videoShowing());
    frames(6);
    EXPECT_TRUE(video->isReady("rewardedVideo"));
    EXPECT_EQ(s.video->videosShown(), 1);
}

TEST_F(DesktopAdverts, AShowingInterstitialOutlivesItsOwnerAndClosesSafely) {
    install(0.1, false, true);
    int closed = 0;
    {
        // The handle is destroyed at the end of this block while its advert is still on screen.
        // The network has to keep the advert and its handler alive by itself. The counter is
        // declared outside the block because the handler still writes to it afterwards.
        auto inter = engine.services.get<InterstitialNetwork>()->createInterstitial("I");
        inter->onClosed([&] { ++closed; });
        inter->load({});
        frames(2);
        inter->show();
    }
    EXPECT_TRUE(s.interstitials->interstitialShowing());
    s.interstitials->closeInterstitial();
    EXPECT_EQ(closed, 1);
}

// The frequency cap counts full-screen adverts of both networks from the moment one shows;
// the rewarded placement the player asks for is neither held back nor counted.
TEST_F(DesktopAdverts, TheCapHoldsBackEveryFullScreenAdvertOfBothNetworksUntilItsTimeIsUp) {
    install(0.5, false, false, 10);
    auto inter = engine.services.get<InterstitialNetwork>()->createInterstitial("I");
    // Loading again on close means that a new advert is waiting during the cap, so isLoaded() is
    // false below because of the cap and not for lack of an advert.
    inter->onClosed([&] { inter->load({}); });
    auto* video = engine.services.get<VideoNetwork>();
    inter->load({});
    frames(6);
    ASSERT_TRUE(inter->isLoaded());
    inter->show();   // at 0.6 s
    frames(1);       // closed headless, and loading again
    frames(10);      // 1.7 s: loaded again, but the cap holds both networks back
    EXPECT_FALSE(inter->isLoaded());
    EXPECT_FALSE(video->isReady());
    // While the cap holds, show() does nothing, and the count stays at zero.
    video->show();
    EXPECT_EQ(s.video->videosShown(), 0);
    EXPECT_TRUE(video->isReady("rewardedVideo"));
    video->show("rewardedVideo");
    frames(1);
    EXPECT_EQ(s.video->videosShown(), 1);
    frames(87);   // 10.5 s: 9.9 s after the interstitial showed, still capped
    EXPECT_FALSE(inter->isLoaded());
    frames(2);    // 10.7 s: past the cap
    // The rewarded video showed at 1.7 s. Had it restarted the cap, both networks would be held
    // back until 11.7 s and these checks at 10.7 s would fail.
    EXPECT_TRUE(inter->isLoaded());
    EXPECT_TRUE(video->isReady());
    video->show();   // a video in the default placement counts too
    frames(1);
    // The video has closed by now, so it is the cap it started that holds the interstitial back.
    EXPECT_FALSE(inter->isLoaded());
    EXPECT_EQ(s.interstitials->interstitialsShown(), 1);
    EXPECT_EQ(s.video->videosShown(), 2);
}

TEST_F(DesktopAdverts, OnlyOneFullScreenAdvertShowsAtATime) {
    install(0.5, false, true);
    auto inter = engine.services.get<InterstitialNetwork>()->createInterstitial("I");
    auto* video = engine.services.get<VideoNetwork>();
    inter->load({});
    frames(6);
    ASSERT_TRUE(video->isReady());
    video->show();
    // The interstitial has finished loading; it reports false only because the video is showing.
    // The refused show() does not use it up, which is why it is available as soon as the video
    // closes, without another load.
    EXPECT_FALSE(inter->isLoaded());
    inter->show();
    EXPECT_FALSE(s.interstitials->interstitialShowing());
    s.video->closeVideo();
    EXPECT_TRUE(inter->isLoaded());
    inter->show();
    EXPECT_FALSE(video->isReady());
    // The rewarded placement is exempt from the cap but not from the rule of one full-screen
    // advert at a time.
    EXPECT_FALSE(video->isReady("rewardedVideo"));
}

// A full-screen advert stands the game still: no game time, no calls, until it is closed.
TEST_F(DesktopAdverts, TheGameStandsStillWhileAFullScreenAdvertShows) {
    struct Ticker : Component {
        int frames = 0;
        void onEveryFrame() override { ++frames; }
    };
    install(0.5, false, true);
    auto& ticker = engine.createObject("Ticker").addComponent<Ticker>();
    auto inter = engine.services.get<InterstitialNetwork>()->createInterstitial("I");
    inter->load({});
    frames(6);
    int before = ticker.frames;
    double gameTime = engine.time(), realTime = engine.realTime();
    inter->show();
    // The engine is suspended by show() itself, before another frame runs.
    EXPECT_TRUE(engine.suspended());
    frames(20);
    EXPECT_EQ(ticker.frames, before);
    EXPECT_DOUBLE_EQ(engine.time(), gameTime);
    // Twenty frames of 0.1 s add 2.0 s of real time. The tolerance covers the rounding of 0.1f,
    // while game time is compared more strictly because nothing may be added to it.
    EXPECT_NEAR(engine.realTime(), realTime + 2.0, 1e-5);
    s.interstitials->closeInterstitial();
    EXPECT_FALSE(engine.suspended());
    frames(1);
    EXPECT_EQ(ticker.frames, before + 1);
    // Only the new frame is added; the two seconds spent on the advert are not caught up.
    EXPECT_NEAR(engine.time(), gameTime + 0.1, 1e-5);

    // And so does a video; headless, it closes in the poll of the frame it shows in.
    auto* video = engine.services.get<VideoNetwork>();
    ASSERT_TRUE(video->isReady());
    video->show();
    EXPECT_TRUE(engine.suspended());
    // The option is read while the video is showing, so switching the window off now makes the
    // next frame close it.
    s.video->options.window = false;
    frames(1);
    EXPECT_FALSE(engine.suspended());
}

struct SettingsCase {
    const char* name;
    const char* text;   // nullptr: no file
    const char* error;  // a part of the message; empty: read
    double ready, cap;  // what the options hold afterwards
};

class AdvertSettingsFile : public ::testing::TestWithParam<SettingsCase> {};

// The options start at 2 and 0, so those numbers in a case mean that a setting was left alone. A
// refused file changes nothing at all: in the negative case readySeconds is a valid 1, yet it
// stays at 2 because the other setting is out of range.
TEST_P(AdvertSettingsFile, IsReadOrRefusedWithItsSettingNamed) {
    const SettingsCase& c = GetParam();
    std::string path = ::testing::TempDir() + "/adverts-" + std::to_string(::getpid()) + "-" + c.name + ".json";
    // A file left by an earlier run would spoil the case that needs it to be absent.
    std::filesystem::remove(path);
    if (c.text) std::ofstream(path) << c.text;
    DesktopAdvertOptions o;
    o.readySeconds = 2;
    o.fullScreenCapSeconds = 0;
    std::string err = loadDesktopAdvertSettings(path, o);
    // The dereference tests for a non-empty string. An absent file counts as success and gives no
    // message.
    if (*c.error) EXPECT_NE(err.find(c.error), std::string::npos) << err;
    else EXPECT_EQ(err, "");
    EXPECT_DOUBLE_EQ(o.readySeconds, c.ready);
    EXPECT_DOUBLE_EQ(o.fullScreenCapSeconds, c.cap);
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Cases, AdvertSettingsFile, ::testing::Values(
    SettingsCase{"both", "// the cap\n{\"readySeconds\": 1.5, \"fullScreenCapSeconds\": 60}", "", 1.5, 60},
    SettingsCase{"one", "{\"fullScreenCapSeconds\": 30}", "", 2, 30},
    SettingsCase{"missing", nullptr, "", 2, 0},
    SettingsCase{"negative", "{\"readySeconds\": 1, \"fullScreenCapSeconds\": -5}", "\"fullScreenCapSeconds\" must be a number", 2, 0},
    SettingsCase{"text", "{\"fullScreenCapSeconds\": \"60\"}", "must be a number", 2, 0},
    SettingsCase{"unknown", "{\"capSeconds\": 60}", "unknown setting \"capSeconds\"", 2, 0},
    SettingsCase{"broken", "{\"readySeconds\": ", "is not a JSON object", 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cm
