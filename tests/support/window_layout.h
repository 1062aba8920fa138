#pragma once
// What the window tests share: the leak checker held off while a real window is open (the
// system's GL driver and D-Bus keep allocations until the process ends; memory errors are still
// caught), the window sizes a test runs at, and where
// the UI layer puts an element on the screen, to check it lies inside the window and clear of
// the others.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/ui_layout.h"
#include "frontend/window.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define COBBLE_LEAKS_IGNORED_BEGIN() __lsan_disable()
#define COBBLE_LEAKS_IGNORED_END() __lsan_enable()
#else
#define COBBLE_LEAKS_IGNORED_BEGIN() ((void)0)
#define COBBLE_LEAKS_IGNORED_END() ((void)0)
#endif

namespace cm::testing {

struct Size {
    int width, height;
};

// `n` frames of 1/60 s, each drawn and shown.
inline void drawFrames(Engine& engine, GameWindow& window, int n) {
    for (int i = 0; i < n; ++i) {
        window.pollEvents(engine);
        engine.runFrame(1.0f / 60);
        window.present();
    }
}

// `seconds` of game time in frames of 1/60 s, drawing none (a quick way through a walk or a flight).
inline void runUndrawn(Engine& engine, GameWindow& window, float seconds) {
    int n = static_cast<int>(seconds * 60 + 0.5f);
    window.detach(engine);
    for (int i = 0; i < n; ++i) engine.runFrame(1.0f / 60);
    window.attach(engine);
}

// Runs and draws a frame and returns its pixels (RGBA); with `keepDir` set, the picture is kept
// there as `fileName`.
inline std::vector<uint8_t> shootFrame(Engine& engine, GameWindow& window, const std::string& keepDir,
                                       const std::string& fileName) {
    window.pollEvents(engine);
    engine.runFrame(1.0f / 60);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    EXPECT_TRUE(window.readPixels(rgba, w, h));
    if (!keepDir.empty()) {
        std::string error;
        std::filesystem::create_directories(keepDir);
        EXPECT_TRUE(window.writeScreenshot(keepDir + "/" + fileName, error)) << error;
    }
    window.present();
    return rgba;
}

// "<prefix>-<name>-<width>x<height>.png": the name a kept picture of one window size gets.
inline std::string shotName(const std::string& prefix, const std::string& name, Size size) {
    return prefix + "-" + name + "-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".png";
}

// Where an element's UiRect puts it in a window of `width` x `height`, as the UI layer lays it
// out: in the safe area below the banner's strip (`safeTop` pixels) when its canvas keeps to it,
// and moved by its objects' local positions too (a panel an animation slides in and out, like the
// jetpack's mission tab waiting off screen). False when it is on no canvas.
inline bool screenRectOf(SceneObject& o, float width, float height, float safeTop, ScreenRect& out) {
    std::vector<SceneObject*> chain;
    Canvas* canvas = nullptr;
    for (SceneObject* p = &o; p; p = p->parent()) {
        if ((canvas = p->getComponent<Canvas>())) break;
        chain.push_back(p);
    }
    if (!canvas) return false;
    CanvasFrame frame = canvasFrame(canvas->referenceWidth, canvas->referenceHeight, width, height);
    if (canvas->safeArea) frame.root.h -= safeTop / frame.scale;
    CanvasRect rect = frame.root;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (auto* ur = (*it)->getComponent<UiRect>()) rect = layoutRect(*ur, rect);
        const Vec3 slide = (*it)->transform().localPosition();
        rect.x += slide.x;
        rect.y += slide.y;
    }
    out = toScreen(rect, frame, height);
    return true;
}

// The same with no banner strip at the top.
inline bool screenRectOf(SceneObject& o, float width, float height, ScreenRect& out) {
    return screenRectOf(o, width, height, 0, out);
}

inline bool intersects(const ScreenRect& a, const ScreenRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

inline bool insideWindow(const ScreenRect& r, float w, float h) { return r.x0 >= 0 && r.y0 >= 0 && r.x1 <= w && r.y1 <= h; }

}  // namespace cm::testing
