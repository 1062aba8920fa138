// The water, the boat, the balloon and the jetpack in a real window at the three sizes players
// use: the water's picture moves with the time (and stands still at a scroll speed of 0), and
// with each vehicle's controls up every button the player can see sits inside the window, clear
// of the others and of the map. The screenshots (kept with COBBLE_KEEP_SCREENSHOTS=DIR) show the
// boat at its jetty and racing, the balloon over the park and the jetpack in flight. Without a
// display these skip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "frontend/ui_layout.h"
#include "frontend/window.h"
#include "platform/core/engine.h"
#include "platform/kits/vehicle/follow_camera.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "missions/boat_mission.h"
#include "vehicles/water_effects.h"
#include "tests/support/window_layout.h"

namespace {

using cm::testing::Size;
using cm::testing::screenRectOf;
using cm::testing::intersects;

using game::boatMission;
class VehiclesWindow : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override {
        COBBLE_LEAKS_IGNORED_BEGIN();
        if (!cm::displayAvailable()) GTEST_SKIP() << "no display (run under scripts/with-xvfb.sh)";
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        boatMission::wallNumber = 0;   // a static: the last size's race would still count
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
        if (const char* keep = std::getenv("COBBLE_KEEP_SCREENSHOTS")) keepDir = keep;
        // Past the first-visit welcome and the opening panel that follows it, without drawing.
        for (int i = 0; i < 3; ++i) engine.runFrame(1.0f / 60);
        if (cm::SceneObject* go = engine.find("ShopCanvas/FirstAnim/Go"); go && go->activeInHierarchy()) {
            engine.queuePointerPress(*go);
            run(8);
        }
        window.attach(engine);
        frames(1);
    }
    void TearDown() override {
        if (window.isOpen()) {
            window.detach(engine);
            window.close();
        }
        COBBLE_LEAKS_IGNORED_END();
    }
    // Game time without drawing (a quick way through a walk or a flight).
    void run(float seconds) { cm::testing::runUndrawn(engine, window, seconds); }
    void frames(int n) { cm::testing::drawFrames(engine, window, n); }
    std::vector<uint8_t> shoot(const std::string& name) {
        return cm::testing::shootFrame(engine, window, keepDir, cm::testing::shotName("vehicles", name, GetParam()));
    }
    float width() const { return static_cast<float>(window.windowWidth()); }
    float height() const { return static_cast<float>(window.windowHeight()); }
    cm::SceneObject& at(const char* path) {
        cm::SceneObject* o = engine.find(path);
        if (!o) throw std::runtime_error(std::string("no object at ") + path);
        return *o;
    }
    // A click: pressed for a frame, then let go (without drawing).
    void press(const char* path) {
        engine.queuePointerPress(at(path));
        run(1.0f / 60);
        engine.queuePointerRelease(at(path));
        run(1.0f / 60);
    }
    // Every button the player can see now must sit inside the window; the vehicles' own must keep
    // clear of every other one, of the minimap and of the balances (at least `ownControls` shown).
    void expectTheControlsClear(const char* what, int ownControls = 1) {
        SCOPED_TRACE(what);
        std::vector<std::pair<std::string, cm::ScreenRect>> shown;
        engine.forEachObject([&](cm::SceneObject& o) {
            auto* control = o.getComponent<cm::Control>();
            if (!control || !control->enabled() || !o.activeInHierarchy()) return;
            if (o.path().rfind("MapCanvas/", 0) == 0) return;
            cm::ScreenRect r;
            if (!screenRectOf(o, width(), height(), r)) return;
            if (r.x1 <= 0 || r.x0 >= width() || r.y1 <= 0 || r.y0 >= height()) return;   // slid out of view
            shown.push_back({o.path(), r});
        });
        EXPECT_GE(shown.size(), 4u);
        cm::ScreenRect minimap, balances;
        ASSERT_TRUE(screenRectOf(at("MapCanvas/Minimap"), width(), height(), minimap));
        ASSERT_TRUE(screenRectOf(at("HUD/Balances"), width(), height(), balances));
        // The vehicles' own controls against everything else on screen.
        auto ours = [](const std::string& path) {
            for (const char* canvas : {"BoatUI/", "BalloonCanvas/", "JetpackCanvas/"})
                if (path.rfind(canvas, 0) == 0) return true;
            return false;
        };
        int own = 0;
        for (size_t i = 0; i < shown.size(); ++i) {
            const auto& [path, r] = shown[i];
            EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= width() && r.y1 <= height()) << path << " is cut off";
            if (!ours(path)) continue;
            ++own;
            EXPECT_FALSE(intersects(r, minimap)) << path << " lies under the minimap";
            EXPECT_FALSE(intersects(r, balances)) << path << " lies under the balances";
            for (size_t k = 0; k < shown.size(); ++k)
                if (k != i && (!ours(shown[k].first) || k > i)) {
                    EXPECT_FALSE(intersects(r, shown[k].second)) << path << " overlaps " << shown[k].first;
                }
        }
        if (ownControls) { EXPECT_GE(own, ownControls); }
    }
    // The player's camera looks that way (degrees about the vertical, 0 north).
    void lookFrom(float yaw) { at("Main Camera").getComponent<cm::PlayerFollowCamera>()->yaw = yaw; }
    // Freezes the player's camera (its follow component off) at a place and a view.
    void holdCamera(cm::Vec3 position, cm::Vec3 angles) {
        cm::SceneObject& camera = at("Main Camera");
        for (const auto& c : camera.components())
            if (!dynamic_cast<cm::Camera*>(c.get())) c->setEnabled(false);
        camera.transform().setPosition(position);
        camera.transform().setEulerAngles(angles);
    }

    cm::Engine engine;
    cm::GameWindow window;
    std::string keepDir;
};

