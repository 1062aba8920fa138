#pragma once
// The layout check of the window tests: reads what the UI layer drew in a frame and says what a
// player would see wrong with it. Every control, label, map and panel lies inside the window; none
// but the banner's own reaches into the banner's strip; no two controls, labels or maps overlap
// (a label on its own button is fine); and nothing is drawn half under a panel drawn after it (a
// panel that covers something whole, opaque, hides it: what is hidden is not looked at, nor is a
// panel slid out of the window by its local position, as a slide-in tab waits).

#include <string>
#include <vector>

#include "frontend/ui_layer.h"

namespace cm {

struct LayoutCheckOptions {
    float tolerance = 1;   // pixels an element may pass an edge or another by
};

// One line per problem, naming the objects by path; empty when the frame reads well.
std::vector<std::string> checkLayout(const std::vector<UiLayer::DrawnElement>& drawn, float windowWidth,
                                     float windowHeight, const ScreenRect& bannerStrip,
                                     const LayoutCheckOptions& options = {});

}  // namespace cm
