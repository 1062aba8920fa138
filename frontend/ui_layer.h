#pragma once
// The on-screen UI: every active canvas with its panels, labels and controls, then the screen
// overlays of the engine's services, drawn with Dear ImGui's draw lists at their anchored
// rectangles. It remembers where each control was drawn, so that a pointer press (mouse or
// finger) becomes the engine's press and release on the control under it; a control that names
// a key is pressed by that key too, and shows it. Each finger is its own pointer: several
// controls can be held at once, and a finger on the on-screen stick (TouchStick) moves it while
// another presses a button. On a touch screen (touch mode) controls smaller than a thumb are
// drawn, and taken, at a thumb's size.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/ui_layout.h"
#include "platform/core/math.h"

struct ImFont;
struct ImDrawList;

namespace cm {

class Engine;
class SceneObject;
class Canvas;
class MapView;
struct SceneGather;

// A picture the UI draws: its texture (0: none) and its size in pixels.
struct UiImage {
    unsigned texture = 0;
    int width = 0, height = 0;
};

class UiLayer {
public:
    // Loads the fonts into ImGui's atlas (needs a current ImGui context, before the first frame).
    // An empty path searches the system's fonts; without any, ImGui's own font is scaled.
    void loadFonts(const std::string& fontPath, std::string* warning);

    // Draws into ImGui's background draw list; the pointer position gives the hover look.
    void draw(Engine& engine, const SceneGather& scene, float width, float height, float pointerX, float pointerY);

    // A press at window pixel (x, y) by pointer `pointerId` (the mouse, or a finger). Returns true
    // when the UI took it (a control, an overlay, or a panel over the world).
    bool press(Engine& engine, int pointerId, float x, float y);
    // A pointer moved: a finger holding the on-screen stick moves it. True when it did.
    bool move(Engine& engine, int pointerId, float x, float y);
    // Releases whatever the pointer pressed (a control, or the stick it holds).
    void release(Engine& engine, int pointerId);
    // Touch mode: controls are at least `thumbPixels` each way (from the next drawing on).
    void setTouchMode(bool on, float thumbPixels);
    bool touchMode() const { return touchMode_; }
    float thumbSize() const { return thumbPixels_; }
    // Keyboard: a key that a control names presses the topmost such control. Returns true when
    // the key was taken by the UI.
    bool keyDown(Engine& engine, int code);
    void keyUp(Engine& engine, int code);

    // Where a control was last drawn (for tests and scripts); false if it was not drawn.
    bool lastRectOf(const SceneObject& control, ScreenRect& out) const;

    // What the last frame drew, element by element in drawing order, when asked to keep it (the
    // layout check of the window tests reads it; see ui_check.h).
    struct DrawnElement {
        // A Panel is a rectangle (or a picture); a Shape is a disc, a wedge or a triangle, whose
        // rectangle is only its bounds.
        enum class Kind { Control, Label, Panel, Shape, Map, Backdrop, Banner, FullScreenAdvert };
        Kind kind = Kind::Panel;
        const SceneObject* object = nullptr;   // null for the backdrop and the overlays
        ScreenRect rect;        // a label: the text as drawn, not its rectangle
        bool turned = false;    // inside an element turned about z: `rect` is before the turn
        bool slid = false;      // moved by its own or a parent's local position (a slide-in panel)
        bool opaque = false;    // a panel that hides what lies under it
        bool safeArea = true;   // laid out in the safe area (not in the banner's strip)
    };
    void keepDrawn(bool keep) { keepDrawn_ = keep; }
    const std::vector<DrawnElement>& drawn() const { return drawn_; }
    // The strip at the top of the window kept for the advert banner in the last frame (window
    // pixels; empty when there is none). Canvases are laid out below it.
    const ScreenRect& bannerStrip() const { return bannerStrip_; }

    // The frames-per-second readout; `lines` is drawn in the top left corner when non-empty.
    void drawStats(const char* lines);

    // Where pictures come from: a GL texture for a content path (0 when it cannot be read).
    void setImageSource(std::function<UiImage(const std::string& path)> source) { imageSource_ = std::move(source); }

