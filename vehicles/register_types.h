#pragma once
// The other vehicles' components: the balloon, the jetpack, the boat's gate counter and the
// water's effects.

#include "platform/core/reflection.h"

namespace game {

void registerVehiclesTypes(cm::TypeRegistry& types);

}  // namespace game
