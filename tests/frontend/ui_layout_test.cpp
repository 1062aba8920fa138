/*
 * Checks the arithmetic that takes a UI rectangle from its anchors to window pixels. layoutRect
 * places it inside a parent in canvas units, with y running up; canvasFrame gives the scale and
 * root rectangle for a window; toScreen uses both to get pixels with y running down. The last
 * tests cover the thumb: its size in pixels from the display's density, and how a small rectangle
 * grows to it without leaving the window.
 */
#include "frontend/ui_layout.h"

#include <gtest/gtest.h>

#include "platform/ui/ui.h"

namespace cm {
namespace {

struct LayoutCase {
    const char* name;
    Vec3 anchorMin, anchorMax, pivot, offset, size;
    // Given as left, bottom, width and height.
    CanvasRect expected;   // in a 1280 x 720 parent at the origin
};

// For "top left corner" the anchor is at (0, 720); the offset puts the rectangle's top left at
// (20, 700), and its height of 60 puts the bottom at 640. Where the anchors differ, size is added
// to the span between them: a margin of 20 on both sides is -40, which makes 1280 into 1240.
const LayoutCase kLayouts[] = {
    {"centred", {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}, {200, 80, 0}, {540, 320, 200, 80}},
    {"top left corner", {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {20, -20, 0}, {300, 60, 0}, {20, 640, 300, 60}},
    {"bottom right corner", {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {-10, 10, 0}, {100, 50, 0}, {1170, 10, 100, 50}},
    {"fills the parent", {0, 0, 0}, {1, 1, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1280, 720}},
    {"stretched with a margin", {0, 0, 0}, {1, 1, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}, {-40, -40, 0}, {20, 20, 1240, 680}},
    {"top strip", {0, 1, 0}, {1, 1, 0}, {0.5f, 1, 0}, {0, 0, 0}, {0, 90, 0}, {0, 630, 1280, 90}},
};

// gtest finds this by its name and prints the case's name in a failure instead of the struct's
// bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesTheRectangleOnItsAnchors) {
    const LayoutCase& c = GetParam();
    UiRect r;
    r.anchorMin = c.anchorMin;
    r.anchorMax = c.anchorMax;
    r.pivot = c.pivot;
    r.offset = c.offset;
    r.size = c.size;
    CanvasRect got = layoutRect(r, {0, 0, 1280, 720});
    EXPECT_NEAR(got.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(got.y, c.expected.y, 1e-3f);
    EXPECT_NEAR(got.w, c.expected.w, 1e-3f);
    EXPECT_NEAR(got.h, c.expected.h, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Layout, ::testing::ValuesIn(kLayouts), [](const auto& info) {
    // Spaces are not allowed in gtest names, so "top strip" becomes "top_strip".
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == ' ') ch = '_';
    return n;
});

TEST(CanvasFrame, ScalesWithTheWindowAndKeepsCornersOnTheEdges) {
    CanvasFrame same = canvasFrame(1280, 720, 1280, 720);
    EXPECT_FLOAT_EQ(same.scale, 1);
    CanvasFrame big = canvasFrame(1280, 720, 1920, 1080);
    EXPECT_FLOAT_EQ(big.scale, 1.5f);
    // A squarer window: the canvas grows taller than its reference in canvas units.
    CanvasFrame square = canvasFrame(1280, 720, 1000, 1000);
    EXPECT_NEAR(square.root.w * square.scale, 1000, 1e-2f);
    EXPECT_NEAR(square.root.h * square.scale, 1000, 1e-2f);
    UiRect corner;
    // Pinned to the top right, so its right edge must meet the window's right edge and its top
    // must come out as y = 0.
    corner.anchorMin = corner.anchorMax = corner.pivot = {1, 1, 0};
    corner.size = {100, 40, 0};
    ScreenRect s = toScreen(layoutRect(corner, square.root), square, 1000);
    EXPECT_NEAR(s.x1, 1000, 1e-2f);
    EXPECT_NEAR(s.y0, 0, 1e-2f);   // top of the window
    EXPECT_NEAR(s.width(), 100 * square.scale, 1e-2f);
}

TEST(CanvasFrame, ScreenRectsRunFromTheTop) {
    // Half the reference size gives a scale of 0.5, so 200 x 100 units become 100 x 50 pixels.
    // Standing on the bottom of a window 360 high, they run from y = 310 to 360, and a point at y
    // = 300 is just above them.
    CanvasFrame f = canvasFrame(1280, 720, 640, 360);
    ScreenRect s = toScreen({0, 0, 200, 100}, f, 360);   // bottom-left in canvas units
    EXPECT_FLOAT_EQ(s.x0, 0);
    EXPECT_FLOAT_EQ(s.y1, 360);
    EXPECT_FLOAT_EQ(s.y0, 310);
    EXPECT_TRUE(s.contains(10, 350));
    EXPECT_FALSE(s.contains(10, 300));
}

TEST(ThumbSize, SmallControlsGrowAboutTheirCentreAndStayInTheWindow) {
    struct Case {
        const char* shows;
        ScreenRect in, out;
    } cases[] = {
        {"a big control stays as it is", {100, 100, 200, 160}, {100, 100, 200, 160}},
        {"a small one grows about its centre", {100, 100, 110, 110}, {85, 85, 125, 125}},
        {"only the short side grows", {100, 100, 200, 120}, {100, 90, 200, 130}},
        {"at the left edge it grows inwards", {0, 100, 10, 110}, {0, 85, 40, 125}},
        {"at the bottom right too", {790, 590, 800, 600}, {760, 560, 800, 600}},
    };
    for (const auto& c : cases) {
        // The least side is 40 in an 800 x 600 window. A side from 100 to 110 has its centre at
        // 105 and grows to 85 to 125. One from 0 to 10 would become -15 to 25, so it is moved
        // inwards to 0 to 40.
        ScreenRect r = atLeast(c.in, 40, 800, 600);
        EXPECT_FLOAT_EQ(r.x0, c.out.x0) << c.shows;
        EXPECT_FLOAT_EQ(r.y0, c.out.y0) << c.shows;
        EXPECT_FLOAT_EQ(r.x1, c.out.x1) << c.shows;
        EXPECT_FLOAT_EQ(r.y1, c.out.y1) << c.shows;
    }
}

TEST(ThumbSize, NineMillimetresOfTheDisplay) {
    // 9 mm at 25.4 mm an inch: 96 x 9 / 25.4 is about 34.0, and 400 dots an inch give 141.7.
    EXPECT_NEAR(thumbPixels(96), 34.0f, 0.1f);
    EXPECT_NEAR(thumbPixels(400), 141.7f, 0.1f) << "a phone's fine pixels";
    EXPECT_NEAR(thumbPixels(0), 34.0f, 0.1f) << "an unknown display counts as 96 dots an inch";
    // A density too high to believe is treated like an unknown one.
    EXPECT_NEAR(thumbPixels(5000), 34.0f, 0.1f);
}

}  // namespace
}  // namespace cm
