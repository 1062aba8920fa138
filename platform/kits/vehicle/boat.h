#pragma once
// The kit's boat: a rigid body that floats, driven by a propeller and steered by a rudder.
//
// Floating: each float point (in the boat's axes, under its hull) pushes the boat up in
// proportion to how deep it lies under the water line, with some damping of its own up-and-down
// speed. The pushes are sized so that at rest the points sit `draft` under the surface with the
// boat level; because they act at the hull's corners, the boat pitches as the propeller pushes
// and rolls as the water holds its keel in a turn, and rights itself again.
// Driving: the propeller pushes along the boat's heading while it is in the water; the rudder
// turns the boat towards a rate of turn that grows with speed (and holds her heading when
// straight); the water slows it along its heading, much harder sideways (the keel), so it goes
// where it points.
//
// A boat is driven through the kit's seat like any vehicle: the seat switches BoatUserControl on
// while the player is aboard. Boats are tagged "Ship", not "Vehicle": water does not put their
// driver out.

#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/kits/vehicle/vehicle_controls.h"
#include "platform/kits/vehicle/wheeled_vehicles.h"

namespace cm {

class DrivingHud;
class RigidBody;

class BoatController : public Component {
public:
    // ---- floating ----
    float waterLevel = 40.7f;           // the surface's height
    std::vector<Vec3> floats{{-0.85f, -0.3f, -1.8f}, {0.85f, -0.3f, -1.8f}, {-0.85f, -0.3f, 0},
                             {0.85f, -0.3f, 0},      {-0.85f, -0.3f, 1.8f}, {0.85f, -0.3f, 1.8f}};
    float draft = 0.3f;                 // how deep the float points lie at rest
    float maxDepth = 1.2f;              // a point deeper than this pushes no harder (all of it is under)
    float floatDamping = 0.5f;          // share of the damping that would stop a bounce dead
    // ---- driving ----
    float thrust = 9000;                // newtons at full throttle
    float reverseThrust = 3500;         // newtons going astern
    Vec3 propellerAt{0, -0.35f, -2.4f}; // where the propeller pushes, in the boat's axes
    float topSpeed = 24;                // units per second the thrust holds against the water
    float turnRate = 55;                // degrees per second at full lock once the rudder bites
    float rudderTorque = 8000;          // newton metres the rudder turns (and holds) her with at most
    float rudderFullSpeed = 8;          // from this speed on the rudder bites fully
    float lateralDrag = 2.5f;           // newtons per (unit/s) sideways, per kilogram
    Vec3 keelAt{0, -0.2f, 0};           // where the water holds the hull sideways
    Ref<SceneObject> propeller;         // turned about its own z with the throttle
    Ref<AudioSource> engineSound;       // a looping clip: louder and higher with the throttle
    // ---- watched while driving (rewritten every step) ----
    float speed = 0;                    // along the heading, units per second
    float submerged = 0;                // how many of the float points are under water

    void onCreated() override;
    void onStart() override;
    void onPhysicsStep() override;
    void onEveryFrame() override;

    void setControls(const DriverControls& c) { controls_ = c; }
    const DriverControls& controls() const { return controls_; }
    RigidBody* body() const { return body_; }
    // Degrees the bow is up (positive) and the boat leans to its right (positive).
    float pitch() const;
    float roll() const;

    static void registerType(TypeRegistration<BoatController>& type);

private:
    RigidBody* body_ = nullptr;
    DriverControls controls_;
    float propellerTurn_ = 0;
};

// The driver's hands on a boat: the same keys, gamepad and on-screen pedals as a car's (throttle
// forward, brake astern, steer), handed to the boat's controller.
class BoatUserControl : public Component {
public:
    std::string throttleAxis = "DriveThrottle";
    std::string brakeAxis = "DriveBrake";
    std::string steerAxis = "DriveSteer";
    float pedalRate = 4;   // how fast an on-screen pedal or steering button goes full on (per second)

    void onCreated() override;
    void onEveryFrame() override;
    void onDisabled() override;

    static void registerType(TypeRegistration<BoatUserControl>& type);

private:
    BoatController* boat_ = nullptr;
    DriverInput input_;
};

}  // namespace cm
