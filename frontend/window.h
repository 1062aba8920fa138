#pragma once
// The game's window: an SDL window with an OpenGL ES 3.0 context (a desktop without ES gets an
// OpenGL 3.3 core context and the same shaders), the renderer, the on-screen UI, sound and
// input. The frame loop is the engine's own: the window feeds events in before a frame and draws
// in the engine's draw step.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/audio_mixer.h"
#include "frontend/renderer.h"
#include "frontend/scene_gather.h"
#include "frontend/ui_layer.h"

struct SDL_Window;

namespace cm {

class Engine;

struct WindowOptions {
    int width = 1280, height = 720;
    std::string title = "Cobblemoor";
    std::string screenshotPath;       // written after `screenshotAfterFrames` frames
    int screenshotAfterFrames = -1;
    bool exitAfterScreenshot = true;
    int maxFrames = -1;               // stop after this many frames (-1: until the window closes)
    bool vsync = true;
    bool fullscreen = false;
    bool sound = true;
    bool showStats = false;           // the frames-per-second overlay (F3 toggles it)
    bool preferDesktopGL = false;     // skip the GLES 3.0 context
    float fixedFrameTime = 0;         // > 0: every frame advances by this (reproducible captures)
    std::string contentDir = "content";
    std::string fontPath;             // empty: a system sans-serif
    // Runs after the events are fed and before each frame, with that frame's time (a session
    // recorder, the live reload).
    std::function<void(Engine&, float seconds)> beforeFrame;
    // F5: the live reload's key.
    std::function<void(Engine&)> onReloadKey;
};

class GameWindow {
public:
    GameWindow();
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    bool open(Engine& engine, const WindowOptions& options, std::string& error);
    void close();
    bool isOpen() const { return window_ != nullptr; }

    // Hooks drawing into engine.onDraw (keeping an earlier hook, which runs first); detach
    // restores the earlier hook.
    void attach(Engine& engine);
    void detach(Engine& engine);

    // Feeds the pending SDL events to the engine; false once the window was asked to close.
    bool pollEvents(Engine& engine);
    // A key of the engine's going down or up as the player's do: the UI's controls that name it
    // first (in the frame drawn last), then the game.
    void keyEvent(Engine& engine, int code, bool down);
    // F5 since the last call (the scripted window asks; runWindowed uses onReloadKey).
    bool takeReloadKey();
    // Draws the scene, the UI and the overlays; updates the sound.
    void draw(Engine& engine);
    // Shows the frame drawn: it reaches the screen when the next one starts drawing, so that the
    // GL finishes it while the game works out the next.
    void present();

    // The frame drawn last, RGBA rows from the top (call between draw and present).
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height);
    bool writeScreenshot(const std::string& path, std::string& error);

    bool isGles() const { return gles_; }
    const std::string& glDescription() const { return glDescription_; }
    int windowWidth() const;
    int windowHeight() const;
    uint64_t framesDrawn() const { return framesDrawn_; }
    UiLayer& ui() { return ui_; }
    const RenderStats& renderStats() const { return renderer_.stats(); }
    AudioMixer& audio() { return audio_; }
    Renderer& renderer() { return renderer_; }
    SDL_Window* sdlWindow() const { return window_; }

private:
    bool createContext(bool es, std::string& error);
    // Full screen and the window's size follow the player's settings when they change.
    void followSettings(Engine& engine);
    void updateStatsText(Engine& engine);
    void syncPointerLock(Engine& engine);
    // Fingers are the player's pointer now (or no longer): the stick shows, controls grow.
    void setTouchMode(Engine& engine, bool on);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool ownsSdl_ = false;
    bool imgui_ = false;
    bool gles_ = false;
    bool showStats_ = false;
    bool pointerLocked_ = false;
    std::string glDescription_;
    WindowOptions options_;
    std::function<void(Engine&)> previousDraw_;
    Renderer renderer_;
    UiLayer ui_;
    AudioMixer audio_;
    SceneGather scene_;
    std::vector<void*> controllers_;
    // The fingers on the screen: where each was last, and whether a control or the stick took
    // it (a finger no control takes turns the view, as the mouse does).
    struct Finger {
        int64_t id;
        float x, y;
        bool onUi;
    };
    std::vector<Finger> fingers_;
    bool reloadKey_ = false;
    bool followsSettings_ = false;
    bool appliedFullScreen_ = false;
    int appliedWidth_ = 0, appliedHeight_ = 0;
    uint64_t framesDrawn_ = 0;
    uint64_t framesPresented_ = 0;
    bool swapPending_ = false;   // a frame presented, not yet on the screen
    void swapNow();
    uint64_t lastDrawCounter_ = 0;
    float smoothedFrameSeconds_ = 0;
    char stats_[512] = {};
    int screenshotSerial_ = 0;
};

// Runs the engine's frame loop in a window until the window closes (or the options say stop);
// returns a process exit code: 0, 1 when a screenshot could not be written, 2 when no window
// could be opened. `perFrame` runs after every frame; returning false ends the loop.
int runWindowed(Engine& engine, const WindowOptions& options, std::function<bool(Engine&)> perFrame = {});

// Whether a window can be opened here (a display to talk to).
bool displayAvailable();
// The same, saying why not: no display set, or one that does not answer (never an invisible window).
bool displayAvailable(std::string* whyNot);

// Asks for a PNG of the window after the next drawn frame (a scenario script's command).
void requestScreenshot(const std::string& path);

// Puts text on the desktop's clipboard (needs an open window); false when the desktop refused.
bool setClipboardText(const std::string& text);

}  // namespace cm
