/*
 * Enters the economy components in the type registry by name, followed by the static values
 * through which they pass state to one another.
 */
#include "economy/register_types.h"

#include "economy/fortune.h"
#include "economy/garage.h"
#include "economy/map_manager.h"
#include "economy/new_car_hint.h"
#include "economy/prize_readout.h"
#include "economy/prize_wheel.h"

namespace game {

void registerEconomyTypes(cm::TypeRegistry& types) {
    types.add<CarInstatiate>("CarInstatiate");
    types.add<SpinWheel>("SpinWheel");
    types.add<fortune>("fortune");
    types.add<manager>("manager");
    types.add<PrizeReadout>("PrizeReadout");
    types.add<NewCarHint>("NewCarHint");
    // Statics belong to no instance, so they are added by address under a dotted name instead of
    // in a class's registerType. The registry holds pointers to the live variables.
    types.addStatic("manager.CS", &manager::CS);
    types.addStatic("manager.closeShop", &manager::closeShop);
    types.addStatic("SpinWheel.spin", &SpinWheel::spin);
    types.addStatic("SpinWheel.winnerNumber", &SpinWheel::winnerNumber);
    types.addStatic("SpinWheel.b", &SpinWheel::b);
    types.addStatic("fortune.addDiamond", &fortune::addDiamond);
    types.addStatic("fortune.addCoin", &fortune::addCoin);
}

}  // namespace game
