#pragma once
// Registers the platform-service components of the game: the advert gateway and banner holder,
// the daily notification and the share button, with their shared statics.

namespace cm {
class TypeRegistry;
}

namespace game {

void registerServicesTypes(cm::TypeRegistry& types);

}  // namespace game
