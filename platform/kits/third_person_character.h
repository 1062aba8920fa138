#pragma once
// The third-person character package: a motor that walks, runs, jumps and falls with a
// character controller, a user control that feeds it from the keys and sticks relative to the
// camera, and a camera that follows the character from behind.

#include "platform/core/component.h"
#include "platform/physics/character_controller.h"

namespace cm {

// Moves its object's CharacterController: walking on the ground, falling under gravity, jumping.
class CharacterMotor : public Component {
public:
    float walkSpeed = 4;
    float runSpeed = 8;
    float jumpSpeed = 6;
    float turnSpeed = 540;     // degrees per second towards the walking direction
    float gravity = 20;

    void onCreated() override;
    void onEveryFrame() override;

    // What the controls want this frame: a horizontal direction of length <= 1 in world space.
    void setMove(Vec3 direction, bool run, bool jump);
    bool grounded() const { return grounded_; }
    Vec3 velocity() const { return velocity_; }
    float verticalSpeed() const { return verticalSpeed_; }

    static void registerType(TypeRegistration<CharacterMotor>& type);

private:
    CharacterController* controller_ = nullptr;
    Vec3 wanted_{};
    bool run_ = false, jump_ = false, grounded_ = false;
    float verticalSpeed_ = 0;
    Vec3 velocity_{};
};

// Reads "Horizontal" / "Vertical", left shift and space, and drives the motor relative to where
// the camera looks. Disabling it leaves the character standing (vehicles, the jetpack).
class CharacterUserControl : public Component {
public:
    Ref<SceneObject> cameraObject;   // the view the controls are relative to; none: world axes
    Ref<SceneObject> onlyWhileActive; // when set, the controls work only while this object shows

    void onCreated() override;
    void onEveryFrame() override;
    void onDisabled() override;

    static void registerType(TypeRegistration<CharacterUserControl>& type);

private:
    CharacterMotor* motor_ = nullptr;
};

// A camera that orbits behind its target: the mouse or right stick turns it, it keeps a distance
// and height, and it never dips through the ground under the target.
class FollowCamera : public Component {
public:
    Ref<SceneObject> target;
    float distance = 6;
    float height = 2.5f;
    float lookHeight = 1.2f;
    float turnSpeed = 120;       // degrees per second at full stick, or per unit of mouse
    float smoothing = 10;        // higher follows tighter
    float yaw = 0;               // degrees about the world's up axis
    float pitch = 12;

    void onStart() override;
    void onAfterFrame() override;

    static void registerType(TypeRegistration<FollowCamera>& type);
};

void registerCharacterKitTypes(TypeRegistry& types);

}  // namespace cm
