/*
 * Adds the components of the player folder to the type registry, from pickups and movement to the
 * gun, swimming zone and street props, each under a name spelled exactly like its class.
 */
#include "player/register_types.h"

#include "player/first_person.h"
#include "player/keyboard_movement.h"
#include "player/pickups.h"
#include "player/shooting.h"
#include "player/swimming.h"
#include "player/view_modes.h"

namespace game {

void registerPlayerTypes(cm::TypeRegistry& types) {
    types.add<ManCollider>("ManCollider");
    types.add<PlayerMove>("PlayerMove");
    types.add<PlayerLook>("PlayerLook");
    types.add<CharacterMovement>("CharacterMovement");
    types.add<gun>("gun");
    types.add<Target>("Target");
    types.add<FirstPersonSwitch>("FirstPersonSwitch");
    types.add<Animator_switch>("Animator_switch");
    types.add<AddRig>("AddRig");
}

}  // namespace game
