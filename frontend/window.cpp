/*
 * Opens an SDL window with an OpenGL context, feeds its keyboard, mouse, finger and gamepad events
 * to the engine's input and the UI, and draws the engine's frames into it. runWindowed drives the
 * loop: pollEvents, then the engine's runFrame, which calls draw through the onDraw hook that
 * attach installed, then any screenshot, then present. A finished frame stays in the back buffer
 * until the next draw or present swaps it, and screenshots depend on that. Screenshot requests and
 * the draw counter they are compared with are shared by the whole process; the other state belongs
 * to the window object. SDL, the GL context, the renderer and ImGui come up in that order in open,
 * and close takes down whatever part of them exists.
 */
#include "frontend/window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/input_map.h"
#include "frontend/screenshot.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/render/visibility.h"
#include "platform/storage/player_settings.h"

namespace cm {

namespace {

// Finger ids are masked to non-negative numbers, so -1 can stand for the mouse without matching a
// finger.
constexpr int kMousePointer = -1;

// The screenshot a scenario script asked for; taken after the next frame drawn.
struct ScreenshotRequest {
    std::string path;
    // The value of drawSerial when the request was made; the picture waits until the counter has
    // passed it.
    uint64_t afterDraw = 0;
};
ScreenshotRequest pendingScreenshot;
// Counts draws across the process, unlike framesDrawn_, which belongs to one window. A free
// function can therefore note the current frame without having a window at hand.
uint64_t drawSerial = 0;

// Keeps the low 30 bits of SDL's 64-bit finger id, so the result fits an int and lies between 0
// and 0x3fffffff.
int pointerIdOfFinger(SDL_FingerID id) { return static_cast<int>(id & 0x3fffffff); }

}  // namespace

// Only notes the wish; runWindowed takes the picture. With 41 draws done, a request stores 41, and
// the shot follows the draw that makes the counter 42. A request made between polling and drawing
// thus gets the frame about to be drawn. There is one slot: a second request before the shot
// replaces the first path.
void requestScreenshot(const std::string& path) {
    pendingScreenshot.path = path;
    pendingScreenshot.afterDraw = drawSerial;
}

bool setClipboardText(const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }

bool displayAvailable() { return displayAvailable(nullptr); }

// SDL falls back to drivers that show nothing (offscreen, dummy) when DISPLAY names no server it
// can reach: a window there would be drawn where nobody sees it. Those are used only when asked
// for by name (SDL_VIDEODRIVER=offscreen draws for screenshots; dummy cannot draw at all).
bool displayAvailable(std::string* whyNot) {
    // Ends each failing path in one expression: stores the reason when the caller gave somewhere
    // to put it, and yields false. On success whyNot is left untouched.
    auto no = [&](const std::string& why) {
        if (whyNot) *whyNot = why;
        return false;
    };
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as not set, here and for the two display variables
    // below.
    bool asked = driver && *driver;
    if (asked && std::strcmp(driver, "dummy") == 0) return no("SDL_VIDEODRIVER=dummy cannot draw");
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!asked && (!x || !*x) && (!wayland || !*wayland)) return no("no display (DISPLAY and WAYLAND_DISPLAY are not set)");
    // Only the drivers of the display that is set are tried (a Wayland probe without a Wayland
    // display prints its own complaint on the terminal).
    if (!asked) SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "wayland,x11" : "x11");
    // Remembers whether video was already running, so that this probe leaves the subsystem as it
    // found it and does not pull it from under an open window.
    bool wasInit = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    // A server that is there but busy (a virtual display serving many windows at once) may turn
    // one connection away: a few more tries before the game gives up on it and plays headless.
    bool initialised = wasInit;
    // At most five tries with four pauses of 200 ms between them, so a display that refuses
    // outright costs 0.8 seconds of waiting on top of the tries themselves. Nothing is tried when
    // video is already up.
    for (int attempt = 0; !initialised && attempt < 5; ++attempt) {
        if (attempt > 0) SDL_Delay(200);
        initialised = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    if (!initialised) {
        std::string where = x && *x ? std::string("DISPLAY=") + x : std::string("WAYLAND_DISPLAY=") + (wayland ? wayland : "");
        return no(asked ? std::string("no display: ") + SDL_GetError()
                        : where + " names no display that answers (" + SDL_GetError() + ")");
    }
    const char* current = SDL_GetCurrentVideoDriver();
    // The name is fetched and copied before the probe shuts video down, because SDL has no current
    // driver to report afterwards.
    std::string chosen = current ? current : "";
    if (!wasInit) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!asked && (chosen == "offscreen" || chosen == "dummy")) {
        std::string where = x && *x ? std::string("DISPLAY=") + x : std::string("WAYLAND_DISPLAY=") + (wayland ? wayland : "");
        return no(where + " names no display that answers (SDL offered its " + chosen + " driver, which shows nothing)");
    }
    return true;
}

