/*
 * Keeps tests apart from one another although the game holds its coins, pending prizes and shop
 * flags in statics that outlive an engine. A test derives from EconomyFixture, whose constructor
 * registers the types, puts the recorders in place as services and clears the statics; the
 * destructor clears them again. The test then creates its objects with make, advances time with
 * frame, and reads the outcome from the statics, the objects and the recorders. A test that counts
 * adverts calls installAdvertGateway before the operations it measures.
 */
#pragma once
// A bare engine with the game's types, an in-memory store, fresh shared statics, and the
// recording advert networks and link opener installed (an Ad gateway only when asked for).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/game_setup.h"
#include "economy/fortune.h"
#include "economy/map_manager.h"
#include "economy/prize_wheel.h"
#include "platform/core/engine.h"
#include "platform/services/adverts.h"
#include "platform/services/external_links.h"
#include "scenes/pause.h"
#include "services/advertising.h"
#include "services/register_types.h"
#include "state/wallet.h"

namespace economy_test {

// closeShop goes back to true, not false: buying a car or calling CloseShop turns it false, and
// the tests could not see that change from any other start.
inline void resetStatics() {
    game::Money::money = game::Money::diamond = game::Money::stars = 0;
    game::manager::CS = 0;
    game::manager::closeShop = true;
    game::SpinWheel::spin = 0;
    game::SpinWheel::winnerNumber = 0;
    game::SpinWheel::b = false;
    game::fortune::addCoin = game::fortune::addDiamond = 0;
    game::rate::alreadyRated = 0;
    game::Ad::ad = nullptr;
}

struct EconomyFixture : ::testing::Test {
    cm::Engine engine;
    // Held both here and by the engine's services, so a test steers and reads the same recorder
    // that the game calls.
    std::shared_ptr<cm::RecordingInterstitialNetwork> interstitials = std::make_shared<cm::RecordingInterstitialNetwork>();
    std::shared_ptr<cm::RecordingVideoNetwork> videos = std::make_shared<cm::RecordingVideoNetwork>();
    std::shared_ptr<cm::RecordingLinkOpener> links = std::make_shared<cm::RecordingLinkOpener>();

    EconomyFixture() {
        engine.log.echo = false;
        engine.preferences.openInMemory();
        game::registerAllTypes(engine.types);
        game::registerServicesTypes(engine.types);
        engine.services.provide<cm::InterstitialNetwork>(interstitials);
        engine.services.provide<cm::VideoNetwork>(videos);
        engine.services.provide<cm::LinkOpener>(links);
        resetStatics();
    }
    ~EconomyFixture() override { resetStatics(); }

    void frame(float dt = 1.0f / 60.0f) { engine.runFrame(dt); }
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) frame(dt);
    }

    cm::SceneObject& make(const std::string& name, bool active = true, cm::SceneObject* parent = nullptr) {
        auto& o = engine.createObject(name, parent);
        o.setActive(active);
        return o;
    }

    // An Ad gateway with every source ready, started, so requests are visible as shows.
    void installAdvertGateway() {
        make("Adverts").addComponent<game::Ad>();
        // The gateway needs a frame to start before its loads can be finished. The calls are
        // cleared last, so counts begin at zero whatever was requested on the way.
        frame();
        interstitials->finishInterstitialLoads();
        interstitials->setInterstitialLoaded(true);
        videos->setReady(true);
        videos->setReady("rewardedVideo", true);
        interstitials->clearCalls();
        videos->clearCalls();
    }
    int interstitialShows() const { return interstitials->count("interstitial.show"); }
    int defaultVideoShows() const { return videos->count("video.show"); }
    int rewardedVideoShows() const { return videos->count("video.show rewardedVideo"); }
    // No show is counted twice: "video.show" does not match "video.show rewardedVideo", as the
    // triple claim relies on when it expects one rewarded and no default video.
    int advertShows() const { return interstitialShows() + defaultVideoShows() + rewardedVideoShows(); }
};

}  // namespace economy_test
