/*
 * Adds the vehicle component classes to the given registry in one call, each under its own class
 * name as text.
 */
#include "vehicles/register_types.h"

#include "vehicles/balloon.h"
#include "vehicles/jetpack.h"
#include "vehicles/water_effects.h"

namespace game {

void registerVehiclesTypes(cm::TypeRegistry& types) {
    types.add<BallonTest>("BallonTest");
    types.add<jetpack>("jetpack");
    types.add<NaviVra>("NaviVra");
    types.add<Mard_Jur>("Mard_Jur");
    types.add<WaterScroller>("WaterScroller");
}

}  // namespace game