GameWindow::GameWindow() = default;

GameWindow::~GameWindow() { close(); }

// Makes a window and a context of the asked kind together, and on failure destroys both and clears
// the pointers, so that open can call again with the other kind. A new window is needed for that,
// since SDL applies the GL attributes when the window is created.
bool GameWindow::createContext(bool es, std::string& error) {
    // Clears what an earlier attempt set; otherwise the desktop attempt would start from the
    // attributes of the failed ES one.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The scene is drawn straight into the window when it has the window's size and no
    // multisampling, so the window has a depth buffer; otherwise the scene has its own.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // With high-DPI allowed the drawable may have more pixels than the window has units. Events
    // and the UI's layout use window units; rendering, the viewport and screenshots use drawable
    // pixels.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(64, options_.width), std::max(64, options_.height), flags);
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ && SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0) {
        bool desktop = epoxy_is_desktop_gl();
        int version = epoxy_gl_version();
        // A created context may still be of another kind or version than asked for, so what was
        // really given is checked. epoxy reports versions as major times ten plus minor: 30 is ES
        // 3.0, 33 is OpenGL 3.3, and a desktop context of 32 is turned down.
        if ((es && !desktop && version >= 30) || (!es && desktop && version >= 33)) {
            gles_ = !desktop;
            return true;
        }
        error = std::string("the ") + (es ? "OpenGL ES" : "OpenGL") + " context is version " +
                std::to_string(version / 10) + "." + std::to_string(version % 10);
    } else {
        error = std::string("cannot create a ") + (es ? "GLES 3.0" : "GL 3.3 core") + " context: " + SDL_GetError();
    }
    // Reached by both failures: no usable context, or one of the wrong version. The context goes
    // before the window it was made for.
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
}

