/*
 * Floats and drives a boat by adding forces to its rigid body in each physics step. The step first
 * pushes up at the float points and counts those under water; that count then scales the hull
 * drag, while the propeller and rudder depend on the propeller's own height. The user control
 * passes the driver's input on through setControls, and the frame update reads the same controls
 * and the speed left by the physics step to spin the propeller and tune the engine sound.
 */
#include "platform/kits/vehicle/boat.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/kits/vehicle/vehicle_seat.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace cm {

void BoatController::onCreated() { body_ = object().getComponent<RigidBody>(); }

void BoatController::onStart() {
    if (!body_) body_ = object().getComponent<RigidBody>();
    if (!body_) engine().log.error(engine().describe(*this) + ": a boat needs a RigidBody on its object");
    if (auto* s = engineSound.get()) {
        s->loop = true;
        s->volume = 0.15f;
        s->play();
    }
}

// Positive with the bow up. The clamp is there because rounding can leave a unit vector's
// component slightly over 1, where asin gives NaN.
float BoatController::pitch() const {
    Vec3 f = transform().forward();
    return std::asin(std::clamp(f.y, -1.0f, 1.0f)) * kRadToDeg;
}

// The sign is turned round so that a positive roll means the right side is down.
float BoatController::roll() const {
    Vec3 r = transform().right();
    return -std::asin(std::clamp(r.y, -1.0f, 1.0f)) * kRadToDeg;
}

void BoatController::onPhysicsStep() {
    RigidBody* rb = body_;
    if (!rb || !rb->inWorld() || rb->isKinematic) return;
    const Transform& t = transform();
    auto* world = PhysicsWorld::of(engine());
    const float g = world ? std::max(0.0f, -world->gravity().y) : 9.81f;
    const float mass = std::max(rb->mass, 1e-3f);

    // Forces are applied about the centre of mass where the object is now: right after the
    // object was moved by a script the physics still has the body at its old place.
    const Vec3 com = t.transformPoint(rb->automaticCenterOfMass ? t.inverseTransformPoint(rb->worldCenterOfMass())
                                                                : rb->centerOfMass);
    const Vec3 v = rb->velocity();
    const Vec3 w = rb->angularVelocity();
    auto pointVelocity = [&](Vec3 p) { return v + cross(w, p - com); };
    // A force off the centre of mass is the same force through the centre plus the torque of its
    // lever arm. The rudder needs no such split, as it is a pure torque.
    auto pushAt = [&](Vec3 force, Vec3 p) {
        rb->addForce(force);
        rb->addTorque(cross(p - com, force));
    };

    // ---- floating: a spring under each float point, sized for the weight at the draft ----
    const size_t n = floats.size();
    submerged = 0;
    if (n > 0 && draft > 0) {
        const float share = mass / static_cast<float>(n);
        // At a depth equal to draft each float carries its share of the weight. A mass of 1000 on
        // 4 floats with a draft of 0.5 and g of 9.81 gives 250 * 9.81 / 0.5 = 4905, and 4905 * 0.5
        // = 2452.5 is the weight of 250.
        const float stiffness = share * g / draft;
        // 2 * sqrt(stiffness * share) is critical damping for one float, so floatDamping is a
        // ratio: below 1 the boat bobs before it settles.
        const float damping = floatDamping * 2.0f * std::sqrt(stiffness * share);
        for (const Vec3& local : floats) {
            Vec3 p = t.transformPoint(local);
            float depth = waterLevel - p.y;
            if (depth <= 0) continue;
            submerged += 1;
            float push = stiffness * std::min(depth, maxDepth) - damping * pointVelocity(p).y;
            // When a float rises fast the damping can outweigh the spring; the push is then
            // dropped, since water does not pull the hull down.
            if (push > 0) pushAt({0, push, 0}, p);
        }
    }

    // ---- the water along and across the hull ----
    Vec3 forward = t.forward();
    Vec3 flatForward{forward.x, 0, forward.z};
    // With the bow pointing straight up or down there is no heading left to normalise, so world
    // forward stands in.
    if (flatForward.lengthSquared() < 1e-6f) flatForward = {0, 0, 1};
    flatForward = flatForward.normalized();
    Vec3 flatRight{flatForward.z, 0, -flatForward.x};
    speed = dot(v, flatForward);
    const bool afloat = submerged > 0;
    if (afloat) {
        const float wet = submerged / static_cast<float>(std::max<size_t>(n, 1));
        // Along: the thrust holds topSpeed against it.
        const float along = thrust / std::max(topSpeed * topSpeed, 1.0f);
        // The square term grows with speed and opposes it either way: a thrust of 8000 and
        // topSpeed of 10 give 80 * 10 * 10 = 8000 when fully wet. The small linear term comes on
        // top, so the speed settles slightly under topSpeed; it also slows a drifting boat where
        // the square term fades.
        rb->addForce(flatForward * (-along * speed * std::fabs(speed) * wet - 0.05f * mass * speed * wet));
        // Across: the keel, below the centre of mass, so a turn leans the boat a little.
        float side = dot(v, flatRight);
        pushAt(flatRight * (-lateralDrag * mass * side * wet), t.transformPoint(keelAt));
    }

    // ---- propeller and rudder, only while they are in the water ----
    Vec3 prop = t.transformPoint(propellerAt);
    const bool propWet = prop.y < waterLevel + 0.1f;
    // Throttle and brake may be held together; they then work against each other and the
    // difference is what pushes.
    float push = std::clamp(controls_.throttle, 0.0f, 1.0f) * thrust -
                 std::clamp(controls_.brake, 0.0f, 1.0f) * reverseThrust;
    if (propWet && push != 0) pushAt(flatForward * push, prop);
    if (propWet) {
        // The rudder grips more with speed, but a quarter of its bite remains at rest, so the boat
        // can still be turned when she is not moving.
        float bite = std::clamp(std::fabs(speed) / std::max(rudderFullSpeed, 0.1f), 0.25f, 1.0f);
        float sense = speed < -0.5f ? -1.0f : 1.0f;   // astern the rudder turns her the other way
        float steer = std::clamp(controls_.steer, -1.0f, 1.0f);
        float wanted = steer * turnRate * kDegToRad * bite * sense;
        // With the wheel centred the wanted rate is 0, so the torque works against any spin that
        // is left. An error of 0.07 uses 0.07 / 0.35, a fifth of the full torque.
        float error = wanted - w.y;
        // Full torque from a third of a radian per second off the rate wanted.
        float torque = std::clamp(error / 0.35f, -1.0f, 1.0f) * rudderTorque * bite;
        rb->addTorque({0, torque, 0});
    }
}

