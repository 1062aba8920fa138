// The world's own screens in a real window at the three sizes players use: the find mission's
// offer and finish, the parkour offer and the rubbish prompts and tally each sit inside the
// window, clear of the advert banner and of the controls on screen with them; and the city's
// pedestrians (one knocked down by a car) and the fair are seen from the street. Screenshots are
// kept with COBBLE_KEEP_SCREENSHOTS=DIR. Without a display these skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "frontend/ui_layout.h"
#include "frontend/window.h"
#include "missions/rubbish.h"
#include "platform/core/engine.h"
#include "platform/navigation/agent.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/render.h"
#include "platform/scenefile/scene_file.h"
#include "platform/ui/ui.h"
#include "world/pedestrians.h"
#include "tests/support/window_layout.h"

namespace {

using cm::testing::Size;
using cm::testing::screenRectOf;
using cm::testing::intersects;

// Half a pixel of slack on each side absorbs rounding from the canvas scale: in an 800 wide window
// a right edge at 800.4 passes and one at 800.6 fails.
bool inside(const cm::ScreenRect& r, const cm::ScreenRect& outer) {
    return r.x0 >= outer.x0 - 0.5f && r.y0 >= outer.y0 - 0.5f && r.x1 <= outer.x1 + 0.5f && r.y1 <= outer.y1 + 0.5f;
}
// Climbs the parent chain from the object itself, so the root counts as below itself; reaching a
// null parent means the object belongs to another tree.
bool below(const cm::SceneObject& o, const cm::SceneObject& root) {
    for (const cm::SceneObject* p = &o; p; p = p->parent())
        if (p == &root) return true;
    return false;
}

class WorldWindow : public ::testing::TestWithParam<Size> {
protected:
    // The skip and the ASSERT macros return from here at once, and GoogleTest still calls TearDown
    // afterwards. The leak bracket therefore opens before the display check, so that the closing
    // macro in TearDown has its partner on those paths too.
    void SetUp() override {
        COBBLE_LEAKS_IGNORED_BEGIN();
        if (!cm::displayAvailable()) GTEST_SKIP() << "no display (run under scripts/with-xvfb.sh)";
        // The last argument 0 keeps a driver that the environment has already chosen.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        engine.log.echo = false;
        game::SetupOptions options;
        options.dataDir = "-";
        options.headless = false;
        ASSERT_EQ(game::setupEngine(engine, options).error, "");
        // Both preferences are written before the scene loads, so whatever reads them during
        // loading already finds them set.
        engine.preferences.setInt("startanimmanager", 1);
        engine.preferences.setInt("alreadyRated", 1);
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
        frames(3);
        // Eight seconds are run without drawing, which spares the rendering; the three drawn
        // frames after it bring the window up to date before a test measures or shoots.
        seconds(8);   // past the city's opening title
        frames(3);
    }
    void TearDown() override {
        // The window is still closed when SetUp skipped or failed before opening it, so detaching
        // and closing depend on this check.
        if (window.isOpen()) {
            window.detach(engine);
            window.close();
        }
        COBBLE_LEAKS_IGNORED_END();
    }
    void frames(int n) { cm::testing::drawFrames(engine, window, n); }
    // Runs a while without drawing (the game's own time).
    void seconds(float s) { cm::testing::runUndrawn(engine, window, s); }
    std::vector<uint8_t> shoot(const std::string& name) {
        return cm::testing::shootFrame(engine, window, keepDir, cm::testing::shotName("world", name, GetParam()));
    }
    // A measure of how varied a picture is: it looks at one pixel in 13 and keeps the top four
    // bits of red, green and blue, so small shading differences fall together. A pixel of 200,
    // 100, 50 becomes 12, 6, 3, stored as 0xC63. A blank frame gives 1.
    static size_t colours(const std::vector<uint8_t>& rgba) {
        std::set<int> c;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4 * 13) c.insert((rgba[i] >> 4) << 8 | (rgba[i + 1] >> 4) << 4 | (rgba[i + 2] >> 4));
        return c.size();
    }
    // An object without a screen rectangle is recorded as a failure, but the test runs on with
    // whatever the rectangle then holds, because a function that returns a value cannot use the
    // ASSERT macros.
    cm::ScreenRect rectOf(cm::SceneObject& o) {
        cm::ScreenRect r;
        EXPECT_TRUE(screenRectOf(o, width(), height(), r)) << o.path();
        return r;
    }
    float width() const { return static_cast<float>(window.windowWidth()); }
    float height() const { return static_cast<float>(window.windowHeight()); }
    cm::ScreenRect bannerStrip() const {
        // The strip is 800 by 64 canvas units, centred at the top and scaled with the 1280 by 720
        // canvas. At scale 1 in a 1280 wide window it covers x 240 to 1040 and y 0 to 64.
        float s = cm::canvasFrame(1280, 720, width(), height()).scale;
        return {width() / 2 - 400 * s, 0, width() / 2 + 400 * s, 64 * s};
    }

