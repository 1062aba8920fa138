#pragma once
// A small world for the vehicle kit: an engine with physics, a ground, and helpers to put up
// walls and walkers. One fixed step of 0.02 s per frame.

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/kits/vehicle/follow_camera.h"
#include "platform/kits/vehicle/vehicle_controls.h"
#include "platform/kits/vehicle/vehicle_kit.h"
#include "platform/kits/vehicle/vehicle_seat.h"
#include "platform/kits/vehicle/wheeled_vehicles.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/map.h"

namespace cm::testing {

class KitTest : public ::testing::Test {
protected:
    KitTest() {
        engine.log.echo = false;
        world = &installPhysics(engine);
        registerPhysicsTypes(engine.types);
        registerVehicleKitTypes(engine.types);
        registerMapTypes(engine.types);   // the vehicles' map markers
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

    // A 2 km square floor whose top is at y = 0.
    SceneObject& ground() {
        SceneObject& g = object("Ground", {0, -0.5f, 0});
        g.addComponent<BoxCollider>().size = {2000, 1, 2000};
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

    // A saloon like the garage's first car: 1250 kg, a 1.8 x 0.75 x 4.3 body, wheels of radius
    // 0.36 at (+-0.8, -0.09, +-1.4). On flat ground its origin rests near y = 0.45.
    CarController& car(const std::string& name, Vec3 position, float headingDegrees = 0) {
        SceneObject& c = object(name, position);
        c.transform().setRotation(Quat::euler(0, headingDegrees, 0));
        auto& rb = c.addComponent<RigidBody>();
        rb.mass = 1250;
        rb.angularDrag = 0.5f;
        rb.setCenterOfMass({0, -0.3f, 0});
        auto& box = c.addComponent<BoxCollider>();
        box.size = {1.8f, 0.75f, 4.3f};   // clear of the road: the wheels carry it
        box.center = {0, 0.2f, 0};
        auto& cc = c.addComponent<CarController>();
        SceneObject& wheels = object("Wheels", position, &c);
        wheels.transform().setLocalPosition({});
        auto wheel = [&](const char* n, float x, float z) {
            SceneObject& w = object(n, {}, &wheels);
            w.transform().setLocalPosition({x, -0.09f, z});
            w.transform().setLocalRotation(Quat::euler(0, 0, 90));
            return &w;
        };
        cc.wheelFrontLeft.reset(wheel("WheelFrontLeft", -0.8f, 1.4f));
        cc.wheelFrontRight.reset(wheel("WheelFrontRight", 0.8f, 1.4f));
        cc.wheelRearLeft.reset(wheel("WheelRearLeft", -0.8f, -1.4f));
        cc.wheelRearRight.reset(wheel("WheelRearRight", 0.8f, -1.4f));
        return cc;
    }

    // The driving axes the city defines (keys only).
    void defineDrivingAxes() {
        engine.input.defineAxis({"DriveThrottle", "w", "", "up", "", 3, 3, 0.001f, false, false, -1});
        engine.input.defineAxis({"DriveBrake", "s", "", "down", "", 3, 3, 0.001f, false, false, -1});
        engine.input.defineAxis({"DriveSteer", "d", "a", "right", "left", 3, 3, 0.001f, true, false, -1});
    }

    // The city's seat set-up: a HUD with its prompt, exit control, panel and follow camera, and
    // a car with a seat at its left door whose controls are the player's driving input.
    DrivingHud& drivingHud(SceneObject* player) {
        SceneObject& h = object("DrivingHud", {});
        auto& hud = h.addComponent<DrivingHud>();
        hud.enterButton.reset(&object("GetIn", {}));
        hud.exitButton.reset(&object("GetOut", {}));
        hud.drivingPanel.reset(&object("Panel", {}));
        SceneObject& cam = object("Camera", {0, 3, -6});
        auto& follow = cam.addComponent<PlayerFollowCamera>();
        follow.target.reset(player);
        hud.followCamera.reset(&follow);
        return hud;
    }

    VehicleSeat& seatIn(CarController& c) {
        auto& control = c.object().addComponent<VehicleUserControl>();
        SceneObject& s = object("Seat", {}, &c.object());
        s.transform().setLocalPosition({-1.0f, 0, 0.2f});
        auto& trigger = s.addComponent<BoxCollider>();
        trigger.size = {1.6f, 2.2f, 2.4f};
        trigger.center = {0, 0.5f, 0};
        trigger.isTrigger = true;
        auto& seat = s.addComponent<VehicleSeat>();
        seat.exitOffset = {-0.8f, 0, 0};
        seat.controls.push_back(Ref<Component>(&control));
        return seat;
    }

    Engine engine;
    PhysicsWorld* world = nullptr;
};

}  // namespace cm::testing
