#pragma once
// Scenario scripts: a line-based script that drives a headless (or windowed) run and checks what
// happened. One command a line; '#' starts a comment. The commands:
//
//   wait 30            run 30 frames          wait 2.5s       run until 2.5 s of game time pass
//   press w            hold a key (name or code)              release w     tap space
//   axis Horizontal 1  force a named axis                     axis Horizontal clear
//   click PATH         press a control (pointer press this frame, release the next)
//   pointer down PATH / pointer up PATH       the two halves of a click
//   call PATH Type.op [arg]                   call a registered operation
//   move PATH x y z    set the world position rotate PATH x y z   set the world Euler angles
//   active PATH true   set an object's active flag
//   set Class.field value                     write a shared static
//   store key value    write a stored key     load SceneName    request a scene load
//   timescale 0.5      screenshot FILE.png    log TEXT (echo a note)
//   expect static Money.money == 400          expect field PATH Type.field == 3
//   expect active PATH true                   expect exists PATH false
//   expect position PATH x y z [tolerance]    expect label PATH "400"
//   expect rotation PATH x y z [degrees]      world Euler angles, each compared around the circle
//   expect stored money == 400                expect log "Done"        expect nolog "Done"
//   expect scene Map                          expect logcount "Prize: 5" == 1
//   expect adverts interstitial >= 1          expect adverts video == 0   (desktop stand-ins)
//   expect animation PATH walk                the state the object's animation player plays
// Comparisons: == != < <= > >= ~= (within 0.01, or a tolerance after the value).

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace game {

struct ScenarioCommand {
    int line = 0;
    std::string text;                 // the line as written, for messages
    std::vector<std::string> words;   // split on blanks; "quoted text" is one word
};

struct ScenarioScript {
    std::string name;
    std::vector<ScenarioCommand> commands;
};

// Parses a script; an unknown command or a malformed line is an error naming the line.
bool parseScenario(const std::string& name, const std::string& text, ScenarioScript& out, std::string& error);

class ScenarioRunner {
public:
    ScenarioRunner(cm::Engine& engine, ScenarioScript script, float frameSeconds);

    // Runs the next command (a wait runs its frames through `frame`). Returns false at the end
    // or after a failure.
    bool step();
    // Runs to the end; returns true when every expectation held.
    bool runAll();

    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    int expectationsChecked() const { return checked_; }

    // How a frame is run: headless by default; the window passes its own loop step.
    std::function<void()> frame;
    std::function<void(const std::string&)> screenshot;

private:
    bool execute(const ScenarioCommand& c);
    bool expect(const ScenarioCommand& c);
    bool fail(const ScenarioCommand& c, const std::string& why);
    cm::SceneObject* object(const ScenarioCommand& c, const std::string& path);
    void runFrames(int n);

    cm::Engine& engine_;
    ScenarioScript script_;
    float frameSeconds_;
    size_t next_ = 0;
    std::string failure_;
    int checked_ = 0;
    std::vector<std::string> pendingReleases_;
};

}  // namespace game
