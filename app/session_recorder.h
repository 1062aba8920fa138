#pragma once
// Records a session played by hand as a scenario script that replays it headless: the seed, the
// stored keys, the shared statics and the wall clock it began with, the scene it opened, then
// every frame with its frame time and the input fed before it (keys, gamepad axes, mouse
// movement and buttons, presses on on-screen controls by path, advert placeholders closed; with a
// script driving the window, the script's commands that change the game directly), and at the end
// `expect` lines for the balances, the stored keys, the scene and the player's place.
//
// The frame loop is deterministic: the same inputs, frame times and seed give the same world,
// physics included, and the advert stand-ins count the engine's real time, which the frame times
// make. So `cobblemoor --headless --script FILE` ends where the session ended.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace game {

class SessionRecorder {
public:
    SessionRecorder(cm::Engine& engine, std::string path);
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Opens the file and writes the opening lines; call before the first scene loads, with the
    // seed the engine was given and the scene the game opens with. From here on the device's
    // clock follows the engine's real time, as it will in the replay.
    // `replayOptions` are the command-line options the replay needs too ("--content DIR").
    bool begin(uint64_t seed, const std::string& scene, std::string& error, const std::string& replayOptions = {});
    // The input fed since the last frame becomes script lines, then this frame's time.
    void beforeFrame(float seconds);
    // The frame ran: what is fed from now on belongs to the next one.
    void afterFrame();
    // A command of the script driving the session that changed the game directly (a `move`, a
    // `set` ...): written as it stands, in its place among the input.
    void scriptCommand(const std::string& line);
    // A line of its own, as a comment (a live reload happened here, ...).
    void note(const std::string& text);
    // Writes the expectations of the end state and closes the file.
    void finish();

    const std::string& path() const { return path_; }
    int framesRecorded() const { return frames_; }

private:
    void event(std::string line);
    void flushPendingFrames();
    void write(const std::string& line);

    cm::Engine& engine_;
    std::string path_;
    std::FILE* file_ = nullptr;
    bool inFrame_ = false;
    std::vector<std::string> events_;
    float mouseDx_ = 0, mouseDy_ = 0;
    bool mouseMoved_ = false;
    float stick_[cm::analogue::Count] = {};   // the gamepad's axes and the on-screen stick
    float pendingSeconds_ = 0;
    int pendingFrames_ = 0;
    int frames_ = 0;
};

}  // namespace game