// How much of a picture's middle band changed between two pictures, 0..1.
float changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
    int diff = 0, all = 0;
    for (int y = h / 2; y < h * 3 / 4; y += 2)
        for (int x = w / 8; x < w * 7 / 8; x += 2) {
            size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
            ++all;
            if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 6) ++diff;
        }
    return all ? static_cast<float>(diff) / static_cast<float>(all) : 0;
}

TEST_P(VehiclesWindow, TheWaterPictureMovesWithTheTimeAndStandsStillAtZero) {
    // Looking down at the open harbour; the player is far away on the square.
    holdCamera({1680, 52, 1730}, {35, -30, 0});
    run(2 / 60.0f);
    int w = window.windowWidth(), h = window.windowHeight();
    std::vector<uint8_t> first = shoot("water");
    // Mostly blue below the horizon.
    int blue = 0, all = 0;
    for (int y = h / 2; y < h * 3 / 4; y += 4)
        for (int x = w / 8; x < w * 7 / 8; x += 4) {
            size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
            ++all;
            blue += first[i + 2] > first[i] + 20 && first[i + 2] > first[i + 1];
        }
    EXPECT_GT(blue, all * 3 / 4) << "the harbour's water";
    run(1.5f);
    std::vector<uint8_t> later = shoot("water-later");
    EXPECT_GT(changed(first, later, w, h), 0.2f) << "the picture has moved on";

    for (auto* s : engine.findComponents<game::WaterScroller>()) s->scrollSpeed = 0;
    run(1 / 60.0f);
    std::vector<uint8_t> still = shoot("water-still");
    run(1.5f);
    std::vector<uint8_t> stillLater = shoot("water-still-later");
    EXPECT_LT(changed(still, stillLater, w, h), 0.02f) << "at a scroll speed of 0 nothing moves";
}

TEST_P(VehiclesWindow, TheBoatAtItsJettyAndInTheRace) {
    cm::SceneObject& player = at("Player");
    player.transform().setPosition({1791.5f, 41.6f, 1729});
    player.transform().setEulerAngles({0, -90, 0});
    lookFrom(-100);
    run(1);
    run(3 / 60.0f);
    ASSERT_TRUE(at("DrivingCanvas/GetIn").activeSelf());
    shoot("boat-jetty");
    expectTheControlsClear("at the jetty", 0);

    press("DrivingCanvas/GetIn");
    engine.input.overrideAxis("DriveThrottle", 1);
    engine.input.overrideAxis("DriveSteer", -1);
    run(1.5f);
    engine.input.overrideAxis("DriveSteer", 0);
    run(0.5f);
    ASSERT_TRUE(at("BoatUI/Offer").activeSelf());
    run(2 / 60.0f);
    shoot("boat-offer");
    expectTheControlsClear("the race offered", 4);

    press("BoatUI/Offer/Start");
    run(1);
    engine.input.overrideAxis("DriveThrottle", 0.4f);
    run(30 / 60.0f);
    ASSERT_TRUE(at("BoatUI/Progress").activeSelf());
    std::vector<uint8_t> race = shoot("boat-race");
    expectTheControlsClear("racing", 0);
    engine.input.clearOverride("DriveThrottle");
    engine.input.clearOverride("DriveSteer");
}

TEST_P(VehiclesWindow, TheBalloonOverThePark) {
    at("Player").transform().setPosition({1567.9f, 50.1f, 1935});
    run(0.5f);
    ASSERT_TRUE(at("BalloonCanvas/Board").activeSelf());
    run(2 / 60.0f);
    expectTheControlsClear("offered the balloon");
    press("BalloonCanvas/Board");
    press("BalloonCanvas/Flight/Up");
    run(2.5f);
    press("BalloonCanvas/Flight/Forward");
    run(20 / 60.0f);
    shoot("balloon");
    expectTheControlsClear("flying the balloon", 6);
}

TEST_P(VehiclesWindow, TheJetpackInFlight) {
    at("Player").transform().setPosition({1660, 50.1f, 1923.4f});
    run(0.5f);
    ASSERT_TRUE(at("JetpackCanvas/JetButton").activeSelf());
    press("JetpackCanvas/JetButton");
    press("JetpackCanvas/Flight/Mission");
    run(0.5f);
    press("JetpackCanvas/MissionTab/Details");
    press("JetpackCanvas/MissionInfo/Start");
    engine.queuePointerPress(at("JetpackCanvas/Flight/Up"));
    run(3);
    engine.queuePointerRelease(at("JetpackCanvas/Flight/Up"));
    engine.queuePointerPress(at("JetpackCanvas/Flight/Forward"));
    run(1);
    run(20 / 60.0f);
    shoot("jetpack");
    expectTheControlsClear("flying the jetpack", 12);
    engine.queuePointerRelease(at("JetpackCanvas/Flight/Forward"));
    press("JetpackCanvas/Flight/Mission");
    run(0.5f);
    run(2 / 60.0f);
    shoot("jetpack-mission-tab");
    expectTheControlsClear("the mission tab out");
}

INSTANTIATE_TEST_SUITE_P(Sizes, VehiclesWindow, ::testing::Values(Size{800, 600}, Size{1280, 720}, Size{1920, 1080}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
