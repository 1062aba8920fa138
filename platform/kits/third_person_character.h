#pragma once
// The third-person character package: a motor that turns, walks, runs, jumps and animates a
// humanoid from a desired move vector, and a user control that feeds it from the keys and
// sticks relative to the camera. The camera that follows the character is the vehicle kit's
// PlayerFollowCamera.

#include <memory>
#include <string>

#include "platform/animation/animation.h"
#include "platform/core/component.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/rigid_body.h"

namespace cm {

// Moves a character the way its controls (the user control, a pedestrian's brain) ask, one
// Move call a frame. The body it moves is the object's CharacterController when it has an
// enabled one, else its RigidBody when that is dynamic (the motor sets the body's horizontal
// velocity; gravity is the body's own, so a body with gravity off floats); with neither it only
// turns and animates (a pedestrian whose agent moves it). Nothing moves in frames without a
// Move call.
//
// The length of the move vector says how fast: up to walkAmount it walks (walkSpeed at
// walkAmount), beyond it the speed rises to runSpeed at 1. The animation state follows: "Idle",
// "Walk", "Run", "Jump" while rising, "Fall" while coming down, and "Land" for a moment after
// touching down when the set has it (the names are fields). The motor plays a state only when the object's animation
// set has a state of that name, so a set of its own (swimming, flying, a scene's sequence)
// plays undisturbed.
class CharacterMotor : public Component {
public:
    enum class State { Idle, Walking, Running, Jumping, Falling, Landing };

    float walkSpeed = 4;               // units per second at a move of length walkAmount
    float runSpeed = 8;                // at a move of length 1
    float walkAmount = 0.5f;           // the longest move that still walks
    float jumpSpeed = 6;               // upward speed a jump starts with
    float gravity = 20;                // with a character controller; a rigid body falls by its own
    float movingTurnSpeed = 360;       // degrees per second towards the move, at full speed
    float stationaryTurnSpeed = 720;   // and when standing
    float landingTime = 0.2f;          // seconds of landing after a fall of at least minFallTime
    float minFallTime = 0.25f;
    // Scales the speeds; settable at any time (swimming sets 9, leaving a car 1.3).
    float moveSpeedMultiplier = 1;
    // Whether a move's jump is taken; settable at any time (swimming turns it off).
    bool jumpAllowed = true;
    // The states of the humanoid's set (content/animation/humanoid.json).
    std::string idleState = "Idle", walkState = "Walk", runState = "Run";
    std::string jumpState = "Jump", fallState = "Fall", landState = "Land";

    void onCreated() override;

    // The move of this frame: `move` in world space (its vertical part is ignored; a length
    // over 1 is cut to 1), `crouch` (no jump, half speed) and `jump` (only from the ground).
    void Move(Vec3 move, bool crouch, bool jump);
    // Stands where it is, without moving: the state goes back to idle (controls switched off).
    void Stop();

    State state() const { return state_; }
    static const char* stateName(State s);
    bool grounded() const { return grounded_; }
    // Horizontal speed of the last move (units per second) and the vertical one.
    Vec3 velocity() const { return velocity_; }
    float verticalSpeed() const { return verticalSpeed_; }
    // The animation state the motor last asked for ("" before the first).
    const std::string& animationState() const { return animationState_; }

    static void registerType(TypeRegistration<CharacterMotor>& type);

private:
    float speedFor(float amount) const;
    void turnTowards(Vec3 direction, float amount, float dt);
    void moveWithController(CharacterController& cc, Vec3 horizontal, bool jump, float dt);
    void moveWithBody(RigidBody& rb, Vec3 horizontal, bool jump);
    bool bodyOnGround(const RigidBody& rb) const;
    void updateState(float amount, float dt);
    void animate();

    CharacterController* controller_ = nullptr;
    RigidBody* body_ = nullptr;
    AnimationPlayer* animator_ = nullptr;
    std::shared_ptr<AnimationSet> animatedSet_;   // the set the last state was played on
    std::string animationState_;
    State state_ = State::Idle;
    bool grounded_ = true;
    bool jumping_ = false;     // from the take-off until the next touch-down
    float amount_ = 0;         // length of the last move, after the crouch
    float verticalSpeed_ = 0;
    float airTime_ = 0, landingLeft_ = 0;
    Vec3 velocity_{};
};

// Reads the movement axes, the run key and the jump key, and drives the motor relative to where
// the camera looks: the camera's forward, flattened, is "forward". Walking sends a move of
// walkAmount, running (the run key held) a full one. Disabling it leaves the character standing
// (vehicles, the jetpack, first-person mode).
class CharacterUserControl : public Component {
public:
    Ref<SceneObject> cameraObject;     // the view the controls are relative to; none: world axes
    Ref<SceneObject> onlyWhileActive;  // when set, the controls work only while this object shows
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    int runKey = 304;                  // left shift
    int jumpKey = 32;                  // space
    float walkAmount = 0.5f;

    void onCreated() override;
    void onEveryFrame() override;
    void onDisabled() override;

    // The on-screen jump button: a jump with the next move.
    void Jump() { jumpRequested_ = true; }

    static void registerType(TypeRegistration<CharacterUserControl>& type);

private:
    CharacterMotor* motor_ = nullptr;
    bool jumpRequested_ = false;
};

void registerCharacterKitTypes(TypeRegistry& types);

}  // namespace cm
