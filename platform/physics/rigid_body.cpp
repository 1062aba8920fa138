/*
 * The component half of this code stores settings and velocities and passes them to a Bullet body
 * while one exists; without one, velocity getters fall back on pending values. The world half owns
 * that body: it builds the shape from the attached colliders, applies settings and places the
 * body. State_ links the two, and null means the component is not in the world. Before a step,
 * syncBodies pulls in outside moves and field changes; afterwards writeBack copies the simulated
 * pose to the object. Bullet puts a body's origin at its centre of mass, so poses are converted by
 * b.com in both directions.
 */
#include "platform/physics/rigid_body.h"

#include <algorithm>

#include "platform/physics/bullet_internal.h"

namespace cm {

using namespace physics_detail;

// ---- the component ---------------------------------------------------------------------------

void RigidBody::onEnabled() {
    // Without a world the component keeps a null state_, and its setters then just store values.
    if (auto* w = worldOf(*this)) w->addBody(*this);
}

void RigidBody::onDisabled() {
    if (auto* w = worldOf(*this)) w->removeBody(*this);
}

// Does nothing outside the world, because addBody reads the fields itself when the body joins.
void RigidBody::refreshSettings() {
    if (!state_.p) return;
    if (auto* w = worldOf(*this)) w->applySettings(*state_.p, w->readSettings(*this), false);
}

// Compares the fields with the settings last applied, so a direct write counts at once: after mass
// = 5, the next addForce already works with 5. The pointer stays valid across the call, since
// applySettings may rebuild the shape but keeps the same BodyState and btRigidBody.
physics_detail::BodyState* RigidBody::live() const {
    BodyState* s = state_.p;
    if (!s) return nullptr;
    if (auto* w = worldOf(*this)) {
        BodySettings now = w->readSettings(*this);
        if (!(now == s->applied)) w->applySettings(*s, now, false);
    }
    return s;
}

void RigidBody::setMass(float m) {
    mass = m;
    refreshSettings();
}

void RigidBody::setKinematic(bool k) {
    isKinematic = k;
    refreshSettings();
}

void RigidBody::setUseGravity(bool on) {
    useGravity = on;
    refreshSettings();
}

void RigidBody::setCenterOfMass(Vec3 local) {
    centerOfMass = local;
    // Without this, applySettings would go on choosing the colliders' middle over the value just
    // stored.
    automaticCenterOfMass = false;
    refreshSettings();
}

void RigidBody::resetCenterOfMass() {
    automaticCenterOfMass = true;
    refreshSettings();
}

Vec3 RigidBody::worldCenterOfMass() const {
    if (state_.p) return toCm(state_.p->body->getCenterOfMassPosition());
    return transform().position() + transform().rotation() * centerOfMass;
}

// The automatic moments are kept per unit mass, so a new mass needs no rebuild: a body without
// colliders has 0.1 per axis, which at mass 10 gives 1. Outside the world this returns the last
// moments set, or zero.
Vec3 RigidBody::inertiaTensor() const {
    if (customInertia_) return inertia_;
    if (state_.p) return state_.p->autoInertia * std::max(mass, 1e-6f);
    return inertia_;
}

void RigidBody::setInertiaTensor(Vec3 moments) {
    inertia_ = moments;
    customInertia_ = true;
    refreshSettings();
}

void RigidBody::resetInertiaTensor() {
    customInertia_ = false;
    refreshSettings();
}

void RigidBody::setFreezeRotation(bool x, bool y, bool z) {
    freezeRotationX = x, freezeRotationY = y, freezeRotationZ = z;
    refreshSettings();
}

void RigidBody::setFreezePosition(bool x, bool y, bool z) {
    freezePositionX = x, freezePositionY = y, freezePositionZ = z;
    refreshSettings();
}

Vec3 RigidBody::velocity() const {
    return state_.p ? toCm(state_.p->body->getLinearVelocity()) : pendingVelocity_;
}

// The value is also kept as pending, so one given outside the world is applied on joining. live()
// must run before the velocity is written, because a switch into or out of kinematic that it
// applies sets both velocities to zero.
void RigidBody::setVelocity(Vec3 v) {
    pendingVelocity_ = v;
    if (!live()) return;
    state_.p->body->setLinearVelocity(toBt(v));
    // A zero velocity does not wake a sleeping body.
    if (v.lengthSquared() > 0) state_.p->body->activate(true);
}

Vec3 RigidBody::angularVelocity() const {
    return state_.p ? toCm(state_.p->body->getAngularVelocity()) : pendingAngularVelocity_;
}

void RigidBody::setAngularVelocity(Vec3 w) {
    pendingAngularVelocity_ = w;
    if (!live()) return;
    state_.p->body->setAngularVelocity(toBt(w));
    if (w.lengthSquared() > 0) state_.p->body->activate(true);
}

Vec3 RigidBody::localAngularVelocity() const {
    // Takes the rotation from the same Bullet body as the velocity, so both belong to the same
    // moment even if a script has just moved the object.
    Quat r = state_.p ? toCm(state_.p->body->getOrientation()) : transform().rotation();
    return r.inverse() * angularVelocity();
}

// Adds the spin's share, angular velocity cross the arm from the centre of mass. Turning at 2
// rad/s about y, a point 1 unit along z from the centre gains 2 units per second along x.
Vec3 RigidBody::getPointVelocity(Vec3 worldPoint) const {
    return velocity() + cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

void RigidBody::addForce(Vec3 f, ForceMode mode) {
    BodyState* s = live();
    if (!s || s->body->isKinematicObject()) return;
    btRigidBody& b = *s->body;
    b.activate(true);
    // Bullet divides forces and impulses by mass, so the modes that ignore mass multiply by it
    // first. With mass 4, an acceleration of 3 becomes a force of 12, which Bullet turns back into
    // 3.
    const float m = b.getInvMass() > 0 ? 1.0f / static_cast<float>(b.getInvMass()) : 0;
    switch (mode) {
    case ForceMode::Force: b.applyCentralForce(toBt(f)); break;
    case ForceMode::Acceleration: b.applyCentralForce(toBt(f * m)); break;
    case ForceMode::Impulse: b.applyCentralImpulse(toBt(f)); break;
    case ForceMode::VelocityChange: b.applyCentralImpulse(toBt(f * m)); break;
    }
}

void RigidBody::addRelativeForce(Vec3 f, ForceMode mode) { addForce(transform().rotation() * f, mode); }

void RigidBody::addForceAtPosition(Vec3 f, Vec3 worldPoint, ForceMode mode) {
    BodyState* s = live();
    if (!s || s->body->isKinematicObject()) return;
    btRigidBody& b = *s->body;
    b.activate(true);
    const float m = b.getInvMass() > 0 ? 1.0f / static_cast<float>(b.getInvMass()) : 0;
    // Bullet expects the arm from the centre of mass, not from the object's origin; a push off
    // that centre also turns the body.
    btVector3 rel = toBt(worldPoint) - b.getCenterOfMassPosition();
    switch (mode) {
    case ForceMode::Force: b.applyForce(toBt(f), rel); break;
    case ForceMode::Acceleration: b.applyForce(toBt(f * m), rel); break;
    case ForceMode::Impulse: b.applyImpulse(toBt(f), rel); break;
    case ForceMode::VelocityChange: b.applyImpulse(toBt(f * m), rel); break;
    }
}

void RigidBody::addTorque(Vec3 t, ForceMode mode) {
    BodyState* s = live();
    if (!s || s->body->isKinematicObject()) return;
    btRigidBody& b = *s->body;
    b.activate(true);
    switch (mode) {
    case ForceMode::Force: b.applyTorque(toBt(t)); break;
    case ForceMode::Acceleration: {
        // Bullet multiplies torque by the inverse inertia, so multiplying by the inertia first
        // leaves the requested angular acceleration. A custom moment of 0 gives a matrix that
        // cannot be inverted, and then no torque is applied.
        btMatrix3x3 inv = b.getInvInertiaTensorWorld();
        b.applyTorque(inv.determinant() != 0 ? inv.inverse() * toBt(t) : btVector3(0, 0, 0));
        break;
    }
    case ForceMode::Impulse: b.applyTorqueImpulse(toBt(t)); break;
    case ForceMode::VelocityChange:
        // setAngularVelocity ignores the angular factor, unlike the torque calls, so it is
        // multiplied in here to keep frozen axes still.
        b.setAngularVelocity(b.getAngularVelocity() + toBt(t) * b.getAngularFactor());
        break;
    }
}

void RigidBody::addRelativeTorque(Vec3 t, ForceMode mode) { addTorque(transform().rotation() * t, mode); }

// live() comes first because a pending switch out of kinematic would set the body active again.
// The velocities are cleared so that the body does not resume its old motion when it wakes.
void RigidBody::sleep() {
    if (!live() || state_.p->body->isKinematicObject()) return;
    btRigidBody& b = *state_.p->body;
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
    b.setActivationState(ISLAND_SLEEPING);
}

void RigidBody::wakeUp() {
    if (state_.p) state_.p->body->activate(true);
}

bool RigidBody::isSleeping() const {
    return state_.p && state_.p->body->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::registerType(TypeRegistration<RigidBody>& type) {
    // Loading refuses what no body can have: a moving body without mass, or drag that adds speed.
    type.check([](const RigidBody& b) {
        // Written as a negated comparison so that a mass that is not a number is refused too.
        if (!b.isKinematic && !(b.mass > 0)) return "field 'mass': a body that is not kinematic needs a mass greater than 0";
        if (b.drag < 0) return "field 'drag': must be 0 or more";
        if (b.angularDrag < 0) return "field 'angularDrag': must be 0 or more";
        return "";
    });
    type.field("mass", &RigidBody::mass)
        .field("drag", &RigidBody::drag)
        .field("angularDrag", &RigidBody::angularDrag)
        .field("useGravity", &RigidBody::useGravity)
        .field("isKinematic", &RigidBody::isKinematic)
        .field("automaticCenterOfMass", &RigidBody::automaticCenterOfMass)
        .field("centerOfMass", &RigidBody::centerOfMass)
        .property("velocity", &RigidBody::velocity, &RigidBody::setVelocity)
        .property("angularVelocity", &RigidBody::angularVelocity, &RigidBody::setAngularVelocity)
        .property("sleeping", &RigidBody::isSleeping);
    // A centre of mass written in the scene replaces the automatic one.
    FieldInfo& com = type.info().fields.back();
    // The existing function is copied before it is replaced, so the wrapper calls that copy and
    // not itself.
    auto assign = com.assign;
    com.assign = [assign](Reflected& self, const Value& v) {
        std::string error = assign(self, v);
        if (error.empty()) static_cast<RigidBody&>(self).automaticCenterOfMass = false;
        return error;
    };
    type.field("freezePositionX", &RigidBody::freezePositionX)
        .field("freezePositionY", &RigidBody::freezePositionY)
        .field("freezePositionZ", &RigidBody::freezePositionZ)
        .field("freezeRotationX", &RigidBody::freezeRotationX)
        .field("freezeRotationY", &RigidBody::freezeRotationY)
        .field("freezeRotationZ", &RigidBody::freezeRotationZ)
        .field("sleepLinearSpeed", &RigidBody::sleepLinearSpeed)
        .field("sleepAngularSpeed", &RigidBody::sleepAngularSpeed)
        .op("WakeUp", &RigidBody::WakeUp)
        .op("Sleep", &RigidBody::Sleep)
        .op("SetKinematic", &RigidBody::SetKinematic)
        .op("SetUseGravity", &RigidBody::SetUseGravity);
}

// ---- the world's side ----------------------------------------------------------------------

namespace physics_detail {

// live() and readBodyFields detect changes by comparing this snapshot with the applied one, so a
// setting that applySettings uses must be copied here. Drag is absent because syncBodies reads it
// straight from the component.
BodySettings WorldImpl::readSettings(const RigidBody& rb) const {
    BodySettings s;
    s.mass = rb.mass;
    s.useGravity = rb.useGravity;
    s.isKinematic = rb.isKinematic;
    s.automaticCom = rb.automaticCenterOfMass;
    s.com = rb.centerOfMass;
    s.fp[0] = rb.freezePositionX, s.fp[1] = rb.freezePositionY, s.fp[2] = rb.freezePositionZ;
    s.fr[0] = rb.freezeRotationX, s.fr[1] = rb.freezeRotationY, s.fr[2] = rb.freezeRotationZ;
    s.inertia = rb.inertia_;
    s.customInertia = rb.customInertia_;
    s.sleepLinear = rb.sleepLinearSpeed;
    s.sleepAngular = rb.sleepAngularSpeed;
    return s;
}

void WorldImpl::addToWorld(BodyState& b) {
    if (b.inWorld) return;
    // A kinematic body without colliders touches nothing and only follows its object: Bullet
    // need not know it, nor follow its moves (a ragdoll's bones while the animation moves them).
    if (b.colliders.empty() && b.body->isKinematicObject()) {
        watch(b, false);
        return;
    }
    // While unwatched, the body was not told of its object's moves, so its place may be out of
    // date and is taken afresh, as a teleport.
    if (!b.watching) {
        watch(b, true);
        putBodyAt(b, worldPose(b.component->object()), true);
    }
    // A body without colliders still moves but touches nothing.
    if (b.colliders.empty()) world.addRigidBody(b.body.get(), kMovingGroup, 0);
    else world.addRigidBody(b.body.get(), kMovingGroup, kAllGroups);
    b.inWorld = true;
}

void WorldImpl::watch(BodyState& b, bool on) {
    // Returning when nothing changes keeps the calls that add and remove the object's watcher in
    // pairs.
    if (b.watching == on) return;
    b.watching = on;
    if (on) {
        b.component->object().addTransformWatcher();
    } else {
        b.component->object().removeTransformWatcher();
        movedBodies.remove(b);
    }
}

void WorldImpl::removeFromWorld(BodyState& b) {
    if (!b.inWorld) return;
    // Joints go first, since a Bullet constraint refers directly to the bodies it connects.
    detachJoints(b);
    world.removeRigidBody(b.body.get());
    b.inWorld = false;
}

// Builds the shape, centre of mass and automatic inertia again from b.colliders, creating the
// Bullet body on the first call. The body leaves the world first and returns at the very end,
// after its settings and place are right. A dynamic body keeps its velocities through this.
void WorldImpl::rebuildBody(BodyState& b) {
    removeFromWorld(b);
    while (b.compound.getNumChildShapes() > 0) b.compound.removeChildShapeByIndex(b.compound.getNumChildShapes() - 1);
    const SceneObject& bodyObject = b.component->object();
    const Pose bp = worldPose(bodyObject);
    const Quat inv = bp.rotation.inverse();

    // Where each collider sits in the body's axes, and the middle of their volume.
    struct Child { btTransform t; ColliderHandle* h; float volume; Quat turn; Vec3 at; };
    std::vector<Child> children;
    children.reserve(b.colliders.size());
    float totalVolume = 0;
    Vec3 weighted;
    for (ColliderHandle* h : b.colliders) {
        // A collider without a shape is skipped, and so also drops out of b.colliders when the
        // list is refilled below.
        if (!h->shape) continue;
        const SceneObject& co = h->collider->object();
        const Pose cp = &co == &bodyObject ? bp : worldPose(co);
        h->lastLocal = localPose(co);
        // The body's own object gets an exact identity, free of rounding from multiplying by the
        // inverse.
        Quat relRot = &co == &bodyObject ? Quat::identity() : (inv * cp.rotation).normalized();
        // Brings the collider's scaled centre into the body's axes. With an unturned body at
        // (1,0,0) and an unturned collider object at (3,0,0), scale 2 and centre (0,1,0), the
        // result is (2,2,0).
        Vec3 relPos = inv * (cp.position - bp.position) + relRot * scale(cp.scale, h->applied.center);
        // The floor keeps the total above zero for flat shapes, as the shares below are divided by
        // it.
        float v = std::max(h->volume, 1e-9f);
        children.push_back({btTransform(toBt(relRot), toBt(relPos)), h, v, relRot, relPos});
        totalVolume += v;
        weighted += relPos * v;
    }
    // A lone collider's place is copied, not averaged, because the test for b.single compares it
    // exactly. Otherwise it is the mean by volume: volume 1 at x = 0 and volume 3 at x = 4 give x
    // = 3.
    b.autoCom = children.size() == 1 ? children.front().at : totalVolume > 0 ? weighted / totalVolume : Vec3{};

    // Principal moments per unit mass about that middle, in the body's axes (off-axis terms of
    // tilted or offset children are left out).
    Vec3 inertia;
    // Each child takes a share of one unit of mass by volume. Its own moments are turned into the
    // body's axes, then the parallel axis term is added. For shares 0.25 and 0.75 lying 3 and 1
    // units from the middle along x, that term adds 0.25 * 9 + 0.75 * 1 = 3 about y and nothing
    // about x.
    for (const Child& c : children) {
        float share = c.volume / totalVolume;
        btVector3 local;
        c.h->shape->calculateLocalInertia(share, local);
        const btMatrix3x3& r = c.t.getBasis();
        Vec3 d = toCm(c.t.getOrigin()) - b.autoCom;
        float d2 = d.lengthSquared();
        float rot[3];
        for (int k = 0; k < 3; ++k)
            rot[k] = static_cast<float>(r[k][0] * r[k][0] * local.x() + r[k][1] * r[k][1] * local.y() +
                                        r[k][2] * r[k][2] * local.z());
        inertia += Vec3{rot[0] + share * (d2 - d.x * d.x), rot[1] + share * (d2 - d.y * d.y),
                        rot[2] + share * (d2 - d.z * d.z)};
    }
    if (children.empty()) inertia = {0.1f, 0.1f, 0.1f};   // a ball of radius 0.5
    // Bullet reads a moment of 0 as infinite, which would stop the body from turning about that
    // axis.
    b.autoInertia = {std::max(inertia.x, 1e-6f), std::max(inertia.y, 1e-6f), std::max(inertia.z, 1e-6f)};

    const BodySettings s = readSettings(*b.component);
    // Must be settled before the shape is chosen, since the children are placed relative to it.
    b.com = s.automaticCom ? b.autoCom : s.com;
    // Keep the index of each compound child equal to its place in the list.
    b.colliders.clear();
    for (const Child& c : children) b.colliders.push_back(c.h);

    // One collider, unturned, with the centre of mass at its middle: its own shape is the
    // body's, without a compound around it.
    auto unturned = [](Quat q) { return std::fabs(q.x) < 1e-6f && std::fabs(q.y) < 1e-6f && std::fabs(q.z) < 1e-6f; };
    // A body's shape sits centred on the body's origin, so it can stand alone only when the centre
    // of mass is exactly at its middle.
    b.single = children.size() == 1 && unturned(children.front().turn) && b.com == children.front().at;
    btCollisionShape* shape = &b.empty;
    if (b.single) {
        shape = children.front().h->shape.get();
    } else if (!children.empty()) {
        for (const Child& c : children) {
            btTransform t = c.t;
            t.setOrigin(t.getOrigin() - toBt(b.com));
            b.compound.addChildShape(t, c.h->shape.get());
        }
        b.compound.recalculateLocalAabb();
        shape = &b.compound;
    }
    // The Bullet body is created once and reused by later rebuilds, so the raw pointer in
    // bulletBodies stays good. The mass and inertia of 1 are placeholders that applySettings
    // replaces below.
    if (!b.body) {
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape, btVector3(1, 1, 1));
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserPointer(&b.tag);
    } else {
        b.body->setCollisionShape(shape);
    }
    forgetListeners(*b.body);   // its colliders, and so the objects it reports to, changed
    if (!children.empty()) {
        // Bullet holds one friction and one restitution per body, so the first collider's values
        // serve for the whole.
        const ShapeParams& first = children.front().h->applied;
        b.body->setFriction(first.friction);
        b.body->setRestitution(first.bounciness);
        // Fast small bodies sweep instead of tunnelling through thin walls.
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 ext = hi - lo;
        float smallest = static_cast<float>(std::min({ext.x(), ext.y(), ext.z()}));
        // With a smallest extent of 0.2, sweeping starts once the body moves more than 0.1 in a
        // step, using a sphere of radius 0.04.
        b.body->setCcdMotionThreshold(smallest * 0.5f);
        b.body->setCcdSweptSphereRadius(smallest * 0.2f);
    }
    applySettings(b, s, true);
    putBodyAt(b, bp, true);
    b.nestDepth = depthOf(*b.component);
    addToWorld(b);
}

// Counts the bodies above this one; an ancestor whose RigidBody is not in the world does not
// count.
int WorldImpl::depthOf(const RigidBody& rb) const {
    int depth = 0;
    for (const SceneObject* o = rb.object().parent(); o; o = o->parent())
        if (auto* above = o->getComponent<RigidBody>(); above && above->state_.p) ++depth;
    return depth;
}

// Moves the centre of mass without moving the colliders in the world: the children go back by
// delta while the body's origin goes forward by it. For a delta of (0,-1,0), a child at the origin
// moves to (0,1,0) and the body sinks by 1.
void WorldImpl::shiftCenterOfMass(BodyState& b, Vec3 com) {
    Vec3 delta = com - b.com;
    if (delta.lengthSquared() == 0) return;
    btRigidBody& body = *b.body;
    btVector3 worldDelta = body.getWorldTransform().getBasis() * toBt(delta);
    // The material point now at the centre moved with the old centre's velocity plus the spin.
    btVector3 linear = body.getLinearVelocity() + body.getAngularVelocity().cross(worldDelta);
    if (b.single) {
        // The shape sits at the old centre: the body needs a compound to hold it off centre.
        btVector3 angular = body.getAngularVelocity();
        // This rebuild calls applySettings with force, which skips the shift, so the two do not
        // call each other endlessly. It also sets b.com, and the velocities are written again
        // afterwards because it clears those of a kinematic body.
        rebuildBody(b);
        body.setLinearVelocity(linear);
        body.setAngularVelocity(angular);
        return;
    }
    for (int i = 0; i < b.compound.getNumChildShapes(); ++i) {
        btTransform t = b.compound.getChildTransform(i);
        t.setOrigin(t.getOrigin() - toBt(delta));
        b.compound.updateChildTransform(i, t, false);
    }
    b.compound.recalculateLocalAabb();
    btTransform t = body.getWorldTransform();
    t.setOrigin(t.getOrigin() + worldDelta);
    body.setLinearVelocity(linear);
    body.setWorldTransform(t);
    // Both transforms move together; otherwise Bullet would read the shift as motion of a
    // kinematic body and derive a velocity from it.
    body.setInterpolationWorldTransform(t);
    body.updateInertiaTensor();
    if (b.inWorld) world.updateSingleAabb(&body);
    b.com = com;
}

// Brings the Bullet body in line with s. With force, used by rebuildBody, the centre of mass is
// already in place and the caller puts the body into the world afterwards.
void WorldImpl::applySettings(BodyState& b, const BodySettings& s, bool force) {
    btRigidBody& body = *b.body;
    Vec3 com = s.automaticCom ? b.autoCom : s.com;
    if (!force) shiftCenterOfMass(b, com);
    const bool kinematicNow = body.isKinematicObject();
    // Bullet sorts bodies into static and non-static as they are added, so a kinematic switch has
    // to take the body out and add it again. Other changes, such as a new mass, leave it in place
    // with its joints.
    const bool switching = force || kinematicNow != s.isKinematic;
    const bool wasIn = b.inWorld;
    if (switching && wasIn) removeFromWorld(b);
    // Bullet treats mass 0 as immovable, so a dynamic body gets at least a tiny mass.
    const float mass = std::max(s.mass, 1e-6f);
    const Vec3 inertia = s.customInertia ? s.inertia : b.autoInertia * mass;
    if (s.isKinematic) {
        body.setMassProps(0, btVector3(0, 0, 0));
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.forceActivationState(DISABLE_DEACTIVATION);
        // Cleared on a switch only, so that a later change of another setting does not wipe the
        // velocity Bullet derived from the body's moves.
        if (switching) {
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        }
    } else {
        body.setMassProps(mass, toBt(inertia));
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        if (switching) {
            if (kinematicNow && !force) {
                // Leaving kinematic: starts still, like a body let go.
                body.setLinearVelocity(btVector3(0, 0, 0));
                body.setAngularVelocity(btVector3(0, 0, 0));
            }
            // Has to be forced: setActivationState does not leave DISABLE_DEACTIVATION, which the
            // kinematic branch sets.
            body.forceActivationState(ACTIVE_TAG);
            body.setDeactivationTime(0);
        }
    }
    body.updateInertiaTensor();
    // Without this flag, Bullet would overwrite the body's gravity with the world's when it is
    // added, undoing useGravity = false.
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(s.useGravity && !s.isKinematic ? toBt(gravity) : btVector3(0, 0, 0));
    body.setLinearFactor(btVector3(s.fp[0] ? 0 : 1, s.fp[1] ? 0 : 1, s.fp[2] ? 0 : 1));
    body.setAngularFactor(btVector3(s.fr[0] ? 0 : 1, s.fr[1] ? 0 : 1, s.fr[2] ? 0 : 1));
    body.setSleepingThresholds(std::max(s.sleepLinear, 0.0f), std::max(s.sleepAngular, 0.0f));
    // A rebuild adds the body itself once it is placed.
    if (switching && (wasIn || !force)) addToWorld(b);
    b.applied = s;
}

void WorldImpl::putBodyAt(BodyState& b, const Pose& pose, bool teleport) {
    // Turns the object's pose into that of the centre of mass: an unturned object at (0,2,0) with
    // centre (0,0.5,0) puts the body at (0,2.5,0). writeBack does the reverse.
    btTransform t(toBt(pose.rotation), toBt(pose.position + pose.rotation * b.com));
    btRigidBody& body = *b.body;
    body.setWorldTransform(t);
    // A kinematic body keeps its previous place so the step derives its velocity from the move.
    if (teleport || !body.isKinematicObject()) body.setInterpolationWorldTransform(t);
    body.updateInertiaTensor();
    if (b.inWorld) world.updateSingleAabb(&body);
    b.lastPose = pose;
}

void WorldImpl::addBody(RigidBody& rb) {
    if (rb.state_.p || rb.object().isTemplate()) return;
    auto state = std::make_unique<BodyState>();
    BodyState& b = *state;
    b.component = &rb;
    b.tag = {nullptr, &b, &rb};
    // The same index serves bodies and bulletBodies, so the two lists must change together.
    b.index = bodies.size();
    b.serial = nextJoinSerial++;
    bodies.push_back(std::move(state));
    rb.state_.p = &b;
    watch(b, true);
    // No collider is attached yet, so this creates an empty body; reattachSubtree below then
    // brings in the colliders under the object.
    rebuildBody(b);
    bulletBodies.push_back(b.body.get());
    reattachSubtree(rb.object());
    // Set last, because a rebuild of a kinematic body clears its velocities.
    b.body->setLinearVelocity(toBt(rb.pendingVelocity_));
    b.body->setAngularVelocity(toBt(rb.pendingAngularVelocity_));
}

void WorldImpl::removeBody(RigidBody& rb) {
    BodyState* b = rb.state_.p;
    if (!b) return;
    // Its pairs end silently: its own, and its volumes' pairs that report to it.
    dropPairs(b->pairs);
    for (auto* list : {&b->colliders, &b->followers})
        for (ColliderHandle* h : *list)
            dropPairsWhere(h->pairs, [&](const PairRecord& r) { return r.a.body == &rb || r.b.body == &rb; });
    // Keep the last motion readable while the component is out of the world.
    rb.pendingVelocity_ = toCm(b->body->getLinearVelocity());
    rb.pendingAngularVelocity_ = toCm(b->body->getAngularVelocity());
    removeFromWorld(*b);
    // Needed as well, because removeFromWorld returns early for a body that was not in Bullet's
    // world, such as a kinematic one without colliders.
    detachJoints(*b);
    while (b->compound.getNumChildShapes() > 0) b->compound.removeChildShapeByIndex(b->compound.getNumChildShapes() - 1);
    // The shapes belong to the colliders, so the body stops pointing at them before the colliders
    // are reattached elsewhere.
    b->body->setCollisionShape(&b->empty);
    for (ColliderHandle* h : b->colliders) h->body = nullptr;
    for (ColliderHandle* h : b->followers) h->body = nullptr;
    b->colliders.clear();
    b->followers.clear();
    watch(*b, false);
    rb.state_.p = nullptr;
    // Its colliders become static (or join a body further up).
    reattachSubtree(rb.object());
    // The list must not keep a pointer to this state, which pop_back destroys below.
    movedBodies.remove(*b);
    size_t i = b->index;
    // The last body fills the gap in both lists: removing index 1 of 4 moves the body at 3 to 1
    // and updates its index.
    if (i + 1 != bodies.size()) {
        std::swap(bodies[i], bodies.back());
        std::swap(bulletBodies[i], bulletBodies.back());
        bodies[i]->index = i;
    }
    bodies.pop_back();
    bulletBodies.pop_back();
}

void WorldImpl::readBodyFields(BodyState& b) {
    BodySettings s = readSettings(*b.component);
    if (!(s == b.applied)) applySettings(b, s, false);
    bool changed = false;
    // Checks first and copies the list only if something changed, so the usual step allocates
    // nothing here.
    for (const ColliderHandle* h : b.colliders) changed = changed || fieldsChanged(*h);
    if (changed) {
        std::vector<ColliderHandle*> parts = b.colliders;   // each reattach rebuilds the list
        for (ColliderHandle* h : parts)
            if (fieldsChanged(*h)) reattach(*h->collider);
    }
}

// Bodies moved from outside are teleported (or, kinematic, driven to the new place). Awake
// bodies read their fields and their colliders' every step, and get their drag; a sleeping
// body reads them when it wakes (until then nothing about it changes).
void WorldImpl::syncBodies(float dt) {
    movedBodies.take(bodyScratch);
    for (BodyState* b : bodyScratch) {
        readBodyFields(*b);
        btRigidBody& body = *b->body;
        Pose pose = worldPose(b->component->object());
        // A pose equal to lastPose is already in Bullet, so it neither teleports nor wakes the
        // body.
        if (!(pose == b->lastPose)) {
            const bool kinematic = body.isKinematicObject();
            putBodyAt(*b, pose, !kinematic);
            if (!kinematic) body.activate(true);
        }
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        // bulletBodies mirrors bodies index for index, so a sleeping body is passed over without
        // touching its state.
        btRigidBody& body = *bulletBodies[i];
        if (!body.isActive()) continue;
        BodyState& b = *bodies[i];
        // Out of Bullet's world (kinematic, no colliders): its settings are read when it moves.
        if (!b.inWorld && body.isKinematicObject()) continue;
        readBodyFields(b);
        const RigidBody& rb = *b.component;
        if (!body.isKinematicObject()) {
            // Dividing keeps the factor between 0 and 1, so strong drag slows the body but cannot
            // reverse it: drag 1 with a dt of 0.02 gives about 0.98, and drag 100 gives a third.
            if (rb.drag > 0) body.setLinearVelocity(body.getLinearVelocity() * (1.0f / (1.0f + dt * rb.drag)));
            if (rb.angularDrag > 0)
                body.setAngularVelocity(body.getAngularVelocity() * (1.0f / (1.0f + dt * rb.angularDrag)));
        }
        // The motion going into the step, after drag. Sleeping bodies skip this, so preStep tells
        // whether the values belong to the current step.
        b.preLinear = body.getLinearVelocity();
        b.preAngular = body.getAngularVelocity();
        b.preStep = stepIndex;
    }
}

// Moving bodies write their place back to their object. That move is the body's own: it is
// taken off the engine's list of moved objects unless something below the body follows it.
void WorldImpl::writeBack(BodyState& b) {
    btRigidBody& body = *b.body;
    // A kinematic body follows its object, not the other way round, and a sleeping one has not
    // moved.
    if (body.isKinematicObject() || !body.isActive()) return;
    const btTransform& t = body.getWorldTransform();
    Quat rot = toCm(t.getRotation());
    Vec3 pos = toCm(t.getOrigin()) - rot * b.com;
    SceneObject& o = b.component->object();
    // Read before the transform is set, because a move noted earlier came from elsewhere and must
    // stay on the engine's list.
    const bool notedBefore = o.moveNoted();
    Transform& tr = o.transform();
    tr.setPosition(pos);
    tr.setRotation(rot);
    // Read back from the object instead of using pos and rot, so that rounding through the
    // parents' transforms does not look like an outside move to syncBodies.
    b.lastPose = worldPose(o);
    // Followers are not part of the body's shape, so Bullet does not carry them along.
    for (ColliderHandle* f : b.followers) markDirty(*f);
    // Equal counts mean that the watchers are all on this object and nothing below it waits to
    // hear of the move.
    if (!notedBefore && o.transformWatchersInTree() == o.transformWatchers()) engine.forgetMove(o);
}

}  // namespace physics_detail
}  // namespace cm
