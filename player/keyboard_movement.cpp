#include "player/keyboard_movement.h"

#include "platform/core/engine.h"

namespace game {

void CharacterMovement::onStart() { controller = object().getComponent<cm::CharacterController>(); }

void CharacterMovement::onEveryFrame() {
    if (!controller) return;
    cm::Engine& e = engine();
    const cm::Input& in = e.input;
    float dt = e.deltaTime();
    // The fall stops growing once past -gravity, and may end a little below it.
    if (moveDirection.y > -gravity) moveDirection.y -= gravity * dt;
    controller->move(moveDirection * dt);
    cm::Vec3 left = transform().transformDirection({-1, 0, 0});
    float boost = in.key(cm::key::LeftShift) ? 2.0f : 1.0f;
    if (controller->isGrounded()) {
        if (in.keyDown(cm::key::Space)) {
            moveDirection.y = speed;
            return;
        }
        // The first held key decides: no diagonals.
        cm::Vec3 way;
        if (in.key("w")) way = transform().forward();
        else if (in.key("s")) way = -transform().forward();
        else if (in.key("a")) way = left;
        else if (in.key("d")) way = -left;
        else return;
        controller->simpleMove(way * speed * boost);
    } else if (in.key("w")) {
        controller->move(transform().forward() * speed * dt * boost);
    }
}

void CharacterMovement::registerType(cm::TypeRegistration<CharacterMovement>& type) {
    // The controller is found on the object before the first frame, not set.
    type.field("speed", &CharacterMovement::speed)
        .field("gravity", &CharacterMovement::gravity)
        .field("moveDirection", &CharacterMovement::moveDirection);
}

}  // namespace game
