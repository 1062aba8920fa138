#include "services/advertising.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace game {

namespace {

constexpr cm::AdSize kBannerSize{320, 50};   // the network's standard banner
const char* const kNoSkipPlacement = "rewardedVideo";

}  // namespace

void Ad::onStart() {
    ad = this;
    RequestBanner();
    RequestInterstitial();
}

void Ad::RequestBanner() {
    auto* network = engine().services.get<cm::InterstitialNetwork>();
    if (!network) {
        engine().log.warning(engine().describe(*this) + ": no interstitial network is installed; no banner");
        return;
    }
    bannerView = network->createBanner(BannerID, kBannerSize, cm::AdPosition::Top);
    bannerView->load(cm::AdRequest{});
    // The network may report after this component is gone: the handler holds a Ref, not a pointer.
    bannerView->onLoaded([self = cm::Ref<Ad>(this)] {
        if (Ad* a = self.get()) a->engine().guarded(*a, "HandleOnAdLoaded", [a] { a->HandleOnAdLoaded(); });
    });
}

void Ad::RequestInterstitial() {
    auto* network = engine().services.get<cm::InterstitialNetwork>();
    if (!network) return;
    interstitial = network->createInterstitial(InterID);
    interstitial->onClosed([self = cm::Ref<Ad>(this)] {
        if (Ad* a = self.get()) a->engine().guarded(*a, "HandleOnAdClosed", [a] { a->HandleOnAdClosed(); });
    });
    requestNewInterstitial();
}

void Ad::requestNewInterstitial() {
    if (interstitial) interstitial->load(cm::AdRequest{});
}

void Ad::HandleOnAdLoaded() {
    if (dontDestroy::DD) dontDestroy::DD->on();
}

// The same handle is reloaded after every close, so one interstitial is always on its way. A
// failed load is not retried until the next close.
void Ad::HandleOnAdClosed() { requestNewInterstitial(); }

cm::VideoNetwork* Ad::video() { return engine().services.get<cm::VideoNetwork>(); }

bool Ad::interstitialLoaded() { return interstitial && interstitial->isLoaded(); }

bool Ad::showInterstitialIfLoaded() {
    if (!interstitialLoaded()) return false;
    interstitial->show();
    return true;
}

// Request operations. Each tests readiness now, shows the first ready source and returns;
// nothing is queued for later.
//
//   AdGoogle         interstitial, else the video network's default placement
//   AdUnity          default video placement, else the interstitial
//   Ad_OnlyUnity     default video placement only
//   Ad_NoSkip_Unity  placement "rewardedVideo" only

void Ad::AdGoogle() {
    if (showInterstitialIfLoaded()) return;
    if (auto* v = video(); v && v->isReady()) v->show();
}

void Ad::AdUnity() {
    if (auto* v = video(); v && v->isReady()) {
        v->show();
        return;
    }
    showInterstitialIfLoaded();
}

void Ad::Ad_OnlyUnity() {
    if (auto* v = video(); v && v->isReady()) v->show();
}

void Ad::Ad_NoSkip_Unity() {
    if (auto* v = video(); v && v->isReady(kNoSkipPlacement)) v->show(kNoSkipPlacement);
}

void Ad::registerType(cm::TypeRegistration<Ad>& type) {
    type.field("BannerID", &Ad::BannerID)
        .field("InterID", &Ad::InterID)
        .field("RewardID", &Ad::RewardID)
        .op("RequestBanner", &Ad::RequestBanner)
        .op("RequestInterstitial", &Ad::RequestInterstitial)
        .op("requestNewInterstitial", &Ad::requestNewInterstitial)
        .op("HandleOnAdLoaded", &Ad::HandleOnAdLoaded)
        .op("HandleOnAdClosed", &Ad::HandleOnAdClosed)
        .op("AdGoogle", &Ad::AdGoogle)
        .op("AdUnity", &Ad::AdUnity)
        .op("Ad_OnlyUnity", &Ad::Ad_OnlyUnity)
        .op("Ad_NoSkip_Unity", &Ad::Ad_NoSkip_Unity);
}

// ---- the banner holder ------------------------------------------------------------------------

void dontDestroy::onCreated() {
    if (!DD) {
        engine().keepAcrossLoads(object());
        DD = this;
    } else if (DD.get() != this) {
        destroy(object());
    }
}

void dontDestroy::on() { panel_for_banner->setActive(true); }

void dontDestroy::registerType(cm::TypeRegistration<dontDestroy>& type) {
    type.field("panel_for_banner", &dontDestroy::panel_for_banner).op("on", &dontDestroy::on);
}

}  // namespace game
