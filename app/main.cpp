// Cobblemoor: the game's executable. Opens a window when a display is there, or runs headless
// with a fixed frame time, optionally driven by a scenario script.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "app/content_check.h"
#include "app/frame_report.h"
#include "app/game_setup.h"
#include "app/random_input.h"
#include "app/scenario.h"
#include "platform/scenefile/scene_file.h"
#include "platform/services/install.h"
#include "state/wallet.h"

#ifdef COBBLE_HAS_FRONTEND
#include "app/window_main.h"
#endif

namespace {

// Reads the statics as they are in memory, so the line shows this run's balances even when the
// save just before it failed.
void printBalances() {
    std::printf("Coins: %d  Diamonds: %d  Stars: %d\n", game::Money::money, game::Money::diamond, game::Money::stars);
}

// Prints the statics through their registered read and the stored keys from the preferences in
// memory. main calls it after the flush, so it shows the state at the very end of a run.
void dumpState(const cm::Engine& engine) {
    std::printf("-- shared statics --\n");
    for (const auto& [name, s] : engine.types.statics()) std::printf("%s = %s\n", name.c_str(), s.read().toString().c_str());
    std::printf("-- stored keys --\n");
    for (const auto& [k, v] : engine.preferences.values()) std::printf("%s = %d\n", k.c_str(), v);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Cobblemoor: walk the city, collect coins, fly, drive and spin the wheel."};
    std::string scene, script, dataDir, cacheDir, content, screenshot;
    // With the default frame time, 600 frames are 10 seconds of game time. This default applies to
    // headless runs without a script; a window takes the number only when the option is given.
    int frames = 600, screenshotFrame = 30;
    double dt = 1.0 / 60.0;
    uint64_t seed = 12345;
    bool headless = false, window = false, dump = false, report = false, editor = false, quiet = false;
    bool randomInput = false, rss = false;
    app.add_option("--scene", scene, "scene to open (default: the scene list's first)");
    app.add_option("--script", script, "scenario script to run (headless unless --window)");
    app.add_option("--frames", frames, "frames to run headless without a script (0: none); with a window, its frames")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()));
    app.add_option("--dt", dt, "fixed frame time of headless runs, seconds")->check(CLI::Range(0.0001, 1.0));
    app.add_option("--seed", seed, "seed of the random numbers");
    app.add_option("--data-dir", dataDir, "folder of the saved preferences ('-' keeps them in memory)");
    app.add_option("--cache-dir", cacheDir, "folder of the baked navigation meshes ('-' keeps none: every load bakes)");
    std::string configDir;
    app.add_option("--config-dir", configDir,
                   "folder of the settings file (default: $XDG_CONFIG_HOME/cobblemoor, or the --data-dir folder when one is given; '-' keeps them in memory)");
    app.add_option("--content", content, "content folder (scenes, templates, settings)");
    app.add_flag("--headless", headless, "run without a window");
    app.add_flag("--window", window, "open a window even with a script");
    app.add_flag("--dump", dump, "print the shared statics and stored keys at the end");
    app.add_flag("--frame-report", report, "print frame-time percentiles and counts at the end");
    app.add_flag("--editor", editor, "answer the platform's \"in the editor\" query with true");
    app.add_flag("--quiet", quiet, "do not echo the log's warnings and errors on the terminal");
    bool verbose = false;
    app.add_flag("--verbose", verbose, "echo every line of the diagnostic log on the terminal, not only warnings and errors");
    app.add_flag("--random-input", randomInput, "headless without a script: seeded random keys, axes, mouse and control presses");
    // Zero stands for "not given" and leaves the log's own limit in place.
    size_t logKeep = 0;
    app.add_option("--log-keep", logKeep, "log lines kept for reading back (default 100000; the oldest half goes past it)");
    app.add_flag("--rss", rss, "headless without a script: print resident memory at start, after a tenth of the frames and at the end");
    bool listNotifications = false;
    app.add_flag("--list-notifications", listNotifications, "print the scheduled notifications and exit");
    app.add_option("--screenshot", screenshot, "write a PNG of the window (needs a window)");
    app.add_option("--screenshot-frame", screenshotFrame, "frame after which the screenshot is taken")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()));
    std::string record;
    bool watch = false;
    app.add_option("--record", record, "in the window: write the session as a scenario script that replays it headless");
    app.add_flag("--watch", watch, "in the window: reload the current scene whenever a content file changes (F5 reloads by hand)");
    std::string checkDir;
    // The folder may be left out, which leaves checkDir empty. Whether the check was asked for is
    // therefore told by the option's count, not by the string.
    auto* checkOption = app.add_option("--check-content", checkDir,
                                       "check every file of a content folder (default: --content or the game's) and exit")
                            ->expected(0, 1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so it has to be caught first; exit prints the help
        // text and returns 0.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);   // --help, --version
        std::fprintf(stderr, "cobblemoor: %s (see --help)\n", e.what());
        // Exit codes of main: 2 for a run that could not start, 1 for a failed scenario or content
        // problems, 3 for balances that were not saved.
        return 2;
    }

    // Handled before an engine exists, so the check writes no log file and needs neither a display
    // nor a data folder.
    if (checkOption->count() > 0) {
        // Reads everything, runs nothing: every problem is listed, and any makes the exit non-zero.
        if (checkDir.empty()) checkDir = content.empty() ? game::defaultContentRoot() : content;
        game::ContentReport r = game::checkContent(checkDir);
        for (const auto& p : r.problems) std::printf("%s\n", p.c_str());
        if (!quiet)
            for (const auto& n : r.notes) std::printf("note: %s\n", n.c_str());
        std::printf("%s\n", r.summary().c_str());
        return r.problems.empty() ? 0 : 1;
    }

    cm::Engine engine;
    // The diagnostic log goes to a file in the data folder; the terminal of a person playing
    // gets its warnings and errors only (every line with --verbose, none with --quiet).
    engine.log.echo = !quiet;
    engine.log.echoInfo = verbose;
    // The log is set up ahead of setupEngine, so lines logged during set-up already follow these
    // settings. A log file that cannot be opened is a warning and the run goes on; "-" keeps the
    // log off the disk.
    if (std::string folder = dataDir.empty() ? game::defaultDataDir() : dataDir; folder != "-")
        if (std::string err = engine.log.writeToFile(folder + "/cobblemoor.log"); !err.empty()) engine.log.warning(err);
    if (logKeep > 0) engine.log.keepAtMost = logKeep;
    game::SetupOptions options;
    options.contentRoot = content;
    options.dataDir = dataDir;
    options.cacheDir = cacheDir;
    options.configDir = configDir;
    options.seed = seed;
    options.inEditor = editor;
    bool haveScript = !script.empty();
    // --headless wins over everything. Otherwise a script alone runs headless, while a script with
    // --window or --screenshot asks for a window, and so does a run without a script.
    bool wantWindow = !headless && (window || !haveScript || !screenshot.empty());
    // These texts serve the cases where the display is not probed: a headless run, or a build
    // without the window code.
    std::string noDisplay = headless ? "the run is --headless" : "this build has no window";
