/*
 * Moves and turns a first-person player from the input axes and keys. Each frame PlayerMovement
 * walks the character controller, pushes it down on a slope, eases the speed for the next frame
 * and then looks for a jump, which runs as a routine over several frames. isJumping ties these
 * together: it blocks a second jump and turns the slope push off. PlayerLook, separately, adds up
 * the pitch in xAxisClamp and turns its own object up and down and playerBody sideways.
 */
#include "player/first_person.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/physics/physics_world.h"

namespace game {

// ---- PlayerMove --------------------------------------------------------------------------------

void PlayerMove::onCreated() { charController = object().getComponent<cm::CharacterController>(); }

void PlayerMove::PlayerMovement() {
    cm::Engine& e = engine();
    float h = e.input.axis(horizontalInputName);
    float v = e.input.axis(verticalInputName);
    cm::Vec3 d = transform().forward() * v + transform().right() * h;
    if (d.length() > 1) d = d.normalized();   // diagonal input is not faster than straight
    // The speed of the previous frame's easing.
    if (charController) charController->simpleMove(d * movementSpeed);
    // OnSlope comes after the input test, so no ray is cast while standing still. With height 2,
    // slopeForce 5 and a frame of 0.02 s the push is 2 * 0.5 * 5 * 0.02 = 0.1 units down.
    if ((h != 0 || v != 0) && OnSlope() && charController)
        charController->move(cm::Vec3{0, -1, 0} * (charController->height * 0.5f) * slopeForce * e.deltaTime());
    SetMovementSpeed();
    JumpInput();
}

bool PlayerMove::OnSlope() {
    if (isJumping) return false;
    auto* world = cm::PhysicsWorld::of(engine());
    if (!world || !charController) return false;
    cm::RaycastHit hit;
    // Measured from the object's position: with height 2 and slopeForceRayLength 1.5 the ray
    // reaches 1.5 units down.
    float length = charController->height * 0.5f * slopeForceRayLength;
    if (!world->raycast(transform().position(), {0, -1, 0}, length, hit)) return false;
    if (!cm::approximatelyEqual(hit.normal, cm::Vec3::up())) {
        log("OnSlope");
        return true;
    }
    return false;
}

void PlayerMove::SetMovementSpeed() {
    cm::Engine& e = engine();
    float target = e.input.key(runKey) ? runSpeed : walkSpeed;
    // Covers a fraction of the remaining gap each frame: from 4 towards 8 with runBuildUpSpeed 5
    // and 0.02 s, the fraction is 0.1 and the speed becomes 4.4.
    movementSpeed = cm::lerpf(movementSpeed, target, e.deltaTime() * runBuildUpSpeed);
}

void PlayerMove::JumpInput() {
    if (engine().input.keyDown(jumpKey) && !isJumping) {
        // Stays set until JumpEvent or onDisabled clears it; presses in between are ignored.
        isJumping = true;
        startRoutine(JumpEvent());
    }
}

cm::Routine PlayerMove::JumpEvent() {
    if (charController) charController->slopeLimit = 90;
    float timeInAir = 0;
    // The body runs before the test because the jump begins on the ground, where isGrounded would
    // end it at once.
    do {
        float dt = engine().deltaTime();
        float factor = jumpFallOff.evaluate(timeInAir);
        if (charController) charController->move(cm::Vec3::up() * factor * jumpMultiplier * dt);
        timeInAir += dt;
        co_await cm::nextFrame();
    } while (charController && !charController->isGrounded() &&
             charController->collisionFlags() != cm::CollidedAbove);
    // 45 after every jump, whatever the scene had set: deliberate.
    if (charController) charController->slopeLimit = 45;
    isJumping = false;
}

void PlayerMove::onDisabled() {
    // The jump's routine stops with its object (a player who gets into a car mid-jump): the jump
    // ends here, or the player could never jump again. A component merely switched off keeps its
    // routine, which ends the jump itself.
    if (!isJumping || object().activeInHierarchy()) return;
    if (charController) charController->slopeLimit = 45;
    isJumping = false;
}

void PlayerMove::registerType(cm::TypeRegistration<PlayerMove>& type) {
    // charController is found on the object when the component is created, not set.
    type.field("horizontalInputName", &PlayerMove::horizontalInputName)
        .field("verticalInputName", &PlayerMove::verticalInputName)
        .field("walkSpeed", &PlayerMove::walkSpeed)
        .field("runSpeed", &PlayerMove::runSpeed)
        .field("runBuildUpSpeed", &PlayerMove::runBuildUpSpeed)
        .field("runKey", &PlayerMove::runKey)
        .field("movementSpeed", &PlayerMove::movementSpeed)
        .field("slopeForce", &PlayerMove::slopeForce)
        .field("slopeForceRayLength", &PlayerMove::slopeForceRayLength)
        .field("jumpFallOff", &PlayerMove::jumpFallOff)
        .field("jumpMultiplier", &PlayerMove::jumpMultiplier)
        .field("jumpKey", &PlayerMove::jumpKey)
        .field("isJumping", &PlayerMove::isJumping);
}

// ---- PlayerLook --------------------------------------------------------------------------------

void PlayerLook::onCreated() {
    LockCursor();
    xAxisClamp = 0;
}

void PlayerLook::LockCursor() { engine().input.pointerLocked = true; }

void PlayerLook::CameraRotation() {
    cm::Engine& e = engine();
    float mouseX = e.input.axis(mouseXInputName) * mouseSensitivity * e.deltaTime();
    float mouseY = e.input.axis(mouseYInputName) * mouseSensitivity * e.deltaTime();
    // At a pitch of 85 a movement of 10 gives 95: the sum is held at 90, the view is snapped
    // straight up, and mouseY becomes 0 so the rotation below adds nothing to the snap.
    xAxisClamp += mouseY;
    if (xAxisClamp > 90) {
        xAxisClamp = 90;
        mouseY = 0;
        ClampXAxisRotationToValue(270);   // straight up
    } else if (xAxisClamp < -90) {
        xAxisClamp = -90;
        mouseY = 0;
        ClampXAxisRotationToValue(90);    // straight down
    }
    // About the left axis, so a positive value pitches the view up.
    transform().rotate(cm::Vec3{-1, 0, 0} * mouseY);
    // Without a playerBody the view still pitches but does not yaw.
    if (auto* body = playerBody.get()) body->transform().rotate(cm::Vec3{0, 1, 0} * mouseX);
}

void PlayerLook::ClampXAxisRotationToValue(float value) {
    // Only the pitch is replaced; the other two angles are written back as read.
    cm::Vec3 e = transform().eulerAngles();
    e.x = value;
    transform().setEulerAngles(e);
}

void PlayerLook::registerType(cm::TypeRegistration<PlayerLook>& type) {
    type.field("mouseXInputName", &PlayerLook::mouseXInputName)
        .field("mouseYInputName", &PlayerLook::mouseYInputName)
        .field("mouseSensitivity", &PlayerLook::mouseSensitivity)
        .field("playerBody", &PlayerLook::playerBody)
        .op("LockCursor", &PlayerLook::LockCursor);
}

}  // namespace game
