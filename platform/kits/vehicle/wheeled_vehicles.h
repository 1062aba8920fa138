#pragma once
// The kit's cars and bikes. A vehicle is a rigid body with a collider, wheels that are named
// child objects (drawn where the physics puts them), and one of these controllers. The
// controller turns what the driver asks (throttle, brake, steering, handbrake) into the wheels'
// drive, brakes and steering every physics step: an engine whose pull follows a torque curve over
// engine speed, a simple automatic gearbox, reverse once stopped, brakes, steering that narrows
// with speed, air drag and rolling resistance. Handling is per template: the body's mass and the
// power, top speed and grip here, so every car drives differently.
//
// Every kit vehicle is tagged "Vehicle". Nobody at the wheel means parked: no throttle and the
// handbrake on (a bike also loses its stabiliser and falls over).

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/curve.h"
#include "platform/core/scene_object.h"
#include "platform/physics/wheeled_vehicle.h"

namespace cm {

class RigidBody;

// A unique_ptr that a spawned copy does not share: the copy builds its own.
template <class T>
struct PerInstance {
    std::unique_ptr<T> p;
    PerInstance() = default;
    PerInstance(const PerInstance&) {}
    PerInstance& operator=(const PerInstance&) { p.reset(); return *this; }
    T* operator->() const { return p.get(); }
    T& operator*() const { return *p; }
    explicit operator bool() const { return p != nullptr; }
};

// What the driver asks for this frame.
struct DriverControls {
    float throttle = 0;     // 0..1: forward (or, stopped in reverse, back out of it)
    float brake = 0;        // 0..1: brake (or, stopped, reverse)
    float steer = 0;        // -1 full left .. 1 full right
    bool handbrake = false;
};

class WheeledVehicleController : public Component {
public:
    // ---- handling ----
    float topSpeed = 40;              // units per second on the flat
    float driveForce = 6000;          // newtons at the wheels in first gear at the curve's peak
    ResponseCurve torqueCurve;        // share of driveForce over engine speed (0 idle .. 1 limiter)
    int gears = 5;
    float reverseSpeed = 8;
    float reverseDelay = 0.3f;        // seconds stopped with the brake held before reverse engages
    float brakeForce = 10000;         // newtons, all wheels together at a full pedal
    float handbrakeForce = 5000;      // newtons on the rear wheels
    float handbrakeGrip = 0.45f;      // rear tyres' share of their grip with the handbrake on
    float grip = 1.6f;                // tyre friction
    std::string drive = "rear";       // driven wheels: "front", "rear" or "all"
    float steerAngle = 34;            // degrees of lock at walking pace
    float steerAngleAtTopSpeed = 5;   // and at top speed
    float steerSpeed = 140;           // degrees per second the wheels turn
    float airDrag = 0.4f;             // newtons per (unit/s) squared
    float rollingResistance = 0.012f; // share of the vehicle's weight that rolling takes
    float downforce = 0.6f;           // newtons per (unit/s) squared pressing it onto the road
    // ---- suspension and wheels ----
    float wheelRadius = 0.36f;
    float suspensionLength = 0.3f;    // spring fully out
    float suspensionTravel = 0.22f;
    float suspensionStiffness = 28;   // per kilogram (see WheelSettings)
    float suspensionDamping = 2.4f;   // while compressing, per kilogram
    float suspensionRebound = 3.0f;   // while extending
    float rollInfluence = 0.08f;
    // ---- watched while driving (rewritten every step) ----
    float speed = 0;                  // along the vehicle's forward, units per second
    int gear = 1;                     // 1.., or -1 in reverse
    float engineSpeed = 0;            // 0 idle .. 1 limiter

    void onCreated() override;
    void onStart() override;
    void onPhysicsStep() override;
    void onEveryFrame() override;
    void onDisabled() override;

    // What the driver wants; kept until changed. Traffic and the player's controls call it.
    void setControls(const DriverControls& c) { controls_ = c; }
    const DriverControls& controls() const { return controls_; }
    // Someone is at the wheel. Nobody: parked, handbrake on.
    void setDriven(bool driven);
    bool driven() const { return driven_; }

    WheeledVehicle* vehicle() const { return vehicle_.p.get(); }
    RigidBody* body() const { return body_; }
    int direction() const { return direction_; }   // +1 driving forward, -1 in reverse
    // The tyres' slide this step, 0 gripping .. 1 sliding hard (for the skid sound).
    float skid() const { return skid_; }
    // Degrees the front wheels are turned now (positive to the right).
    float steering() const { return steering_; }
    // Degrees of lock the steering gives at `forwardSpeed` (it narrows as the speed rises).
    float steerLockAt(float forwardSpeed) const;
    // From the front axle to the rear one (0 before the wheels are known).
    float wheelbase() const;

    static void registerType(TypeRegistration<WheeledVehicleController>& type);

protected:
    struct WheelSlot {
        Ref<SceneObject> object;
        bool front = false;
        bool left = false;
        Vec3 restPosition;   // its modelled place, in the body's axes
        Quat restRotation;   // its modelled turn (a cylinder lying on its side)
    };
    // The wheels from the subclass's fields, front ones first.
    virtual std::vector<WheelSlot> wheelSlots() const = 0;
    // Extra forces each step, after the drivetrain (anti-roll, the bike's balance).
    virtual void extraForces(float dt) { (void)dt; }

    std::vector<WheelSlot> wheels_;
    PerInstance<WheeledVehicle> vehicle_;
    RigidBody* body_ = nullptr;

private:
    bool build();
    void drivetrain(float dt);
    float gearTop(int g) const;

    DriverControls controls_;
    bool driven_ = false;
    int direction_ = 1;
    float stoppedFor_ = 0;  // seconds at a standstill asking for the other direction
    float steering_ = 0;   // degrees now
    float skid_ = 0;
};

// Four wheels (any wheel field left empty is left out) and an anti-roll bar on each axle.
class CarController : public WheeledVehicleController {
public:
    Ref<SceneObject> wheelFrontLeft, wheelFrontRight, wheelRearLeft, wheelRearRight;
    float antiRoll = 20;   // per kilogram: how hard an axle resists leaning (like the springs)

    static void registerType(TypeRegistration<CarController>& type);

protected:
    std::vector<WheelSlot> wheelSlots() const override;
    void extraForces(float dt) override;
};

// Two wheels in line. Driven, a stabiliser holds it upright and leans it into turns; left
// alone it tips over onto its side.
class BikeController : public WheeledVehicleController {
public:
    Ref<SceneObject> wheelFront, wheelRear;
    Ref<SceneObject> handlebar;  // turned about its own up axis with the steering (optional)
    float maxLean = 35;          // degrees at full steer and speed
    float leanFullSpeed = 12;    // units per second from which the full lean is used
    float balanceStiffness = 160; // per second squared, per radian of lean error
    float balanceDamping = 24;    // per second
    float lean = 0;              // watched: degrees, positive to the right

    static void registerType(TypeRegistration<BikeController>& type);

protected:
    std::vector<WheelSlot> wheelSlots() const override;
    void extraForces(float dt) override;
    void onEveryFrame() override;

private:
    bool wasDriven_ = false;
    bool barKnown_ = false;
    Quat barRest_;
};

}  // namespace cm
