// These open a real window: under Xvfb (scripts/with-xvfb.sh) Mesa gives a GLES 3.0 context.
// Without a display they skip.

#include "frontend/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "frontend/view_math.h"
#include "platform/core/engine.h"
#include "platform/models/model.h"
#include "platform/render/render.h"
#include "platform/ui/overlay.h"
#include "platform/ui/ui.h"
#include "tests/models/gltf_fixture.h"
#include "tests/support/window_layout.h"

namespace cm {
namespace {

// Counts the pointer events a control's object gets.
class PressRecorder : public Component {
public:
    int presses = 0, releases = 0;
    void onPointerPress() override { ++presses; }
    void onPointerRelease() override { ++releases; }
};

struct Pixel {
    int r, g, b;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        COBBLE_LEAKS_IGNORED_BEGIN();
        leaksIgnored = true;
        if (!displayAvailable()) GTEST_SKIP() << "no display (run under scripts/with-xvfb.sh)";
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        engine.log.echo = false;
        registerUiTypes(engine.types);
        registerRenderTypes(engine.types);
    }
    void TearDown() override {
        if (window.isOpen()) {
            window.detach(engine);
            window.close();
        }
        if (leaksIgnored) COBBLE_LEAKS_IGNORED_END();
    }

    void open(bool desktopGL = false) {
        WindowOptions o;
        o.width = 960;
        o.height = 540;
        o.vsync = false;
        o.sound = false;
        o.preferDesktopGL = desktopGL;
        std::string error;
        ASSERT_TRUE(window.open(engine, o, error)) << error;
        window.attach(engine);
    }

    // A small town square: ground, a red and a blue box, a yellow ball, a sun, a canvas with a
    // balance panel and label, and a "Play" control that hides the panel.
    void buildScene() {
        SceneObject& cam = engine.createObject("Main Camera");
        cam.transform().setPosition({0, 7, -16});
        cam.transform().setEulerAngles({22, 0, 0});
        camera = &cam.addComponent<Camera>();

        SceneObject& sun = engine.createObject("Sun");
        sun.transform().setEulerAngles({50, -40, 0});
        sun.addComponent<Light>();
        Environment& env = engine.createObject("Environment").addComponent<Environment>();
        env.fogStart = 60;
        env.fogEnd = 300;

        SceneObject& ground = engine.createObject("Ground");
        auto& g = ground.addComponent<MeshRenderer>();
        g.mesh = "ground";
        g.size = {400, 1, 400};
        g.color = {0.42f, 0.62f, 0.33f, 1};

        SceneObject& red = engine.createObject("Red");
        red.transform().setPosition({-3, 1.5f, 0});
        auto& rb = red.addComponent<MeshRenderer>();
        rb.size = {2, 3, 2};
        rb.color = {0.85f, 0.15f, 0.12f, 1};
        redBox = &red;

        SceneObject& blue = engine.createObject("Blue");
        blue.transform().setPosition({4, 2.5f, 4});
        blue.transform().setEulerAngles({0, 30, 0});
        auto& bb = blue.addComponent<MeshRenderer>();
        bb.size = {3, 5, 3};
        bb.color = {0.2f, 0.35f, 0.85f, 1};

        SceneObject& ball = engine.createObject("Ball");
        ball.transform().setPosition({0.5f, 1, -3});
        auto& sb = ball.addComponent<MeshRenderer>();
        sb.mesh = "sphere";
        sb.size = {2, 2, 2};
        sb.color = {0.95f, 0.8f, 0.15f, 1};

        SceneObject& canvasObject = engine.createObject("Canvas");
        canvasObject.addComponent<Canvas>();
        SceneObject& panelObject = engine.createObject("Balance", &canvasObject);
        auto& pr = panelObject.addComponent<UiRect>();
        pr.anchorMin = pr.anchorMax = pr.pivot = {0, 1, 0};
        pr.offset = {20, -20, 0};
        pr.size = {360, 90, 0};
        panelObject.addComponent<Panel>().color = {0.08f, 0.1f, 0.14f, 0.85f};
        panel = &panelObject;
        SceneObject& labelObject = engine.createObject("Coins", &panelObject);
        auto& lr = labelObject.addComponent<UiRect>();
        lr.anchorMin = {0, 0, 0};
        lr.anchorMax = {1, 1, 0};
        lr.size = {-20, 0, 0};
        auto& text = labelObject.addComponent<TextLabel>();
        text.text = "Coins 12500";
        text.fontSize = 40;
        text.color = {1, 0.86f, 0.3f, 1};
        label = &labelObject;

        SceneObject& playObject = engine.createObject("Play", &canvasObject);
        auto& cr = playObject.addComponent<UiRect>();
        cr.anchorMin = cr.anchorMax = {0.5f, 0, 0};
        cr.pivot = {0.5f, 0, 0};
        cr.offset = {0, 40, 0};
        cr.size = {260, 80, 0};
        auto& c = playObject.addComponent<Control>();
        c.label = "Play";
        c.key = "p";
        OperationCall hide;
        hide.target.reset(&panelObject);
        hide.op = "SetActive";
        hide.arg = false;
        c.onPress.push_back(hide);
        control = &c;
        recorder = &playObject.addComponent<PressRecorder>();
    }

