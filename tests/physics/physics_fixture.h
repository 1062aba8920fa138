/*
 * Builds scenes for the physics tests and captures what the engine reports about them. A test
 * places objects through the helpers, adds components, then calls frames() to advance the
 * simulation. Callbacks that reach a Recorder become text events, which the test counts
 * afterwards. The fixture's constructor installs physics first, so a derived fixture can build its
 * scene in its own constructor.
 */
#pragma once
// A small world to drop things into: an engine with physics installed, stepped one fixed step
// per frame, and a component that writes down every report it gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace cm::testing {

// Records reports as "enter:Other", "stay:Other", "leave:Other" (triggers) and
// "hit:Other", "touch:Other", "part:Other" (collisions).
struct Recorder : Component {
    std::vector<std::string> events;
    // Grows with trigger events only, as collisions does with collision events, so an index into
    // events need not match either list. The pointers are not owned.
    std::vector<Component*> volumes;
    std::vector<Collision> collisions;

    void onTriggerEnter(Component& o) override { add("enter", o); }
    void onTriggerStay(Component& o) override { add("stay", o); }
    void onTriggerLeave(Component& o) override { add("leave", o); }
    void onCollisionEnter(const Collision& c) override { hit("hit", c); }
    void onCollisionStay(const Collision& c) override { hit("touch", c); }
    void onCollisionLeave(const Collision& c) override { hit("part", c); }

    // Matches the whole text: "enter:Coin" does not count "enter:Coin2".
    int count(const std::string& e) const {
        int n = 0;
        for (const auto& x : events) n += x == e;
        return n;
    }
    int countPrefix(const std::string& p) const {
        int n = 0;
        // rfind with position 0 can match only at the start, so "hit:" counts hits on any object.
        // An empty prefix counts every event.
        for (const auto& x : events) n += x.rfind(p, 0) == 0;
        return n;
    }

private:
    void add(const char* what, Component& o) {
        events.push_back(std::string(what) + ":" + o.object().name);
        volumes.push_back(&o);
    }
    void hit(const char* what, const Collision& c) {
        // A collision with no other object is still recorded, as "hit:?" for example.
        events.push_back(std::string(what) + ":" + (c.other ? c.other->name : "?"));
        collisions.push_back(c);
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    PhysicsTest() {
        engine.log.echo = false;
        world = &installPhysics(engine);
        registerPhysicsTypes(engine.types);
    }

    void frames(int n) {
        // At 0.02 s a frame, 50 frames make one second.
        for (int i = 0; i < n; ++i) engine.runFrame(0.02f);
    }

    SceneObject& object(const std::string& name, Vec3 position) {
        SceneObject& o = engine.createObject(name);
        o.transform().setPosition(position);
        return o;
    }

    SceneObject& ground() {
        SceneObject& g = object("Ground", {});
        g.addComponent<PlaneCollider>();
        return g;
    }

    SceneObject& ball(const std::string& name, Vec3 position, float radius = 0.5f, float mass = 1) {
        SceneObject& o = object(name, position);
        o.addComponent<SphereCollider>().radius = radius;
        o.addComponent<RigidBody>().mass = mass;
        return o;
    }

    // A trigger sphere with no rigid body; at z = 4 with radius 0.5 it spans z 3.5 to 4.5.
    SceneObject& zone(const std::string& name, Vec3 position, float radius) {
        SceneObject& o = object(name, position);
        auto& s = o.addComponent<SphereCollider>();
        s.radius = radius;
        s.isTrigger = true;
        return o;
    }

    Engine engine;
    PhysicsWorld* world = nullptr;
};

}  // namespace cm::testing
