// Cobblemoor: the game's executable. Opens a window when a display is there, or runs headless
// with a fixed frame time, optionally driven by a scenario script.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/frame_report.h"
#include "app/game_setup.h"
#include "app/scenario.h"
#include "platform/scenefile/scene_file.h"
#include "platform/services/install.h"
#include "state/wallet.h"

#ifdef COBBLE_HAS_FRONTEND
#include "frontend/window.h"
#endif

namespace {

void printBalances() {
    std::printf("Coins: %d  Diamonds: %d  Stars: %d\n", game::Money::money, game::Money::diamond, game::Money::stars);
}

void dumpState(const cm::Engine& engine) {
    std::printf("-- shared statics --\n");
    for (const auto& [name, s] : engine.types.statics()) std::printf("%s = %s\n", name.c_str(), s.read().toString().c_str());
    std::printf("-- stored keys --\n");
    for (const auto& [k, v] : engine.preferences.values()) std::printf("%s = %d\n", k.c_str(), v);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Cobblemoor: walk the city, collect coins, fly, drive and spin the wheel."};
    std::string scene, script, dataDir, content, screenshot;
    int frames = 600, screenshotFrame = 30;
    double dt = 1.0 / 60.0;
    uint64_t seed = 12345;
    bool headless = false, window = false, dump = false, report = false, editor = false, quiet = false;
    app.add_option("--scene", scene, "scene to open (default: the scene list's first)");
    app.add_option("--script", script, "scenario script to run (headless unless --window)");
    app.add_option("--frames", frames, "frames to run headless without a script (0: none)");
    app.add_option("--dt", dt, "fixed frame time of headless runs, seconds");
    app.add_option("--seed", seed, "seed of the random numbers");
    app.add_option("--data-dir", dataDir, "folder of the saved preferences ('-' keeps them in memory)");
    app.add_option("--content", content, "content folder (scenes, templates, settings)");
    app.add_flag("--headless", headless, "run without a window");
    app.add_flag("--window", window, "open a window even with a script");
    app.add_flag("--dump", dump, "print the shared statics and stored keys at the end");
    app.add_flag("--frame-report", report, "print frame-time percentiles and counts at the end");
    app.add_flag("--editor", editor, "answer the platform's \"in the editor\" query with true");
    app.add_flag("--quiet", quiet, "do not echo the log");
    bool listNotifications = false;
    app.add_flag("--list-notifications", listNotifications, "print the scheduled notifications and exit");
    app.add_option("--screenshot", screenshot, "write a PNG of the window (needs a window)");
    app.add_option("--screenshot-frame", screenshotFrame, "frame after which the screenshot is taken");
    CLI11_PARSE(app, argc, argv);

    cm::Engine engine;
    engine.log.echo = !quiet;
    game::SetupOptions options;
    options.contentRoot = content;
    options.dataDir = dataDir;
    options.seed = seed;
    options.inEditor = editor;
    options.headless = true;   // the window sets its own stand-ins up when it opens
    game::SetupResult setup = game::setupEngine(engine, options);
    if (!setup.error.empty()) {
        std::fprintf(stderr, "cobblemoor: %s\n", setup.error.c_str());
        return 2;
    }
    if (listNotifications) {
        std::string folder = dataDir.empty() ? game::defaultDataDir() : dataDir;
        std::printf("%s", cm::listNotificationSchedule(cm::notificationSchedulePath(folder)).c_str());
        return 0;
    }
    if (scene.empty()) scene = setup.firstScene;
    if (scene.empty()) {
        std::fprintf(stderr, "cobblemoor: no scene given and the scene list names no first scene\n");
        return 2;
    }
    if (std::string err = engine.loadSceneNow(scene); !err.empty()) {
        std::fprintf(stderr, "cobblemoor: %s\n", err.c_str());
        return 2;
    }

    game::ScenarioScript parsed;
    bool haveScript = !script.empty();
    if (haveScript) {
        std::string text, err;
        if (!cm::readTextFile(script, text)) {
            std::fprintf(stderr, "cobblemoor: cannot read script %s\n", script.c_str());
            return 2;
        }
        if (!game::parseScenario(script, text, parsed, err)) {
            std::fprintf(stderr, "cobblemoor: %s\n", err.c_str());
            return 2;
        }
    }

    game::FrameReport frameReport(engine);
    int exitCode = 0;

#ifdef COBBLE_HAS_FRONTEND
    bool useWindow = !headless && (window || !haveScript) && game::frontendDisplayAvailable();
#else
    bool useWindow = false;
    (void)window;
#endif
    if (useWindow) {
#ifdef COBBLE_HAS_FRONTEND
        exitCode = game::runInWindow(engine, haveScript ? &parsed : nullptr, screenshot, screenshotFrame, frameReport);
#endif
    } else if (haveScript) {
        game::ScenarioRunner runner(engine, parsed, static_cast<float>(dt));
        runner.frame = [&] { frameReport.frame(static_cast<float>(dt)); };
        if (!runner.runAll()) {
            std::fprintf(stderr, "scenario failed: %s\n", runner.failure().c_str());
            exitCode = 1;
        } else {
            std::printf("scenario passed: %s (%d expectations)\n", script.c_str(), runner.expectationsChecked());
        }
    } else {
        for (int i = 0; i < frames; ++i) frameReport.frame(static_cast<float>(dt));
    }

    engine.preferences.flush();
    printBalances();
    if (dump) dumpState(engine);
    if (report) frameReport.print();
    return exitCode;
}
