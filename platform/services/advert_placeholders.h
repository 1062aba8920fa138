#pragma once
// What the desktop advert stand-ins put on the screen: the banner's strip and its placeholder at
// the top, and a full-screen panel with a close control while an interstitial or a video shows
// (the screen overlays, drawn by the front end above every canvas; nothing is drawn headless).

namespace cm {

class Engine;
class DesktopInterstitialNetwork;
class DesktopVideoNetwork;

class AdvertPlaceholders {
public:
    // Brings the overlays in line with what the networks show; the service poll calls it.
    void update(Engine& engine, DesktopInterstitialNetwork* interstitials, DesktopVideoNetwork* video);

private:
    int banner_ = 0, interstitial_ = 0, video_ = 0;
};

}  // namespace cm
