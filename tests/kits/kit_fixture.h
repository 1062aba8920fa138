#pragma once
// A small world for the vehicle kit: an engine with physics, a ground, and helpers to put up
// walls and walkers. One fixed step of 0.02 s per frame.

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/kits/vehicle/vehicle_kit.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace cm::testing {

class KitTest : public ::testing::Test {
protected:
    KitTest() {
        engine.log.echo = false;
        world = &installPhysics(engine);
        registerPhysicsTypes(engine.types);
        registerVehicleKitTypes(engine.types);
        engine.input.defineDefaultAxes();
        VehicleKit::forceExit = false;
    }
    ~KitTest() override { VehicleKit::forceExit = false; }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.runFrame(0.02f);
    }
    void seconds(float s) { frames(static_cast<int>(s / 0.02f + 0.5f)); }

    SceneObject& object(const std::string& name, Vec3 position, SceneObject* parent = nullptr) {
        SceneObject& o = engine.createObject(name, parent);
        o.transform().setPosition(position);
        return o;
    }

    // A 400 x 400 floor whose top is at y = 0.
    SceneObject& ground() {
        SceneObject& g = object("Ground", {0, -0.5f, 0});
        g.addComponent<BoxCollider>().size = {400, 1, 400};
        return g;
    }

    SceneObject& wall(const std::string& name, Vec3 centre, Vec3 size) {
        SceneObject& w = object(name, centre);
        w.addComponent<BoxCollider>().size = size;
        return w;
    }

    // A walker with a character controller, feet at `feet`.
    SceneObject& walker(Vec3 feet, const std::string& name = "Player") {
        SceneObject& p = object(name, feet);
        p.tag = "Player";
        auto& cc = p.addComponent<CharacterController>();
        cc.radius = 0.4f;
        cc.height = 1.8f;
        cc.center = {0, 0.9f, 0};
        return p;
    }

    Engine engine;
    PhysicsWorld* world = nullptr;
};

}  // namespace cm::testing
