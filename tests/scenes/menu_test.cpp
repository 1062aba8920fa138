// The main menu, on the game's own menu scene: character browsing with its camera moves, the
// play-mode controls, the Buy/Play rule, the quality setting and the rate control's order.
#include "tests/scenes/fixture.h"

#include "platform/animation/animation.h"
#include "platform/services/external_links.h"
#include "platform/ui/ui.h"
#include "services/links.h"

namespace game::testing {
namespace {

// Loads the real menu scene for each test, then drives it by calling component methods or pressing
// controls and checks panels, camera moves and static values. The selection, the panel flag, the
// play mode and the rating flag are statics that outlive a scene, so the base fixture resets them
// before and after each test. Direct calls act at once, while queued presses and the menu's own
// per-frame work need a frame before their effect can be checked.
class MenuScene : public ScenesTest {
protected:
    // The base set-up comes first because it registers the types the scene file names. The frame
    // after the load lets the components start, so tests begin from a settled menu.
    void SetUp() override {
        ScenesTest::SetUp();
        gameScenes();
        ASSERT_EQ(engine.loadSceneNow("Menu"), "");
        frame();
        logic = engine.find("MenuLogic");
        rig = engine.find("CameraRig");
        ASSERT_TRUE(logic && rig);
        player = rig->getComponent<cm::AnimationPlayer>();
        ASSERT_TRUE(player);
    }
    // A failed assertion returns only from this helper, not from the test that called it.
    void press(const std::string& path) {
        cm::SceneObject* o = engine.find(path);
        ASSERT_TRUE(o) << path;
        engine.queuePointerPress(*o);
    }
    // Needs the parents active too, and counts a missing object as inactive.
    bool active(const std::string& path) {
        cm::SceneObject* o = engine.find(path);
        return o && o->activeInHierarchy();
    }
    cm::SceneObject* logic = nullptr;
    cm::SceneObject* rig = nullptr;
    cm::AnimationPlayer* player = nullptr;
};

TEST_F(MenuScene, StartsOnCharacterOneWithEveryPanelHidden) {
    // The reset leaves this at 0, so the 1 comes from the menu's own start.
    EXPECT_EQ(menu::Human, 1);
    for (const char* p : {"TimelinePlay", "MenuCanvas/SettingsPanel", "MenuCanvas/SelectCharacter",
                          "MenuCanvas/TimelineSelect", "MenuCanvas/ShopPanel", "MenuCanvas/GiftPanel"})
        EXPECT_FALSE(active(p)) << p;
    EXPECT_TRUE(active("Character1/Sel"));
    EXPECT_FALSE(active("Character2/N10S"));
}

// Uses the base fixture because the statics must be set before the menu loads, and MenuScene would
// already have loaded it.
TEST_F(ScenesTest, ASelectionFlagLeftSetShowsThePanelOnTheMenusFirstFrame) {
    gameScenes();
    menu::equal = true;   // left set by an earlier visit
    menu::Human = 3;
    ASSERT_EQ(engine.loadSceneNow("Menu"), "");
    frame();
    EXPECT_TRUE(menu::equal) << "the menu's start does not clear the flag";
    EXPECT_EQ(menu::Human, 1);
    cm::SceneObject* panel = engine.find("MenuCanvas/SelectCharacter");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->activeInHierarchy());
}

// One step seen at two moments: afterStep is the raw value straight after the calls, afterClamp
// the value once a frame has brought it back into 1 to 3.
struct BrowseCase {
    const char* what;
    int before;
    bool next;
    int afterStep;
    const char* move;   // "" for none
    int afterClamp;
};

class Browsing : public MenuScene, public ::testing::WithParamInterface<BrowseCase> {};

// The camera move is chosen from the number that menu has already stepped. From 1, next gives 2
// and plays "next"; at 3 it gives 4, which matches no move, and the following frame brings it back
// to 3.
TEST_P(Browsing, MoveFitsTheCharacterAndTheClampHoldsTheMarkers) {
    const BrowseCase& c = GetParam();
    menu::Human = c.before;
    frame();
    // Taken after the frame, so the later comparison counts only plays caused by the step.
    int plays = player->plays();
    std::string stateBefore = player->currentState();
    cm::Vec3 rigBefore = rig->transform().position();
    auto& m = *logic->getComponent<menu>();
    auto& t = *rig->getComponent<test>();
    // The controls call menu first, then test.
    if (c.next) { m.next(); t.next(); }
    else { m.Previus(); t.previus(); }
    // Must be checked before the next frame, which would clamp a 4 or a 0 away.
    EXPECT_EQ(menu::Human, c.afterStep);
    if (*c.move) {
        EXPECT_EQ(player->currentState(), c.move);
        EXPECT_EQ(player->plays(), plays + 1) << "one move, not two";
    } else {
        EXPECT_EQ(player->plays(), plays);
        EXPECT_EQ(player->currentState(), stateBefore);
    }
    frame();
    EXPECT_EQ(menu::Human, c.afterClamp);
    // Exactly one marker may be on, so each is compared with the clamped number.
    EXPECT_EQ(active("Character1/Sel"), c.afterClamp == 1);
    EXPECT_EQ(active("Character2/N10S"), c.afterClamp == 2);
    EXPECT_EQ(active("Character3/N20S"), c.afterClamp == 3);
    if (!*c.move) { EXPECT_NEAR(cm::distance(rig->transform().position(), rigBefore), 0, 1e-5) << "the camera did not move"; }
}

INSTANTIATE_TEST_SUITE_P(Table, Browsing, ::testing::Values(
    BrowseCase{"next from 1", 1, true, 2, "next", 2},
    BrowseCase{"next from 2", 2, true, 3, "next2", 3},
    BrowseCase{"next at 3 plays nothing", 3, true, 4, "", 3},
    BrowseCase{"previous from 3", 3, false, 2, "back2", 2},
    BrowseCase{"previous from 2", 2, false, 1, "back", 1},
    BrowseCase{"previous at 1 plays nothing", 1, false, 0, "", 1}));

// Goes through the control as wired in the scene file, where the table test calls the methods
// itself. If test ran first, it would see 1 instead of 2.
TEST_F(MenuScene, TheNextControlCallsMenuBeforeTest) {
    engine.find("MenuCanvas/SelectCharacter")->setActive(true);
    press("MenuCanvas/SelectCharacter/Next");
    frame();
    EXPECT_EQ(menu::Human, 2);
    EXPECT_EQ(player->currentState(), "next");
}

// Steps of 0.05 s put the two checks at about 2.9 s and 3.1 s, on either side of the three-second
// delay.
TEST_F(MenuScene, OpeningMoveShowsTheSelectionThreeSecondsLater) {
    rig->getComponent<test>()->play();
    EXPECT_EQ(player->currentState(), "Camera");
    runSeconds(2.9);
    EXPECT_FALSE(active("MenuCanvas/SelectCharacter"));
    runSeconds(0.2);
    EXPECT_TRUE(menu::equal);
    EXPECT_TRUE(active("MenuCanvas/SelectCharacter"));
    EXPECT_NEAR(cm::distance(rig->transform().position(), {0, 1.6f, -4}), 0, 1e-3) << "the camera reached character 1";
}

// The first frame brings the panel up from the flag. Select must clear the flag as well as hide
// the panel, or the next frame would show it again.
TEST_F(MenuScene, SelectStartsTheSelectSequenceAndHidesThePanel) {
    menu::equal = true;
    frame();
    logic->getComponent<menu>()->Select();
    EXPECT_FALSE(menu::equal);
    EXPECT_FALSE(active("MenuCanvas/SelectCharacter"));
    EXPECT_TRUE(active("MenuCanvas/TimelineSelect"));
    frame();
    EXPECT_FALSE(active("MenuCanvas/SelectCharacter")) << "the flag is clear, so the panel stays hidden";
}

struct ModeCase {
    const char* op;
    const char* scene;
    int msn;   // -1: unchanged
};

class PlayModes : public MenuScene, public ::testing::WithParamInterface<ModeCase> {};

// 7 is a value none of the modes sets, so finding it afterwards proves that the mode left msn
// alone. Calling the operation by name also covers its registration, and the scene changes only in
// the following frame.
TEST_P(PlayModes, LoadTheirSceneAndSetThePlayMode) {
    check::msn = 7;
    std::string err;
    ASSERT_TRUE(engine.callOperation(*logic->getComponent<Menu>(), GetParam().op, {}, &err)) << err;
    frame();
    EXPECT_EQ(engine.currentScene(), GetParam().scene);
    EXPECT_EQ(check::msn, GetParam().msn < 0 ? 7 : GetParam().msn);
}

INSTANTIATE_TEST_SUITE_P(Table, PlayModes, ::testing::Values(
    ModeCase{"StartFreeDrive", "loadingmap", 0},
    ModeCase{"StartMission", "loadingmap", 1},
    ModeCase{"StartParking", "parking", -1}));

// Play follows Buy during a frame, so each change needs one before the check.
TEST_F(MenuScene, PlayIsShownExactlyWhileBuyIsHidden) {
    EXPECT_TRUE(active("MenuCanvas/Play"));
    engine.find("MenuCanvas/Buy")->setActive(true);
    frame();
    EXPECT_FALSE(active("MenuCanvas/Play"));
    engine.find("MenuCanvas/Buy")->setActive(false);
    frame();
    EXPECT_TRUE(active("MenuCanvas/Play"));
}

// Starting from level 2 makes the 0 attributable to the control. The handler is called directly,
// so no frame is needed.
TEST_F(MenuScene, QualityZeroAppliesPresetZeroAndClosesSettings) {
    logic->getComponent<menu>()->settingBtn();
    engine.qualityLevel = 2;
    engine.find("MenuCanvas/SettingsPanel/Low")->getComponent<cm::Control>()->onPointerPress();
    EXPECT_EQ(engine.qualityLevel, 0);
    EXPECT_FALSE(active("MenuCanvas/SettingsPanel"));
}

// 42 lands on 3, the highest preset, and the log names the number that was asked for.
TEST_F(MenuScene, QualityOutOfRangeIsClampedAndLogged) {
    logic->getComponent<menu>()->SetQualityLevel(42);
    EXPECT_EQ(engine.qualityLevel, 3);
    EXPECT_TRUE(logHas(engine.log, "quality level 42 does not exist"));
}

// Reads the rating flag at the moment a link is asked for.
class FlagAtOpen : public cm::RecordingLinkOpener {
public:
    std::vector<int> flagSeen;
protected:
    void noteRequest(const std::string& link) override {
        // Read before the base class records the request, so the value is the one in force when
        // the link was asked for. A check after Rate returned could not tell which came first.
        flagSeen.push_back(rate::alreadyRated);
        RecordingLinkOpener::noteRequest(link);
    }
};

// The recording opener replaces the installed one and must be in place before Rate runs. A single
// 1 in flagSeen means one request, made with the flag already set.
TEST_F(MenuScene, RateSetsTheFlagBeforeOpeningTheLink) {
    auto opener = std::make_shared<FlagAtOpen>();
    engine.services.provide<cm::LinkOpener>(opener);
    Links::set("LinkMenuRatePage", "https://example.com/rate-cobblemoor");
    logic->getComponent<Menu>()->Rate();
    ASSERT_EQ(opener->requested, std::vector<std::string>{"https://example.com/rate-cobblemoor"});
    EXPECT_EQ(opener->flagSeen, std::vector<int>{1});
}

// Switches from in-memory preferences to a real file, removing any leftover first so that an old
// value cannot pass for a new one. A second store reads the file back, which proves the value is
// on disk and not just in the first store's memory.
TEST_F(MenuScene, TheRateControlsFlagIsStoredAndFlushedFromTheMenuItself) {
    std::string file = ::testing::TempDir() + "/menu_rate_" + std::to_string(::getpid()) + ".txt";
    std::remove(file.c_str());
    engine.preferences.open(file);
    logic->getComponent<Menu>()->Rate();
    frame();
    frame();
    engine.preferences.waitForWrites();   // the writer thread has put the wallet's flush on disk
    cm::PreferenceStore reread;
    reread.open(file);
    EXPECT_EQ(reread.getInt("alreadyRated"), 1);
    // Leaving the menu must not lose the flag: it is still 1 in the next scene.
    ASSERT_TRUE(engine.requestSceneLoad("loadingmap"));
    frame();
    EXPECT_EQ(rate::alreadyRated, 1);
}

// GiftBacel shows and GiftPakel hides, and both change the panel and the separate Gift object
// together, without waiting for a frame.
TEST_F(MenuScene, GiftControlsShowAndHideThePanelAndTheBox) {
    auto& m = *logic->getComponent<Menu>();
    m.GiftBacel();
    EXPECT_TRUE(active("MenuCanvas/GiftPanel"));
    EXPECT_TRUE(active("Gift"));
    m.GiftPakel();
    EXPECT_FALSE(active("MenuCanvas/GiftPanel"));
    EXPECT_FALSE(active("Gift"));
}

}  // namespace
}  // namespace game::testing
