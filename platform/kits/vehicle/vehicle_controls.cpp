/*
 * Merges keys, gamepad axes and on-screen pedals into one set of controls and hands it to the
 * vehicle's wheel controller. A touch button counts itself into the HUD's pedal state, the input
 * reader eases that state and combines it with the axes, and the user control adds the handbrake.
 * Nothing is read until the controller is marked as driven.
 */
#include "platform/kits/vehicle/vehicle_controls.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/kits/vehicle/wheeled_vehicles.h"

namespace cm {

DrivingHud* DriverInput::findHud(Engine& engine) {
    // Looked up again at most once a second while the scene has none.
    if (!hud_ && (lookedForHudAt_ == 0 || engine.frameCount() - lookedForHudAt_ > 60)) {
        // The added 1 keeps the stored frame off zero, which means that no search was made yet.
        lookedForHudAt_ = engine.frameCount() + 1;
        hud_.reset(DrivingHud::of(engine));
    }
    return hud_.get();
}

DriverControls DriverInput::read(Engine& engine, const std::string& throttleAxis, const std::string& brakeAxis,
                                 const std::string& steerAxis, float pedalRate) {
    const Input& in = engine.input;
    const float dt = engine.deltaTime();
    DrivingHud* hud = findHud(engine);
    using Pedal = DrivingHud::Pedal;
    // At a pedalRate of 4 a pedal takes a quarter of a second from rest to full, and as long to
    // fall back.
    auto ease = [&](float& v, float target) { v = moveTowardsf(v, target, pedalRate * dt); };
    ease(touchThrottle_, hud && hud->held(Pedal::Throttle) ? 1.0f : 0.0f);
    ease(touchBrake_, hud && hud->held(Pedal::Brake) ? 1.0f : 0.0f);
    // Left and right held together cancel out to 0.
    float touchSteerTarget = (hud && hud->held(Pedal::Right) ? 1.0f : 0.0f) - (hud && hud->held(Pedal::Left) ? 1.0f : 0.0f);
    ease(touchSteer_, touchSteerTarget);

    DriverControls c;
    c.throttle = std::max(std::clamp(in.axis(throttleAxis), 0.0f, 1.0f), touchThrottle_);
    c.brake = std::max(std::clamp(in.axis(brakeAxis), 0.0f, 1.0f), touchBrake_);
    float keys = std::clamp(in.axis(steerAxis), -1.0f, 1.0f);
    // The stronger side wins instead of the two adding up: keys at -0.3 against touch at 0.5 steer
    // 0.5. On a tie the keys win.
    c.steer = std::fabs(keys) >= std::fabs(touchSteer_) ? keys : touchSteer_;
    return c;
}

void VehicleUserControl::onCreated() { controller_ = object().getComponent<WheeledVehicleController>(); }

void VehicleUserControl::onEveryFrame() {
    if (!controller_) controller_ = object().getComponent<WheeledVehicleController>();
    if (!controller_ || !controller_->driven()) return;
    DriverControls c = input_.read(engine(), throttleAxis, brakeAxis, steerAxis, pedalRate);
    const Input& in = engine().input;
    // Taken after read, which is what looks the HUD up.
    DrivingHud* hud = input_.hud();
    c.handbrake = in.key(handbrakeKey) || in.key(handbrakeButton) || (hud && hud->held(DrivingHud::Pedal::Handbrake));
    controller_->setControls(c);
}

void VehicleUserControl::onDisabled() {
    // No more frames will come to replace the last controls, so neutral ones are sent now.
    if (controller_) controller_->setControls({});
    input_.letGo();
}

void VehicleUserControl::registerType(TypeRegistration<VehicleUserControl>& type) {
    type.field("throttleAxis", &VehicleUserControl::throttleAxis)
        .field("brakeAxis", &VehicleUserControl::brakeAxis)
        .field("steerAxis", &VehicleUserControl::steerAxis)
        .field("handbrakeKey", &VehicleUserControl::handbrakeKey)
        .field("handbrakeButton", &VehicleUserControl::handbrakeButton)
        .field("pedalRate", &VehicleUserControl::pedalRate);
}

void VehicleTouchControl::set(bool down) {
    if (held_ == down) return;
    DrivingHud::Pedal p;
    if (!DrivingHud::pedalOf(pedal, p)) {
        engine().log.error(engine().describe(*this) + ": pedal \"" + pedal +
                           "\" is none of throttle, brake, left, right, handbrake");
        return;
    }
    DrivingHud* hud = DrivingHud::of(engine());
    if (!hud) return;
    // Marked only once the press has a valid pedal and a HUD to go to, so a press that got no
    // further sends no release either.
    held_ = down;
    hud->hold(p, down);
}

void VehicleTouchControl::onPointerPress() { set(true); }
void VehicleTouchControl::onPointerRelease() { set(false); }
// Hidden while held (the driver got out): it lets go.
void VehicleTouchControl::onDisabled() { set(false); }

void VehicleTouchControl::registerType(TypeRegistration<VehicleTouchControl>& type) {
    type.field("pedal", &VehicleTouchControl::pedal);
}

}  // namespace cm
