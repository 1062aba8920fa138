/*
 * Turns the flight controller's state into the text of the instrument panel once per frame.
 * onEveryFrame first shows or hides the panel by whether the controller is enabled and stops there
 * if it is not; otherwise it measures the height once and uses it for both the height text and the
 * exit hint. Labels that are not set are skipped one by one.
 */
#include "helicopter/game/flight_display.h"

#include <cmath>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/physics/casts_ignoring.h"

namespace HelicopterController::game {

// A disarmed shaft still above 0.02 reads as stopping; at 0.02 or below it reads as off.
std::string FlightDisplay::motorsText(bool armed, bool booting, float shaft) {
    if (!armed) return shaft > 0.02f ? "Motors stopping" : "Motors off";
    return booting ? "Motors booting..." : "Motors armed";
}

float FlightDisplay::heightAboveGround() const {
    auto* heli = _helicopterController.get();
    auto* world = cm::PhysicsWorld::of(engine());
    if (!heli || !world) return -1;
    const cm::SceneObject& body = heli->object();
    cm::RaycastHit hit;
    if (!cm::raycastIgnoring(*world, &body, body.transform().position(), {0, -1, 0}, 5000, hit)) return -1;
    // A hit 3.5 below the body's origin with _restHeight 1.2 gives 2.3. The clamp keeps slight
    // ground contact from going negative, since a negative result means no reading.
    return std::max(0.0f, hit.distance - _restHeight);
}

void FlightDisplay::onEveryFrame() {
    auto* heli = _helicopterController.get();
    bool flying = heli && heli->enabled();
    if (auto* p = _panel.get()) p->setActive(flying);
    if (!flying) return;
    char line[64];
    float h = heightAboveGround();
    if (auto* t = _height.get()) {
        if (h < 0) std::snprintf(line, sizeof line, "Height  -");
        else std::snprintf(line, sizeof line, "Height  %.0f m", std::floor(h + 0.5f));
        t->text = line;
    }
    if (auto* t = _speed.get()) {
        // floor(x + 0.5) rounds halves up, so 2.5 shows as 3; %.0f alone would usually round it to
        // the even 2.
        std::snprintf(line, sizeof line, "Speed  %.0f km/h", std::floor(heli->Speed() + 0.5f));
        t->text = line;
    }
    if (auto* t = _motors.get()) t->text = motorsText(heli->_armed, heli->Mixer().Booting, heli->Mixer().ShaftValue);
    if (auto* hint = _exitHint.get()) hint->object().setActive(h > _exitHeight);
}

void FlightDisplay::registerType(cm::TypeRegistration<FlightDisplay>& type) {
    type.field("_helicopterController", &FlightDisplay::_helicopterController)
        .field("_panel", &FlightDisplay::_panel)
        .field("_height", &FlightDisplay::_height)
        .field("_speed", &FlightDisplay::_speed)
        .field("_motors", &FlightDisplay::_motors)
        .field("_exitHint", &FlightDisplay::_exitHint)
        .field("_restHeight", &FlightDisplay::_restHeight)
        .field("_exitHeight", &FlightDisplay::_exitHeight);
}

}  // namespace HelicopterController::game
