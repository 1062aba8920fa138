// The game's screens as a player sees them, in a real window at the three sizes players use: the
// menu, the prize wheel, the city's HUD, the car shop, the pause panel (and its shop in front of
// it), a mission under way and the helicopter in flight. Each is checked over what the frame
// actually drew (frontend/ui_check.h): every control, label and map inside the window and clear
// of the advert banner's strip, none over another, nothing half under a panel. With
// COBBLE_KEEP_SCREENSHOTS=DIR the pictures are kept (docs/screenshots holds a set). Without a
// display these skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "app/scenario.h"
#include "frontend/ui_check.h"
#include "frontend/window.h"
#include "platform/core/engine.h"
#include "platform/services/adverts.h"
#include "tests/support/window_layout.h"

namespace {

using cm::testing::Size;

namespace fs = std::filesystem;

// The walk through the game. `screenshot NAME` marks a screen: the frame is drawn, checked and
// kept. In between, frames run without drawing. Full-screen adverts are closed as a player
// closes them (the advert's own screen is not the game's layout).
const char* kWalk = R"(
store clear
load Menu
wait 2s
screenshot menu
click MenuCanvas/Settings
wait 1s
screenshot settings
tap escape
wait 1s
expect active MenuCanvas/SettingsPanel false
click MenuCanvas/Fortune
wait 1s
screenshot wheel
tap escape
wait 1s
expect active FortuneCanvas/FortunePanel false
click MenuCanvas/Play
wait 1s
screenshot menu-modes
load Home
wait 1s
screenshot home-waking
wait 3s
screenshot home-bed
click HomeCanvas/AnimCanvas/StandUp
wait 3s
screenshot home
move Player 0 0.05 -5.2
wait 1s
screenshot home-door
load parking
wait 2s
screenshot parking
load Map
wait 1.5s
screenshot city-arrival
wait 1.5s
expect active ShopCanvas/RatePanel true
screenshot city-arrival-later
click ShopCanvas/FirstAnim/Go
wait 1s
screenshot city-rating
wait 7s
screenshot city
tap m
wait 1s
expect active MapCanvas/FullMap true
screenshot full-map
tap escape
wait 1s
expect active MapCanvas/FullMap false
expect active PauseCanvas/PausePanel false
move Player 1343 50 1576
wait 1s
screenshot car-shop-door
click ShopCanvas/CarShopButton
wait 1s
screenshot car-shop
# Escape closes the panel in front; the game pauses only when nothing is open.
tap escape
wait 1s
expect active ShopCanvas/CarShopPanel false
expect active PauseCanvas/PausePanel false
screenshot car-shop-closed
click ShopCanvas/CarShopButton
wait 1s
click ShopCanvas/CarShopPanel/Car5
wait 1s
screenshot car-bought
move Player 1352.2 50.05 1581
wait 0.5s
press d
wait 0.6s
release d
wait 0.5s
screenshot car-door
click DrivingCanvas/GetIn
wait 1s
press w
wait 2s
release w
screenshot car
click DrivingCanvas/GetOut
wait 1s
click PauseCanvas/PauseButton
wait 1s
screenshot pause
click PauseCanvas/PausePanel/Shop
wait 1s
screenshot pause-shop
tap escape
wait 1
expect active ShopCanvas/FroumPauseToShop false
expect active PauseCanvas/PausePanel true
click PauseCanvas/PausePanel/Continue
wait 1s
move Player 1615 50 1320
wait 1s
click MissionUI/StartTimeTrial
wait 1s
move Player 1640.802 50 1340.285
wait 1s
screenshot mission
move Player 1688 50 1608
wait 1s
screenshot helicopter-door
click SeatButtons/Fly
wait 4s
axis KeyboardThrottle 0.8
wait 8s
axis KeyboardThrottle 0.5
wait 2s
screenshot helicopter
)";