// Does nothing and reports success when a window is already open; the new options are then
// ignored. The steps build on one another: the renderer and ImGui's GL backend need the current
// context, and the touch setup needs the window. When the contexts or the renderer fail, close
// undoes what was done.
bool GameWindow::open(Engine& engine, const WindowOptions& options, std::string& error) {
    if (window_) return true;
    options_ = options;
    // COBBLE_WINDOW_SIZE=800x600 opens the window at another size (screenshots at several sizes).
    if (const char* size = std::getenv("COBBLE_WINDOW_SIZE")) {
        int w = 0, h = 0;
        // Both numbers must parse and lie within 64 to 8192, or the size from the options stands:
        // 800x600 is used, while 50x600 or a lone 800 is ignored as a whole. Only the window's own
        // copy of the options changes.
        if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 8192 && h <= 8192) {
            options_.width = w;
            options_.height = h;
        }
    }
    showStats_ = options.showStats;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("no display: ") + SDL_GetError();
            return false;
        }
        // Set only when video was not running before, so close calls SDL_Quit just for an SDL that
        // this window started.
        ownsSdl_ = true;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        engine.log.warning(std::string("gamepads: ") + SDL_GetError());

    std::string esError;
    // ES is tried first unless desktop GL is preferred; in that case esError stays empty, which
    // later keeps the fallback warning quiet and the error text free of an ES part.
    bool ok = !options.preferDesktopGL && createContext(true, esError);
    if (!ok) {
        std::string glError;
        if (!createContext(false, glError)) {
            error = (esError.empty() ? "" : esError + "; ") + glError;
            close();
            return false;
        }
        if (!esError.empty()) engine.log.warning("renderer: no GLES 3.0 (" + esError + "); using desktop OpenGL 3.3");
    }
    // Acts on the current context, so it has to come after createContext has succeeded.
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    glDescription_ = std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))) + " / " +
                     reinterpret_cast<const char*>(glGetString(GL_RENDERER));

    if (std::getenv("COBBLE_GL_DEBUG") && epoxy_has_gl_extension("GL_KHR_debug")) {
        // Every GL error and warning to stderr, for chasing rendering faults.
        glEnable(GL_DEBUG_OUTPUT);
        // Synchronous output runs the callback inside the GL call that caused the message, so a
        // breakpoint there shows the caller on the stack.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(
            [](GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar* message, const void*) {
                std::fprintf(stderr, "GL: %s\n", message);
            },
            nullptr);
    }
    std::string rendererError;
    if (!renderer_.init(gles_, rendererError)) {
        error = "renderer: " + rendererError;
        close();
        return false;
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    imgui_ = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;   // nothing of the UI's layout is stored
    io.LogFilename = nullptr;
    std::string fontWarning;
    ui_.loadFonts(options.fontPath, &fontWarning);
    if (!fontWarning.empty()) engine.log.warning("ui: " + fontWarning);
    ImGui_ImplSDL2_InitForOpenGL(window_, context_);
    ImGui_ImplOpenGL3_Init(gles_ ? "#version 300 es" : "#version 330 core");

    audio_.setContentDir(options.contentDir);
    // Pictures the UI names come from the content folder; one that cannot be read is said once.
    Engine* eng = &engine;
    // Copied into the callback, because the UI keeps that callback after open has returned and the
    // options reference may no longer be valid. The engine is held by pointer and has to outlive
    // the UI's use of it.
    std::string contentDir = options.contentDir;
    ui_.setImageSource([this, eng, contentDir](const std::string& path) -> UiImage {
        std::string warning;
        UiImage image;
        image.texture = renderer_.textures().file(contentDir, path, &warning, &image.width, &image.height);
        if (!warning.empty()) eng->log.warning("ui: " + warning);
        return image;
    });
    if (options.sound) {
        // No sound card is no fault: the game plays silently, and the sound library's complaints
        // about it go to the diagnostic log, not the terminal.
        std::string soundError;
        std::vector<std::string> noise;
        bool opened = audio_.openDevice(soundError, &noise);
        for (const std::string& line : noise) engine.log.info("sound library: " + line);
        if (!opened) engine.log.info(soundError + "; playing silently");
    }
    // A touch screen: fingers until a mouse is clicked (COBBLE_TOUCH=1 plays as on one: the
    // stick shows and small controls grow, for trying the touch layout on a desktop).
    const char* touch = std::getenv("COBBLE_TOUCH");
    if (SDL_GetNumTouchDevices() > 0 || (touch && std::strcmp(touch, "1") == 0)) setTouchMode(engine, true);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            if (SDL_GameController* c = SDL_GameControllerOpen(i)) controllers_.push_back(c);
    // Starts the frame clock after the loading above, so the first frame time measured does not
    // include it.
    lastDrawCounter_ = SDL_GetPerformanceCounter();
    return true;
}

// Takes things down in the reverse of their dependence: ImGui's backend and the renderer release
// GL objects and need the context, and the context goes before its window. Each step is guarded or
// harmless when its part was not set up, and the handles are cleared. It therefore serves a
// half-finished open, and the destructor may run it again after an explicit call.
void GameWindow::close() {
    if (imgui_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        imgui_ = false;
    }
    audio_.closeDevice();
    if (context_) renderer_.shutdown();
    for (void* c : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
    controllers_.clear();
    if (pointerLocked_) SDL_SetRelativeMouseMode(SDL_FALSE);
    pointerLocked_ = false;
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (ownsSdl_) SDL_Quit();
    ownsSdl_ = false;
}

// Chains onto the engine's drawing hook: a handler already there still runs, before the window
// draws. The new handler holds a bare pointer to this window, so detach must be called before the
// window is destroyed.
void GameWindow::attach(Engine& engine) {
    previousDraw_ = engine.onDraw;
    engine.onDraw = [this, previous = previousDraw_](Engine& e) {
        if (previous) previous(e);
        draw(e);
    };
}

// Puts back the handler that attach saved; meant to be paired with one attach.
void GameWindow::detach(Engine& engine) {
    engine.onDraw = previousDraw_;
    previousDraw_ = nullptr;
}

// In window units, the same as mouse positions, not drawable pixels; 0 while no window is open.
int GameWindow::windowWidth() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return w;
}

int GameWindow::windowHeight() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return h;
}

