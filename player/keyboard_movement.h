#pragma once
// A simpler walker driven straight from the keyboard: W/S forward and back, A/D sideways, left
// shift doubles the speed, space jumps, and in the air only W still pushes forward. It keeps its
// own vertical speed for gravity and the jump.

#include "platform/core/component.h"
#include "platform/physics/character_controller.h"

namespace game {

class CharacterMovement : public cm::Component {
private:
    float speed = 7;      // walking speed, and the upward speed of a jump
    float gravity = 15;   // downward acceleration; its negative is also where the fall stops growing
    cm::CharacterController* controller = nullptr;   // the one on this object, found at start
    cm::Vec3 moveDirection{};   // only its vertical part ever changes

public:
    void onStart() override;
    void onEveryFrame() override;

    float verticalSpeed() const { return moveDirection.y; }

    static void registerType(cm::TypeRegistration<CharacterMovement>& type);
};

}  // namespace game
