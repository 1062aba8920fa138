/*
 * Declares the single call that registers the economy's types and statics.
 */
#pragma once

#include "platform/core/reflection.h"

namespace game {

void registerEconomyTypes(cm::TypeRegistry& types);

}  // namespace game
