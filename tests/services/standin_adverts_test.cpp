#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/services/install.h"

namespace cm {
namespace {

// The desktop networks driven by an engine's frames, as in play.
class DesktopAdverts : public ::testing::Test {
protected:
    void install(double readySeconds, bool failLoads, bool window) {
        engine.log.echo = false;
        DesktopServiceOptions o;
        o.dataDir = ::testing::TempDir();
        o.adverts.readySeconds = readySeconds;
        o.adverts.failLoads = failLoads;
        o.adverts.window = window;
        s = installDesktopServices(engine, o);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.runFrame(0.1f);
    }
    Engine engine;
    DesktopServices s;
};

TEST_F(DesktopAdverts, LoadsFinishAfterTheDelayInRealTimeEvenWhenTheGameIsPaused) {
    install(1.0, false, true);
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
    frames(1);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(s.interstitials->interstitialShowing());

    auto* video = engine.services.get<VideoNetwork>();
    ASSERT_TRUE(video->isReady("rewardedVideo"));
    video->show("rewardedVideo");
    EXPECT_TRUE(s.video->videoShowing());
    EXPECT_EQ(s.video->showingPlacement(), "rewardedVideo");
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

}  // namespace
}  // namespace cm