class GameInAWindow : public ::testing::Test {
protected:
    virtual Size size() const { return {1280, 720}; }
    void SetUp() override {
        COBBLE_LEAKS_IGNORED_BEGIN();
        if (!cm::displayAvailable()) GTEST_SKIP() << "no display (run under scripts/with-xvfb.sh)";
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        engine.log.echo = false;
        game::SetupOptions options;
        options.dataDir = "-";
        options.headless = false;
        ASSERT_EQ(game::setupEngine(engine, options).error, "");
        // The shared statics are the process's: each size starts from the values the first began with.
        static std::map<std::string, cm::Value> fresh;
        for (const auto& [name, st] : engine.types.statics()) {
            if (!fresh.count(name)) fresh[name] = st.read();
            st.write(fresh[name]);
        }
        cm::WindowOptions w;
        w.width = size().width;
        w.height = size().height;
        w.sound = false;
        w.vsync = false;
        w.fixedFrameTime = 1.0f / 60;
        w.contentDir = game::defaultContentRoot();
        std::string error;
        ASSERT_TRUE(window.open(engine, w, error)) << error;
        window.ui().keepDrawn(true);
        if (const char* keep = std::getenv("COBBLE_KEEP_SCREENSHOTS")) keepDir = keep;
    }
    void TearDown() override {
        if (window.isOpen()) window.close();
        COBBLE_LEAKS_IGNORED_END();
    }
    std::string sizeName() const { return std::to_string(size().width) + "x" + std::to_string(size().height); }
    void closeAdverts() {
        if (auto* i = engine.services.get<cm::DesktopInterstitialNetwork>(); i && i->interstitialShowing()) i->closeInterstitial();
        if (auto* v = engine.services.get<cm::DesktopVideoNetwork>(); v && v->videoShowing()) v->closeVideo();
    }
    // Draws the screen, checks what was drawn, keeps the picture when asked.
    void look(const std::string& name) {
        closeAdverts();
        window.attach(engine);
        for (int i = 0; i < 2; ++i) {
            window.pollEvents(engine);
            engine.runFrame(1.0f / 60);
            if (i == 0) window.present();
        }
        float w = static_cast<float>(window.windowWidth()), h = static_cast<float>(window.windowHeight());
        auto problems = cm::checkLayout(window.ui().drawn(), w, h, window.ui().bannerStrip());
        size_t drawnText = 0;
        for (const auto& e : window.ui().drawn())
            drawnText += e.kind == cm::UiLayer::DrawnElement::Kind::Control || e.kind == cm::UiLayer::DrawnElement::Kind::Label;
        EXPECT_GT(drawnText, 0u) << name << ": no control or label was drawn";
        for (const auto& p : problems) ADD_FAILURE() << name << " at " << sizeName() << ": " << p;
        if (!keepDir.empty()) {
            fs::create_directories(keepDir);
            std::string e;
            EXPECT_TRUE(window.writeScreenshot(keepDir + "/" + name + "-" + sizeName() + ".png", e)) << e;
        }
        window.present();
        window.detach(engine);
        ++screens;
    }

    cm::Engine engine;
    cm::GameWindow window;
    std::string keepDir;
    int screens = 0;
};

class PlayWindow : public GameInAWindow, public ::testing::WithParamInterface<Size> {
protected:
    Size size() const override { return GetParam(); }
};

TEST_P(PlayWindow, EveryScreenKeepsItsControlsInsideTheWindowApartAndClearOfTheBanner) {
    game::ScenarioScript script;
    std::string error;
    ASSERT_TRUE(game::parseScenario("walk", kWalk, script, error)) << error;
    game::ScenarioRunner runner(engine, script, 1.0f / 60);
    runner.frame = [&](float seconds) {
        window.pollEvents(engine);
        engine.runFrame(seconds);
    };
    // Keys go through the window's UI, as a player's do (Escape closes the panel in front).
    runner.key = [&](int code, bool down) { window.keyEvent(engine, code, down); };
    runner.screenshot = [&](const std::string& name) { look(name); };
    EXPECT_TRUE(runner.runAll()) << runner.failure();
    int marked = 0;
    for (const auto& c : script.commands) marked += c.words[0] == "screenshot";
    EXPECT_EQ(screens, marked) << "the walk stopped before its last screen";
}

// The window size and full screen chosen in the settings panel take effect at once.
TEST_F(GameInAWindow, TheWindowFollowsTheSizeChosenInTheSettings) {
    game::ScenarioScript script;
    std::string error;
    ASSERT_TRUE(game::parseScenario("settings", "load Menu\nwait 2\nclick MenuCanvas/Settings\nwait 2\n"
                                                "click MenuCanvas/SettingsPanel/WindowSize\nwait 2\n", script, error)) << error;
    game::ScenarioRunner runner(engine, script, 1.0f / 60);
    runner.frame = [&](float seconds) {
        window.pollEvents(engine);
        engine.runFrame(seconds);
    };
    ASSERT_TRUE(runner.runAll()) << runner.failure();
    for (int i = 0; i < 30 && window.windowWidth() != 1600; ++i) runner.frame(1.0f / 60);
    EXPECT_EQ(window.windowWidth(), 1600);
    EXPECT_EQ(window.windowHeight(), 900);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayWindow, ::testing::Values(Size{800, 600}, Size{1280, 720}, Size{1920, 1080}),
                         [](const auto& info) { return std::to_string(info.param.width) + "x" + std::to_string(info.param.height); });

}  // namespace
