#include "app/game_setup.h"

#include <sys/stat.h>

#include <cstdlib>

#include "economy/register_types.h"
#include "missions/register_types.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio_source.h"
#include "platform/input/axes_file.h"
#include "platform/kits/loading_screen.h"
#include "platform/kits/third_person_character.h"
#include "platform/navigation/navigation_world.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render.h"
#include "platform/scenefile/scene_file.h"
#include "platform/services/install.h"
#include "platform/storage/player_settings.h"
#include "services/links.h"
#include "services/register_types.h"
#include "platform/ui/map.h"
#include "platform/ui/ui.h"
#include "player/register_types.h"
#include "scenes/register_types.h"
#include "state/register_types.h"
#include "world/register_types.h"
#ifdef COBBLE_HAS_GAME_HELICOPTER
#include "helicopter/register_types.h"
#endif
#ifdef COBBLE_HAS_GAME_VEHICLES
#include "vehicles/register_types.h"
#endif

namespace game {

void registerAllTypes(cm::TypeRegistry& types) {
    cm::registerAudioTypes(types);
    cm::registerUiTypes(types);
    cm::registerMapTypes(types);
    cm::registerRenderTypes(types);
    cm::registerPhysicsTypes(types);
    cm::registerCharacterKitTypes(types);
    cm::registerAnimationTypes(types);
    cm::registerNavigationTypes(types);
    cm::registerKitTypes(types);
    registerStateTypes(types);
    registerPlayerTypes(types);
    registerMissionsTypes(types);
    registerEconomyTypes(types);
    registerScenesTypes(types);
    registerWorldTypes(types);
    registerServicesTypes(types);
#ifdef COBBLE_HAS_GAME_HELICOPTER
    registerHelicopterTypes(types);
#endif
#ifdef COBBLE_HAS_GAME_VEHICLES
    registerVehiclesTypes(types);
#endif
}

namespace {
bool isDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

std::string defaultContentRoot() {
#ifdef COBBLE_CONTENT_DIR
    if (isDir(COBBLE_CONTENT_DIR)) return COBBLE_CONTENT_DIR;
#endif
    return "content";
}

std::string defaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/cobblemoor";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/cobblemoor";
    return ".cobblemoor";
}

std::string settingsPath(const std::string& configDir) { return configDir + "/settings.json"; }

namespace {

// The player's settings: read at start (the quality applies at once, the volumes and the window
// where the front end reads them), and written whenever one changes, whoever changed it (the
// settings panel, the menu's quality buttons, F11).
void installPlayerSettings(cm::Engine& engine, const SetupOptions& options) {
    auto settings = std::make_shared<cm::PlayerSettingsFile>();
    settings->warn = [&engine](const std::string& w) { engine.log.warning(w); };
    // A run given its own data folder (tests, tools) keeps its settings there too, never in the
    // player's own configuration.
    std::string dir = options.configDir;
    if (dir.empty()) dir = options.dataDir.empty() ? cm::defaultConfigDir() : options.dataDir;
    if (dir == "-") settings->openInMemory(cm::qualityPresetCount());
    else settings->open(settingsPath(dir), cm::qualityPresetCount());
    // The engine holds what is in force; the file follows it.
    const cm::PlayerSettings& v = settings->values;
    engine.qualityLevel = v.quality;
    engine.soundLevels = {v.masterVolume, v.musicVolume, v.effectsVolume};
    engine.services.provide<cm::PlayerSettingsFile>(settings);
    engine.services.addPoll([&engine, s = settings.get()] {
        s->values.quality = engine.qualityLevel;
        s->values.masterVolume = engine.soundLevels.master;
        s->values.musicVolume = engine.soundLevels.music;
        s->values.effectsVolume = engine.soundLevels.effects;
        s->saveIfChanged();
    });
}

}  // namespace

SetupResult setupEngine(cm::Engine& engine, const SetupOptions& options) {
    // Without the content folder nothing else can work: that is the one message, and the first.
    std::string content = options.contentRoot.empty() ? defaultContentRoot() : options.contentRoot;
    if (!isDir(content)) return {"the content folder " + content + " does not exist (or is not a folder); --content names it", ""};
    engine.random.seed(options.seed);
    engine.inEditor = options.inEditor;
    registerAllTypes(engine.types);
    cm::installPhysics(engine);
    // Baked navigation meshes live in the user's cache folder ("-": nowhere, every load bakes).
    cm::NavigationWorld& navigation = cm::installNavigation(engine);
    if (!options.cacheDir.empty()) navigation.cacheFolder = options.cacheDir == "-" ? std::string() : options.cacheDir;
    std::string data = options.dataDir.empty() ? defaultDataDir() : options.dataDir;
    if (data == "-") engine.preferences.openInMemory();
    else engine.preferences.open(data + "/preferences.txt");
    cm::DesktopServiceOptions services;
    services.dataDir = data == "-" ? std::string() : data;
    if (std::string err = cm::loadDesktopAdvertSettings(content + "/settings/adverts.json", services.adverts); !err.empty())
        engine.log.warning(err);
    if (options.advertReadySeconds >= 0) services.adverts.readySeconds = options.advertReadySeconds;
    services.adverts.window = !options.headless;
    cm::installDesktopServices(engine, services);
    installPlayerSettings(engine, options);
    Links::load(content, data == "-" ? std::string() : data, engine.log);
    SetupResult r;
    // The named input axes; without the file the engine's built-in defaults stay.
    if (std::string err = cm::loadAxesFile(content + "/input/axes.json", engine.input); !err.empty())
        engine.log.warning(err);
    r.error = cm::installSceneFiles(engine, content, &r.firstScene);
    return r;
}

}  // namespace game
