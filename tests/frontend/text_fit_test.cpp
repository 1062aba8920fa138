// Text that fits its rectangle: wrapped at spaces only, shrunk when it does not fit (down to half
// its size), then cut with an ellipsis; a word is never split across lines.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "frontend/ui_layer.h"

namespace {

using namespace cm;

// The UiLayer member is built before the constructor body makes the ImGui context, and destroyed
// after the destructor body has ended it. So a UiLayer must be able to start and end without a
// context, while loadFonts runs with one in place.
struct TextFit : ::testing::Test {
    UiLayer ui;
    TextFit() {
        ImGui::CreateContext();
        ui.loadFonts("", nullptr);
    }
    ~TextFit() override { ImGui::DestroyContext(); }
};

const std::string kEllipsis = "\xE2\x80\xA6";

bool endsWithEllipsis(const std::string& s) {
    // The size test has to come first: on a shorter string the subtraction would wrap round and
    // compare would throw.
    return s.size() >= kEllipsis.size() && s.compare(s.size() - kEllipsis.size(), kEllipsis.size(), kEllipsis) == 0;
}

TEST_F(TextFit, ShortTextKeepsItsSizeOnOneLine) {
    auto f = ui.fitText("FREE", 200, 40, 24);
    EXPECT_FLOAT_EQ(f.pixelSize, 24);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0], "FREE");
}

TEST_F(TextFit, AWordTooWideShrinksInsteadOfBreaking) {
    auto f = ui.fitText("HATCHBACK", 110, 40, 30);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0], "HATCHBACK");
    EXPECT_LT(f.pixelSize, 30);
    // 15 is half of the 30 asked for, the smallest size the fitting may reach.
    EXPECT_GE(f.pixelSize, 15);
}

TEST_F(TextFit, WordsWrapAtSpacesWhenThereIsRoomForTwoLines) {
    auto f = ui.fitText("SMALL HATCHBACK", 150, 60, 24);
    ASSERT_EQ(f.lines.size(), 2u);
    EXPECT_EQ(f.lines[0], "SMALL");
    EXPECT_EQ(f.lines[1], "HATCHBACK");
}

TEST_F(TextFit, WhatCannotFitAtHalfSizeEndsInAnEllipsis) {
    struct Case {
        const char* name;
        const char* text;
        float width, height;
    } cases[] = {
        {"one long word in a tiny box", "SUPERCALIFRAGILISTIC", 40, 20},
        {"a sentence in one line's height", "Walk into the blue circle to open the car shop and spend your coins", 200, 22},
    };
    for (const Case& c : cases) {
        auto f = ui.fitText(c.text, c.width, c.height, 24);
        // Fatal, because back() on an empty list below is undefined.
        ASSERT_FALSE(f.lines.empty()) << c.name;
        EXPECT_FLOAT_EQ(f.pixelSize, 12) << c.name;   // half of 24, no smaller
        EXPECT_TRUE(endsWithEllipsis(f.lines.back())) << c.name << ": " << f.lines.back();
        // At 12 pixels a line, a height of 20 allows 23.01, so one line; a height of 22 allows
        // 25.31, so up to two.
        EXPECT_LE(static_cast<float>(f.lines.size()) * f.pixelSize, c.height * 1.15f + 0.01f) << c.name;
    }
}

}  // namespace
