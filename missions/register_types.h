/*
 * Declares the call that adds the mission types to a registry.
 */
#pragma once

#include "platform/core/reflection.h"

namespace game {

void registerMissionsTypes(cm::TypeRegistry& types);

}  // namespace game
