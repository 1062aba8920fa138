#include "world/register_types.h"

#include "world/ambient.h"
#include "world/hold_buttons.h"

namespace game {

void registerWorldTypes(cm::TypeRegistry& types) {
    types.add<CurrentInputText>("CurrentInputText");
    types.add<Cameratest>("Cameratest");
    types.add<pressed>("pressed");
    types.add<CommonOnScreenControl>("CommonOnScreenControl");
    types.addStatic("Cameratest.ispressed", &Cameratest::ispressed);
    types.addStatic("pressed.ispressed", &pressed::ispressed);
}

}  // namespace game
