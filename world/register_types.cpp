/*
 * Fills the caller's registry with the world component types, each under its exact C++ class name,
 * then adds two static members.
 */
#include "world/register_types.h"

#include "world/ambient.h"
#include "world/hold_buttons.h"
#include "world/pedestrians.h"

namespace game {

void registerWorldTypes(cm::TypeRegistry& types) {
    // The compiler never checks these strings against the template arguments, so renaming a class
    // leaves its key unchanged.
    types.add<CurrentInputText>("CurrentInputText");
    types.add<FerrisSpin>("FerrisSpin");
    types.add<WheelRot>("WheelRot");
    types.add<lightON>("lightON");
    types.add<sounON>("sounON");
    types.add<axper>("axper");
    types.add<TerrainRand>("TerrainRand");
    types.add<KeepUpright>("KeepUpright");
    types.add<AICharacterControl1>("AICharacterControl1");
    types.add<PedestrianSpawner>("PedestrianSpawner");
    types.add<Cameratest>("Cameratest");
    types.add<pressed>("pressed");
    types.add<CommonOnScreenControl>("CommonOnScreenControl");
    // Both classes have an ispressed member, so the class prefix keeps the keys distinct.
    types.addStatic("Cameratest.ispressed", &Cameratest::ispressed);
    types.addStatic("pressed.ispressed", &pressed::ispressed);
}

}  // namespace game
