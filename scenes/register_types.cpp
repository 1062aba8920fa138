#include "scenes/register_types.h"

#include "scenes/main_menu.h"
#include "scenes/pause.h"
#include "scenes/transitions.h"

namespace game {

void registerScenesTypes(cm::TypeRegistry& types) {
    types.addStatic("menu.equal", &menu::equal);
    types.addStatic("menu.Human", &menu::Human);
    types.addStatic("check.msn", &check::msn);
    types.addStatic("rate.alreadyRated", &rate::alreadyRated);
    types.addStatic("rate.callToRate", &rate::callToRate);
}

}  // namespace game
