// The UI's sounds: a tap for every control pressed, the opening and closing of its windows.

#include "platform/ui/ui_sounds.h"

#include <gtest/gtest.h>

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/ui/popups.h"
#include "platform/ui/ui.h"

namespace cm {
namespace {

// Each test gets its own engine with one canvas and one UiSounds component. A test queues presses
// or switches elements on and off, runs a frame so the component can notice, and then reads its
// running counters. Those counters are not reset within a test, so later expectations build on
// earlier ones.
class UiSoundsTest : public ::testing::Test {
protected:
    // No frame runs here, so each test decides what already exists, and what is hidden, when the
    // engine's first frame comes.
    UiSoundsTest() {
        engine.log.echo = false;
        registerUiTypes(engine.types);
        registerAudioTypes(engine.types);
        canvas = &engine.createObject("Canvas");
        canvas->addComponent<Canvas>();
        sounds = &engine.createObject("Sound").addComponent<UiSounds>();
    }
    // A stretched element anchors to its parent's corners, 0 to 1 on both axes, so it covers the
    // parent even with a size of zero.
    SceneObject& element(const std::string& name, SceneObject* parent, Vec3 size, bool stretched = false) {
        SceneObject& o = engine.createObject(name, parent);
        UiRect& r = o.addComponent<UiRect>();
        r.size = size;
        if (stretched) r.anchorMin = {0, 0, 0}, r.anchorMax = {1, 1, 0};
        o.addComponent<Panel>();
        return o;
    }
    Control& control(const std::string& name) {
        SceneObject& o = engine.createObject(name, canvas);
        return o.addComponent<Control>();
    }
    void frame() { engine.runFrame(1.0f / 60); }

