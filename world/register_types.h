/*
 * Declares the single entry point that adds world types to a caller-supplied registry.
 */
#pragma once

#include "platform/core/reflection.h"

namespace game {

void registerWorldTypes(cm::TypeRegistry& types);

}  // namespace game
