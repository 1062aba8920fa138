/*
 * Takes an anchored canvas rectangle to window pixels: canvasFrame fixes the scale and root,
 * layoutRect places a child within its parent's rectangle, toScreen scales the result and flips y,
 * and atLeast can then widen it for a thumb.
 */
#include "frontend/ui_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ui.h"

namespace cm {

CanvasFrame canvasFrame(float refW, float refH, float winW, float winH) {
    CanvasFrame f;
    if (refW <= 0 || refH <= 0 || winW <= 0 || winH <= 0) {
        f.root = {0, 0, std::max(winW, 0.0f), std::max(winH, 0.0f)};
        return f;
    }
    // A 1280 x 720 reference in a 2560 x 720 window gives sqrt(2 * 1) = 1.414, so the root
    // measures about 1810 x 509 units.
    f.scale = std::sqrt((winW / refW) * (winH / refH));
    f.root = {0, 0, winW / f.scale, winH / f.scale};
    return f;
}

CanvasRect layoutRect(const UiRect& r, const CanvasRect& parent) {
    float aMinX = parent.x + r.anchorMin.x * parent.w, aMaxX = parent.x + r.anchorMax.x * parent.w;
    float aMinY = parent.y + r.anchorMin.y * parent.h, aMaxY = parent.y + r.anchorMax.y * parent.h;
    CanvasRect out;
    // A negative size insets a stretched rectangle; an inset larger than the span gives zero, not
    // a negative extent.
    out.w = std::max(0.0f, (aMaxX - aMinX) + r.size.x);
    out.h = std::max(0.0f, (aMaxY - aMinY) + r.size.y);
    float pivotX = aMinX + (aMaxX - aMinX) * r.pivot.x + r.offset.x;
    float pivotY = aMinY + (aMaxY - aMinY) * r.pivot.y + r.offset.y;
    out.x = pivotX - r.pivot.x * out.w;
    out.y = pivotY - r.pivot.y * out.h;
    return out;
}

ScreenRect toScreen(const CanvasRect& r, const CanvasFrame& f, float windowHeight) {
    ScreenRect s;
    s.x0 = r.x * f.scale;
    s.x1 = (r.x + r.w) * f.scale;
    // Canvas y grows upward, so the rectangle's top edge gives the smaller window y.
    s.y0 = windowHeight - (r.y + r.h) * f.scale;
    s.y1 = windowHeight - r.y * f.scale;
    return s;
}

ScreenRect atLeast(const ScreenRect& r, float minimum, float windowWidth, float windowHeight) {
    ScreenRect out = r;
    auto grow = [&](float& lo, float& hi, float limit) {
        if (hi - lo >= minimum) return;
        float centre = (lo + hi) * 0.5f;
        lo = centre - minimum * 0.5f;
        hi = centre + minimum * 0.5f;
        // Back inside the window, where it is wide enough to hold it.
        if (limit >= minimum) {
            // lo is negative here, so hi moves right by the same amount and the width is kept:
            // -6..42 becomes 0..48.
            if (lo < 0) hi -= lo, lo = 0;
            if (hi > limit) lo -= hi - limit, hi = limit;
        }
    };
    grow(out.x0, out.x1, windowWidth);
    grow(out.y0, out.y1, windowHeight);
    return out;
}

float thumbPixels(float dotsPerInch) {
    // NaN would pass both range comparisons, hence the separate finite test. At 96 the result is
    // about 34 pixels.
    if (!std::isfinite(dotsPerInch) || dotsPerInch < 50 || dotsPerInch > 1200) dotsPerInch = 96;
    return 9.0f / 25.4f * dotsPerInch;
}

}  // namespace cm
