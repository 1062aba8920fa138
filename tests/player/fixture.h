#pragma once
// A small world for the player on foot: an engine with the game's types and physics, the usual
// input axes, a ground plane, and fields set through the type registry as a scene sets them.

#include <gtest/gtest.h>

#include <string>

#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"

namespace player_test {

class PlayerWorld : public ::testing::Test {
protected:
    PlayerWorld() {
        engine.log.echo = false;
        engine.preferences.openInMemory();
        game::registerAllTypes(engine.types);
        world = &cm::installPhysics(engine);
        engine.input.defineDefaultAxes();
    }

    cm::SceneObject& object(const std::string& name, cm::Vec3 at = {}) {
        cm::SceneObject& o = engine.createObject(name);
        o.transform().setPosition(at);
        return o;
    }
    cm::SceneObject& ground() {
        cm::SceneObject& g = object("Ground");
        g.addComponent<cm::PlaneCollider>();
        return g;
    }
    cm::SceneObject& box(const std::string& name, cm::Vec3 at, cm::Vec3 size) {
        cm::SceneObject& b = object(name, at);
        b.addComponent<cm::BoxCollider>().size = size;
        return b;
    }
    // A capsule of height 2 and radius 0.5 with its feet at the object's origin.
    cm::CharacterController& capsule(cm::SceneObject& o) {
        auto& cc = o.addComponent<cm::CharacterController>();
        cc.center = {0, 1, 0};
        return cc;
    }

    // Sets a field the way a scene file does; fails the test when the name or kind is wrong.
    void set(cm::Component& c, const std::string& field, const cm::Value& v) {
        const cm::TypeInfo* t = engine.types.find(engine.types.nameOf(c));
        ASSERT_NE(t, nullptr);
        const cm::FieldInfo* f = t->field(field);
        ASSERT_NE(f, nullptr) << field;
        EXPECT_EQ(f->assign(c, v), "") << field;
    }
    cm::Value get(const cm::Component& c, const std::string& field) {
        const cm::TypeInfo* t = engine.types.find(engine.types.nameOf(c));
        const cm::FieldInfo* f = t ? t->field(field) : nullptr;
        return f ? f->read(c) : cm::Value{};
    }
    float getFloat(const cm::Component& c, const std::string& field) { return get(c, field).as<float>(); }
    bool getBool(const cm::Component& c, const std::string& field) { return get(c, field).as<bool>(); }

    void frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) engine.runFrame(dt);
    }
    int logCount(const std::string& line) const { return engine.log.count(line); }

    cm::Engine engine;
    cm::PhysicsWorld* world = nullptr;
};

}  // namespace player_test