    // Declared before the window, so it is destroyed after the window that was attached to it.
    cm::Engine engine;
    cm::GameWindow window;
    // Stays empty unless the environment variable is set; every shot passes it on to the shared
    // helper.
    std::string keepDir;
};

TEST_P(WorldWindow, TheOffersPromptsAndTallyFitTheWindowClearOfTheBannerAndOtherControls) {
    const cm::ScreenRect screen{0, 0, width(), height()};
    // Shown by hand here: the components that show and hide them look away.
    engine.find("Player")->getComponent<game::PieceCarrier>()->setEnabled(false);
    engine.find("RubbishCanvas/Tally")->getComponent<game::RubbishTally>()->setEnabled(false);
    const char* screens[] = {"FindCanvas/FindOffer", "FindCanvas/FindFinish", "FindCanvas/ParkourOffer",
                             "RubbishCanvas/PickUp", "RubbishCanvas/Drop", "RubbishCanvas/Tally/Panel"};
    for (const char* path : screens) {
        SCOPED_TRACE(path);
        cm::SceneObject* panel = engine.find(path);
        ASSERT_NE(panel, nullptr);
        panel->setActive(true);
        // The panel is measured after two frames have run with it active, not straight after
        // switching it on.
        frames(2);
        const cm::ScreenRect r = rectOf(*panel);
        EXPECT_TRUE(inside(r, screen)) << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1;
        EXPECT_FALSE(intersects(r, bannerStrip()));
        // Its own texts and buttons lie inside it.
        std::vector<cm::SceneObject*> stack(panel->children().begin(), panel->children().end());
        // Walks the panel's whole subtree with an explicit stack. A child without a UiRect is not
        // measured itself, but its children are still visited.
        while (!stack.empty()) {
            cm::SceneObject* c = stack.back();
            stack.pop_back();
            if (c->getComponent<cm::UiRect>()) { EXPECT_TRUE(inside(rectOf(*c), r)) << c->path() << " is cut off"; }
            for (auto* g : c->children()) stack.push_back(g);
        }
        // No other control on screen now lies under it.
        engine.forEachObject([&](cm::SceneObject& o) {
            auto* control = o.getComponent<cm::Control>();
            // Left out are hidden controls, the panel with its own descendants, and whatever lies
            // under the map canvas. A control that is disabled but still shown does count.
            if (!control || !o.activeInHierarchy() || below(o, *panel) || o.path().rfind("MapCanvas/", 0) == 0) return;
            cm::ScreenRect other;
            // Controls lying wholly outside the window cannot be covered in view, so they are
            // passed over.
            if (screenRectOf(o, width(), height(), other) && intersects(other, screen)) {
                EXPECT_FALSE(intersects(r, other)) << "covers " << o.path();
            }
        });
        std::string name = path;
        // Slashes would read as folders in a file name, so "FindCanvas/FindOffer" is shot as
        // "FindCanvas-FindOffer".
        for (auto& ch : name)
            if (ch == '/') ch = '-';
        shoot(name);
        // Hidden again before the next round; otherwise this panel's buttons would count as
        // controls under the next panel.
        panel->setActive(false);
    }
}

