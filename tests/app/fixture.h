#pragma once
// A small content folder written by the test, and an engine that plays it headless: a player with
// a character controller and a sound, a ball on the ground, a particle effect, an animation
// player, a canvas with a label and a button, two copies of a coin template, the advert gateway.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/game_setup.h"
#include "platform/physics/physics_world.h"
#include "platform/scenefile/scene_file.h"
#include "platform/services/install.h"

namespace fixture {

namespace fs = std::filesystem;

inline fs::path scratchFolder(const std::string& what) {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (auto& ch : name)
        if (ch == '/') ch = '_';
    fs::path p = fs::temp_directory_path() / ("cobble-app-" + std::to_string(::getpid()) + "-" + name + "-" + what);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

inline void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

constexpr const char* kScene = R"({ "objects": [
  { "name": "Player", "tag": "Player", "position": [0, 1.1, 0],
    "components": [ { "type": "CharacterController", "slopeLimit": 45 } ],
    "children": [ { "name": "Sound", "components": [ { "type": "AudioSource", "clip": "chime" } ] } ] },
  { "name": "Ball", "position": [5, 3, 0],
    "components": [ { "type": "SphereCollider", "radius": 0.5 }, { "type": "RigidBody", "mass": 2 } ] },
  { "name": "Ground", "components": [ { "type": "PlaneCollider" } ] },
  { "name": "Spark", "components": [ { "type": "ParticleEffect" } ] },
  { "name": "Rig", "components": [ { "type": "AnimationPlayer", "set": {"asset": "anim.json"} } ] },
  { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Label", "components": [ { "type": "TextLabel", "text": "hello" } ] },
    { "name": "Button", "components": [ { "type": "Control", "label": "Go",
        "onPress": [ { "target": "Player/Sound", "component": "AudioSource", "op": "Play" } ] } ] } ] },
  { "name": "Coins", "children": [
    { "instance": "coin.json", "position": [3, 1, 0] },
    { "instance": "coin.json", "position": [6, 1, 0] } ] },
  { "name": "Adverts", "components": [ { "type": "Ad" } ] },
  { "name": "Water", "position": [0, -5, 0],
    "components": [ { "type": "ModelRenderer", "model": {"asset": "models/water.glb"} }, { "type": "WaterScroller" } ] }
] })";

constexpr const char* kCoin = R"({ "name": "Coin", "tag": "Coin",
  "components": [ { "type": "SphereCollider", "radius": 0.5, "isTrigger": true }, { "type": "Spin" } ] })";

constexpr const char* kAnimation = R"({ "type": "AnimationSet", "fields": { "entry": "Idle", "states": [
  { "name": "Idle", "length": 1, "loop": true },
  { "name": "Wave", "length": 0.5 } ] } })";

// Writes the fixture's content folder under `root`.
inline void writeContent(const fs::path& root) {
    writeFile(root / "scenes.json", R"({"first": "Fixture", "scenes": {"Fixture": "scene.json", "Again": "scene.json"}})");
    writeFile(root / "scene.json", kScene);
    writeFile(root / "coin.json", kCoin);
    writeFile(root / "anim.json", kAnimation);
    // A model with a material, for the scrolling water.
    fs::create_directories(root / "models");
    fs::copy_file(fs::path(COBBLE_SOURCE_DIR) / "content/models/car_van.glb", root / "models/water.glb",
                  fs::copy_options::overwrite_existing);
}

// An engine playing the fixture (or the content folder given), headless, with the desktop
// stand-ins of the platform services and the preferences in memory.
struct Game {
    cm::Engine engine;
    fs::path content;

    explicit Game(const fs::path& contentRoot, const std::string& scene = "Fixture") : content(contentRoot) {
        engine.log.echo = false;
        game::SetupOptions options;
        options.contentRoot = content.string();
        options.dataDir = "-";
        game::SetupResult r = game::setupEngine(engine, options);
        EXPECT_EQ(r.error, "");
        if (!scene.empty()) { EXPECT_EQ(engine.loadSceneNow(scene), ""); }
    }
};

}  // namespace fixture
