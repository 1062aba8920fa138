#pragma once
// The first-person player: PlayerMove walks the body with the character controller (ground
// speed eased between walking and running, a push down on slopes, a jump along a curve) and
// PlayerLook turns the view (the camera pitches, the body yaws).

#include <string>

#include "platform/core/component.h"
#include "platform/core/curve.h"
#include "platform/core/scene_object.h"
#include "platform/physics/character_controller.h"

namespace game {

class PlayerMove : public cm::Component {
private:
    // All set in the scene; none has a value of its own.
    std::string horizontalInputName;
    std::string verticalInputName;
    float walkSpeed = 0;
    float runSpeed = 0;
    float runBuildUpSpeed = 0;
    int runKey = 0;
    float movementSpeed = 0;   // eased every frame from whatever the scene stores
    float slopeForce = 0;
    float slopeForceRayLength = 0;
    cm::CharacterController* charController = nullptr;   // the one on this object, found when created
    cm::ResponseCurve jumpFallOff;   // upward speed factor by seconds in the air
    float jumpMultiplier = 0;
    int jumpKey = 0;
    bool isJumping = false;

public:
    void onCreated() override;
    void onEveryFrame() override { PlayerMovement(); }
    void onDisabled() override;

    void PlayerMovement();
    bool OnSlope();
    void SetMovementSpeed();
    void JumpInput();
    cm::Routine JumpEvent();

    static void registerType(cm::TypeRegistration<PlayerMove>& type);
};

class PlayerLook : public cm::Component {
private:
    std::string mouseXInputName;
    std::string mouseYInputName;
    float mouseSensitivity = 0;   // degrees per second per unit of axis value
    cm::Ref<cm::SceneObject> playerBody;
    float xAxisClamp = 0;         // the pitch so far, -90..90; not set in the scene

public:
    void onCreated() override;
    void onEveryFrame() override { CameraRotation(); }

    void LockCursor();
    void CameraRotation();
    void ClampXAxisRotationToValue(float value);

    float pitch() const { return xAxisClamp; }

    static void registerType(cm::TypeRegistration<PlayerLook>& type);
};

}  // namespace game
