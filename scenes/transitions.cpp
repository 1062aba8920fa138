#include "scenes/transitions.h"

#include "platform/core/engine.h"

namespace game {

void LoadingMap::qaxaq() { engine().requestSceneLoad("Map"); }

// Deliberately "menu": the pause panel asks for "Menu"; the registry maps both names.
void Loadmenu::menu() { engine().requestSceneLoad("menu"); }

void loadparking::parking() { engine().requestSceneLoad("parking"); }

}  // namespace game
