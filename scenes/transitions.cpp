#include "scenes/transitions.h"

#include "platform/core/engine.h"

namespace game {

void LoadingMap::qaxaq() { engine().requestSceneLoad("Map"); }

void Loadmenu::menu() { engine().requestSceneLoad("menu"); }

void loadparking::parking() { engine().requestSceneLoad("parking"); }

}  // namespace game