void BoatController::onEveryFrame() {
    // The stronger pedal counts, so reversing spins the propeller and raises the engine sound just
    // as going ahead does.
    float throttle = std::max(std::clamp(controls_.throttle, 0.0f, 1.0f), std::clamp(controls_.brake, 0.0f, 1.0f));
    if (SceneObject* p = propeller.get()) {
        // From 120 degrees per second at idle to 1920 at full throttle; fmod keeps the angle
        // within one turn so that it does not lose precision over a long run.
        propellerTurn_ = std::fmod(propellerTurn_ + engine().deltaTime() * (120 + 1800 * throttle), 360.0f);
        Vec3 e = p->transform().localEulerAngles();
        p->transform().setLocalEulerAngles({e.x, e.y, propellerTurn_});
    }
    if (auto* s = engineSound.get()) {
        s->pitch = 0.7f + 0.9f * throttle + 0.02f * std::fabs(speed);
        s->volume = 0.15f + 0.55f * throttle;
    }
}

void BoatController::registerType(TypeRegistration<BoatController>& type) {
    // speed and submerged are results that the physics step writes again, so a value set from
    // outside does not last.
    type.field("waterLevel", &BoatController::waterLevel)
        .field("floats", &BoatController::floats)
        .field("draft", &BoatController::draft)
        .field("maxDepth", &BoatController::maxDepth)
        .field("floatDamping", &BoatController::floatDamping)
        .field("thrust", &BoatController::thrust)
        .field("reverseThrust", &BoatController::reverseThrust)
        .field("propellerAt", &BoatController::propellerAt)
        .field("topSpeed", &BoatController::topSpeed)
        .field("turnRate", &BoatController::turnRate)
        .field("rudderTorque", &BoatController::rudderTorque)
        .field("rudderFullSpeed", &BoatController::rudderFullSpeed)
        .field("lateralDrag", &BoatController::lateralDrag)
        .field("keelAt", &BoatController::keelAt)
        .field("propeller", &BoatController::propeller)
        .field("engineSound", &BoatController::engineSound)
        .field("speed", &BoatController::speed)
        .field("submerged", &BoatController::submerged)
        .property("pitch", &BoatController::pitch)
        .property("roll", &BoatController::roll);
}

// ---- the driver's hands -------------------------------------------------------------------------

void BoatUserControl::onCreated() { boat_ = object().getComponent<BoatController>(); }

void BoatUserControl::onEveryFrame() {
    if (!boat_) boat_ = object().getComponent<BoatController>();
    if (!boat_) return;
    boat_->setControls(input_.read(engine(), throttleAxis, brakeAxis, steerAxis, pedalRate));
}

// The boat's physics step keeps using the last controls it was given, so they are zeroed here or
// she would sail on without a driver.
void BoatUserControl::onDisabled() {
    if (boat_) boat_->setControls({});
    input_.letGo();
}

void BoatUserControl::registerType(TypeRegistration<BoatUserControl>& type) {
    type.field("throttleAxis", &BoatUserControl::throttleAxis)
        .field("brakeAxis", &BoatUserControl::brakeAxis)
        .field("steerAxis", &BoatUserControl::steerAxis)
        .field("pedalRate", &BoatUserControl::pedalRate);
}

}  // namespace cm
