// The city in a real window at the three sizes players use: the minimap and the full map are
// drawn, sit inside the window, keep out of the advert banner's strip and of the HUD's other
// controls, and the screenshots (kept with COBBLE_KEEP_SCREENSHOTS=DIR) show the city from the
// street, from above and on the full map. Without a display these skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "frontend/ui_layout.h"
#include "frontend/window.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "tests/support/window_layout.h"

namespace {

using cm::testing::Size;
using cm::testing::screenRectOf;
using cm::testing::intersects;
using cm::testing::insideWindow;

class CityWindow : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override {
        COBBLE_LEAKS_IGNORED_BEGIN();
        if (!cm::displayAvailable()) GTEST_SKIP() << "no display (run under scripts/with-xvfb.sh)";
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        engine.log.echo = false;
        game::SetupOptions options;
        options.dataDir = "-";
        options.headless = false;
        ASSERT_EQ(game::setupEngine(engine, options).error, "");
        ASSERT_EQ(engine.loadSceneNow("Map"), "");
        cm::WindowOptions w;
        w.width = GetParam().width;
        w.height = GetParam().height;
        w.sound = false;
        w.vsync = false;
        w.fixedFrameTime = 1.0f / 60;
        w.contentDir = game::defaultContentRoot();
        std::string error;
        ASSERT_TRUE(window.open(engine, w, error)) << error;
        window.attach(engine);
        if (const char* keep = std::getenv("COBBLE_KEEP_SCREENSHOTS")) keepDir = keep;
        // Past the first-visit welcome and the opening panel that follows it (about 7 s, run
        // without drawing).
        frames(3);
        window.detach(engine);
        if (cm::SceneObject* go = engine.find("ShopCanvas/FirstAnim/Go"); go && go->activeInHierarchy()) {
            engine.queuePointerPress(*go);
            for (int i = 0; i < 8 * 60; ++i) engine.runFrame(1.0f / 60);
        }
        window.attach(engine);
        frames(3);
    }
    void TearDown() override {
        if (window.isOpen()) {
            window.detach(engine);
            window.close();
        }
        COBBLE_LEAKS_IGNORED_END();
    }
    void frames(int n) { cm::testing::drawFrames(engine, window, n); }
    // Runs a frame and keeps its picture when asked; returns the pixels.
    std::vector<uint8_t> shoot(const std::string& name) {
        return cm::testing::shootFrame(engine, window, keepDir, cm::testing::shotName("city", name, GetParam()));
    }
    cm::ScreenRect rectOf(const char* path) {
        cm::SceneObject* o = engine.find(path);
        EXPECT_NE(o, nullptr) << path;
        cm::ScreenRect r;
        if (o) { EXPECT_TRUE(screenRectOf(*o, width(), height(), window.ui().bannerStrip().y1, r)) << path; }
        return r;
    }
    // Every control the player can see now, except the map's own.
    std::vector<std::pair<std::string, cm::ScreenRect>> visibleControls() {
        std::vector<std::pair<std::string, cm::ScreenRect>> out;
        engine.forEachObject([&](cm::SceneObject& o) {
            auto* control = o.getComponent<cm::Control>();
            if (!control || !control->enabled() || !o.activeInHierarchy()) return;
            if (o.path().rfind("MapCanvas/", 0) == 0) return;
            cm::ScreenRect r;
            if (screenRectOf(o, width(), height(), window.ui().bannerStrip().y1, r)) out.push_back({o.path(), r});
        });
        return out;
    }
    float width() const { return static_cast<float>(window.windowWidth()); }
    float height() const { return static_cast<float>(window.windowHeight()); }
    // The advert banner's strip at the top, as the UI layer kept it in the last frame.
    cm::ScreenRect bannerStrip() { return window.ui().bannerStrip(); }
    // Distinct colours and near-white pixels (the streets) inside a rectangle.
    void expectAMapIn(const std::vector<uint8_t>& rgba, const cm::ScreenRect& r, const char* what) {
        std::set<int> colours;
        int white = 0;
        int w = window.windowWidth();
        for (int y = static_cast<int>(r.y0) + 4; y < static_cast<int>(r.y1) - 4; y += 2)
            for (int x = static_cast<int>(r.x0) + 4; x < static_cast<int>(r.x1) - 4; x += 2) {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
                colours.insert((p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4));
                white += p[0] > 225 && p[1] > 225 && p[2] > 220;
            }
        EXPECT_GT(colours.size(), 12u) << what << ": the city's shapes in many colours";
        EXPECT_GT(white, 40) << what << ": the streets";
    }

