// The layout check over what a frame drew: each case is a few drawn elements in a 800 x 600
// window with a banner strip 46 pixels high, and the problems the check finds.
#include "frontend/ui_check.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"

namespace cm {
namespace {

using Kind = UiLayer::DrawnElement::Kind;

// One row of a case, copied field by field into a DrawnElement. The rows are filled in by
// position, so the order of the flags matters: "false, true, true" after the rectangle means not
// opaque, in the safe area, turned.
struct Element {
    const char* path;   // "Panel/Button": the object and its parents; "" for no object
    Kind kind;
    ScreenRect rect;
    bool opaque = false;
    // Cleared for what may lie in the banner strip, such as the banner's own panel.
    bool safeArea = true;
    // Turned elements are not compared with each other: two labels with the same rectangle give no
    // problem.
    bool turned = false;
    // A slid element may lie wholly outside the window, but one that is partly inside is reported
    // as cut off.
    bool slid = false;
};

struct Case {
    const char* name;
    // In drawing order: a later element lies over the earlier ones, which decides what a panel
    // covers.
    std::vector<Element> drawn;
    std::vector<const char*> problems;   // a part of each problem line, in order
};

class LayoutCheck : public ::testing::TestWithParam<Case> {};

// Builds the drawn list from the case, with real scene objects behind the paths, because the check
// uses names and parents: a label over its own button is fine, the same label over another control
// is not.
TEST_P(LayoutCheck, FindsWhatAPlayerWouldSeeWrong) {
    Engine engine;
    engine.log.echo = false;
    std::vector<UiLayer::DrawnElement> drawn;
    for (const Element& e : GetParam().drawn) {
        UiLayer::DrawnElement d;
        d.kind = e.kind;
        d.rect = e.rect;
        d.opaque = e.opaque;
        d.safeArea = e.safeArea;
        d.turned = e.turned;
        d.slid = e.slid;
        // An empty path leaves the element without an object, as for a popup's backdrop.
        if (*e.path) {
            std::string path = e.path;
            // Looked up before it is made, so rows that share a path or a parent share the same
            // objects. "Button/Price" thus becomes a child of the Button made by the row before
            // it.
            SceneObject* o = engine.find(path);
            if (!o) {
                SceneObject* parent = nullptr;
                size_t start = 0;
                // Finds or makes the parents from the top down. For "Wheel/Segment1/Label" it
                // handles "Wheel", then "Wheel/Segment1" as its child, and leaves start after the
                // last slash, so that "Label" is what remains to be created.
                for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
                    std::string up = path.substr(0, slash);
                    parent = engine.find(up) ? engine.find(up) : &engine.createObject(path.substr(start, slash - start), parent);
                }
                o = &engine.createObject(path.substr(start), parent);
            }
            d.object = o;
        }
        drawn.push_back(d);
    }
    // Rectangles are in window pixels with y running down, so the banner strip is the top 46 rows.
    auto found = checkLayout(drawn, 800, 600, ScreenRect{0, 0, 800, 46});
    // Stops the test on a different count, since the loop below uses one index for both lists. A
    // problem too many fails as surely as one missing.
    ASSERT_EQ(found.size(), GetParam().problems.size()) << (found.empty() ? "" : found[0]);
    for (size_t i = 0; i < found.size(); ++i) EXPECT_NE(found[i].find(GetParam().problems[i]), std::string::npos) << found[i];
}

// Rectangles read left, top, right, bottom. In the overlapping pair, A ends at (110, 100) and B
// starts at (100, 90), so they share 10 x 10 pixels and are reported; the touching pair shares
// only half a pixel in width and is not. The Share control ends at 810 in a window 800 wide. Case
// names become gtest names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutCheck, ::testing::Values(
    Case{"controls_apart_read_well",
         {{"A", Kind::Control, {10, 60, 110, 100}}, {"B", Kind::Control, {120, 60, 220, 100}}}, {}},
    Case{"two_controls_over_each_other",
         {{"A", Kind::Control, {10, 60, 110, 100}}, {"B", Kind::Control, {100, 90, 200, 130}}}, {"A (10,60-110,100) and B"}},
    Case{"touching_by_a_pixel_is_fine",
         {{"A", Kind::Control, {10, 60, 110, 100}}, {"B", Kind::Control, {109.5f, 60, 200, 100}}}, {}},
    Case{"a_label_on_its_own_button_is_fine",
         {{"Button", Kind::Control, {10, 60, 110, 100}}, {"Button/Price", Kind::Label, {20, 70, 90, 90}}}, {}},
    Case{"a_label_over_another_control",
         {{"Button", Kind::Control, {10, 60, 110, 100}}, {"Hint", Kind::Label, {20, 70, 90, 90}}}, {"Button (10,60-110,100) and Hint"}},
    Case{"a_control_past_the_edge",
         {{"Share", Kind::Control, {720, 560, 810, 600}}}, {"Share (720,560-810,600) is not all inside the window"}},
    Case{"a_label_in_the_banner_strip",
         {{"Title", Kind::Label, {300, 30, 500, 70}}}, {"reaches into the advert banner's strip"}},
    Case{"the_banner_s_own_panel_belongs_there",
         {{"BannerHolder/BannerPanel", Kind::Panel, {0, 0, 800, 46}, true, false}}, {}},
    Case{"a_control_half_under_a_later_panel",
         {{"Welcome/Go", Kind::Control, {300, 300, 400, 340}}, {"Rating", Kind::Panel, {350, 200, 600, 320}, true}},
         {"Welcome/Go (300,300-400,340) is partly under Rating"}},
    Case{"what_an_opaque_panel_covers_whole_is_hidden",
         {{"HUD/Jump", Kind::Control, {700, 400, 780, 480}}, {"HUD/Pause", Kind::Control, {700, 470, 780, 520}},
          {"Shop", Kind::Panel, {0, 46, 800, 600}, true}}, {}},
    Case{"the_popup_backdrop_hides_what_lies_under_it",
         {{"HUD/Jump", Kind::Control, {700, 400, 780, 480}}, {"HUD/Pause", Kind::Control, {700, 470, 780, 520}},
          {"", Kind::Backdrop, {0, 0, 800, 600}, true}, {"Pause/Continue", Kind::Control, {300, 300, 500, 340}}}, {}},
    Case{"a_translucent_panel_hides_nothing",
         {{"HUD/Coins", Kind::Label, {20, 60, 90, 90}}, {"Tint", Kind::Panel, {0, 46, 800, 600}}}, {"HUD/Coins (20,60-90,90) is partly under Tint"}},
    Case{"turned_elements_are_only_kept_inside_the_window",
         {{"Wheel/Segment1/Label", Kind::Label, {300, 200, 400, 220}, false, true, true},
          {"Wheel/Segment2/Label", Kind::Label, {300, 200, 400, 220}, false, true, true}}, {}},
    Case{"a_tab_slid_out_of_the_window_waits_unseen",
         {{"Tab", Kind::Panel, {820, 200, 1100, 300}, true, true, false, true}, {"Tab/Title", Kind::Label, {840, 210, 1080, 240}, false, true, false, true}}, {}},
    Case{"a_tab_slid_half_in_is_cut_off",
         {{"Tab", Kind::Panel, {700, 200, 980, 300}, true, true, false, true}}, {"Tab (700,200-980,300) is not all inside the window"}},
    Case{"a_map_over_a_control",
         {{"Minimap", Kind::Map, {10, 60, 170, 220}}, {"Balances", Kind::Label, {10, 200, 170, 260}}}, {"Minimap (10,60-170,220) and Balances"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cm