// The game asks for the lock by setting a flag in its input; SDL is told only when that differs
// from what was last applied. In relative mode SDL hides the cursor and reports movement without
// stopping at the window's edge.
void GameWindow::syncPointerLock(Engine& engine) {
    if (engine.input.pointerLocked == pointerLocked_) return;
    pointerLocked_ = engine.input.pointerLocked;
    SDL_SetRelativeMouseMode(pointerLocked_ ? SDL_TRUE : SDL_FALSE);
}

// Compares the settings with the values last applied, not with the window's real state. A player
// who drags the window to another size is therefore not overruled until the setting itself
// changes.
void GameWindow::followSettings(Engine& engine) {
    auto* file = engine.services.get<PlayerSettingsFile>();
    if (!file) return;
    const PlayerSettings& want = file->values;
    if (!followsSettings_) {
        // The window opened as its options said; from now on it follows what changes.
        followsSettings_ = true;
        appliedFullScreen_ = want.fullScreen;
        appliedWidth_ = want.windowWidth;
        appliedHeight_ = want.windowHeight;
        return;
    }
    if (want.fullScreen != appliedFullScreen_) {
        // Full screen is handled before the size, so that one change which leaves full screen and
        // names a new size resizes a window that is already back to normal.
        SDL_SetWindowFullscreen(window_, want.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        appliedFullScreen_ = want.fullScreen;
    }
    if (want.windowWidth != appliedWidth_ || want.windowHeight != appliedHeight_) {
        appliedWidth_ = want.windowWidth;
        appliedHeight_ = want.windowHeight;
        if (!want.fullScreen) {
            SDL_SetWindowSize(window_, std::max(320, want.windowWidth), std::max(240, want.windowHeight));
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
}

// A release goes to both the UI and the game, whichever of them took the press, so neither is left
// holding the key.
void GameWindow::keyEvent(Engine& engine, int code, bool down) {
    if (!down) {
        ui_.keyUp(engine, code);
        engine.input.releaseKey(code);
        return;
    }
    // A control that names the key takes it first; Escape taken by one (a panel's close, an
    // interstitial's) goes no further, other keys reach the game too.
    bool taken = ui_.keyDown(engine, code);
    if (!(taken && code == key::Escape)) engine.input.pressKey(code);
}

bool GameWindow::pollEvents(Engine& engine) {
    if (!window_) return false;
    syncPointerLock(engine);
    followSettings(engine);
    Input& in = engine.input;
    // A quit only lowers this flag; the rest of the queue is still handled before the caller hears
    // of it.
    bool open = true;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT: open = false; break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
                // Fingers lifted while the window was away would hold their controls for ever.
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    for (const Finger& f : fingers_) ui_.release(engine, static_cast<int>(f.id));
                    fingers_.clear();
                }
                break;
            case SDL_KEYDOWN: {
                // The system's auto-repeat would otherwise count as new presses, and holding F3 or
                // F11 would keep switching back and forth.
                if (ev.key.repeat) break;
                SDL_Keycode sym = ev.key.keysym.sym;
                if (sym == SDLK_F3) showStats_ = !showStats_;
                if (sym == SDLK_F5) reloadKey_ = true;
                if (sym == SDLK_F11) {
                    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    // The choice sticks: it is the player's full-screen setting.
                    if (auto* settings = engine.services.get<PlayerSettingsFile>()) {
                        settings->values.fullScreen = !full;
                        // Recorded as applied together with the setting; otherwise followSettings
                        // would see a difference at the next poll and set the mode a second time.
                        appliedFullScreen_ = !full;
                    }
                }
                if (sym == SDLK_F12) {
                    char name[64];
                    std::snprintf(name, sizeof name, "cobblemoor-screenshot-%d.png", ++screenshotSerial_);
                    requestScreenshot(name);
                }
                // The function keys above go through this mapping too; a negative code means the
                // engine has no key for it.
                int code = engineKeyForSdlKey(sym);
                if (code >= 0) keyEvent(engine, code, true);
                break;
            }
            case SDL_KEYUP: {
                int code = engineKeyForSdlKey(ev.key.keysym.sym);
                if (code >= 0) keyEvent(engine, code, false);
                break;
            }
            case SDL_MOUSEMOTION:
                // SDL also makes up mouse events from touches. Those are dropped because the
                // finger events below handle the same touch; let through, they would press
                // controls twice, and a made-up click would switch touch mode off.
                if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
                in.setPointer(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
                // Dragging a stick with the mouse moves the stick, not the view.
                if (!ui_.move(engine, kMousePointer, static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)))
                    in.addMouseDelta(static_cast<float>(ev.motion.xrel), static_cast<float>(ev.motion.yrel));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (ev.button.which == SDL_TOUCH_MOUSEID) break;
                bool down = ev.type == SDL_MOUSEBUTTONDOWN;
                if (down) setTouchMode(engine, false);   // a real mouse: a desktop again
                float x = static_cast<float>(ev.button.x), y = static_cast<float>(ev.button.y);
                if (ev.button.button == SDL_BUTTON_LEFT) {
                    in.setPointer(x, y);
                    in.setPointerButton(down);
                    // With the pointer locked for looking around, clicks are the game's.
                    if (down && !pointerLocked_) ui_.press(engine, kMousePointer, x, y);
                    // Not tied to the pointer lock, unlike the press: a control pressed just
                    // before the lock came on must still be let go.
                    if (!down) ui_.release(engine, kMousePointer);
                } else if (int code = engineKeyForMouseButton(ev.button.button); code >= 0) {
                    if (down) in.pressKey(code);
                    else in.releaseKey(code);
                }
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: {
                // Every finger is a pointer of its own: one may hold the stick while another
                // presses a button and a third turns the view.
                const float h = static_cast<float>(windowHeight());
                // SDL gives finger positions as fractions of the window, so 0.5 in a window 1280
                // wide becomes 640.
                float x = ev.tfinger.x * static_cast<float>(windowWidth());
                float y = ev.tfinger.y * h;
                int id = pointerIdOfFinger(ev.tfinger.fingerId);
                auto finger = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == id; });
                if (ev.type == SDL_FINGERDOWN) {
                    setTouchMode(engine, true);
                    if (finger != fingers_.end()) break;   // already down
                    bool onUi = ui_.press(engine, id, x, y);
                    if (!onUi) in.setPointer(x, y);
                    // Whether the touch began on the UI is kept for its whole life: a finger that
                    // slides off a button does not start turning the view.
                    fingers_.push_back({id, x, y, onUi});
                } else if (ev.type == SDL_FINGERMOTION) {
                    if (finger == fingers_.end()) break;
                    if (!ui_.move(engine, id, x, y) && !finger->onUi) {
                        // Dragged like the mouse, in pixels of a 720-high screen.
                        float k = h > 0 ? 720 / h : 1;
                        in.addMouseDelta((x - finger->x) * k, (y - finger->y) * k);
                        in.setPointer(x, y);
                    }
                    // Stored even when the stick or a control has the finger, so the next
                    // difference is measured from the last event and not from where the touch
                    // began.
                    finger->x = x;
                    finger->y = y;
                } else {
                    // Sent even for a finger no longer in the list, as after the window lost
                    // focus.
                    ui_.release(engine, id);
                    if (finger != fingers_.end()) fingers_.erase(finger);
                }
                break;
            }
            case SDL_CONTROLLERDEVICEADDED:
                // For an added device SDL's `which` is a device index, the number
                // SDL_GameControllerOpen expects.
                if (SDL_GameController* c = SDL_GameControllerOpen(ev.cdevice.which)) controllers_.push_back(c);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                for (size_t i = 0; i < controllers_.size(); ++i) {
                    auto* c = static_cast<SDL_GameController*>(controllers_[i]);
                    // For a removed device `which` is an instance id instead, so the open
                    // controllers are searched for the one that carries it.
                    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == ev.cdevice.which) {
                        SDL_GameControllerClose(c);
                        controllers_.erase(controllers_.begin() + static_cast<long>(i));
                        break;
                    }
                }
                break;
            case SDL_CONTROLLERAXISMOTION:
                if (int a = engineAxisForControllerAxis(ev.caxis.axis); a >= 0)
                    in.setJoystickAxis(a, controllerAxisValue(ev.caxis.value));
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                if (int code = engineKeyForControllerButton(ev.cbutton.button); code >= 0) {
                    if (ev.type == SDL_CONTROLLERBUTTONDOWN) in.pressKey(code);
                    else in.releaseKey(code);
                }
                break;
            default: break;
        }
    }
    return open;
}

