/*
 * Moves a camera after the follower in one of two views. Key presses are read every frame and only
 * change the mode; the physics step reads the mode, works out a wanted place, turns the camera and
 * moves it part of the way there. The follower must be set before the first step.
 */
#include "helicopter/game/camera_follow.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace HelicopterController::game {

void CameraFollow::onEveryFrame() {
    const cm::Input& input = engine().input;
    if (input.keyDown(_joystickCameraToggle) || input.keyDown(_keyboardCameraToggle)) {
        log("Switching camera view");
        if (_cameraMode == flying) _cameraMode = parking;
        else if (_cameraMode == parking) _cameraMode = flying;
    }
}

void CameraFollow::onPhysicsStep() {
    const cm::Vec3 up = cm::Vec3::up();
    const cm::Vec3 down{0, -1, 0};
    const cm::Transform& target = follower->transform();
    const cm::Vec3 forward = target.forward();
    const cm::Vec3 position = target.position();
    const float d = _behindDistance;

    // Pitch in degrees, -90..90; then into radians the way the rest of the package does.
    float pitchDeg = std::asin(std::clamp(-forward.y, -1.0f, 1.0f)) * cm::kRadToDeg;
    // The clamp above keeps rounding in the forward vector from pushing asin out of its domain.
    float theta = pitchDeg * 0.017453292f;
    // Together x and y put the camera d behind, measured level, at the follower's height whatever
    // its pitch. For d = 10 and the nose 30 degrees down, x reaches 10 back and 5.77 up, and y
    // takes the 5.77 off again.
    x = -(forward * (d / std::cos(theta)));
    y = down * (std::tan(theta) * d);

    cm::Transform& self = transform();
    switch (_cameraMode) {
    case flying:
        _cameraWantedPosition = position + x + y;
        // Aimed from the place the camera holds before this step's move.
        self.lookAt(position + up * _offsetLook.y);
        break;
    case parking:
        self.lookAt(position + up * _offsetLook.y);
        _cameraWantedPosition = position + up * d - forward;
        break;
    default:
        return;
    }

    cm::Vec3 wanted = _cameraWantedPosition + up * _yOffset;
    // At a 0.02 s step and speed 5 a tenth of the gap closes per step; the clamp prevents
    // overshoot at high speeds.
    float f = std::clamp(engine().fixedDeltaTime() * _cameraFollowSpeed, 0.0f, 1.0f);
    cm::Vec3 current = self.position();
    self.setPosition(current + (wanted - current) * f);
}

void CameraFollow::registerType(cm::TypeRegistration<CameraFollow>& type) {
    type.field("_cameraMode", &CameraFollow::_cameraMode)
        .field("_keyboardCameraToggle", &CameraFollow::_keyboardCameraToggle)
        .field("_joystickCameraToggle", &CameraFollow::_joystickCameraToggle)
        .field("follower", &CameraFollow::follower)
        .field("_offsetLook", &CameraFollow::_offsetLook)
        .field("_yOffset", &CameraFollow::_yOffset)
        .field("_behindDistance", &CameraFollow::_behindDistance)
        // Recomputed every step; listed so scripts and dumps can watch where the camera heads.
        .field("_cameraWantedPosition", &CameraFollow::_cameraWantedPosition)
        .field("_cameraFollowSpeed", &CameraFollow::_cameraFollowSpeed);
}

}  // namespace HelicopterController::game