#ifdef COBBLE_HAS_FRONTEND
    // The display is probed only when a window is wanted, so the reason set above survives for a
    // headless run.
    bool useWindow = wantWindow && game::frontendDisplayAvailable(&noDisplay);
#else
    bool useWindow = false;
    (void)window;
#endif
    // A headless run draws nothing, so it cannot pretend to have taken a picture.
    if (!screenshot.empty() && !useWindow) {
        std::fprintf(stderr, "cobblemoor: --screenshot needs a window, and %s (scripts/with-xvfb.sh gives a display)\n",
                     noDisplay.c_str());
        return 2;
    }
    // Not an error: the run goes on without a window, with a fixed frame time.
    if (wantWindow && !useWindow) std::fprintf(stderr, "cobblemoor: %s; playing headless\n", noDisplay.c_str());
    options.headless = !useWindow;
    game::SetupResult setup = game::setupEngine(engine, options);
    if (!setup.error.empty()) {
        std::fprintf(stderr, "cobblemoor: %s\n", setup.error.c_str());
        return 2;
    }
    // Answered after set-up but before a scene is loaded, from the same folder choice as the log
    // file.
    if (listNotifications) {
        std::string folder = dataDir.empty() ? game::defaultDataDir() : dataDir;
        std::printf("%s", cm::listNotificationSchedule(cm::notificationSchedulePath(folder)).c_str());
        return 0;
    }
    // Lives until the end of main, because the window run keeps a pointer to it.
    game::ScenarioScript parsed;
    if (haveScript) {
        std::string text, err;
        if (!cm::readTextFile(script, text, &err)) {
            std::fprintf(stderr, "cobblemoor: cannot read script %s (%s)\n", script.c_str(), err.c_str());
            return 2;
        }
        if (!game::parseScenario(script, text, parsed, err)) {
            std::fprintf(stderr, "cobblemoor: %s\n", err.c_str());
            return 2;
        }
        // A script with nothing in it would pass with "0 expectations" having checked nothing.
        if (parsed.commands.empty()) {
            std::fprintf(stderr, "cobblemoor: script %s has no commands\n", script.c_str());
            return 2;
        }
    }

    // A recorded session opens its scene itself (after its seed and stored keys), as it began.
    bool scriptStarts = haveScript && !game::scenarioStartScene(parsed).empty();
    // Settled before the recorder begins, which needs the scene's name.
    if (scene.empty()) scene = setup.firstScene;
    if (scene.empty() && !scriptStarts) {
        std::fprintf(stderr, "cobblemoor: no scene given and the scene list names no first scene\n");
        return 2;
    }
    // Refused instead of ignored: the headless branches below neither use the recorder nor make a
    // LiveReload.
    if ((!record.empty() || watch) && !useWindow) {
        std::fprintf(stderr, "cobblemoor: %s needs a window (a display, and no --headless)\n", record.empty() ? "--watch" : "--record");
        return 2;
    }
    if (!record.empty() && scriptStarts) {
        std::fprintf(stderr, "cobblemoor: --record cannot record a script that starts its own scene\n");
        return 2;
    }
    // Built in every run that gets here, but begun and handed to the window only with --record.
    game::SessionRecorder recorder(engine, record);
    if (!record.empty()) {
        std::string err;
        // Begun before the scene is loaded, so the recording starts from the state the load itself
        // starts from. A separate content folder is passed along as the option text that names it.
        if (!recorder.begin(seed, scene, err, content.empty() ? std::string() : "--content " + content)) {
            std::fprintf(stderr, "cobblemoor: %s\n", err.c_str());
            return 2;
        }
    }
    // A script that starts its own scene must find none loaded here, or the scene would be loaded
    // twice and its first start would fall before the script's seed and stored keys.
    if (!scriptStarts) {
        if (std::string err = engine.loadSceneNow(scene); !err.empty()) {
            std::fprintf(stderr, "cobblemoor: %s\n", err.c_str());
            return 2;
        }
    }

    game::FrameReport frameReport(engine);
    int exitCode = 0;

    if (useWindow) {
#ifdef COBBLE_HAS_FRONTEND
        game::WindowRun run;
        run.script = haveScript ? &parsed : nullptr;
        run.screenshotPath = screenshot;
        run.screenshotFrame = screenshotFrame;
        run.fixedFrameTime = static_cast<float>(dt);
        run.contentDir = content.empty() ? game::defaultContentRoot() : content;
        // Asks whether the option was given, because frames holds 600 either way and would
        // otherwise end a player's session after that many frames.
        if (app.count("--frames")) run.maxFrames = frames;
        // Declared outside runInWindow's call because run keeps only its address; it has to live
        // until the window run returns.
        game::LiveReload reload(engine, run.contentDir);
        reload.setWatching(watch);
        run.reload = &reload;
        run.recorder = record.empty() ? nullptr : &recorder;
        exitCode = game::runInWindow(engine, run, frameReport);
#endif
    } else if (haveScript) {
        game::ScenarioRunner runner(engine, parsed, static_cast<float>(dt));
        // Takes the place of the runner's own frame function. The report runs the engine's frame
        // itself, as in the plain loop below, so the runner must not call runFrame as well.
        runner.frame = [&](float seconds) { frameReport.frame(seconds); };
        if (!runner.runAll()) {
            std::fprintf(stderr, "scenario failed: %s\n", runner.failure().c_str());
            exitCode = 1;
        } else {
            std::printf("scenario passed: %s (%d expectations)\n", script.c_str(), runner.expectationsChecked());
        }
    } else {
        // The seed is changed by a fixed constant, so the input does not start from the same seed
        // as the game's random numbers, while one --seed still repeats the whole run.
        game::RandomInput input(engine, seed ^ 0x5eedf00dULL);
        if (rss) std::printf("rss start: %ld KiB\n", game::residentKiB());
        for (int i = 0; i < frames; ++i) {
            // Input goes in ahead of the frame that is to see it.
            if (randomInput) input.beforeFrame();
            // Without a report nothing is recorded per frame, so a long run's memory stays flat.
            if (report) frameReport.frame(static_cast<float>(dt));
            else engine.runFrame(static_cast<float>(dt));
            // Whole division: 600 frames print this after frame 60. Under 10 frames the quotient
            // is 0, which i + 1 never equals, so the line is left out.
            if (rss && i + 1 == frames / 10) std::printf("rss after warm-up (frame %d): %ld KiB\n", i + 1, game::residentKiB());
        }
        if (rss) std::printf("rss end (frame %d): %ld KiB\n", frames, game::residentKiB());
    }

    // The exit waits for the last write. A save that fails here would lose this run's coins
    // without a word, so the player is told on the terminal and the log keeps it too.
    if (!engine.preferences.flushAndWait()) {
        std::string text = "the balances of this run were not saved: " + engine.preferences.lastError();
        bool echo = engine.log.echo;
        // The echo is off for this one line, because the same text goes to the terminal just below
        // and would appear twice. It is printed there even with --quiet.
        engine.log.echo = false;
        engine.log.error(text);
        engine.log.echo = echo;
        std::fprintf(stderr, "cobblemoor: %s\n", text.c_str());
        // A failed scenario keeps its code 1; the failed save shows in the exit code only when
        // nothing else went wrong.
        if (exitCode == 0) exitCode = 3;
    }
    printBalances();
    if (dump) dumpState(engine);
    if (report) frameReport.print();
    return exitCode;
}
