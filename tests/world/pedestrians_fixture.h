#pragma once
// A small street for pedestrians: an engine set up as the game is (every type, physics,
// navigation, the real content folder for templates, nothing cached), a square of ground with a
// navigation surface over it, and helpers to put the game's pedestrians and cars on it.

#include <gtest/gtest.h>

#include <string>

#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/navigation/agent.h"
#include "platform/navigation/navigation_world.h"
#include "platform/navigation/surface.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/scenefile/scene_file.h"
#include "world/pedestrians.h"

namespace world_testing {

class StreetTest : public ::testing::Test {
protected:
    StreetTest() {
        engine.log.echo = false;
        game::SetupOptions options;
        options.dataDir = "-";
        options.cacheDir = "-";
        EXPECT_EQ(game::setupEngine(engine, options).error, "");
        nav = cm::NavigationWorld::of(engine);
    }

    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine.runFrame(dt);
    }
    void seconds(float s, float dt = 1.0f / 60) { frames(static_cast<int>(s / dt + 0.5f), dt); }

    // A box whose top face is at `top`.
    cm::SceneObject& block(const std::string& name, cm::Vec3 centre, cm::Vec3 size, float top) {
        cm::SceneObject& o = engine.createObject(name);
        o.transform().setPosition({centre.x, top, centre.z});
        auto& c = o.addComponent<cm::BoxCollider>();
        c.size = size;
        c.center = {0, -size.y * 0.5f, 0};
        return o;
    }
    // Flat ground `side` across with its top at y = 0, and the mesh baked over it.
    void street(float side = 80) {
        block("Ground", {}, {side, 2, side}, 0);
        bake({0, 0, 0});
    }
    cm::NavMeshSurface& bake(cm::Vec3 seed) {
        cm::SceneObject& o = engine.createObject("Navigation");
        o.transform().setPosition(seed);
        cm::NavMeshSurface& s = o.addComponent<cm::NavMeshSurface>();
        frames(1);
        EXPECT_TRUE(nav->mesh()) << "no navigation mesh";
        return s;
    }

    cm::SceneObject* templateObject(const std::string& file) {
        auto* loader = dynamic_cast<cm::SceneFileLoader*>(engine.sceneLoader());
        std::string error;
        auto t = loader ? loader->loadTemplate(file, error) : nullptr;
        EXPECT_TRUE(t) << error;
        return t.get();
    }
    cm::SceneObject& spawn(const std::string& file, cm::Vec3 at, float yaw = 0) {
        cm::SceneObject* t = templateObject(file);
        return engine.spawn(*t, at, cm::Quat::euler(0, yaw, 0));
    }
    cm::SceneObject& pedestrian(cm::Vec3 at, float yaw = 0) { return spawn("templates/pedestrians/pedestrian1.json", at, yaw); }

    cm::Engine engine;
    cm::NavigationWorld* nav = nullptr;
};

}  // namespace world_testing