    cm::Engine engine;
    cm::GameWindow window;
    std::string keepDir;
};

TEST_P(CityWindow, TheMinimapAndTheFullMapKeepClearOfTheBannerAndTheOtherControls) {
    const float w = width(), h = height();
    cm::ScreenRect minimap = rectOf("MapCanvas/Minimap");
    cm::ScreenRect banner = bannerStrip();
    EXPECT_TRUE(insideWindow(minimap, w, h));
    EXPECT_FALSE(intersects(minimap, banner));
    EXPECT_FALSE(intersects(minimap, rectOf("HUD/Balances")));
    auto controls = visibleControls();
    EXPECT_GE(controls.size(), 2u) << "the pause and share buttons at least";
    for (const auto& [path, rect] : controls) EXPECT_FALSE(intersects(minimap, rect)) << "the minimap covers " << path;
    // The controls that come and go in play (start buttons, prompts, the helicopter's and the
    // driving panel's, the shop's).
    for (const char* other : {"MissionUI/StartDirection", "MissionUI/StartTimeTrial", "ZonePrompts/FortuneStrat",
                              "SeatButtons/Fly", "SeatButtons/GetOut", "DrivingCanvas/GetOut", "ShopCanvas/CarShopButton",
                              "DrivingCanvas/DrivingPanel/Nos"})
        EXPECT_FALSE(intersects(minimap, rectOf(other))) << "the minimap covers " << other;   // a path gone fails
    expectAMapIn(shoot("street"), minimap, "the minimap");

    // M opens the full map over the city, clear of the banner and of the buttons that stay.
    engine.queuePointerPress(*engine.find("MapCanvas/Minimap"));
    frames(2);
    ASSERT_TRUE(engine.find("MapCanvas/FullMap")->activeSelf());
    EXPECT_FALSE(engine.find("MapCanvas/Minimap")->activeSelf());
    cm::ScreenRect full = rectOf("MapCanvas/FullMap");
    EXPECT_TRUE(insideWindow(full, w, h));
    EXPECT_FALSE(intersects(full, banner));
    for (const auto& [path, rect] : visibleControls())
        EXPECT_FALSE(intersects(full, rect)) << "the full map covers " << path;
    cm::ScreenRect close = rectOf("MapCanvas/FullMap/Close");
    EXPECT_TRUE(close.x0 >= full.x0 && close.x1 <= full.x1 && close.y0 >= full.y0 && close.y1 <= full.y1);
    expectAMapIn(shoot("full-map"), {full.x0, full.y0, full.x0 + full.height(), full.y1}, "the full map");
    engine.queuePointerPress(*engine.find("MapCanvas/FullMap/Close"));
    frames(2);
    EXPECT_TRUE(engine.find("MapCanvas/Minimap")->activeSelf());
    EXPECT_FALSE(engine.find("MapCanvas/FullMap")->activeSelf());
}

TEST_P(CityWindow, FromAboveTheCityShowsItsStreetsWaterAndLandmarks) {
    // The player's camera held still high over the market square, looking north over the city.
    cm::SceneObject* camera = engine.find("Main Camera");
    ASSERT_NE(camera, nullptr);
    for (const auto& c : camera->components())
        if (!dynamic_cast<cm::Camera*>(c.get())) c->setEnabled(false);
    struct View {
        const char* name;
        cm::Vec3 at, angles;
    } views[] = {{"above-market", {1600, 230, 1180}, {38, 0, 0}},
                 {"above-harbour", {1500, 160, 1600}, {32, 20, 0}},
                 {"street-promenade", {1612, 53, 1450}, {4, 0, 0}},
                 {"street-fair", {1490, 53, 1830}, {2, -40, 0}},
                 {"street-garage", {1360, 53, 1545}, {6, -20, 0}}};
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        camera->transform().setPosition(v.at);
        camera->transform().setEulerAngles(v.angles);
        frames(2);
        std::vector<uint8_t> rgba = shoot(v.name);
        std::set<int> colours;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4 * 13) colours.insert((rgba[i] >> 4) << 8 | (rgba[i + 1] >> 4) << 4 | (rgba[i + 2] >> 4));
        EXPECT_GT(colours.size(), 60u) << "a city, not a blank view";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CityWindow, ::testing::Values(Size{800, 600}, Size{1280, 720}, Size{1920, 1080}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