    Engine engine;
    SceneObject* canvas = nullptr;
    UiSounds* sounds = nullptr;
};

TEST_F(UiSoundsTest, EveryControlPressTapsAndADisabledControlDoesNot) {
    Control& play = control("Play");
    Control& locked = control("Locked");
    locked.interactable = false;
    // The new controls get a frame to start in before a press is queued for them.
    frame();
    engine.queuePointerPress(play.object());
    frame();
    EXPECT_EQ(sounds->pressesPlayed(), 1);
    engine.queuePointerRelease(play.object());
    frame();
    EXPECT_EQ(sounds->pressesPlayed(), 1) << "a release is no second tap";
    engine.queuePointerPress(locked.object());
    frame();
    EXPECT_EQ(sounds->pressesPlayed(), 1) << "a press that does nothing makes no sound";
    // Two controls at once (two fingers): two taps.
    Control& other = control("Other");
    frame();
    engine.queuePointerPress(play.object());
    engine.queuePointerPress(other.object());
    frame();
    EXPECT_EQ(sounds->pressesPlayed(), 3);
    // The tap is heard: it plays from an object that stays when a control loads another scene.
    SceneObject* from = engine.find("UI Sounds");
    // A missing object must stop the test here, because the lines below read through this pointer.
    ASSERT_TRUE(from);
    EXPECT_TRUE(from->survivesLoads());
    // The press sound is expected in the object's first audio source, so the order in which its
    // sources are added matters.
    AudioSource* tap = from->getComponents<AudioSource>()[0];
    EXPECT_EQ(tap->clip, "ui_press");
    EXPECT_EQ(tap->playCount(), 3);
    EXPECT_FALSE(tap->music) << "on the effects volume";
}

TEST_F(UiSoundsTest, WindowsOpenAndCloseWithASoundAndSmallPartsDoNot) {
    struct Case {
        const char* shows;
        bool stretched;
        Vec3 size;
        bool underCanvas;
        bool window;
    } cases[] = {
        {"a pause panel", false, {520, 500, 0}, true, true},
        {"a panel over the whole canvas", true, {0, 0, 0}, true, true},
        {"a badge", false, {200, 56, 0}, true, false},
        {"a wide strip", false, {520, 44, 0}, true, false},
        {"a big panel inside another panel", false, {520, 500, 0}, false, false},
    };
    // The holder stays shown throughout, so in the last case only the panel inside it changes.
    SceneObject& holder = element("Holder", canvas, {600, 600, 0});
    // Size and place decide what counts as a window. The strip is as wide as the pause panel, 520,
    // but only 44 high, so it is silent. The last panel has the pause panel's size and is silent
    // because it sits inside another panel.
    for (const auto& c : cases) {
        SceneObject& o = element(c.shows, c.underCanvas ? canvas : &holder, c.size, c.stretched);
        o.setActive(false);
        frame();
        frame();
        // The counts carry over from case to case, so each case compares with the values read just
        // before it.
        int opens = sounds->opensPlayed(), closes = sounds->closesPlayed();
        o.setActive(true);
        frame();
        EXPECT_EQ(sounds->opensPlayed(), opens + (c.window ? 1 : 0)) << c.shows;
        o.setActive(false);
        frame();
        EXPECT_EQ(sounds->closesPlayed(), closes + (c.window ? 1 : 0)) << c.shows;
    }
}

TEST_F(UiSoundsTest, ACanvasShownOpensItsWindowAndTheFirstFrameAndAnEndAreQuiet) {
    SceneObject& other = engine.createObject("OtherCanvas");
    other.addComponent<Canvas>();
    SceneObject& window = element("Shop", &other, {640, 320, 0});
    SceneObject& hidden = element("Pause", canvas, {520, 500, 0});
    // The scene's first frame sets its UI up: hiding a window then is not closing it.
    hidden.setActive(false);
    frame();
    other.setActive(false);
    frame();   // the components' start: still the set-up
    EXPECT_EQ(sounds->opensPlayed(), 0);
    EXPECT_EQ(sounds->closesPlayed(), 0);
    frame();
    // The window itself was never switched off, only its canvas, so the opening has to be judged
    // by whether the window is in view and not by its own active flag.
    other.setActive(true);
    frame();
    EXPECT_EQ(sounds->opensPlayed(), 1) << "the canvas shown brings its window into view";
    engine.destroy(window);
    frame();
    EXPECT_EQ(sounds->closesPlayed(), 0) << "a window destroyed (a scene ending) is not closed";
}

// Popups show one at a time: one that waits behind another sounds when its turn comes.
TEST_F(UiSoundsTest, APopupSoundsWhenItComesToTheScreenNotWhileItWaits) {
    SceneObject& welcome = element("Welcome", canvas, {560, 260, 0});
    welcome.addComponent<Popup>();
    SceneObject& rating = element("Rating", canvas, {620, 300, 0});
    rating.addComponent<Popup>();
    // Both popups are hidden before the first frame, so neither counts as opened during the
    // set-up.
    welcome.setActive(false);
    rating.setActive(false);
    frame();
    frame();
    welcome.setActive(true);
    frame();
    EXPECT_EQ(sounds->opensPlayed(), 1) << "once for the window, not again for its panel";
    rating.setActive(true);   // waits for the welcome to close
    frame();
    EXPECT_EQ(sounds->opensPlayed(), 1);
    welcome.setActive(false);
    // One frame covers both halves of the handover: the welcome's close is counted and the waiting
    // rating prompt's open follows in the same frame.
    frame();
    EXPECT_EQ(sounds->closesPlayed(), 1);
    EXPECT_EQ(sounds->opensPlayed(), 2) << "the rating prompt's turn";
    EXPECT_TRUE(popupStack(engine).isShown(*rating.getComponent<Popup>()));
}

TEST_F(UiSoundsTest, NoUiSoundsInTheSceneIsSilenceAndNoError) {
    engine.destroy(sounds->object());
    Control& play = control("Play");
    SceneObject& window = element("Pause", canvas, {520, 500, 0});
    window.setActive(false);
    frame();
    frame();
    engine.queuePointerPress(play.object());
    // The press and the opening fall in the same frame, so both kinds of sound are tried with no
    // component there to play them.
    window.setActive(true);
    frame();
    EXPECT_EQ(play.presses(), 1);
    // The object that plays the sounds is a different one from the "Sound" object destroyed above,
    // and it must not appear without the component.
    EXPECT_EQ(engine.find("UI Sounds"), nullptr);
}

}  // namespace
}  // namespace cm
