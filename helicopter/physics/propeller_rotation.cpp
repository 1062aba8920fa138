/*
 * Turns a rotor object and sets its opacity each frame from the flight controller's current
 * values. The base class does the work and asks the subclass for two numbers, the spin drive and
 * the curve input.
 */
#include "helicopter/physics/propeller_rotation.h"

#include <cmath>

#include "helicopter/physics/helicopter_controller.h"
#include "platform/core/scene_object.h"

namespace HelicopterController::physics {

void PropellerRotation::onEveryFrame() {
    const HelicopterController& heli = *_helicopterController;
    _shaft->transform().rotateAround(_rotationAxis, spinDrive(heli) * _rotationMultiplier, cm::Space::Self);
    alpha = _shaftTransparencyCurve.evaluate(opacityInput(heli));
    _shaftRenderer->color = cm::Color{1, 1, 1, alpha};
}

float PropellerTopRotation::spinDrive(const HelicopterController& heli) const { return heli.Mixer().ShaftValue; }
float PropellerTopRotation::opacityInput(const HelicopterController& heli) const { return heli.Mixer().ShaftValue; }

// The absolute value makes both yaw directions add spin: shaft 0.5 and yaw output -2 give 2.5, or
// 125 degrees per frame at multiplier 50.
float PropellerRearRotation::spinDrive(const HelicopterController& heli) const {
    return heli.Mixer().ShaftValue + std::fabs(heli.ControlYaw());
}
float PropellerRearRotation::opacityInput(const HelicopterController& heli) const {
    return std::fabs(heli.ControlYaw());
}

}  // namespace HelicopterController::physics
