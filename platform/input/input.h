#pragma once
// Keys, named axes and the pointer, as the game reads them. The front end or a scenario script
// feeds raw events; the frame loop turns them into this frame's state at the start of a frame.
//
// Key codes are the game's integers: letters are their lower-case ASCII codes ('p' = 112),
// space = 32, return = 13, escape = 27, arrows 273..276, shifts 303/304, controls 305/306,
// mouse buttons 323..329, joystick buttons 330 + n (button 4 = 334, button 5 = 335).

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cm {

namespace key {
constexpr int Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32;
constexpr int UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276;
constexpr int RightShift = 303, LeftShift = 304, RightControl = 305, LeftControl = 306;
constexpr int RightAlt = 307, LeftAlt = 308;
constexpr int Mouse0 = 323, Mouse1 = 324, Mouse2 = 325;
constexpr int JoystickButton0 = 330;
constexpr int JoystickButton4 = 334, JoystickButton5 = 335;
constexpr int Count = 512;
}  // namespace key

// The analogue channels an axis can read: a gamepad's six (0 left x, 1 left y, 2 right x,
// 3 right y, 4 left trigger, 5 right trigger) and the on-screen stick's two (6 touch x, 7 touch
// y, both -1..1 with up positive), which the front end feeds while a finger holds the stick.
namespace analogue {
constexpr int TouchX = 6, TouchY = 7;
constexpr int Count = 8;
}  // namespace analogue

// The code of a key name ("w", "left shift", "space", "joystick button 4", "p"), if known.
std::optional<int> keyCodeOf(std::string_view name);
std::string keyNameOf(int code);

// One source of a named axis. Several definitions may share a name; the axis reads the one with
// the largest magnitude.
struct AxisDefinition {
    std::string name;
    std::string positiveKey, negativeKey, altPositiveKey, altNegativeKey;
    float gravity = 3;        // units per second back to 0 when no key is held
    float sensitivity = 3;    // units per second towards the pressed direction
    float deadZone = 0.001f;  // stick values below this read 0
    bool snap = true;         // pressing the opposite direction jumps through 0
    bool invert = false;
    // Analogue sources: -1 none, else an analogue channel (0 left x, 1 left y, 2 right x,
    // 3 right y, 4 left trigger, 5 right trigger, 6 touch x, 7 touch y) or the mouse (-2 mouse
    // x, -3 mouse y).
    int analogueAxis = -1;
};

// A raw event as it is fed to the input, for recording a session.
struct InputEvent {
    enum class Kind { KeyDown, KeyUp, Stick, MouseMove, PointerButton, AxisOverride, AxisClear };
    Kind kind;
    int code = 0;          // key code, or stick index
    float x = 0, y = 0;    // stick value, mouse delta, override value; x 1 / 0 for the button
    std::string axis;      // for overrides
};

class Input {
public:
    Input();

    // Sees every event fed from now on (a session recorder).
    std::function<void(const InputEvent&)> observer;

    // ---- fed by the front end or a script (any time between frames) ----
    void pressKey(int code);
    void releaseKey(int code);
    void setJoystickAxis(int index, float value);
    void addMouseDelta(float dx, float dy);
    void setPointer(float x, float y);   // window pixels, origin top left
    void setPointerButton(bool down);
    // Forces an axis to a value until cleared (scenario scripts).
    void overrideAxis(const std::string& name, float value);
    void clearOverride(const std::string& name);
    // Puts a key-driven axis back to rest at once (a lever left up by keys pressed on foot).
    void resetAxis(const std::string& name);

    // ---- read by the game ----
    bool key(int code) const;        // held
    bool keyDown(int code) const;    // went down this frame
    bool keyUp(int code) const;      // went up this frame
    bool key(std::string_view name) const;
    bool keyDown(std::string_view name) const;
    bool keyUp(std::string_view name) const;
    float axis(const std::string& name) const;     // smoothed, -1..1
    float axisRaw(const std::string& name) const;  // -1, 0 or 1 from keys, raw sticks
    bool hasAxis(const std::string& name) const;
    float pointerX() const { return pointerX_; }
    float pointerY() const { return pointerY_; }
    bool pointerHeld() const { return pointerDown_; }
    bool pointerLocked = false;      // first-person look captures the pointer
    // The player plays with fingers (the front end sets it at a touch and clears it at a mouse
    // click): the on-screen stick shows, and small controls grow to a thumb's size.
    bool touchScreen = false;
    // An analogue channel's value now (-1..1), whoever fed it.
    float analogueValue(int index) const {
        return index >= 0 && index < analogue::Count ? joystick_[static_cast<size_t>(index)] : 0.0f;
    }
    bool anyKeyDown() const;

    void defineAxis(const AxisDefinition& def);
    void clearAxes();
    const std::vector<AxisDefinition>& axisDefinitions() const { return axes_; }
    // The usual axes (Horizontal, Vertical, Mouse X/Y, Jump) so scenes work with no file.
    void defineDefaultAxes();

    // Applies the events since the last frame; advances smoothed axes by dt seconds.
    void beginFrame(float dt);

private:
    void watchKey(int code);
    void feedKey(int code, bool down);
    // -1, 0 or 1 from the keys of definition i.
    float keyAxisTarget(size_t i) const;

    std::array<bool, key::Count> held_{}, pending_{}, down_{}, up_{};
    std::array<bool, key::Count> pressedSinceLastFrame_{}, releasedSinceLastFrame_{};
    std::array<bool, key::Count> watched_{};
    std::vector<int> watchedKeys_, keysScratch_;   // the keys beginFrame looks at (see there)
    std::array<float, analogue::Count> joystick_{};
    float mouseDx_ = 0, mouseDy_ = 0, frameMouseDx_ = 0, frameMouseDy_ = 0;
    float pointerX_ = 0, pointerY_ = 0;
    bool pointerDown_ = false;
    std::vector<AxisDefinition> axes_;
    // Per definition: the codes of its positive, negative, alternative positive and
    // alternative negative keys, -1 where there is none (looked up once, not every frame).
    std::vector<std::array<int, 4>> axisKeys_;
    std::vector<float> axisValues_;   // smoothed key value per definition
    std::unordered_map<std::string, float> overrides_;
};

}  // namespace cm
