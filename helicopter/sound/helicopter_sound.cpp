/*
 * Sets the volume and pitch of three sounds each frame from the flight controller's shaft value,
 * yaw output and speed. It keeps no state of its own, so the sounds follow the controller
 * directly, and a single fade factor governs the volume of both shaft sounds.
 */
#include "helicopter/sound/helicopter_sound.h"

#include <cmath>

#include "helicopter/physics/helicopter_controller.h"

namespace HelicopterController::sound {

void HelicopterSound::onEveryFrame() {
    const physics::HelicopterController& heli = *_helicopterController;
    const float shaft = heli.Mixer().ShaftValue;
    // Without a physics profile the idle value counts as 0, which makes the fade a plain on or
    // off.
    const float minEsc = heli.SettingsHelicopter() ? heli.SettingsHelicopter()->MinEscSigal : 0;
    // Fades in while the motors boot up to idle. With MinEscSigal 0 the rotors count as at idle.
    const float k = minEsc != 0 ? cm::clamp01(shaft / minEsc) : (shaft > 0 ? 1.0f : 0.0f);
    // Not scaled to 0..1: with the default yaw limits of -5 and 4 it can reach 5.
    const float yawEffort = std::fabs(heli.ControlYaw());

    _shaftSound->volume = cm::lerpf(0, _shaftVolume, k);
    _shaftSound->pitch = cm::lerpf(_shaftIdlePitch, _shaftMaxPitch, shaft);
    _yawShaftSound->volume = cm::lerpf(0, _yawShaftVolume, k);
    _yawShaftSound->pitch = cm::lerpf(_yawShaftIdlePitch, _yawShaftMaxPitch, yawEffort);
    // Grows in proportion to km/h with no upper limit here: 100 km/h with a multiplier of 0.005
    // gives 0.5.
    _windSound->volume = heli.Speed() * _soundVolumeWindMultiplier;
}

void HelicopterSound::registerType(cm::TypeRegistration<HelicopterSound>& type) {
    type.field("_helicopterController", &HelicopterSound::_helicopterController)
        .field("_shaftSound", &HelicopterSound::_shaftSound)
        .field("_shaftVolume", &HelicopterSound::_shaftVolume)
        .field("_shaftIdlePitch", &HelicopterSound::_shaftIdlePitch)
        .field("_shaftMaxPitch", &HelicopterSound::_shaftMaxPitch)
        .field("_yawShaftSound", &HelicopterSound::_yawShaftSound)
        .field("_yawShaftVolume", &HelicopterSound::_yawShaftVolume)
        .field("_yawShaftIdlePitch", &HelicopterSound::_yawShaftIdlePitch)
        .field("_yawShaftMaxPitch", &HelicopterSound::_yawShaftMaxPitch)
        .field("_windSound", &HelicopterSound::_windSound)
        .field("_soundVolumeWindMultiplier", &HelicopterSound::_soundVolumeWindMultiplier);
}

}  // namespace HelicopterController::sound
