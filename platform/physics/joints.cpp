/*
 * Keeps a Bullet constraint for each joint whose bodies can use one. Creating a joint records its
 * rest pose, and enabling it only puts a handle in the world's list. The physics step calls
 * syncJoints after the bodies are synced and before Bullet simulates; that pass builds, keeps or
 * drops each constraint from the current state of both bodies. A constraint refers to the Bullet
 * bodies it was built on, so it is dropped whenever either of them changes.
 */
#include "platform/physics/joints.h"

#include <cmath>

#include "platform/physics/bullet_internal.h"

namespace cm {

using namespace physics_detail;

namespace {

// The shortest turn taking direction `from` onto `to` (both unit length).
Quat turnBetween(Vec3 from, Vec3 to) {
    const float d = dot(from, to);
    // Near opposite directions both the cross product and 1 + d approach zero, leaving nothing to
    // normalize, so a half turn about any perpendicular axis is used. The side is crossed with x
    // unless `from` lies close to x: (1,0,0) is crossed with y and gives (0,0,1).
    if (d < -0.9999f) {
        Vec3 side = std::fabs(from.x) < 0.9f ? cross(from, Vec3{1, 0, 0}) : cross(from, Vec3{0, 1, 0});
        return Quat::axisAngle(side.normalized(), 180);
    }
    const Vec3 c = cross(from, to);
    // Sine and 1 + cosine of the full angle stand in the ratio of sine and cosine of the half
    // angle, so no trigonometry is needed. Turning x onto y gives (0,0,1,1), normalized to 90
    // degrees about z.
    return Quat{c.x, c.y, c.z, 1 + d}.normalized();
}

}  // namespace

// The rest pose is the pose the joint was built in (a model's bind pose, a scene's layout).
void Joint::onCreated() { captureRestPose(); }

void Joint::captureRestPose() {
    const Transform& t = transform();
    if (RigidBody* other = connectedBody.get()) {
        const Transform& o = other->transform();
        const Quat inv = o.rotation().inverse();
        restPosition_ = inv * (t.position() - o.position());
        restRotation_ = (inv * t.rotation()).normalized();
    }
    // Taken even with a connected body, but syncJoints reads these two only when there is none.
    worldAnchor_ = t.transformPoint(anchor);
    worldTurn_ = t.rotation();
}

void Joint::onEnabled() {
    if (auto* w = worldOf(*this)) w->addJoint(*this);
}

void Joint::onDisabled() {
    if (auto* w = worldOf(*this)) w->removeJoint(*this);
}

bool Joint::acting() const { return handle_.p && handle_.p->added; }

void Joint::registerType(TypeRegistration<Joint>& type) {
    type.field("connectedBody", &Joint::connectedBody)
        .field("anchor", &Joint::anchor)
        .field("axis", &Joint::axis)
        .field("enableCollision", &Joint::enableCollision)
        .property("acting", &Joint::acting)
        .check([](const Joint& j) {
            // The squared length must exceed 1e-8, a length of 0.0001, because syncJoints
            // normalizes the axis.
            return j.axis.lengthSquared() > 1e-8f ? "" : "field 'axis': must not be zero";
        });
}

void ConeTwistJoint::registerType(TypeRegistration<ConeTwistJoint>& type) {
    TypeRegistry::inherit<Joint>(type);
    type.field("swingLimit1", &ConeTwistJoint::swingLimit1)
        .field("swingLimit2", &ConeTwistJoint::swingLimit2)
        .field("twistLimit", &ConeTwistJoint::twistLimit)
        .check([](const ConeTwistJoint& j) {
            bool ok = j.swingLimit1 >= 0 && j.swingLimit1 <= 180 && j.swingLimit2 >= 0 && j.swingLimit2 <= 180 &&
                      j.twistLimit >= 0 && j.twistLimit <= 180;
            return ok ? "" : "limits: must be 0 to 180 degrees";
        });
}

void HingeJoint::registerType(TypeRegistration<HingeJoint>& type) {
    TypeRegistry::inherit<Joint>(type);
    type.field("lowerLimit", &HingeJoint::lowerLimit)
        .field("upperLimit", &HingeJoint::upperLimit)
        .check([](const HingeJoint& j) {
            return j.lowerLimit <= j.upperLimit && j.lowerLimit >= -180 && j.upperLimit <= 180
                       ? ""
                       : "limits: lowerLimit must not pass upperLimit, both within -180 to 180 degrees";
        });
}

namespace physics_detail {

void WorldImpl::addJoint(Joint& j) {
    if (j.handle_.p || j.object().isTemplate()) return;
    auto h = std::make_unique<JointHandle>();
    h->joint = &j;
    h->index = joints.size();
    // The joint's raw pointer stays good while the list grows or reorders, since each handle has
    // its own heap allocation.
    j.handle_.p = h.get();
    joints.push_back(std::move(h));
}

void WorldImpl::removeJoint(Joint& j) {
    JointHandle* h = j.handle_.p;
    if (!h) return;
    dropConstraint(*h);
    j.handle_.p = nullptr;
    const size_t i = h->index;
    // The last handle fills the gap, so removal needs no search: taking index 1 out of four moves
    // handle 3 there and renumbers it. List order is not kept.
    if (i + 1 != joints.size()) {
        std::swap(joints[i], joints.back());
        joints[i]->index = i;
    }
    joints.pop_back();
}

void WorldImpl::dropConstraint(JointHandle& h) {
    // Bullet's world keeps a plain pointer, so the constraint must leave it before being freed.
    if (h.added && h.constraint) world.removeConstraint(h.constraint.get());
    h.added = false;
    h.constraint.reset();
    h.builtA = h.builtB = nullptr;
}

// Handles stay in the list, so syncJoints can build the constraint again later.
void WorldImpl::detachJoints(BodyState& b) {
    for (auto& h : joints)
        if (h->builtA == &b || h->builtB == &b) dropConstraint(*h);
}

void WorldImpl::syncJoints() {
    for (auto& hp : joints) {
        JointHandle& h = *hp;
        Joint& j = *h.joint;
        if (!h.own || h.own->isDestroyed()) h.own = j.object().getComponent<RigidBody>();
        RigidBody* other = j.connectedBody.get();
        BodyState* a = h.own ? stateOf(*h.own) : nullptr;
        BodyState* b = other ? stateOf(*other) : nullptr;
        const bool moving = a && ((!a->body->isKinematicObject()) || (b && !b->body->isKinematicObject()));
        // A connected body that has no state or is outside the world suspends the joint; it does
        // not fall back to the fixed world point. A body joined to itself gets no constraint.
        const bool wanted = moving && a->inWorld && (!other || (b && b->inWorld)) && a != b;
        if (!wanted) {
            if (h.added) dropConstraint(h);
            continue;
        }
        // Only the bodies and their centres of mass are compared. A new anchor, axis, limit or
        // rest pose takes effect at the next rebuild.
        if (h.added && h.builtA == a && h.builtB == b && h.comA == a->com && (!b || h.comB == b->com)) continue;
        dropConstraint(h);

        const bool hinge = dynamic_cast<HingeJoint*>(&j) != nullptr;
        const Vec3 reference = hinge ? Vec3{0, 0, 1} : Vec3{1, 0, 0};   // Bullet's hinge axis is z, a cone's twist x
        const Quat frameTurn = turnBetween(reference, j.axis.normalized());
        // Frames in each body's own axes, which Bullet centres on the centre of mass.
        const btTransform inA(toBt(frameTurn), toBt(j.anchor - a->com));
        btTransform inB;
        // This is frame A carried through the rest pose, so the two frames coincide at rest and
        // the limits count from there. With rest offset (0,-2,0), no turn, anchor (0,1,0) and b's
        // centre of mass at zero, the pivot is (0,-1,0).
        if (b) {
            inB = btTransform(toBt((j.restRotation_ * frameTurn).normalized()),
                              toBt(j.restPosition_ + j.restRotation_ * j.anchor - b->com));
        } else {
            inB = btTransform(toBt((j.worldTurn_ * frameTurn).normalized()), toBt(j.worldAnchor_));
        }
        btRigidBody& bodyB = b ? *b->body : btTypedConstraint::getFixedBody();
        if (hinge) {
            auto& hj = static_cast<HingeJoint&>(j);
            // Negating also swaps the limits, keeping low below high: -30 to 90 becomes -90 to 30.
            auto c = std::make_unique<btHingeConstraint>(*a->body, bodyB, inA, inB, true);
            // Bullet's hinge angle turns the other way round from the game's.
            c->setLimit(-hj.upperLimit * kDegToRad, -hj.lowerLimit * kDegToRad);
            h.constraint = std::move(c);
        } else {
            // Every joint that is not a hinge is cast to a cone here, so a new joint type needs
            // its own branch.
            auto& cj = static_cast<ConeTwistJoint&>(j);
            auto c = std::make_unique<btConeTwistConstraint>(*a->body, bodyB, inA, inB);
            c->setLimit(cj.swingLimit1 * kDegToRad, cj.swingLimit2 * kDegToRad, cj.twistLimit * kDegToRad);
            h.constraint = std::move(c);
        }
        world.addConstraint(h.constraint.get(), !j.enableCollision);
        h.added = true;
        h.builtA = a;
        h.builtB = b;
        h.comA = a->com;
        h.comB = b ? b->com : Vec3{};
        // Sleeping bodies are woken so that the new constraint acts on them at once.
        a->body->activate(true);
        if (b) b->body->activate(true);
    }
}

}  // namespace physics_detail
}  // namespace cm
