#pragma once
// The vehicle and traffic kit: cars and bikes the player can drive, one seat mechanism for every
// vehicle, the traffic that drives the roads, and the camera that follows the player on foot or
// at the wheel. The game reaches it through the kit's force-exit flag, the camera's target
// offset, the traffic spawner's enable switch and the reload on "Water".

#include "platform/core/reflection.h"

namespace cm {

struct VehicleKit {
    // While true the kit puts every driver out of their vehicle and lets nobody in. The game
    // raises it while a vehicle is in the water; a scene load lowers it (the vehicle that raised
    // it is gone and will never report leaving).
    static inline bool forceExit = false;
};

void registerVehicleKitTypes(TypeRegistry& types);

}  // namespace cm
