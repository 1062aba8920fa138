#pragma once
// A body moved by the physics world: gravity, forces, torques, contacts. Its shape is the
// colliders (not triggers) on its object and on its children. After each step the world writes
// the body's position and rotation back to the object; moving the object from a script
// teleports the body.
//
// Units: velocity in units per second, angular velocity in radians per second, both in world
// axes. The rotation sense is the game's: a positive rate about x turns y towards z (nose down),
// about y turns z towards x, about z turns x towards y.

#include "platform/core/component.h"
#include "platform/physics/colliders.h"

namespace cm {

namespace physics_detail { struct WorldImpl; struct BodyState; }

enum class ForceMode {
    Force,           // continuous, in newtons: divided by mass, acts for this step
    Acceleration,    // continuous, ignores mass
    Impulse,         // instantaneous change of momentum
    VelocityChange,  // instantaneous change of velocity, ignores mass
};

class RigidBody : public Component {
public:
    float mass = 1;
    float drag = 0;            // linear damping: each step velocity *= 1 / (1 + dt * drag)
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;  // moved only by its object's transform; pushes dynamic bodies
    // While true the centre of mass is the middle of the colliders' volume; setting
    // centerOfMass from a scene or with setCenterOfMass turns it off.
    bool automaticCenterOfMass = true;
    Vec3 centerOfMass{};       // local offset, in the object's axes, unscaled
    bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;
    bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;
    // Slower than both for two seconds, the body falls asleep until something wakes it (a
    // force, a velocity, a move, a body that hits it). The defaults are Bullet's own.
    float sleepLinearSpeed = 0.8f;    // units per second
    float sleepAngularSpeed = 1.0f;   // radians per second

    void onEnabled() override;
    void onDisabled() override;

    // ---- settings that take effect at once (writing the fields works from the next step; on
    // a sleeping body, from the step it wakes or is moved) ----
    void setMass(float m);
    void setKinematic(bool kinematic);
    void setUseGravity(bool on);
    void setDrag(float d) { drag = d; }
    void setAngularDrag(float d) { angularDrag = d; }
    void setCenterOfMass(Vec3 local);
    void resetCenterOfMass();
    Vec3 worldCenterOfMass() const;
    // Principal moments in the object's axes. Set one to keep it whatever the mass and colliders.
    Vec3 inertiaTensor() const;
    void setInertiaTensor(Vec3 principalMoments);
    void resetInertiaTensor();
    void setFreezeRotation(bool x, bool y, bool z);
    void setFreezePosition(bool x, bool y, bool z);

    // ---- motion ----
    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const;   // world axes, radians per second
    void setAngularVelocity(Vec3 w);
    // The angular velocity in the body's own axes (radians per second): x is its pitch rate
    // (positive nose down), y its yaw rate (positive nose right), z its roll rate.
    Vec3 localAngularVelocity() const;
    // Velocity of the body's material point now at `worldPoint`.
    Vec3 getPointVelocity(Vec3 worldPoint) const;

    // Forces in world axes at the centre of mass; relative forms take the body's own axes.
    // Continuous modes added before or during a step act in that step.
    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(Vec3 torque, ForceMode mode = ForceMode::Force);

    void sleep();
    void wakeUp();
    bool isSleeping() const;
    bool inWorld() const { return state_.p != nullptr; }

    // Scene operations.
    void WakeUp() { wakeUp(); }
    void Sleep() { sleep(); }
    void SetKinematic(bool k) { setKinematic(k); }
    void SetUseGravity(bool g) { setUseGravity(g); }

    static void registerType(TypeRegistration<RigidBody>& type);

private:
    friend struct physics_detail::WorldImpl;
    void refreshSettings();
    // The body with this component's current field values applied, or null outside the world.
    physics_detail::BodyState* live() const;
    NotCopied<physics_detail::BodyState> state_;
    Vec3 inertia_{};
    bool customInertia_ = false;
    // Velocities given while the body is not in the world; applied when it joins.
    Vec3 pendingVelocity_{}, pendingAngularVelocity_{};
};

}  // namespace cm
