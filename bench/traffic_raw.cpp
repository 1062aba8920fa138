// Bullet alone driving `cars` ray-cast vehicles round circles on a flat ground, the work the
// vehicle kit's traffic asks of it (four wheel rays, suspension and tyres per car per step),
// without the engine, the scene or the drivers' decisions.
#include "bench/traffic_raw.h"

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <memory>
#include <vector>

namespace bench {

// Each call builds its own world and fleet, so repeated runs share no state. The warm-up and timed
// loops do the same work; only the second is clocked.
double rawVehiclesMicrosPerFrame(int cars, int warmFrames, int frames) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -9.81f, 0));

    btBoxShape groundShape(btVector3(1500, 0.5f, 1500));
    // Mass 0 makes the ground static. Its half height of 0.5, centred at y = -0.5, puts the top at
    // y = 0.
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape));
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    world.addRigidBody(&ground);

    // A saloon: 1250 kg, its box body above the road, the centre of mass 0.3 low.
    btBoxShape body(btVector3(0.9f, 0.35f, 2.15f));
    // Raising the box inside a compound puts the body's origin, which Bullet takes as the centre
    // of mass, below the box's middle. Every car shares this one shape.
    btCompoundShape chassisShape;
    chassisShape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.45f, 0)), &body);
    btVector3 inertia;
    chassisShape.calculateLocalInertia(1250, inertia);
    btDefaultVehicleRaycaster raycaster(&world);
    btRaycastVehicle::btVehicleTuning tuning;
    // Bullet scales the spring by the chassis mass, so a car at rest compresses each wheel by
    // about 9.81 / (4 * 28) = 0.088.
    tuning.m_suspensionStiffness = 28;
    tuning.m_suspensionCompression = 2.4f;
    tuning.m_suspensionDamping = 3.0f;
    tuning.m_frictionSlip = 1.6f;
    tuning.m_maxSuspensionTravelCm = 22;
    tuning.m_maxSuspensionForce = 4 * 1250 * 9.81f;

    struct Car {
        std::unique_ptr<btRigidBody> body;
        std::unique_ptr<btRaycastVehicle> vehicle;
        btVector3 centre;
    };
    std::vector<Car> fleet;
    // Cars fill a square grid: 100 cars give 10 columns. Centres 90 apart leave 30 between
    // neighbouring circles of radius 30, so cars that keep to them never meet.
    int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cars))));
    for (int i = 0; i < cars; ++i) {
        Car c;
        c.centre = btVector3(static_cast<float>(i % side) * 90 - 450, 0, static_cast<float>(i / side) * 90 - 450);
        btRigidBody::btRigidBodyConstructionInfo info(1250, nullptr, &chassisShape, inertia);
        c.body = std::make_unique<btRigidBody>(info);
        c.body->setWorldTransform(btTransform(btQuaternion::getIdentity(), c.centre + btVector3(30, 0.45f, 0)));
        // A sleeping body would ignore the engine force, and its cost would drop out of the
        // measurement.
        c.body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(c.body.get());
        c.vehicle = std::make_unique<btRaycastVehicle>(tuning, c.body.get(), &raycaster);
        // Right is x, up is y and forward is z; drive() reads column 2 of the basis as the heading
        // for this reason.
        c.vehicle->setCoordinateSystem(0, 1, 2);
        for (int w = 0; w < 4; ++w) {
            // Wheels 0 and 1 are the front pair, 2 and 3 the rear; drive() steers and powers by
            // the same split.
            btVector3 mount(w % 2 ? 0.8f : -0.8f, 0.3f - 0.09f - 0.088f + 0.3f, w < 2 ? 1.4f : -1.4f);
            c.vehicle->addWheel(mount, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.36f, tuning, w < 2);
        }
        world.addAction(c.vehicle.get());
        // Moving the Car keeps the pointers held by the world valid, since the body and vehicle
        // stay where they are on the heap.
        fleet.push_back(std::move(c));
    }

    auto drive = [&] {
        // Round a circle of 30 at about 12 units a second: steer by the heading error, hold the speed.
        for (Car& c : fleet) {
            btVector3 p = c.body->getCenterOfMassPosition() - c.centre;
            btVector3 fwd = c.body->getWorldTransform().getBasis().getColumn(2);
            btVector3 tangent = btVector3(-p.z(), 0, p.x()).normalized();
            // The y of the cross product is the sine of the angle from heading to tangent: 0 when
            // aligned, positive when the car must turn from +z towards +x.
            float err = static_cast<float>(fwd.cross(tangent).y());
            float speed = static_cast<float>(c.vehicle->getCurrentSpeedKmHour()) / 3.6f;
            // The vehicle keeps the last force it was given, so 0 has to be sent to stop the push.
            float force = speed < 12 ? 2500.0f : 0.0f;
            for (int w = 0; w < 4; ++w) {
                if (w < 2) c.vehicle->setSteeringValue(std::clamp(err * 2.0f + 0.1f, -0.6f, 0.6f), w);
                else c.vehicle->applyEngineForce(force, w);
            }
        }
    };
    for (int f = 0; f < warmFrames; ++f) {
        drive();
        // With 0 substeps Bullet takes exactly one step of the given length, so one call is one
        // frame's work.
        world.stepSimulation(0.02f, 0, 0.02f);
    }
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        drive();
        world.stepSimulation(0.02f, 0, 0.02f);
    }
    auto t1 = std::chrono::steady_clock::now();
    double speeds = 0;
    int upright = 0;
    for (Car& c : fleet) {
        speeds += c.vehicle->getCurrentSpeedKmHour() / 3.6;
        // The up axis's y is the cosine of the tilt; above 0.9 means leaning less than about 26
        // degrees.
        upright += c.body->getWorldTransform().getBasis().getColumn(1).y() > 0.9;
    }
    std::printf("bullet alone: mean speed %.1f units/s, %d of %d upright\n", speeds / cars, upright, cars);
    // The bodies are destroyed before the world, which was declared first, so they must leave it
    // here or its destructor would reach freed objects.
    for (Car& c : fleet) {
        world.removeAction(c.vehicle.get());
        world.removeRigidBody(c.body.get());
    }
    world.removeRigidBody(&ground);
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / frames;
}

}  // namespace bench
