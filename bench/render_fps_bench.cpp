// Frames per second of the whole frame (game, renderer, UI and the picture shown) in a real
// window: an empty scene (one camera over the sky) and the city, in the same run, at a quality
// preset. The window is 1280 x 720 (COBBLE_WINDOW_SIZE=WxH for another size).
//
//   scripts/with-xvfb.sh build/bench/render_fps_bench --quality 2 --frames 300
//
// prints the frames per second of each and their ratio.

#include <time.h>

#include <chrono>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "app/game_setup.h"
#include "frontend/window.h"
#include "platform/core/scene_object.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace {

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Frames per second, and the processor time a frame took: in all the process's threads (the
// software GL's included) and in the thread that runs the game and feeds the GL.
struct Measured {
    double fps = 0, processMs = 0, mainThreadMs = 0;
};

Measured measure(cm::Engine& engine, cm::GameWindow& window, int warmup, int frames) {
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < warmup; ++i) {
        window.pollEvents(engine);
        engine.runFrame(dt);
        window.present();
    }
    auto t0 = std::chrono::steady_clock::now();
    double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID), thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < frames; ++i) {
        window.pollEvents(engine);
        engine.runFrame(dt);
        window.present();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Measured m;
    m.fps = frames / seconds;
    m.processMs = (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) * 1000 / frames;
    m.mainThreadMs = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0) * 1000 / frames;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("renderer frames per second: an empty scene beside the city");
    int quality = 2, frames = 300, warmup = 60;
    std::string scene = "Map";
    app.add_option("--quality", quality, "quality preset (0 Low, 1 Medium, 2 High, 3 Ultra)");
    app.add_option("--frames", frames, "frames measured per scene");
    app.add_option("--warmup", warmup, "frames run before measuring");
    app.add_option("--scene", scene, "the scene measured beside the empty one");
    bool noUi = false;
    app.add_flag("--no-ui", noUi, "measure the scene with its canvases hidden (what the UI costs)");
    bool noOcclusion = false;
    app.add_flag("--no-occlusion", noOcclusion, "draw what the nearest buildings hide too (to compare)");
    std::string screenshot;
    app.add_option("--screenshot", screenshot, "a PNG of the measured scene's last frame");
    CLI11_PARSE(app, argc, argv);

    cm::Engine engine;
    engine.log.echo = false;
    game::SetupOptions options;
    options.dataDir = "-";
    options.headless = false;
    game::SetupResult setup = game::setupEngine(engine, options);
    if (!setup.error.empty()) {
        std::fprintf(stderr, "render_fps_bench: %s\n", setup.error.c_str());
        return 1;
    }
    engine.qualityLevel = quality;
    cm::GameWindow window;
    cm::WindowOptions windowOptions;
    windowOptions.sound = false;
    windowOptions.vsync = false;
    std::string error;
    if (!window.open(engine, windowOptions, error)) {
        std::fprintf(stderr, "render_fps_bench: %s\n", error.c_str());
        return 2;
    }
    window.attach(engine);
    window.renderer().occlusionCulling = !noOcclusion;

    // The empty scene: one camera looking at the sky.
    cm::SceneObject& cameraObject = engine.createObject("Camera");
    cameraObject.addComponent<cm::Camera>();
    Measured empty = measure(engine, window, warmup, frames);

    std::string loadError = engine.loadSceneNow(scene);
    if (!loadError.empty()) {
        std::fprintf(stderr, "render_fps_bench: %s\n", loadError.c_str());
        return 1;
    }
    // The city as a player sees it: the welcome panel's button pressed, and the opening panel gone
    // by itself after its 3 seconds.
    for (int i = 0; i < 10; ++i) engine.runFrame(1.0f / 60.0f);
    if (cm::SceneObject* go = engine.find("ShopCanvas/FirstAnim/Go"))
        if (auto* control = go->getComponent<cm::Control>()) control->onPointerPress();
    for (int i = 0; i < 240; ++i) engine.runFrame(1.0f / 60.0f);
    if (noUi)
        engine.forEachObject([](cm::SceneObject& o) {
            if (o.getComponent<cm::Canvas>()) o.setActive(false);
        });
    Measured city = measure(engine, window, warmup, frames);
    if (!screenshot.empty()) {
        window.pollEvents(engine);
        engine.runFrame(1.0f / 60.0f);
        if (!window.writeScreenshot(screenshot, error)) std::fprintf(stderr, "render_fps_bench: %s\n", error.c_str());
        window.present();
    }
    const cm::RenderStats& st = window.renderStats();
    std::printf("%s: %d cameras, %d draw calls, %d triangles, %d instances, %d placed, %d culled, %d occluded, %d shadow redraws, "
                "%d moving shadow casters\n",
                scene.c_str(), st.cameras, st.drawCalls, st.triangles, st.instances, st.placed, st.culled, st.occluded,
                st.shadowRedraws, st.shadowMovers);

    const cm::QualityPreset& q = cm::qualityPreset(quality);
    std::printf("processor time per frame: empty scene %.2f ms (main thread %.2f), %s %.2f ms (main thread %.2f)\n",
                empty.processMs, empty.mainThreadMs, scene.c_str(), city.processMs, city.mainThreadMs);
    std::printf("quality %s: empty scene %.1f fps, %s %.1f fps, ratio %.2f\n", q.name, empty.fps, scene.c_str(), city.fps,
                city.fps / empty.fps);
    window.detach(engine);
    window.close();
    return 0;
}
