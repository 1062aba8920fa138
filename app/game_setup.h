#pragma once
// Building an engine that runs the game: every type registered, physics installed, the scene
// files and the preference store in place. Shared by the executable, the tests and benchmarks.

#include <string>

#include "platform/core/engine.h"

namespace game {

// Registers every engine and game type (components, assets, shared statics).
void registerAllTypes(cm::TypeRegistry& types);

struct SetupOptions {
    std::string contentRoot;        // empty: the project's content folder
    std::string dataDir;            // empty: the user's data folder (XDG); "-" keeps preferences in memory
    std::string cacheDir;           // empty: the user's cache folder (XDG); "-" keeps nothing (navigation meshes bake every load)
    // Where the player's settings file lives: empty, the user's configuration folder (XDG), or the
    // data folder when one is given ("-" there: in memory); "-" keeps them in memory.
    std::string configDir;
    bool headless = true;
    uint64_t seed = 12345;
    bool inEditor = false;
    // How long the desktop advert stand-ins take to be ready; < 0: as content/settings/adverts.json
    // says (which also gives their frequency cap), 2 s without it.
    double advertReadySeconds = -1;
};

struct SetupResult {
    std::string error;        // bad scene list, unreadable content; empty on success
    std::string firstScene;   // the scene the game opens with
};
SetupResult setupEngine(cm::Engine& engine, const SetupOptions& options);

// The default folders.
std::string defaultContentRoot();
std::string defaultDataDir();
// The settings file of a configuration folder.
std::string settingsPath(const std::string& configDir);

}  // namespace game
