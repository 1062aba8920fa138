/*
 * Mirrors the state of the advert networks in the screen overlays. Each update compares what a
 * network reports with the overlay id remembered from earlier updates, then shows or hides to
 * match, so it can run repeatedly. A null network counts as showing nothing, which takes its
 * overlay down.
 */
#include "platform/services/advert_placeholders.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/services/adverts.h"
#include "platform/ui/overlay.h"

namespace cm {

namespace {

// An `id` of 0 means no overlay is held. `make` runs only when one is to be shown, so its lambda
// may use a network pointer that `wanted` has already tested.
template <class Make>
void follow(ScreenOverlays& overlays, int& id, bool wanted, Make make) {
    if (wanted && (id == 0 || !overlays.isShown(id))) id = overlays.show(make());
    if (!wanted && id != 0) {
        overlays.hide(id);
        id = 0;
    }
}

}  // namespace

void AdvertPlaceholders::update(Engine& engine, DesktopInterstitialNetwork* inter, DesktopVideoNetwork* video) {
    auto& overlays = screenOverlays(engine);
    // The strip is the banner's from the moment it is asked for.
    overlays.bannerStrip = inter && inter->bannerCreated() ? kBannerStripHeight : 0;
    follow(overlays, banner_, inter && inter->bannerVisible(), [&] {
        ScreenOverlay o;
        o.kind = ScreenOverlay::Kind::BannerTop;
        o.title = "Advert";
        o.text = "banner 320 x 50";
        o.color = {0.95f, 0.95f, 0.9f, 0.95f};
        return o;
    });
    follow(overlays, interstitial_, inter && inter->interstitialShowing(), [&] {
        ScreenOverlay o;
        o.title = "Advert";
        o.text = "interstitial " + inter->showingUnitId();
        // Holds a plain pointer, so the network must outlive the overlay.
        o.onClose = [inter] { inter->closeInterstitial(); };
        return o;
    });
    follow(overlays, video_, video && video->videoShowing(), [&] {
        ScreenOverlay o;
        o.title = "Video advert";
        o.text = video->showingPlacement().empty() ? std::string("default placement") : video->showingPlacement();
        o.onClose = [video] { video->closeVideo(); };
        return o;
    });
}

}  // namespace cm
