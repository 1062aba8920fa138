#pragma once
// Panels that engine services put over the whole game, outside any scene: the desktop stand-ins
// of the advert network show their placeholders here (a full-screen interstitial with a close
// control, a banner strip). They live in the engine's service slots, so a service can show one
// without knowing whether a window exists; the front end draws them above every canvas.

#include <functional>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace cm {

class Engine;

// The advert network's standard 320 x 50 banner, in the UI's reference pixels (a 1280 x 720
// canvas, on which the network's density-independent pixel is 1.28).
constexpr float kBannerStripWidth = 410;
constexpr float kBannerStripHeight = 64;

struct ScreenOverlay {
    enum class Kind { Interstitial, BannerTop, BannerBottom };
    Kind kind = Kind::Interstitial;
    std::string title;
    std::string text;
    Color color{0.08f, 0.09f, 0.12f, 0.96f};
    std::string closeLabel = "Close";   // interstitials only
    std::function<void()> onClose;      // runs when the close control is pressed
};

class ScreenOverlays {
public:
    struct Entry {
        int id;
        ScreenOverlay overlay;
    };

    // Shows an overlay; returns its id.
    int show(ScreenOverlay overlay);
    void hide(int id);
    // Hides the overlay and runs its onClose (the close control was pressed).
    void close(int id);
    bool isShown(int id) const;
    const std::vector<Entry>& shown() const { return entries_; }

    // The strip the banner keeps along the top of the window, in reference pixels (as the
    // constants above): 0 while no banner is there. It is kept from the moment a banner is asked
    // for, loaded or not, so the UI does not jump when it arrives; canvases lay themselves out in
    // the rest of the window (the safe area).
    float bannerStrip = 0;

private:
    std::vector<Entry> entries_;
    int nextId_ = 1;
};

// The engine's overlay list, made on first use.
ScreenOverlays& screenOverlays(Engine& engine);

}  // namespace cm