// Switches the engine's input and the UI together, and returns early only when both already agree.
// It is called on finger and mouse presses, so the display is queried only on a change.
void GameWindow::setTouchMode(Engine& engine, bool on) {
    if (on == engine.input.touchScreen && on == ui_.touchMode()) return;
    engine.input.touchScreen = on;
    // A thumb's width in window pixels on this display (its pixels may be finer than the window's).
    float dpi = 0;
    // A failed query leaves 0, which thumbPixels treats as an unknown display.
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(window_), &dpi, nullptr, nullptr) != 0) dpi = 0;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    float pixelsPerPoint = windowWidth() > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(windowWidth()) : 1;
    // Turns display pixels into window units. At 192 dots per inch 9 mm is about 68 pixels; with a
    // drawable 2560 wide for a window of 1280 the ratio is 2, which gives 34 units. The lower
    // bound keeps an odd ratio from blowing the size up.
    ui_.setTouchMode(on, thumbPixels(dpi) / std::max(pixelsPerPoint, 0.25f));
}

// Reading clears the flag, so one press of F5 leads to one reload.
bool GameWindow::takeReloadKey() {
    bool pressed = reloadKey_;
    reloadKey_ = false;
    return pressed;
}

void GameWindow::updateStatsText(Engine& engine) {
    uint64_t now = SDL_GetPerformanceCounter();
    float seconds = static_cast<float>(static_cast<double>(now - lastDrawCounter_) /
                                       static_cast<double>(SDL_GetPerformanceFrequency()));
    lastDrawCounter_ = now;
    // A running average that gives the newest frame a tenth of the weight: after a steady 16 ms,
    // one frame of 116 ms moves it to 26 ms. The first frame is taken as it is. This goes on while
    // the readout is hidden, so the figure is settled when it is shown.
    smoothedFrameSeconds_ = smoothedFrameSeconds_ <= 0 ? seconds : smoothedFrameSeconds_ * 0.9f + seconds * 0.1f;
    if (!showStats_) return;
    const QualityPreset& q = qualityPreset(engine.qualityLevel);
    const RenderStats& s = renderer_.stats();
    std::snprintf(stats_, sizeof stats_,
                  "%.1f fps  %.2f ms\n%s\nquality %s: scale %.2f, shadows %s (%.0f m), draw distance %.0f m\n"
                  "draw calls %d  triangles %d  culled objects %d  hidden %d\n"
                  "cameras %d  objects %d  instances %d  particles %d\n"
                  "shadow casters moving %d  static shadow redrawn %d\nsounds %d%s",
                  smoothedFrameSeconds_ > 0 ? 1.0f / smoothedFrameSeconds_ : 0.0f, smoothedFrameSeconds_ * 1000.0f,
                  glDescription_.c_str(), q.name, q.resolutionScale, q.shadows ? "on" : "off", q.shadowDistance,
                  q.drawDistance, s.drawCalls, s.triangles, s.culled, s.occluded, s.cameras, s.placed, s.instances,
                  s.particles, s.shadowMovers, s.shadowRedraws, audio_.activeVoices(),
                  audio_.hasDevice() ? "" : " (no sound device)");
}

