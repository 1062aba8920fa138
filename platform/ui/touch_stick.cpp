/*
 * Turns a thumb's offset into two analogue channels and a held run key, and keeps the stick's
 * parts in step with whether it is shown. hold and letGo change the input, while onEveryFrame lets
 * go when the stick is hidden, switches the parts and places the knob. held_ and runHeld_ remember
 * what was set, so that it is undone once.
 */
#include "platform/ui/touch_stick.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace cm {

Vec3 TouchStick::valueAt(float dx, float dy, float deadZone) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return {};
    const float length = std::sqrt(dx * dx + dy * dy);
    // Kept below 1 so that the division by 1 - deadZone stays finite.
    deadZone = std::clamp(deadZone, 0.0f, 0.95f);
    if (length <= deadZone) return {};
    // Rescaled so that the value starts from 0 at the dead zone's edge instead of jumping: a
    // length of 0.5 with a dead zone of 0.15 gives 0.35 / 0.85, about 0.41.
    const float amount = std::min(1.0f, (length - deadZone) / (1 - deadZone));
    return {dx / length * amount, dy / length * amount, 0};
}

bool TouchStick::shown() const {
    if (!attached() || !isActiveAndEnabled() || (touchOnly && !engine().input.touchScreen)) return false;
    for (const auto& r : hideWhile)
        if (SceneObject* o = r.get(); o && o->activeInHierarchy()) return false;
    return true;
}

void TouchStick::hold(Input& input, float dx, float dy) {
    const float r = std::max(reach, 0.05f);
    value_ = valueAt(dx / r, dy / r, deadZone);
    // The knob follows the thumb up to the rim.
    float len = std::sqrt(dx * dx + dy * dy);
    thumb_ = len > 1 ? Vec3{dx / len, dy / len, 0} : Vec3{dx, dy, 0};
    held_ = true;
    input.setJoystickAxis(analogue::TouchX, value_.x);
    input.setJoystickAxis(analogue::TouchY, value_.y);
    const bool run = !runKey.empty() && value_.length() >= runFrom;
    // The key is touched only when the state changes. With the default settings it goes down at
    // about 0.73 of the stick's radius, where the rescaled value reaches 0.9.
    if (run != runHeld_) {
        if (auto code = keyCodeOf(runKey)) {
            if (run) input.pressKey(*code);
            else input.releaseKey(*code);
        }
        runHeld_ = run;
    }
}

void TouchStick::letGo(Input& input) {
    // A hidden stick calls this every frame; without the check it would keep zeroing channels that
    // something else had set.
    if (!held_) return;
    held_ = false;
    value_ = thumb_ = {};
    input.setJoystickAxis(analogue::TouchX, 0);
    input.setJoystickAxis(analogue::TouchY, 0);
    if (runHeld_)
        if (auto code = keyCodeOf(runKey)) input.releaseKey(*code);
    runHeld_ = false;
}

// Hidden while held (the player got into a car, the panel went): the stick lets go.
void TouchStick::onDisabled() {
    letGo(engine().input);
    // Forgets the last state, so the next frame sets all the parts again.
    shownState_ = -1;
}

void TouchStick::showParts(bool show) {
    // Objects are switched only on a change, not every frame.
    if (shownState_ == (show ? 1 : 0)) return;
    shownState_ = show ? 1 : 0;
    for (SceneObject* child : object().children()) child->setActive(show);
    for (const auto& r : standsFor)
        if (SceneObject* o = r.get()) o->setActive(!show);
}

void TouchStick::onEveryFrame() {
    const bool show = shown();
    if (!show) letGo(engine().input);   // hidden under a thumb: it lets go
    showParts(show);
    SceneObject* k = knob.get();
    if (!k) return;
    // The knob where the thumb is (or where a script's or a recording's stick values put it).
    Vec3 at = held_ ? thumb_ : Vec3{engine().input.analogueValue(analogue::TouchX), engine().input.analogueValue(analogue::TouchY), 0};
    float radius = 0;
    if (const UiRect* r = object().getComponent<UiRect>()) radius = std::min(r->size.x, r->size.y) * 0.5f;
    // The knob's centre moves by at most 0.55 of the radius: a 200 by 160 area gives a radius of
    // 80 and a travel of 44. Without a UiRect it stays in the middle.
    const float travel = radius * 0.55f;
    k->transform().setLocalPosition({at.x * travel, at.y * travel, 0});
}

void TouchStick::registerType(TypeRegistration<TouchStick>& type) {
    type.field("knob", &TouchStick::knob)
        .field("reach", &TouchStick::reach)
        .field("deadZone", &TouchStick::deadZone)
        .field("runFrom", &TouchStick::runFrom)
        .field("runKey", &TouchStick::runKey)
        .field("touchOnly", &TouchStick::touchOnly)
        .field("standsFor", &TouchStick::standsFor)
        .field("hideWhile", &TouchStick::hideWhile)
        .property("held", &TouchStick::held)
        .property("value", &TouchStick::value);
}

}  // namespace cm
