/*
 * Declares the call that registers the scene components and their statics.
 */
#pragma once

#include "platform/core/reflection.h"

namespace game {

void registerScenesTypes(cm::TypeRegistry& types);

}  // namespace game