// Draws one frame into the back buffer without showing it; present and the next draw see to that.
// The scene is collected once, and the renderer, the sound and the UI all work from that same
// collection.
void GameWindow::draw(Engine& engine) {
    if (!window_) return;
    // The earlier frame still waits in the back buffer and has to go on the screen before this one
    // is drawn over it.
    if (swapPending_) swapNow();
    scene_.collect(engine);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    // What the game's "is it on screen" tests take the screen to be.
    if (dw > 0 && dh > 0) setScreenAspect(engine, static_cast<float>(dw) / static_cast<float>(dh));
    renderer_.render(engine, scene_, dw, dh);

    // The listener is the camera drawn last (the one on top).
    Vec3 listener;
    Quat listenerRotation;
    if (!scene_.cameras.empty()) {
        listener = scene_.cameras.back()->transform().position();
        listenerRotation = scene_.cameras.back()->transform().rotation();
    }
    audio_.update(engine, scene_.audioSources, listener, listenerRotation);

    updateStatsText(engine);
    // Both backends prepare their part before ImGui::NewFrame, which uses the display size and
    // timing they supply.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    float w = static_cast<float>(windowWidth()), h = static_cast<float>(windowHeight());
    ui_.draw(engine, scene_, w, h, engine.input.pointerX(), engine.input.pointerY());
    if (showStats_) ui_.drawStats(stats_);
    ImGui::Render();
    glViewport(0, 0, dw, dh);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ++framesDrawn_;
    ++drawSerial;
}

