#pragma once
// A rigid body on wheels, driven by the ray-cast vehicle of the physics engine. Each wheel casts
// a ray down from its mount to find the road; the suspension springs the body up, the tyre grips
// along and across the road up to the wheel's load times its grip, and beyond that it slides.
// The body keeps its own colliders, so it still hits walls, props and other cars as a body.
//
// The owner (a car or bike of the vehicle kit) sets each wheel's drive force, brake and steering
// and calls step() in its physics step, before the world advances.
//
// Axes are the game's: x right, y up, z forward. Positive steering turns the wheel to the right,
// positive drive pushes forward.

#include <memory>

#include "platform/core/math.h"

namespace cm {

class RigidBody;
class SceneObject;
namespace physics_detail { struct VehicleImpl; }

struct WheelSettings {
    Vec3 mount;                       // top of the suspension, in the body object's axes
    float radius = 0.35f;
    float restLength = 0.3f;          // mount to wheel centre when the spring is fully out
    float travel = 0.2f;              // how far the wheel can rise from there
    float stiffness = 25;             // spring, per kilogram of the whole vehicle (N/m per kg)
    float compressionDamping = 2.3f;  // per kilogram (N s/m per kg), while the spring closes
    float reboundDamping = 2.8f;      // while it opens
    float grip = 1.6f;                // friction: how much of its load the tyre can push with
    float rollInfluence = 0.1f;       // 1: side grip tips the body as at the contact; less keeps it flat
    float maxLoad = 0;                // strongest spring force (N); 0: four times the vehicle's weight
};

struct WheelState {
    bool grounded = false;
    Vec3 contactPoint;
    Vec3 contactNormal{0, 1, 0};
    SceneObject* ground = nullptr;    // what the wheel stands on
    float suspensionLength = 0;       // mount to wheel centre now
    float compression = 0;            // how far the spring is in from fully out
    float load = 0;                   // the spring's push (N)
    float skid = 1;                   // 1 while the tyre grips, less as it slides
    float steering = 0;               // degrees
    float spin = 0;                   // degrees the wheel has turned since it was made
    Vec3 centre;                      // world pose of the wheel (see refreshPoses)
    Quat rotation;
};

class WheeledVehicle {
public:
    explicit WheeledVehicle(RigidBody& body);
    ~WheeledVehicle();
    WheeledVehicle(const WheeledVehicle&) = delete;
    WheeledVehicle& operator=(const WheeledVehicle&) = delete;

    int addWheel(const WheelSettings& settings);
    int wheelCount() const;
    const WheelSettings& settings(int wheel) const;
    void setGrip(int wheel, float grip);
    void setSteering(int wheel, float degrees);
    void setDriveForce(int wheel, float newtons);
    void setBrakeForce(int wheel, float newtons);

    // Casts the wheels, springs the body and applies the tyres for `dt` seconds. Does nothing
    // while the body is out of the world, kinematic, or asleep with nothing asking it to move.
    void step(float dt);
    // Works out the wheels' world poses from where the body is now (for drawing them).
    void refreshPoses();
    const WheelState& wheel(int index) const;
    int groundedWheels() const;

    // Speed along the body's forward axis, units per second (negative backwards).
    float forwardSpeed() const;
    // In the world and able to drive.
    bool active() const;
    RigidBody& body() const;

private:
    std::unique_ptr<physics_detail::VehicleImpl> impl_;
};

}  // namespace cm
