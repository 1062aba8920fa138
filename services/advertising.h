#pragma once
// The advert gateway and the persistent banner holder.
//
// `Ad` is the game's single door to the two advert networks: when it starts it publishes itself
// as Ad::ad, puts the banner up and pre-loads an interstitial. Game components ask for an advert
// at chosen moments through one of the four request operations; each decides which network and
// placement to try, tests readiness at the moment of the call, and never waits or reports back.
//
// `dontDestroy` carries the panel shown behind the banner. Every scene may hold one; only the
// first created survives scene loads, the later ones remove their own object.

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/services/adverts.h"

namespace game {

class Ad : public cm::Component {
public:
    static inline cm::Ref<Ad> ad;   // the instance callers use; the last one to start

private:
    std::shared_ptr<cm::InterstitialAd> interstitial;   // created once at start, reloaded after each close
    std::shared_ptr<cm::BannerView> bannerView;          // created once at start

public:
    std::string BannerID;   // ad unit id of the banner (set in the scene)
    std::string InterID;    // ad unit id of the interstitial (set in the scene)
    std::string RewardID;   // a rewarded ad unit id; deliberately unused by every operation

    Ad() = default;
    // A copy carries the ad unit ids, not the network handles of the original.
    Ad(const Ad& o) : cm::Component(o), BannerID(o.BannerID), InterID(o.InterID), RewardID(o.RewardID) {}

    void onStart() override;

    void RequestBanner();
    void RequestInterstitial();
    void requestNewInterstitial();
    // Network callbacks: the banner loaded, the interstitial closed.
    void HandleOnAdLoaded();
    void HandleOnAdClosed();

    // The request operations (see the table in advertising.cpp).
    void AdGoogle();
    void AdUnity();
    void Ad_OnlyUnity();
    void Ad_NoSkip_Unity();

    static void registerType(cm::TypeRegistration<Ad>& type);

private:
    bool interstitialLoaded();
    bool showInterstitialIfLoaded();
    cm::VideoNetwork* video();
};

class dontDestroy : public cm::Component {
public:
    static inline cm::Ref<dontDestroy> DD;   // the holder that survives scene loads

    cm::Ref<cm::SceneObject> panel_for_banner;   // the panel behind the banner, hidden until it loads

    void onCreated() override;
    // Shows the panel kept for the banner.
    void on();

    static void registerType(cm::TypeRegistration<dontDestroy>& type);
};

}  // namespace game
