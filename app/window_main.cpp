/*
 * Runs the engine in a window, in one of two ways. Without a script, runWindowed owns the loop,
 * and the hooks set here do the reloading and recording around each frame. With a script, the
 * ScenarioRunner drives: each frame it asks for goes through one lambda that polls the window,
 * records the input, runs the frame and presents it. Both ways share the options built at the top
 * and the same before-frame step, and both finish the recording after the last frame.
 */
#include "app/window_main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "frontend/window.h"
#include "platform/services/android_bridge.h"
#include "platform/storage/player_settings.h"

namespace game {

bool frontendDisplayAvailable(std::string* whyNot) { return cm::displayAvailable(whyNot); }

// With a script the exit code is 0 when it passed, 1 when it failed and 2 when the window could
// not open; without one it is whatever runWindowed returns.
int runInWindow(cm::Engine& engine, const WindowRun& run, FrameReport& report) {
    if (run.reload && run.recorder)
        run.reload->onReload = [&run](const std::string& scene, const std::string& error) {
            run.recorder->note(error.empty() ? "the scene '" + scene + "' was reloaded from changed files here; a replay does not repeat that"
                                             : "a live reload of '" + scene + "' failed here");
        };
    // A shared text lands on the desktop's clipboard.
    if (auto* bridge = engine.services.get<cm::DesktopAndroidBridge>())
        bridge->clipboard = [&engine](const std::string& text) {
            if (!cm::setClipboardText(text)) engine.log.warning("could not copy the shared text to the clipboard");
        };
    cm::WindowOptions options;
    options.contentDir = run.contentDir;
    // The window opens as the player's settings say (full screen, its size).
    if (auto* settings = engine.services.get<cm::PlayerSettingsFile>()) {
        options.fullscreen = settings->values.fullScreen;
        options.width = settings->values.windowWidth;
        options.height = settings->values.windowHeight;
    }
    // COBBLE_WINDOW_SIZE=800x600 opens the window at another size (screenshots at several sizes).
    if (const char* size = std::getenv("COBBLE_WINDOW_SIZE")) {
        int w = 0, h = 0;
        // Both numbers must parse and lie within 320x240 to 7680x4320, otherwise the size chosen
        // above stands: 800x600 is taken, 100x100 is not.
        if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w >= 320 && h >= 240 && w <= 7680 && h <= 4320) {
            options.width = w;
            options.height = h;
        }
    }
    options.screenshotPath = run.screenshotPath;
    options.screenshotAfterFrames = run.screenshotPath.empty() ? -1 : run.screenshotFrame;
    options.exitAfterScreenshot = !run.script;
    options.maxFrames = run.maxFrames;
    auto beforeFrame = [&run](cm::Engine&, float seconds) {
        // Reloading comes first, so the note it leads to reaches the recorder before this frame
        // does.
        if (run.reload) run.reload->poll();
        if (run.recorder) run.recorder->beforeFrame(seconds);
    };
    if (!run.script) {
        options.beforeFrame = beforeFrame;
        options.onReloadKey = [&run](cm::Engine&) {
            if (run.reload) run.reload->reload();
        };
        int code = cm::runWindowed(engine, options, [&run](cm::Engine&) {
            if (run.recorder) run.recorder->afterFrame();
            return true;
        });
        if (run.recorder) {
            run.recorder->finish();
            std::printf("recorded %d frames: %s\n", run.recorder->framesRecorded(), run.recorder->path().c_str());
        }
        return code;
    }

    // A script drives the window frame by frame with a fixed frame time.
    cm::GameWindow window;
    std::string error;
    if (!window.open(engine, options, error)) {
        std::fprintf(stderr, "cobblemoor: %s\n", error.c_str());
        return 2;
    }
    window.attach(engine);
    float dt = run.fixedFrameTime > 0 ? run.fixedFrameTime : 1.0f / 60.0f;
    std::string pendingShot;
    bool closed = false;
    ScenarioRunner runner(engine, *run.script, dt);
    // Input is polled before beforeFrame, so that it is recorded with the frame it affects. When
    // the window closes, the frame in hand is still completed and later requests return at once.
    runner.frame = [&](float seconds) {
        if (closed) return;
        if (!window.pollEvents(engine)) closed = true;
        if (window.takeReloadKey() && run.reload) run.reload->reload();
        beforeFrame(engine, seconds);
        report.frame(seconds);
        if (run.recorder) run.recorder->afterFrame();
        if (!pendingShot.empty()) {
            std::string err;
            if (!window.writeScreenshot(pendingShot, err)) std::fprintf(stderr, "cobblemoor: %s\n", err.c_str());
            else std::printf("screenshot: %s\n", pendingShot.c_str());
            pendingShot.clear();
        }
        window.present();
    };
    // What the script does to the game directly is recorded with what the player does.
    if (run.recorder) runner.acted = [&run](const ScenarioCommand& c) { run.recorder->scriptCommand(c.text); };
    // The script's keys reach the UI's controls first, as the player's do.
    runner.key = [&](int code, bool down) { window.keyEvent(engine, code, down); };
    // The path is left for the frame lambda, which writes the picture between running the frame
    // and presenting it. A screenshot therefore costs one extra frame, which is recorded too.
    runner.screenshot = [&](const std::string& path) {
        pendingShot = path;
        runner.frame(dt);
    };
    bool ok = runner.runAll();
    if (!run.screenshotPath.empty()) {
        pendingShot = run.screenshotPath;
        runner.frame(dt);
    }
    window.detach(engine);
    window.close();
    // This comes after the last screenshot's frame, so that frame is in the recording, and before
    // the result is looked at, so a failed script leaves a finished recording too.
    if (run.recorder) run.recorder->finish();
    if (!ok) {
        std::fprintf(stderr, "scenario failed: %s\n", runner.failure().c_str());
        return 1;
    }
    std::printf("scenario passed in a window (%d expectations)\n", runner.expectationsChecked());
    return 0;
}

}  // namespace game