    // How text fits a rectangle `width` x `height` at `pixelSize` (for tests): the size used and
    // the lines drawn, the last one ending in an ellipsis when the text had to be cut.
    struct FittedText {
        float pixelSize = 0;
        std::vector<std::string> lines;
    };
    FittedText fitText(const char* text, float width, float height, float pixelSize) const;

private:
    enum class TargetKind { Control, Blocker, OverlayClose, Stick };
    struct HitTarget {
        ScreenRect rect;
        TargetKind kind;
        std::weak_ptr<SceneObject> control;
        const SceneObject* raw = nullptr;
        int overlayId = 0;
        bool interactable = true;
    };
    struct KeyTarget {
        int code;
        std::weak_ptr<SceneObject> control;
        bool closes = false;   // a panel's close that Escape presses before any other
    };
    struct Held {
        int id;   // pointer id, or a key code for keys
        std::weak_ptr<SceneObject> control;
    };

    void drawCanvas(Engine& engine, Canvas& canvas, float width, float height);
    void drawElement(Engine& engine, SceneObject& o, const CanvasRect& parent, const CanvasFrame& frame, float height,
                     bool root);
    void drawOverlays(Engine& engine, float width, float height);
    // A canvas's frame, in the safe area unless the canvas says otherwise (ui_popups.cpp).
    CanvasFrame frameOf(const Canvas& canvas, float width, float height) const;
    // Popups (ui_popups.cpp): a shown one is put aside as the canvases are walked and drawn after
    // all of them, in the stack's order, the one in front over a dimming backdrop; a waiting one is
    // not drawn. Returns true when `o` is drawn later or not at all.
    bool setAsidePopup(Engine& engine, SceneObject& o, const CanvasRect& parent, const CanvasFrame& frame, float height);
    void drawPopups(Engine& engine, float width, float height);
    void noteDrawn(DrawnElement::Kind kind, const SceneObject* o, const ScreenRect& r, bool opaque = false);
    // A map in its rectangle (ui_map.cpp): shapes, markers, and the legend of a full map.
    void drawMap(Engine& engine, MapView& map, const ScreenRect& r, float scale);
    // Text in a rectangle: wrapped at spaces, shrunk until it fits, then cut with an ellipsis.
    // Returns where the text went (empty when nothing was drawn).
    ScreenRect drawText(const char* text, const ScreenRect& r, float pixelSize, uint32_t color, int align, bool shadow);
    void drawPanelShape(const class Panel& panel, const ScreenRect& r, float scale);
    UiImage imageFor(const std::string& path);
    // `image` over `r`: stretched whole, or with a border of `border` picture pixels drawn
    // `drawnBorder` screen pixels wide around a stretched middle.
    void drawImage(const UiImage& image, const ScreenRect& r, float border, float drawnBorder, uint32_t tint);
    ImFont* fontFor(float pixelSize) const;
    bool isHeld(const SceneObject* o) const;
    // Moves the stick held by a finger at window pixel (x, y).
    void holdStick(Engine& engine, const std::weak_ptr<SceneObject>& stick, float x, float y);

    std::function<UiImage(const std::string&)> imageSource_;
    ImDrawList* list_ = nullptr;
    ImFont* fonts_[4] = {};
    float fontSizes_[4] = {};
    int fontCount_ = 0;
    float pointerX_ = -1, pointerY_ = -1;
    // The camera the world was drawn from this frame (on the ground: x, z and heading), for maps.
    float viewX_ = 0, viewZ_ = 0, viewYaw_ = 0;
    std::vector<HitTarget> targets_;
    std::vector<KeyTarget> keyTargets_;
    // Keys of controls drawn before this index lie under a modal popup's backdrop: they do nothing.
    size_t keyTargetsLive_ = 0;
    std::vector<Held> pointersHeld_, keysHeld_, sticksHeld_;
    struct SetAside {
        std::weak_ptr<SceneObject> object;
        CanvasRect parent;
        CanvasFrame frame;
        bool safeArea;
    };
    std::vector<SetAside> setAside_;
    bool drawingPopups_ = false;
    bool safeAreaNow_ = true;   // the canvas being drawn lies in the safe area
    int turnedDepth_ = 0;       // inside how many turned elements the walk is
    int slidDepth_ = 0;         // inside how many slid elements
    float safeTop_ = 0;         // window pixels kept for the banner at the top
    ScreenRect bannerStrip_;
    bool keepDrawn_ = false;
    std::vector<DrawnElement> drawn_;
    bool touchMode_ = false;
    float thumbPixels_ = 34;
    float width_ = 0, height_ = 0;
};

}  // namespace cm
