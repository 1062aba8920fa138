#pragma once

#include "platform/core/reflection.h"

namespace game {

// The wallet components and the balance statics.
void registerStateTypes(cm::TypeRegistry& types);

}  // namespace game
