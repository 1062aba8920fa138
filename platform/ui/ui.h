#pragma once
// On-screen UI as data the game drives: canvases, rectangles anchored on them, panels, text
// labels and controls. The front end draws every active one and turns pointer presses on a
// control into the engine's pointer events; scripts press controls by path.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/operation_call.h"

namespace cm {

// The root of a UI tree; rectangles below it are laid out on a reference screen of
// referenceWidth x referenceHeight and scaled to the window.
class Canvas : public Component {
public:
    float referenceWidth = 1280;
    float referenceHeight = 720;
    int order = 0;   // higher canvases draw on top
    // Laid out in the safe area: the window less the strip the advert banner keeps at its top.
    // Only what belongs in that strip (the panel behind the banner) uses the whole window.
    bool safeArea = true;

    static void registerType(TypeRegistration<Canvas>& type);
};

// Where a UI element sits: anchors (0..1 of the parent rectangle, origin bottom left), a pivot,
// an offset from the anchor point and a size in reference pixels. The element moves further by
// its object's local position (x, y, reference pixels), so an animation clip can slide it.
class UiRect : public Component {
public:
    Vec3 anchorMin{0.5f, 0.5f, 0};
    Vec3 anchorMax{0.5f, 0.5f, 0};
    Vec3 pivot{0.5f, 0.5f, 0};
    Vec3 offset{0, 0, 0};
    Vec3 size{100, 40, 0};

    static void registerType(TypeRegistration<UiRect>& type);
};

// A filled shape in its rectangle: a window, a backdrop, a picture, a wheel's segment.
// `image` names a PNG under the content folder ("textures/ui/coin.png"), drawn over the whole
// rectangle tinted by `color`; with a `border` (picture pixels) its edges keep their width, drawn
// that many reference pixels wide, and only the middle stretches (a window skin's frame and
// corners stay crisp at any size). `shape` is "rect" (the default), "rounded", "disc" (the circle
// inside the rectangle), "wedge" (a slice of `sweep` degrees whose tip is the rectangle's
// bottom centre and whose radius is its height, pointing up) or "triangle" (pointing down).
// Like every UI element, a panel turns with its object's rotation about z, about its pivot,
// children and all (a positive angle turns counter-clockwise on screen).
class Panel : public Component {
public:
    Color color{0.1f, 0.12f, 0.16f, 0.85f};
    std::string image;
    std::string shape = "rect";
    float sweep = 30;
    float border = 0;

    // A window of the UI opening and closing sounds (UiSounds).
    void onEnabled() override;
    void onDisabled() override;

    static void registerType(TypeRegistration<Panel>& type);
};

// Text in its rectangle, wrapped at spaces and never inside a word: when it does not fit it is
// drawn smaller (down to half its size), and what still does not fit ends in an ellipsis.
class TextLabel : public Component {
public:
    std::string text;
    float fontSize = 24;
    Color color{1, 1, 1, 1};
    std::string align = "center";   // "left", "center", "right"

    static void registerType(TypeRegistration<TextLabel>& type);
};

// A button: on press it runs its calls in order, and on release (the pointer or its key let go)
// the calls of `onRelease`. `key` names a keyboard key that presses it on a desktop; `label` is
// drawn on it.
class Control : public Component {
public:
    std::vector<OperationCall> onPress;
    std::vector<OperationCall> onRelease;
    std::string label;
    std::string key;
    Color color{0.2f, 0.45f, 0.85f, 1};
    bool interactable = true;
    std::string image;   // a picture drawn on the button under its label (a skin or an icon)
    // A picture laid over the button's face (a gloss and a lip: "textures/ui/button.png"), its
    // rounded corners kept on the button's corners at any size.
    std::string skin;
    bool closesOnEscape = false;   // the close of a panel: Escape presses it too, before the pause's

    void onPointerPress() override;
    void onPointerRelease() override;
    int presses() const { return presses_; }

    static void registerType(TypeRegistration<Control>& type);

private:
    int presses_ = 0;
};

void registerUiTypes(TypeRegistry& types);

}  // namespace cm
