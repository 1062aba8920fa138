#include "player/register_types.h"

#include "player/pickups.h"

namespace game {

void registerPlayerTypes(cm::TypeRegistry& types) { types.add<ManCollider>("ManCollider"); }

}  // namespace game
