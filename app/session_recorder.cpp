/*
 * Turns a live session into a scenario script that replays it. begin() writes the starting state
 * and hooks the engine's input, pointer and advert callbacks; these queue script lines, which
 * beforeFrame() writes ahead of the frame that sees them. Equal frames with no input between them
 * are counted and written as one line. beforeFrame() and afterFrame() must bracket each engine
 * frame, because the flag they share tells outside input from what the game does itself. finish()
 * unhooks the callbacks and appends expectations taken from the final state.
 */
#include "app/session_recorder.h"

#include <cinttypes>
#include <ctime>

#include "app/scenario.h"
#include "platform/input/input.h"
#include "platform/services/adverts.h"
#include "platform/services/install.h"

namespace game {

namespace {

std::string keyWord(int code) {
    std::string name = cm::keyNameOf(code);
    // Keys without a name go by their code.
    return name.rfind("key ", 0) == 0 ? std::to_string(code) : name;
}

std::string number(float f) { return scenarioLiteral(cm::Value(f)); }

// Statics of other kinds get no `set` line in the recording.
bool recordable(cm::ValueKind k) {
    return k == cm::ValueKind::Bool || k == cm::ValueKind::Int || k == cm::ValueKind::Float ||
           k == cm::ValueKind::String || k == cm::ValueKind::Vec3 || k == cm::ValueKind::Color;
}

}  // namespace

SessionRecorder::SessionRecorder(cm::Engine& engine, std::string path) : engine_(engine), path_(std::move(path)) {}

// Finishing reads the final state from the engine, so the engine must outlive the recorder.
SessionRecorder::~SessionRecorder() {
    if (file_) finish();
}

bool SessionRecorder::begin(uint64_t seed, const std::string& scene, std::string& error, const std::string& replayOptions) {
    file_ = std::fopen(path_.c_str(), "w");
    if (!file_) {
        error = "cannot write the recording " + path_;
        return false;
    }
    cm::LocalDateTime clock = cm::localNow(engine_);
    std::time_t now = std::time(nullptr);
    char when[64];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", std::localtime(&now));
    write("# A session recorded in the window on " + std::string(when) + ". Replay it with");
    write("#   cobblemoor --headless " + (replayOptions.empty() ? std::string() : replayOptions + " ") + "--script " + path_);
    write("# It begins as the session began: the seed, the stored keys, the shared statics, the clock.");
    char buf[64];
    std::snprintf(buf, sizeof buf, "seed %" PRIu64, seed);
    write(buf);
    // Clearing first keeps keys left by an earlier run out of the replay; the session's own keys
    // follow.
    write("store clear");
    for (const auto& [key, value] : engine_.preferences.values()) write("store " + scenarioWord(key) + " " + std::to_string(value));
    for (const auto& [name, s] : engine_.types.statics())
        if (recordable(s.kind)) write("set " + name + " " + scenarioLiteral(s.read()));
    std::snprintf(buf, sizeof buf, "clock %04d-%02d-%02d %02d:%02d:%02d", clock.year, clock.month, clock.day, clock.hour,
                  clock.minute, clock.second);
    write(buf);
    // The clock line holds whole seconds, so the live session drops its fraction too: a start at
    // 09:30:12.480 becomes 09:30:12.000 in both runs.
    clock.millisecond = 0;
    followRecordedClock(engine_, clock);
    // Placeholders stay until their close control is pressed, as they do in a window.
    auto* inter = engine_.services.get<cm::DesktopInterstitialNetwork>();
    if (inter && inter->options().window) write("adverts stay");
    write("start " + scene);

    engine_.input.observer = [this](const cm::InputEvent& e) {
        using K = cm::InputEvent::Kind;
        switch (e.kind) {
            case K::KeyDown: event("press " + keyWord(e.code)); break;
            case K::KeyUp: event("release " + keyWord(e.code)); break;
            case K::PointerButton: event(e.x != 0 ? "mouse down" : "mouse up"); break;
            case K::AxisOverride: event("axis " + scenarioWord(e.axis) + " " + number(e.x)); break;
            case K::AxisClear: event("axis " + scenarioWord(e.axis) + " clear"); break;
            case K::Stick:
                // The frame test comes before stick_ is updated. Otherwise a value set inside a
                // frame would be remembered though event() drops it, and the same value arriving
                // later from outside would be skipped as unchanged.
                if (!inFrame_ && e.code >= 0 && e.code < cm::analogue::Count && stick_[e.code] != e.x) {
                    stick_[e.code] = e.x;
                    event("stick " + std::to_string(e.code) + " " + number(e.x));
                }
                break;
            case K::MouseMove:
                // Summed as the input sums them, so the frame sees the same delta to the last bit.
                if (inFrame_) break;
                mouseDx_ += e.x;
                mouseDy_ += e.y;
                mouseMoved_ = true;
                break;
        }
    };
    if (auto* n = engine_.services.get<cm::DesktopInterstitialNetwork>())
        n->onClosing = [this] { event("adverts close interstitial"); };
    if (auto* n = engine_.services.get<cm::DesktopVideoNetwork>()) n->onClosing = [this] { event("adverts close video"); };
    engine_.onPointerQueued = [this](cm::SceneObject& control, bool press) {
        event(std::string("pointer ") + (press ? "down " : "up ") + scenarioWord(control.path()));
    };
    return true;
}

void SessionRecorder::event(std::string line) {
    // What the game feeds itself during a frame is not input; it happens again in the replay.
    if (inFrame_ || !file_) return;
    events_.push_back(std::move(line));
}

void SessionRecorder::write(const std::string& line) {
    if (!file_) return;
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
}

// Writes the counted run as one line, with the count left out for a single frame. pendingSeconds_
// must still hold the length of that run.
void SessionRecorder::flushPendingFrames() {
    if (pendingFrames_ == 0) return;
    write("frame " + number(pendingSeconds_) + (pendingFrames_ > 1 ? " " + std::to_string(pendingFrames_) : ""));
    pendingFrames_ = 0;
}

void SessionRecorder::beforeFrame(float seconds) {
    if (!file_) return;
    // The summed motion goes in front of the frame's other events, so a click in the same frame
    // replays after the move. Motion that cancels out to zero is left out.
    if (mouseMoved_ && (mouseDx_ != 0 || mouseDy_ != 0))
        events_.insert(events_.begin(), "mouse move " + number(mouseDx_) + " " + number(mouseDy_));
    mouseDx_ = mouseDy_ = 0;
    mouseMoved_ = false;
    // A new run starts on input, on a changed frame length or when none is pending. After three
    // frames of 0.5 s and a key press, the fourth call writes the run of three, then the press,
    // and starts again at one. The old run goes first because those frames ran before the input.
    if (!events_.empty() || pendingFrames_ == 0 || seconds != pendingSeconds_) {
        flushPendingFrames();
        for (const auto& e : events_) write(e);
        events_.clear();
        pendingSeconds_ = seconds;
    }
    ++pendingFrames_;
    ++frames_;
    inFrame_ = true;
}

void SessionRecorder::afterFrame() {
    inFrame_ = false;
    // A recording cut short (a crash, a kill) still replays up to the last line written.
    if (file_) std::fflush(file_);
}

// The line is queued like input, so it lands between the right frames and is dropped if it comes
// during one. Blank lines are ignored.
void SessionRecorder::scriptCommand(const std::string& line) {
    size_t from = line.find_first_not_of(" \t");
    if (from != std::string::npos) event(line.substr(from));
}

// Pending frames and events are written first, so that the remark stands at its true place in the
// session.
void SessionRecorder::note(const std::string& text) {
    if (!file_) return;
    flushPendingFrames();
    for (const auto& e : events_) write(e);
    events_.clear();
    write("# " + text);
}

void SessionRecorder::finish() {
    if (!file_) return;
    flushPendingFrames();
    // Input fed after the last frame changed nothing; it is left out.
    events_.clear();
    // These callbacks capture this recorder, so they must be gone before it is destroyed.
    engine_.input.observer = nullptr;
    engine_.onPointerQueued = nullptr;
    if (auto* n = engine_.services.get<cm::DesktopInterstitialNetwork>()) n->onClosing = nullptr;
    if (auto* n = engine_.services.get<cm::DesktopVideoNetwork>()) n->onClosing = nullptr;
    write("# Where the session ended: the replay checks that it got there too.");
    write("expect scene " + engine_.currentScene());
    for (const char* balance : {"Money.money", "Money.diamond", "Money.stars"})
        if (const cm::StaticInfo* s = engine_.types.findStatic(balance))
            write(std::string("expect static ") + balance + " == " + scenarioLiteral(s->read()));
    for (const auto& [key, value] : engine_.preferences.values())
        write("expect stored " + scenarioWord(key) + " == " + std::to_string(value));
    // Without a tagged player no position is checked. The 0.01 is the tolerance the replay is
    // allowed.
    if (cm::SceneObject* player = engine_.findWithTag("Player")) {
        cm::Vec3 p = player->transform().position();
        write("expect position " + scenarioWord(player->path()) + " " + scenarioLiteral(cm::Value(p)) + " 0.01");
    }
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace game
