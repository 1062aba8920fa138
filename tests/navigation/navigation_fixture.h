#pragma once
// A small walkable world: an engine with physics and navigation, a square of ground, boxes
// standing on it, and a surface that bakes them (no cache unless a test gives it a folder).

#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/navigation/agent.h"
#include "platform/navigation/navigation_world.h"
#include "platform/navigation/surface.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace cm::testing {

class NavigationTest : public ::testing::Test {
protected:
    NavigationTest() {
        engine.log.echo = false;
        installPhysics(engine);
        registerPhysicsTypes(engine.types);
        nav = &installNavigation(engine);
        nav->cacheFolder.clear();
        registerNavigationTypes(engine.types);
    }

    // A box of `size` whose top face is at `top`, centred on x and z.
    SceneObject& box(const std::string& name, Vec3 centreXZ, Vec3 size, float top) {
        SceneObject& o = engine.createObject(name);
        o.transform().setPosition({centreXZ.x, top, centreXZ.z});
        auto& c = o.addComponent<BoxCollider>();
        c.size = size;
        c.center = {0, -size.y * 0.5f, 0};
        return o;
    }
    SceneObject& ground(float side = 60) { return box("Ground", {}, {side, 2, side}, 0); }

    NavMeshSurface& surface(Vec3 at = {}, bool cache = false) {
        SceneObject& o = engine.createObject("Navigation");
        o.transform().setPosition(at);
        NavMeshSurface& s = o.addComponent<NavMeshSurface>();
        (void)cache;
        engine.runFrame(1.0f / 30);   // it bakes at its start
        return s;
    }

    void frames(int n, float dt = 1.0f / 30) {
        for (int i = 0; i < n; ++i) engine.runFrame(dt);
    }

    Engine engine;
    NavigationWorld* nav = nullptr;
};

}  // namespace cm::testing
