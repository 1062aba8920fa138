#pragma once
// Scenario scripts: a line-based script that drives a headless (or windowed) run and checks what
// happened. One command a line; '#' starts a comment. docs/scenarios.md is the full reference,
// with an example of every command; in short:
//
//   wait 30 | wait 2.5s | wait for log "TEXT" [frames] | wait for scene NAME [frames]
//   frame SECONDS [N]                     N frames of SECONDS of real time each (recordings)
//   press w | release w | tap space       keys by name or code
//   axis Horizontal 1 | axis Horizontal clear          stick 0 0.5 (a gamepad axis; 6, 7 touch)
//   mouse move DX DY | mouse down | mouse up
//   click PATH | pointer down PATH | pointer up PATH   on-screen controls
//   call PATH Type.op [arg]               move / rotate PATH x y z      active PATH true
//   set Class.field VALUE                 set field PATH Type.field VALUE   (vectors: x y z)
//   store KEY VALUE | store clear         load SCENE | start SCENE
//   timescale 0.5 | volume 0.5 | quality 1 | seed N | clock 2024-03-01 09:30:00
//   adverts stay | close | cap S | fail | fill    the desktop advert stand-ins
//   remember NAME SUBJECT                 print SUBJECT         screenshot FILE   log TEXT
//   expect SUBJECT OP VALUE [tolerance]   with OP one of == != < <= > >= ~=
//   expect active PATH true | exists PATH false | label PATH "400" | scene Map
//   expect position PATH x y z [tol] | rotation PATH x y z [deg] | log "Done" | nolog "Done"
//   expect animation PATH walk            the state the object's (or a child's) animation player plays
//
// A SUBJECT is any value the game has: static Class.field (or Class.field), field PATH
// Type.field[.x|[i]|.size|.sub], position / rotation / velocity PATH, distance PATH TARGET,
// stored KEY, label PATH, animation PATH, active / exists PATH, has PATH Type, count [active] [tag] NAME, scene,
// volume, quality, timescale, time, frame, adverts interstitial|video|failed|banner,
// logcount "TEXT", or a remembered NAME. A VALUE may use remembered names and + - * /:
// `expect static Money.money == coins + 200`.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace cm {
struct LocalDateTime;
}

namespace game {

struct ScenarioCommand {
    int line = 0;
    std::string text;                 // the line as written, for messages
    std::vector<std::string> words;   // split on blanks; "quoted text" is one word
    std::vector<bool> quoted;         // per word: it was written in quotes (never a name or number)
};

struct ScenarioScript {
    std::string name;
    std::vector<ScenarioCommand> commands;
};

// Parses a script; an unknown command or a malformed line is an error naming the line.
bool parseScenario(const std::string& name, const std::string& text, ScenarioScript& out, std::string& error);

// Every command word the language knows.
const std::set<std::string>& scenarioCommandNames();

// The scene a script opens itself with a leading `start SCENE` (before its first frame), or "".
// The executable then loads no scene of its own, so a recorded session begins as it did.
std::string scenarioStartScene(const ScenarioScript& script);

// A value written so that the script reads it back exactly (numbers to the last bit, text quoted).
std::string scenarioLiteral(const cm::Value& v);
// A name or path as one word: as it is, or quoted when it has a blank, a quote or a '#'.
std::string scenarioWord(const std::string& text);

// Makes the device's local clock read `start` plus the engine's real time from now on, so that a
// recorded session and its replay see the same wall clock.
void followRecordedClock(cm::Engine& engine, const cm::LocalDateTime& start);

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

    // How a frame of `seconds` real time is run: headless by default; the window passes its own.
    std::function<void(float seconds)> frame;
    std::function<void(const std::string&)> screenshot;
    // How a key goes down or up: straight into the input by default; a window passes it through
    // its UI first, as a player's key goes.
    std::function<void(int code, bool down)> key;
    // After each command that changes the game other than through its input (move, set, call,
    // store, load, remember ...): a session recorder copies it, since no input shows it.
    std::function<void(const ScenarioCommand&)> acted;
    // Where `print` writes (stdout by default).
    std::function<void(const std::string&)> printer;

    const std::map<std::string, cm::Value>& variables() const { return variables_; }

private:
    struct Subject;
    using Handler = bool (ScenarioRunner::*)(const ScenarioCommand&);
    static const std::map<std::string, Handler>& handlers();

    bool execute(const ScenarioCommand& c);
    bool fail(const ScenarioCommand& c, const std::string& why);
    cm::SceneObject* object(const ScenarioCommand& c, const std::string& path);
    void runFrames(int n, float seconds);

    // Reads the subject that starts at word `i`; on success `i` is past it.
    bool readSubject(const ScenarioCommand& c, size_t& i, Subject& out, std::string& error);
    // Reads a value expression that starts at word `i` (numbers, vectors, text, remembered
    // names, + - * /); `like` tells which kind is wanted.
    bool readExpression(const ScenarioCommand& c, size_t& i, const cm::Value& like, cm::Value& out, std::string& error);
    bool readOperand(const ScenarioCommand& c, size_t& i, const cm::Value& like, cm::Value& out, std::string& error);
    // Turns script words into a value of `kind` for a field or static.
    bool readSetting(const ScenarioCommand& c, size_t i, cm::ValueKind kind, const cm::FieldInfo* field,
                     const cm::Value& current, cm::Value& out, std::string& error);

    bool doWait(const ScenarioCommand& c);
    bool doFrame(const ScenarioCommand& c);
    bool doKey(const ScenarioCommand& c);
    bool doAxis(const ScenarioCommand& c);
    bool doStick(const ScenarioCommand& c);
    bool doMouse(const ScenarioCommand& c);
    bool doPointer(const ScenarioCommand& c);
    bool doCall(const ScenarioCommand& c);
    bool doMove(const ScenarioCommand& c);
    bool doActive(const ScenarioCommand& c);
    bool doSet(const ScenarioCommand& c);
    bool doStore(const ScenarioCommand& c);
    bool doLoad(const ScenarioCommand& c);
    bool doStart(const ScenarioCommand& c);
    bool doEngineValue(const ScenarioCommand& c);
    bool doSeed(const ScenarioCommand& c);
    bool doClock(const ScenarioCommand& c);
    bool doAdverts(const ScenarioCommand& c);
    bool doScreenshot(const ScenarioCommand& c);
    bool doLog(const ScenarioCommand& c);
    bool doRemember(const ScenarioCommand& c);
    bool doPrint(const ScenarioCommand& c);
    bool doExpect(const ScenarioCommand& c);
    bool expectLegacy(const ScenarioCommand& c, bool& handled);

    cm::Engine& engine_;
    ScenarioScript script_;
    float frameSeconds_;
    size_t next_ = 0;
    std::string failure_;
    int checked_ = 0;
    std::vector<std::string> pendingReleases_;
    std::map<std::string, cm::Value> variables_;
};

}  // namespace game
