#pragma once
// Where on the window a canvas's rectangles land. A canvas keeps its reference size's shape by
// scaling with the geometric mean of the window's width and height ratios, so a layout made for
// a 1280 x 720 phone screen keeps its proportions on a wider or taller window; anchored edges
// stay on the window's edges.
//
// A rectangle's anchors pick two points of its parent (0..1, origin bottom left). Along an axis
// where both anchors agree the rectangle has the `size` given; where they differ it spans the
// anchors and `size` is added to that span (0 fills it exactly). The pivot point of the
// rectangle sits at the anchors' point plus `offset`.

namespace cm {

class Canvas;
class UiRect;

// A rectangle in canvas units, origin bottom left.
struct CanvasRect {
    float x = 0, y = 0, w = 0, h = 0;
};

// A rectangle in window pixels, origin top left.
struct ScreenRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};

struct CanvasFrame {
    float scale = 1;   // window pixels per reference pixel
    CanvasRect root;   // the whole window in canvas units
};

CanvasFrame canvasFrame(float referenceWidth, float referenceHeight, float windowWidth, float windowHeight);
CanvasRect layoutRect(const UiRect& rect, const CanvasRect& parent);
ScreenRect toScreen(const CanvasRect& r, const CanvasFrame& frame, float windowHeight);

// A control grown to at least `minimum` pixels each way for a thumb (about its centre), then
// moved back inside a window of `windowWidth` x `windowHeight` where growing pushed it out.
ScreenRect atLeast(const ScreenRect& r, float minimum, float windowWidth, float windowHeight);
// How many window pixels a thumb needs (9 mm) on a display of `dotsPerInch` (unknown or absurd: 96).
float thumbPixels(float dotsPerInch);

}  // namespace cm