// The frame drawn is handed to the GL to finish (a software GL rasterises on its own threads), and
// goes on the screen when the next frame starts drawing: the game works out that frame meanwhile.
// A frame presented twice with no draw between goes on the screen at once.
void GameWindow::present() {
    if (!window_) return;
    if (swapPending_) swapNow();
    // Equal counts mean nothing new was drawn since the last call, so there is nothing to hand
    // over. With 8 drawn and 7 presented the frame is flushed and marked as waiting; a second call
    // without a draw then swaps it above and stops here.
    if (framesDrawn_ != framesPresented_) {
        framesPresented_ = framesDrawn_;
        glFlush();
        swapPending_ = true;
    }
}

void GameWindow::swapNow() {
    SDL_GL_SwapWindow(window_);
    swapPending_ = false;
}

// Reads the window's back buffer as tightly packed RGBA, top row first. It has to run after draw
// and before the swap, since the back buffer's contents are undefined once swapped. False without
// a window, for an empty drawable or on a GL error.
bool GameWindow::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!window_) return false;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    if (width <= 0 || height <= 0) return false;
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL's rows run from the bottom.
    size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in; with a height of 5, rows 0 and 4 and rows 1 and 3 change
    // places and row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba.data() + static_cast<size_t>(y) * row;
        uint8_t* b = rgba.data() + static_cast<size_t>(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    GLenum e = glGetError();
    if (e != GL_NO_ERROR) std::fprintf(stderr, "readPixels: GL error 0x%x\n", e);
    return e == GL_NO_ERROR;
}

bool GameWindow::writeScreenshot(const std::string& path, std::string& error) {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!readPixels(pixels, w, h)) {
        error = "screenshot: cannot read the window's pixels";
        return false;
    }
    return writePng(path, w, h, pixels, error);
}

// Runs the game in a window until it is closed, a callback returns false or a frame limit is
// reached. Returns 2 when the window cannot be opened, 1 when a screenshot failed and 0 otherwise.
int runWindowed(Engine& engine, const WindowOptions& options, std::function<bool(Engine&)> perFrame) {
    GameWindow window;
    std::string error;
    if (!window.open(engine, options, error)) {
        engine.log.error("window: " + error);
        return 2;
    }
    engine.log.info("window: " + window.glDescription());
    window.attach(engine);
    int exitCode = 0;
    int frames = 0;
    uint64_t last = SDL_GetPerformanceCounter();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    auto shoot = [&](const std::string& path) {
        std::string e;
        if (window.writeScreenshot(path, e)) {
            engine.log.info("screenshot: " + path);
            return true;
        }
        engine.log.error(e);
        // A failed screenshot does not end the run; it only shows in the exit code.
        exitCode = 1;
        return false;
    };
    while (window.pollEvents(engine)) {
        uint64_t now = SDL_GetPerformanceCounter();
        // A fixed frame time makes the game advance by the same step however long frames really
        // take, which keeps scripted runs repeatable in time.
        float dt = options.fixedFrameTime > 0 ? options.fixedFrameTime
                                              : static_cast<float>(static_cast<double>(now - last) / frequency);
        last = now;
        if (window.takeReloadKey() && options.onReloadKey) options.onReloadKey(engine);
        if (options.beforeFrame) options.beforeFrame(engine, dt);
        engine.runFrame(dt);
        ++frames;
        bool stop = false;
        if (!pendingScreenshot.path.empty() && drawSerial > pendingScreenshot.afterDraw) {
            // The path is taken out and the slot emptied first, so one request gives one picture.
            std::string path = std::move(pendingScreenshot.path);
            pendingScreenshot.path.clear();
            shoot(path);
        }
        // The count was raised just above, so a value of 10 takes the picture after the tenth
        // frame has run.
        if (frames == options.screenshotAfterFrames && !options.screenshotPath.empty()) {
            shoot(options.screenshotPath);
            stop = options.exitAfterScreenshot;
        }
        // Comes after both screenshots: a second present without a draw swaps at once, and the
        // pixels to read would be gone.
        window.present();
        if (perFrame && !perFrame(engine)) stop = true;
        // A limit of 0 or less means none. Every stop condition is tested after presenting, so the
        // last frame is handed over too.
        if (options.maxFrames > 0 && frames >= options.maxFrames) stop = true;
        if (stop) break;
    }
    // The hook goes first, so the engine holds no call into a window that has been closed.
    window.detach(engine);
    window.close();
    return exitCode;
}

}  // namespace cm
