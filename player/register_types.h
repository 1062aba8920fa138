/*
 * Declares the function that adds the player's component types to a registry.
 */
#pragma once

#include "platform/core/reflection.h"

namespace game {

void registerPlayerTypes(cm::TypeRegistry& types);

}  // namespace game