TEST_P(WorldWindow, PedestriansWalkTheSquareAndOneHitByACarLiesOnTheGround) {
    cm::SceneObject* camera = engine.find("Main Camera");
    ASSERT_NE(camera, nullptr);
    // With its other components off, nothing on the camera moves it away from the poses set by
    // hand below.
    for (const auto& c : camera->components())
        if (!dynamic_cast<cm::Camera*>(c.get())) c->setEnabled(false);
    seconds(4);
    // The nearest walking pedestrian to the player's start, seen from a few steps away.
    game::AICharacterControl1* nearest = nullptr;
    float best = 1e9f;
    for (auto* p : engine.findComponents<game::AICharacterControl1>()) {
        float d = cm::distance(p->transform().position(), {1420, 50, 1480});
        // The strict comparison keeps the first pedestrian found when two are equally near.
        if (d < best) best = d, nearest = p;
    }
    ASSERT_NE(nearest, nullptr);
    cm::SceneObject& victim = nearest->object();
    // Speed zero holds the pedestrian in place, so the position read a second later still serves
    // for aiming both the camera and the car.
    victim.getComponent<cm::NavMeshAgent>()->speed = 0;
    seconds(1);
    const cm::Vec3 at = victim.transform().position();
    camera->transform().setPosition(at + cm::Vec3{-6, 2.2f, -6});
    camera->transform().lookAt(at + cm::Vec3{0, 0.8f, 0});
    frames(3);
    EXPECT_GT(colours(shoot("pedestrian")), 40u);

    auto* loader = dynamic_cast<cm::SceneFileLoader*>(engine.sceneLoader());
    std::string error;
    auto car = loader->loadTemplate("templates/cars/car5.json", error);
    ASSERT_TRUE(car) << error;
    // The car starts 9 units south of the pedestrian and is sent north at 15 units a second, so at
    // that speed it arrives after about 0.6 s, well within the 4 s that follow.
    cm::SceneObject& c = engine.spawn(*car, at + cm::Vec3{0, 0.45f, -9}, cm::Quat::identity());
    frames(1);
    c.getComponent<cm::RigidBody>()->setVelocity({0, 0, 15});
    seconds(4);
    // Being knocked down shows as the walking component having gone. It is looked up afresh
    // through the object, since the pointer found earlier may no longer be valid.
    EXPECT_FALSE(victim.getComponent<game::AICharacterControl1>()) << "knocked down";
    cm::SceneObject* hips = victim.findDescendant("Character/Armature/Hips");
    ASSERT_NE(hips, nullptr);
    const cm::Vec3 lying = hips->transform().position();
    EXPECT_LT(lying.y, 50.5f);
    // The car is removed before the second picture so that it cannot hide the body.
    engine.destroy(c);
    camera->transform().setPosition(lying + cm::Vec3{-3, 2, -3});
    camera->transform().lookAt(lying);
    frames(3);
    EXPECT_GT(colours(shoot("ragdoll")), 40u);

    // The fair: the Ferris wheel turning, the lamps, the prize signs.
    camera->transform().setPosition({1440, 54, 1858});
    camera->transform().setEulerAngles({-8, -30, 0});
    frames(3);
    EXPECT_GT(colours(shoot("fair")), 50u);
}

// Each test runs once per size. The generated suffix, such as 800x600, uses letters and digits
// because GoogleTest does not accept other punctuation in parameter names.
INSTANTIATE_TEST_SUITE_P(Sizes, WorldWindow, ::testing::Values(Size{800, 600}, Size{1280, 720}, Size{1920, 1080}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
