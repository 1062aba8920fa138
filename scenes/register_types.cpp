/*
 * Registers the scene components under their string names, then five static members under dotted
 * names. "Menu" and "menu" are two separate types, told apart by case alone.
 */
#include "scenes/register_types.h"

#include "scenes/home.h"
#include "scenes/main_menu.h"
#include "scenes/pause.h"
#include "scenes/settings_panel.h"
#include "scenes/transitions.h"

namespace game {

void registerScenesTypes(cm::TypeRegistry& types) {
    types.add<Menu>("Menu");
    types.add<menu>("menu");
    types.add<test>("test");
    types.add<MenuManager>("MenuManager");
    types.add<check>("check");
    types.add<LoadingMap>("LoadingMap");
    types.add<Loadmenu>("Loadmenu");
    types.add<loadparking>("loadparking");
    types.add<homeManager>("homeManager");
    types.add<Home>("Home");
    types.add<pause>("pause");
    types.add<rate>("rate");
    types.add<TryNewGame>("TryNewGame");
    types.add<SettingsPanel>("SettingsPanel");

    // One value is shared by all instances, so these are registered here by address and not as
    // fields in each type's registerType.
    types.addStatic("menu.equal", &menu::equal);
    types.addStatic("menu.Human", &menu::Human);
    types.addStatic("check.msn", &check::msn);
    types.addStatic("rate.alreadyRated", &rate::alreadyRated);
    types.addStatic("rate.callToRate", &rate::callToRate);
}

}  // namespace game
