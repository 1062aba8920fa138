#pragma once
// Playing in a window: the same engine loop as headless runs, with the front end feeding input
// and drawing in the engine's draw step.

#include <string>

#include "app/frame_report.h"
#include "app/live_reload.h"
#include "app/scenario.h"
#include "app/session_recorder.h"

namespace game {

// Whether a window can be seen; `whyNot` says why not.
bool frontendDisplayAvailable(std::string* whyNot = nullptr);

struct WindowRun {
    const ScenarioScript* script = nullptr;   // drives the window when set
    std::string screenshotPath;
    int screenshotFrame = 30;
    float fixedFrameTime = 0;                 // > 0 with a script: reproducible frames
    int maxFrames = -1;                       // without a script: stop after this many frames
    std::string contentDir;
    SessionRecorder* recorder = nullptr;      // --record: the session becomes a script
    LiveReload* reload = nullptr;             // F5 (and --watch) reload the scene from its files
};

// Returns the process exit code.
int runInWindow(cm::Engine& engine, const WindowRun& run, FrameReport& report);

}  // namespace game