    void canvasOff() { engine.find("Canvas")->setActive(false); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            window.pollEvents(engine);
            engine.runFrame(1.0f / 60);
        }
    }
    void capture() { ASSERT_TRUE(window.readPixels(pixels, width, height)); }
    // The captured pixel on the red box's front face (black, and a failure, if it is off screen).
    Pixel redBoxFront() {
        int x, y;
        if (!project(redBox->transform().position() + Vec3{0, 0, -1.01f}, x, y)) {
            ADD_FAILURE() << "the red box's front face is off screen";
            return {0, 0, 0};
        }
        return at(x, y);
    }
    Pixel at(int x, int y) const {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
    static int brightness(Pixel p) { return p.r + p.g + p.b; }
    // Where a world point lands in the last frame, in drawable pixels from the top.
    bool project(Vec3 world, int& x, int& y) const {
        const Transform& t = camera->transform();
        Mat4 vp = perspective(camera->fieldOfView, static_cast<float>(width) / height, camera->nearPlane,
                              camera->farPlane) *
                  viewMatrix(t.position(), t.rotation());
        float c[4];
        transformPoint(vp, world, c);
        if (c[3] <= 0) return false;
        x = static_cast<int>((c[0] / c[3] * 0.5f + 0.5f) * width);
        y = static_cast<int>((1 - (c[1] / c[3] * 0.5f + 0.5f)) * height);
        return x >= 0 && x < width && y >= 0 && y < height;
    }
    void pushMouse(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = static_cast<Sint32>(x);
        e.button.y = static_cast<Sint32>(y);
        e.button.which = 0;
        e.button.windowID = SDL_GetWindowID(window.sdlWindow());
        SDL_PushEvent(&e);
    }
    void pushKey(Uint32 type, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.windowID = SDL_GetWindowID(window.sdlWindow());
        SDL_PushEvent(&e);
    }

    bool leaksIgnored = false;
    Engine engine;
    GameWindow window;
    Camera* camera = nullptr;
    SceneObject* redBox = nullptr;
    SceneObject* panel = nullptr;
    SceneObject* label = nullptr;
    Control* control = nullptr;
    PressRecorder* recorder = nullptr;
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
};

TEST_F(WindowTest, OpensAGlesThreeContext) {
    open();
    EXPECT_TRUE(window.isGles()) << window.glDescription();
    EXPECT_NE(window.glDescription().find("OpenGL ES 3"), std::string::npos) << window.glDescription();
}

TEST_F(WindowTest, TheSceneLooksLikeAPlaceWithSkyGroundBoxesAndLabels) {
    open();
    buildScene();
    frames(3);
    capture();
    std::string error;
    auto png = std::filesystem::path(::testing::TempDir()) / "frontend-scene.png";
    ASSERT_TRUE(window.writeScreenshot(png.string(), error)) << error;
    if (const char* keep = std::getenv("COBBLE_KEEP_SCREENSHOTS")) window.writeScreenshot(std::string(keep) + "/frontend-scene.png", error);

    // Many colours, not a cleared screen.
    std::set<int> colours;
    for (size_t i = 0; i < pixels.size(); i += 4) colours.insert((pixels[i] >> 3) << 10 | (pixels[i + 1] >> 3) << 5 | pixels[i + 2] >> 3);
    EXPECT_GT(colours.size(), 200u);

    Pixel sky = at(width / 2, 8);
    EXPECT_GT(sky.b, sky.r) << "blue sky at the top";
    Pixel ground = at(width / 2 + width / 3, height - 150);
    EXPECT_GT(ground.g, ground.r) << "green ground below";
    EXPECT_GT(ground.g, ground.b);

    int x, y;
    ASSERT_TRUE(project(redBox->transform().position() + Vec3{0, 0, -1.01f}, x, y));
    Pixel red = at(x, y);
    EXPECT_GT(red.r, red.g + 60) << "the red box's front face at " << x << "," << y;
    EXPECT_GT(red.r, red.b + 60);

    // The label's glyphs are drawn over the dark panel: bright yellow pixels inside it.
    int labelPixels = 0;
    for (int py = 20; py < 110; ++py)
        for (int px = 20; px < 380; ++px) {
            Pixel p = at(px, py);
            if (p.r > 180 && p.g > 150 && p.b < 120) ++labelPixels;
        }
    EXPECT_GT(labelPixels, 300) << "the balance label's text";

    // The decoded file is the same picture.
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(png.string().c_str(), &w, &h, &n, 3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(data[0], pixels[0]);
    stbi_image_free(data);
}

TEST_F(WindowTest, AMousePressOnAControlRunsItsCallsAndReleaseFollows) {
    open();
    buildScene();
    frames(2);
    ScreenRect r;
    ASSERT_TRUE(window.ui().lastRectOf(control->object(), r));

    // A press beside the control does nothing.
    pushMouse(SDL_MOUSEBUTTONDOWN, r.x0 - 30, (r.y0 + r.y1) / 2);
    pushMouse(SDL_MOUSEBUTTONUP, r.x0 - 30, (r.y0 + r.y1) / 2);
    frames(1);
    EXPECT_EQ(control->presses(), 0);
    EXPECT_TRUE(panel->activeSelf());

    pushMouse(SDL_MOUSEBUTTONDOWN, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    frames(1);
    EXPECT_EQ(control->presses(), 1);
    EXPECT_EQ(recorder->presses, 1);
    EXPECT_EQ(recorder->releases, 0);
    EXPECT_FALSE(panel->activeSelf()) << "the control's call hid the panel";
    EXPECT_TRUE(engine.input.pointerHeld());

    // Released off the control: the release still goes to the control that was pressed.
    pushMouse(SDL_MOUSEBUTTONUP, 5, 5);
    frames(1);
    EXPECT_EQ(recorder->releases, 1);
    EXPECT_EQ(control->presses(), 1);
}

TEST_F(WindowTest, AControlsKeyPressesItAndIsShownOnIt) {
    open();
    buildScene();
    frames(2);
    pushKey(SDL_KEYDOWN, SDLK_p);
    frames(1);
    EXPECT_EQ(control->presses(), 1);
    EXPECT_TRUE(engine.input.key('p')) << "the game sees the key too";
    pushKey(SDL_KEYUP, SDLK_p);
    frames(1);
    EXPECT_EQ(recorder->releases, 1);

    // An inactive control does not take its key.
    control->object().setActive(false);
    frames(1);
    pushKey(SDL_KEYDOWN, SDLK_p);
    frames(1);
    EXPECT_EQ(control->presses(), 1);
}

TEST_F(WindowTest, APanelOverAControlTakesThePress) {
    open();
    buildScene();
    SceneObject& cover = engine.createObject("Cover", control->object().parent());
    auto& r = cover.addComponent<UiRect>();
    r.anchorMin = {0, 0, 0};
    r.anchorMax = {1, 1, 0};
    r.size = {0, 0, 0};
    cover.addComponent<Panel>().color = {0, 0, 0, 0.6f};
    frames(2);
    ScreenRect cr;
    ASSERT_TRUE(window.ui().lastRectOf(control->object(), cr));
    pushMouse(SDL_MOUSEBUTTONDOWN, (cr.x0 + cr.x1) / 2, (cr.y0 + cr.y1) / 2);
    frames(1);
    EXPECT_EQ(control->presses(), 0);
}

TEST_F(WindowTest, CamerasDrawInOrderOfDepth) {
    open();
    buildScene();
    // A second camera, drawn later, looks straight up: only sky is left.
    SceneObject& up = engine.createObject("Sky Camera");
    up.transform().setEulerAngles({-90, 0, 0});
    up.transform().setPosition({0, 5, 0});
    Camera& skyCam = up.addComponent<Camera>();
    skyCam.depth = 1;
    canvasOff();
    frames(2);
    capture();
    Pixel p = redBoxFront();
    EXPECT_GT(p.b, p.r) << "the later camera covers the first";

    // Below the first one instead, the scene shows again.
    skyCam.depth = -1;
    frames(2);
    capture();
    p = redBoxFront();
    EXPECT_GT(p.r, p.b + 60);
}

TEST_F(WindowTest, ShadowsDarkenTheGroundWhereThePresetAllows) {
    open();
    buildScene();
    canvasOff();
    // The ground just behind the tall blue box, away from the sun.
    Light* sun = engine.find("Sun")->getComponent<Light>();
    Vec3 d = sun->transform().forward();
    Vec3 spot = Vec3{4, 0, 4} + Vec3{d.x, 0, d.z}.normalized() * 3.2f;
    engine.qualityLevel = 2;   // shadows on
    frames(2);
    capture();
    int x, y;
    ASSERT_TRUE(project(spot, x, y));
    int shaded = brightness(at(x, y));
    engine.qualityLevel = 1;   // shadows off
    frames(2);
    capture();
    int lit = brightness(at(x, y));
    EXPECT_LT(shaded, lit * 0.8) << "ground at " << x << "," << y;
}

TEST_F(WindowTest, ACameraThatDrawsNoWorldLeavesThePictureOfTheOnesBelow) {
    open();
    buildScene();
    canvasOff();
    // Drawn later, over the first camera's picture, from right in front of the blue box.
    SceneObject& overlay = engine.createObject("Overlay Camera");
    overlay.transform().setPosition({4, 2.5f, -1});
    Camera& over = overlay.addComponent<Camera>();
    over.depth = 1;
    over.clearSky = false;
    frames(2);
    capture();
    Pixel p = redBoxFront();
    EXPECT_GT(p.b, p.r) << "a camera that draws the world covers the red box with the blue one";

    over.drawsWorld = false;
    frames(2);
    capture();
    p = redBoxFront();
    EXPECT_GT(p.r, p.b + 60) << "one that draws no world leaves the first camera's picture";
}

TEST_F(WindowTest, AMovingCasterOutOfViewStillShadowsTheGroundInView) {
    open();
    buildScene();
    canvasOff();
    // A low sun, and a pole behind the camera, moving a little every frame: its long shadow
    // reaches forward into the view.
    SceneObject& sunObject = *engine.find("Sun");
    sunObject.transform().setEulerAngles({20, -40, 0});
    Vec3 d = sunObject.transform().forward();
    SceneObject& pole = engine.createObject("Pole");
    auto& m = pole.addComponent<MeshRenderer>();
    m.size = {1, 8, 1};
    m.color = {0.5f, 0.5f, 0.5f, 1};
    const Vec3 base{10, 4, -25};
    const Vec3 high{base.x, 7.2f, base.z};
    Vec3 spot = high + d * (high.y / -d.y);   // the shadow of a point near its top
    engine.qualityLevel = 2;
    int x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
        pole.transform().setPosition(base + Vec3{0.05f * static_cast<float>(i % 2), 0, 0});
        frames(1);
    }
    ASSERT_EQ(window.renderStats().shadowMovers, 1) << "the pole counts as moving";
    capture();
    ASSERT_TRUE(project(spot, x, y));
    ASSERT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << "its shadow is out of view: " << x << "," << y;
    int shaded = brightness(at(x, y));
    engine.qualityLevel = 1;
    frames(2);
    capture();
    int lit = brightness(at(x, y));
    EXPECT_LT(shaded, lit * 0.8) << "ground at " << x << "," << y;
}

// Forty copies of a skinned triangle, each with its own two joints, drawn together: every copy
// must follow its own joints. The first model's vertices follow one joint each; in the second,
// the top vertex follows both joints half and half, and the second joint stands two units above
// the first, which stretches the triangle to twice its height.
TEST_F(WindowTest, SkinnedCopiesDrawnTogetherEachFollowTheirOwnJoints) {
    open();
    auto modelOf = [](bool blended) {
        testgltf::File f;
        f.addSkin(2);
        if (blended) {
            // The joints accessor's bytes start after the triangle (36 + 6, padded to 44); the
            // weights follow them.
            f.bin[44 + 8 + 1] = 1;
            float half[4] = {0.5f, 0.5f, 0, 0};
            std::memcpy(&f.bin[44 + 12 + 32], half, sizeof half);
        }
        std::string error;
        std::shared_ptr<Model> m = loadModelBytes(f.text(), blended ? "blended" : "rigid", error);
        EXPECT_TRUE(m) << error;
        return m;
    };
    std::shared_ptr<Model> rigid = modelOf(false), blended = modelOf(true);
    ASSERT_TRUE(rigid && blended);

    SceneObject& cam = engine.createObject("Main Camera");
    cam.transform().setPosition({0, 1.5f, 22});
    cam.transform().setEulerAngles({0, 180, 0});
    camera = &cam.addComponent<Camera>();
    std::vector<Vec3> places;
    for (int i = 0; i < 40; ++i) {
        Vec3 at{-14.0f + 1.5f * static_cast<float>(i % 20), i < 20 ? 0.0f : -3.5f, 0};
        places.push_back(at);
        bool stretched = i % 2 == 1;
        SceneObject& copy = engine.createObject("Copy" + std::to_string(i));
        SceneObject& j0 = engine.createObject("Joint0", &copy);
        SceneObject& j1 = engine.createObject("Joint1", &copy);
        j0.transform().setPosition(at);
        j1.transform().setPosition(at + Vec3{0, 2, 0});
        auto& r = copy.addComponent<MeshRenderer>();
        r.setModelMesh(stretched ? blended : rigid, 0);
        r.skinIndex = 0;
        r.joints.resize(2);
        r.joints[0].reset(&j0);
        r.joints[1].reset(&j1);
        r.color = {0.9f, 0.1f, 0.1f, 1};
        r.castShadows = false;
    }
    frames(2);
    capture();
    auto red = [&](Vec3 p) {
        int x, y;
        if (!project(p, x, y)) return false;
        Pixel c = at(x, y);
        return c.r > c.g + 60 && c.r > c.b + 60;
    };
    // The triangle's corners as the game reads them: the right angle, the one along the ground,
    // and the top one.
    const std::vector<float>& v = rigid->meshes[0].primitives[0].positions;
    const Vec3 corner{v[0], v[1], v[2]}, along = Vec3{v[3], v[4], v[5]} - corner, up = Vec3{v[6], v[7], v[8]} - corner;
    for (int i = 0; i < 40; ++i) {
        const Vec3 at = places[static_cast<size_t>(i)] + corner;
        EXPECT_TRUE(red(at + along * 0.25f + up * 0.25f)) << "copy " << i << " is not where its joints are";
        // Above the plain triangle's top: covered only by a stretched one.
        EXPECT_EQ(red(at + along * 0.15f + up * 1.6f), i % 2 == 1) << "copy " << i;
    }
}

TEST_F(WindowTest, AMovingCasterWhoseShadowCannotReachTheViewIsNotDrawnIntoTheShadowMap) {
    open();
    buildScene();
    canvasOff();
    engine.qualityLevel = 2;
    // Two small boxes moving every frame: one in view, one well behind the camera, whose short
    // shadow under a high sun falls behind the camera too (the ground, 400 units across, must not
    // make every shadow look as long as the ground is wide).
    SceneObject& seen = engine.createObject("Seen");
    seen.addComponent<MeshRenderer>();
    SceneObject& behind = engine.createObject("Behind");
    behind.addComponent<MeshRenderer>();
    for (int i = 0; i < 4; ++i) {
        float shake = 0.05f * static_cast<float>(i % 2);
        seen.transform().setPosition({-6 + shake, 0.5f, -4});
        behind.transform().setPosition({shake, 0.5f, -45});
        frames(1);
    }
    EXPECT_EQ(window.renderStats().shadowMovers, 1);
}

// The static shadow map is drawn again only when what stands still changes: not for a caster
// that shakes by less than a texel, not for one that drives in, and only ever more rarely for
// one that stops and goes.
TEST_F(WindowTest, TheStaticShadowMapIsDrawnAgainOnlyWhenWhatStandsStillChanges) {
    open();
    buildScene();
    canvasOff();
    engine.qualityLevel = 2;
    int redraws = 0;
    auto run = [&](int n, const std::function<void(int)>& each) {
        for (int i = 0; i < n; ++i) {
            each(i);
            frames(1);
            redraws += window.renderStats().shadowRedraws;
        }
    };
    auto nothing = [](int) {};
    run(70, nothing);   // the scene's first second
    redraws = 0;

    // The ball shakes by a tenth of a millimetre every frame.
    SceneObject& ball = *engine.find("Ball");
    const Vec3 rest = ball.transform().position();
    run(120, [&](int i) { ball.transform().setPosition(rest + Vec3{0.0001f * static_cast<float>(i % 2), 0, 0}); });
    EXPECT_EQ(redraws, 0) << "a shake too small to see";

    // A box that appears now and moves counts as moving from the start.
    SceneObject& car = engine.createObject("Car");
    car.addComponent<MeshRenderer>().size = {2, 1.5f, 4};
    run(30, [&](int i) { car.transform().setPosition({-8 + 0.1f * static_cast<float>(i), 0.75f, -4}); });
    EXPECT_EQ(redraws, 0) << "a caster driving in";

    // It stops: after a second it stands still (one redraw); it goes again (one more).
    run(70, nothing);
    EXPECT_EQ(redraws, 1);
    run(10, [&](int i) { car.transform().setPosition({-5 + 0.1f * static_cast<float>(i), 0.75f, -4}); });
    EXPECT_EQ(redraws, 2);
    // Stopping for a second again is not enough now: it has to keep still for two.
    run(70, nothing);
    EXPECT_EQ(redraws, 2);
    run(60, nothing);
    EXPECT_EQ(redraws, 3);
}

TEST_F(WindowTest, TranslucentObjectsShowWhatIsBehindThem) {
    open();
    buildScene();
    canvasOff();
    SceneObject& glass = engine.createObject("Glass");
    glass.transform().setPosition({-3, 1.5f, -2.5f});
    auto& m = glass.addComponent<MeshRenderer>();
    m.size = {3, 3, 0.2f};
    m.color = {1, 1, 1, 0.5f};
    frames(2);
    capture();
    Pixel p = redBoxFront();
    EXPECT_GT(p.r, p.b + 30) << "the red box shows through";
    EXPECT_GT(p.g, 80) << "mixed with white";
}

TEST_F(WindowTest, LowerQualityStillDrawsTheScene) {
    open();
    buildScene();
    engine.qualityLevel = 0;   // 0.6 resolution, no shadows
    frames(2);
    capture();
    Pixel p = redBoxFront();
    EXPECT_GT(p.r, p.g + 60);
}

TEST_F(WindowTest, AnInterstitialCoversTheGameUntilItsCloseIsPressed) {
    open();
    buildScene();
    bool closed = false;
    ScreenOverlay ad;
    ad.title = "Advert";
    ad.text = "placeholder";
    ad.color = {0.9f, 0.1f, 0.8f, 1};
    ad.onClose = [&] { closed = true; };
    int id = screenOverlays(engine).show(ad);
    frames(2);
    capture();
    Pixel p = at(width / 2, height - 20);
    EXPECT_GT(p.r, 200);
    EXPECT_LT(p.g, 60);

    // The control below cannot be pressed through it.
    ScreenRect r;
    ASSERT_TRUE(window.ui().lastRectOf(control->object(), r));
    pushMouse(SDL_MOUSEBUTTONDOWN, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    pushMouse(SDL_MOUSEBUTTONUP, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    frames(1);
    EXPECT_EQ(control->presses(), 0);

    // Its close control sits in the top right corner.
    pushMouse(SDL_MOUSEBUTTONDOWN, window.windowWidth() - 40.0f, 40);
    frames(1);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(screenOverlays(engine).isShown(id));
}

TEST_F(WindowTest, DesktopOpenGlFallbackDrawsTheSameScene) {
    open(true);
    EXPECT_FALSE(window.isGles());
    buildScene();
    frames(2);
    capture();
    Pixel p = redBoxFront();
    EXPECT_GT(p.r, p.g + 60);
}

TEST_F(WindowTest, RunWindowedWritesTheScreenshotAndStops) {
    buildScene();
    WindowOptions o;
    o.width = 640;
    o.height = 360;
    o.vsync = false;
    o.sound = false;
    o.screenshotAfterFrames = 4;
    o.screenshotPath = (std::filesystem::path(::testing::TempDir()) / "shots" / "run.png").string();
    std::filesystem::remove(o.screenshotPath);
    int frames = 0;
    int code = runWindowed(engine, o, [&](Engine&) { return ++frames < 100; });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frames, 4) << "stopped at the screenshot frame";
    EXPECT_EQ(engine.frameCount(), 4u);
    EXPECT_TRUE(std::filesystem::exists(o.screenshotPath));
    EXPECT_FALSE(engine.onDraw) << "the draw hook is handed back";
}

}  // namespace
}  // namespace cm
