/*
 * Collects raw key, stick, mouse and pointer events and answers the game's queries from them. Key
 * events land in pending state and on a watch list; beginFrame turns them into held, down and up
 * flags, so key queries hold still within a frame. It also hands over the summed mouse delta and
 * steps the smoothed key axes. Stick values and overrides bypass this step and show at once. Among
 * definitions sharing a name, axis and axisRaw pick the value of largest magnitude, unless an
 * override is set.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

namespace cm {

namespace {

// Landing on the target once it is within one step avoids overshooting and then swinging around
// it.
float moveToward(float from, float to, float step) {
    if (std::fabs(to - from) <= step) return to;
    return from + (to > from ? step : -step);
}

struct NamedKey {
    const char* name;
    int code;
};

// Names match exactly, in lower case. "return" must stand before "enter" for keyNameOf to write
// code 13 as "return", since it takes the first entry with a code.
constexpr NamedKey kNamedKeys[] = {
    {"backspace", key::Backspace}, {"tab", key::Tab}, {"return", key::Return}, {"enter", key::Return},
    {"escape", key::Escape}, {"space", key::Space},
    {"up", key::UpArrow}, {"down", key::DownArrow}, {"right", key::RightArrow}, {"left", key::LeftArrow},
    {"right shift", key::RightShift}, {"left shift", key::LeftShift},
    {"right ctrl", key::RightControl}, {"left ctrl", key::LeftControl},
    {"right alt", key::RightAlt}, {"left alt", key::LeftAlt},
    {"mouse 0", key::Mouse0}, {"mouse 1", key::Mouse1}, {"mouse 2", key::Mouse2},
};

}  // namespace

std::optional<int> keyCodeOf(std::string_view name) {
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<int>(c);
    }
    for (const auto& k : kNamedKeys)
        if (name == k.name) return k.code;
    constexpr std::string_view joy = "joystick button ";
    if (name.substr(0, joy.size()) == joy) {
        std::string_view n = name.substr(joy.size());
        int v = 0;
        // The limit of two digits also keeps v from overflowing. "joystick button 7" gives 337;
        // "joystick button 20" falls through to no code.
        if (n.empty() || n.size() > 2) return std::nullopt;
        for (char c : n) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        if (v < 20) return key::JoystickButton0 + v;
    }
    return std::nullopt;
}

std::string keyNameOf(int code) {
    if ((code >= 'a' && code <= 'z') || (code >= '0' && code <= '9')) return std::string(1, static_cast<char>(code));
    for (const auto& k : kNamedKeys)
        if (k.code == code) return k.name;
    if (code >= key::JoystickButton0 && code < key::JoystickButton0 + 20)
        return "joystick button " + std::to_string(code - key::JoystickButton0);
    return "key " + std::to_string(code);
}

Input::Input() = default;

void Input::feedKey(int code, bool down) {
    if (code < 0 || code >= key::Count) return;
    // held_ stays untouched until beginFrame. The separate pressed flag remembers a press whose
    // release arrives before that, when pending_ is already false again.
    pending_[code] = down;
    (down ? pressedSinceLastFrame_ : releasedSinceLastFrame_)[code] = true;
    watchKey(code);
}

void Input::pressKey(int code) {
    if (code < 0 || code >= key::Count) return;
    if (observer) observer({InputEvent::Kind::KeyDown, code});
    feedKey(code, true);
}

void Input::releaseKey(int code) {
    if (code < 0 || code >= key::Count) return;
    if (observer) observer({InputEvent::Kind::KeyUp, code});
    feedKey(code, false);
}

void Input::watchKey(int code) {
    if (watched_[code]) return;
    watched_[code] = true;
    watchedKeys_.push_back(code);
}

void Input::setJoystickAxis(int index, float value) {
    if (index < 0 || index >= static_cast<int>(joystick_.size())) return;
    // Non-finite input becomes 0 before the clamp, since clamp would let a NaN through.
    joystick_[index] = std::clamp(std::isfinite(value) ? value : 0.0f, -1.0f, 1.0f);
    if (observer) observer({InputEvent::Kind::Stick, index, joystick_[index]});
}

void Input::addMouseDelta(float dx, float dy) {
    if (observer) observer({InputEvent::Kind::MouseMove, 0, dx, dy});
    mouseDx_ += dx;
    mouseDy_ += dy;
}

void Input::setPointer(float x, float y) {
    pointerX_ = x;
    pointerY_ = y;
}

void Input::setPointerButton(bool down) {
    if (observer) observer({InputEvent::Kind::PointerButton, 0, down ? 1.0f : 0.0f});
    pointerDown_ = down;
    // This calls feedKey and not pressKey, so the observer gets one pointer event and no extra key
    // event for the same click.
    feedKey(key::Mouse0, down);
}

void Input::overrideAxis(const std::string& name, float value) {
    overrides_[name] = std::clamp(value, -1.0f, 1.0f);
    if (observer) observer({InputEvent::Kind::AxisOverride, 0, overrides_[name], 0, name});
}

void Input::clearOverride(const std::string& name) {
    if (observer) observer({InputEvent::Kind::AxisClear, 0, 0, 0, name});
    overrides_.erase(name);
}

bool Input::key(int code) const { return code >= 0 && code < key::Count && held_[code]; }
bool Input::keyDown(int code) const { return code >= 0 && code < key::Count && down_[code]; }
bool Input::keyUp(int code) const { return code >= 0 && code < key::Count && up_[code]; }
bool Input::key(std::string_view n) const { auto c = keyCodeOf(n); return c && key(*c); }
bool Input::keyDown(std::string_view n) const { auto c = keyCodeOf(n); return c && keyDown(*c); }
bool Input::keyUp(std::string_view n) const { auto c = keyCodeOf(n); return c && keyUp(*c); }

bool Input::anyKeyDown() const {
    return std::any_of(down_.begin(), down_.end(), [](bool b) { return b; });
}

// axes_, axisKeys_ and axisValues_ are parallel and share one index, so each definition must add
// to all three.
void Input::defineAxis(const AxisDefinition& def) {
    axes_.push_back(def);
    std::array<int, 4> codes{};
    const std::string* names[4] = {&def.positiveKey, &def.negativeKey, &def.altPositiveKey, &def.altNegativeKey};
    for (int k = 0; k < 4; ++k) {
        auto c = names[k]->empty() ? std::nullopt : keyCodeOf(*names[k]);
        codes[k] = c ? *c : -1;
    }
    axisKeys_.push_back(codes);
    axisValues_.push_back(0);
}

void Input::clearAxes() {
    axes_.clear();
    axisKeys_.clear();
    axisValues_.clear();
}

void Input::defineDefaultAxes() {
    clearAxes();
    defineAxis({"Horizontal", "d", "a", "right", "left", 3, 3, 0.001f, true, false, -1});
    // Keys and sticks need separate definitions, as one with an analogue source never looks at its
    // keys.
    defineAxis({"Horizontal", "", "", "", "", 3, 3, 0.19f, true, false, 0});
    defineAxis({"Vertical", "w", "s", "up", "down", 3, 3, 0.001f, true, false, -1});
    defineAxis({"Vertical", "", "", "", "", 3, 3, 0.19f, true, true, 1});
    defineAxis({"Horizontal", "", "", "", "", 3, 3, 0, true, false, analogue::TouchX});
    defineAxis({"Vertical", "", "", "", "", 3, 3, 0, true, false, analogue::TouchY});
    defineAxis({"Mouse X", "", "", "", "", 0, 0.1f, 0, false, false, -2});
    defineAxis({"Mouse Y", "", "", "", "", 0, 0.1f, 0, false, false, -3});
    // At rate 1000 the value reaches 1 in a single frame of 1 ms or longer, so Jump is in effect
    // unsmoothed.
    defineAxis({"Jump", "space", "", "", "", 1000, 1000, 0.001f, false, false, -1});
}

// Main and alternative keys of one direction count once, and opposite directions cancel to 0, so
// holding both lets the axis fall back at the gravity rate.
float Input::keyAxisTarget(size_t i) const {
    const std::array<int, 4>& k = axisKeys_[i];
    auto held = [&](int code) { return code >= 0 && held_[static_cast<size_t>(code)]; };
    float t = 0;
    if (held(k[0]) || held(k[2])) t += 1;
    if (held(k[1]) || held(k[3])) t -= 1;
    return axes_[i].invert ? -t : t;
}

void Input::beginFrame(float dt) {
    // Only keys with events, held, or down or up last frame can change; the others stay up.
    std::vector<int>& keys = keysScratch_;
    keys.swap(watchedKeys_);   // watchedKeys_ is left empty, with the scratch list's storage
    // Clearing the flags first lets the loop below put a key back on the list for the next frame.
    for (int k : keys) watched_[k] = false;
    for (int k : keys) {
        bool was = held_[k];
        // A key tapped between two frames still counts as down (and up) in this frame.
        down_[k] = !was && (pending_[k] || pressedSinceLastFrame_[k]);
        // A tap has was false, pending false and pressed true: down and up both come out true and
        // held false.
        up_[k] = (was && !pending_[k]) || (!was && pressedSinceLastFrame_[k] && !pending_[k]);
        held_[k] = pending_[k];
        pressedSinceLastFrame_[k] = releasedSinceLastFrame_[k] = false;
        // Keys that were down or up must be looked at once more, or those flags would stay set.
        if (held_[k] || down_[k] || up_[k]) watchKey(k);
    }
    keys.clear();
    frameMouseDx_ = mouseDx_;
    frameMouseDy_ = mouseDy_;
    mouseDx_ = mouseDy_ = 0;
    for (size_t i = 0; i < axes_.size(); ++i) {
        const AxisDefinition& d = axes_[i];
        if (d.analogueAxis != -1) continue;
        float target = keyAxisTarget(i);
        float& v = axisValues_[i];
        if (target != 0) {
            // With v at 0.5, target -1, sensitivity 3 and dt 0.02, snapping gives 0 and then
            // -0.06; without it v would only come back to 0.44.
            if (d.snap && v * target < 0) v = 0;
            v = moveToward(v, target, d.sensitivity * dt);
        } else {
            v = moveToward(v, 0, d.gravity * dt);
        }
    }
}

// An override wins over every definition, and also works for a name that has none.
float Input::axis(const std::string& name) const {
    if (auto it = overrides_.find(name); it != overrides_.end()) return it->second;
    float best = 0;
    for (size_t i = 0; i < axes_.size(); ++i) {
        const AxisDefinition& d = axes_[i];
        if (d.name != name) continue;
        float v;
        if (d.analogueAxis >= 0) {
            float raw = joystick_[d.analogueAxis];
            v = std::fabs(raw) < d.deadZone ? 0 : raw;
            if (d.invert) v = -v;
        } else if (d.analogueAxis == -2 || d.analogueAxis == -3) {
            v = (d.analogueAxis == -2 ? frameMouseDx_ : -frameMouseDy_) * d.sensitivity;
            if (d.invert) v = -v;
            if (std::fabs(v) > std::fabs(best)) best = v;
            continue;   // mouse deltas are not clamped to -1..1
        } else {
            v = axisValues_[i];
        }
        // The comparison is on magnitude and keeps the sign: 0.4 from keys and -0.7 from a stick
        // give -0.7. On a tie the earlier definition wins.
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
}

// Key definitions give their target at once, without smoothing, and mouse definitions give 0.
float Input::axisRaw(const std::string& name) const {
    if (auto it = overrides_.find(name); it != overrides_.end()) return it->second;
    float best = 0;
    for (size_t i = 0; i < axes_.size(); ++i) {
        const AxisDefinition& d = axes_[i];
        if (d.name != name) continue;
        float v = d.analogueAxis >= 0 ? joystick_[d.analogueAxis] : d.analogueAxis == -1 ? keyAxisTarget(i) : 0;
        if (d.analogueAxis >= 0 && std::fabs(v) < d.deadZone) v = 0;
        if (std::fabs(v) > std::fabs(best)) best = v;
    }
    return best;
}

// A key still held starts moving the value away from 0 again at the next beginFrame.
void Input::resetAxis(const std::string& name) {
    for (size_t i = 0; i < axes_.size(); ++i)
        if (axes_[i].name == name) axisValues_[i] = 0;
}

bool Input::hasAxis(const std::string& name) const {
    if (overrides_.count(name)) return true;
    for (const auto& d : axes_)
        if (d.name == name) return true;
    return false;
}

}  // namespace cm
