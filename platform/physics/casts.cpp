// Ray casts and sweeps: the world's own (PhysicsWorld::raycast, sphereCast, capsuleCast), the
// character controller's, and the kit's casts that look past one object (casts_ignoring.h) all
// come here. The broadphase hands over what the ray or the swept shape passes; each collider is
// then tested as follows.
//
// Boxes are exact. Bullet's ray against a convex shape is an iterative cast, and its sweeps are
// iterative too; both work to a tolerance that grows with the size of the shape, so on very big
// boxes (a city's ground is one) a ray drifts by metres at a grazing angle and a sweep by
// centimetres. A ray meets a box at its slabs, exactly. A sweep against a big box is cut into
// short pieces, and each piece meets only the part of the box it can reach (the box clipped to
// the piece's bounds, with room to spare for the rounded edges), so Bullet's iteration works on
// something small; a small box is swept as it is.
// Planes are exact as well. Spheres and capsules go to Bullet as they are (they are small).

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/bullet_internal.h"
#include "platform/physics/casts_ignoring.h"

namespace cm {

using namespace physics_detail;

namespace physics_detail {

namespace {

// A sweep is cut into pieces this long against a box.
constexpr btScalar kSweepPiece = 8;

// The scene object a collision object stands for.
const SceneObject* objectOf(const btCollisionObject* o) {
    auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    if (!tag) return nullptr;
    if (tag->body && tag->body->component) return &tag->body->component->object();
    if (tag->collider && tag->collider->collider) return &tag->collider->collider->object();
    return nullptr;
}

// The share of the way along which a point moving from `a` by `d` (box axes) is within `half`
// of the box's centre: [enter, leave], false when never within 0..1. `enterAxis` is the axis
// whose faces it crosses on the way in (-1: it starts inside).
bool withinBox(const btVector3& a, const btVector3& d, const btVector3& half, btScalar& enter, btScalar& leave,
               int* enterAxis = nullptr) {
    enter = 0, leave = 1;
    int axis = -1;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(d[k]) < btScalar(1e-12)) {
            if (a[k] < -half[k] || a[k] > half[k]) return false;
            continue;
        }
        btScalar t0 = (-half[k] - a[k]) / d[k], t1 = (half[k] - a[k]) / d[k];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) enter = t0, axis = k;
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    if (enterAxis) *enterAxis = axis;
    return true;
}

// Where a ray from `from` along `d` (as a share of its length) enters a box of half extents
// `half` placed at `t`; false when it misses, or starts inside (a cast does not see a collider
// it starts in).
bool rayEntersBox(const btTransform& t, const btVector3& half, const btVector3& from, const btVector3& d,
                  btScalar& fraction, btVector3& normal) {
    btTransform inv = t.inverse();
    btVector3 a = inv * from, dl = inv.getBasis() * d;
    btScalar enter, leave;
    int axis = -1;
    if (!withinBox(a, dl, half, enter, leave, &axis) || axis < 0) return false;
    btVector3 n(0, 0, 0);
    n[axis] = dl[axis] > 0 ? -1 : 1;
    fraction = enter;
    normal = t.getBasis() * n;
    return true;
}

// The plane of a PlaneCollider: its normal and offset in the collider's axes.
void planeOf(const btStaticPlaneShape& plane, const btTransform& t, btVector3& normal, btScalar& offset) {
    normal = t.getBasis() * plane.getPlaneNormal();
    offset = plane.getPlaneConstant() + normal.dot(t.getOrigin());
}

// A ray or a sweep that keeps the nearest hit of the colliders the broadphase hands it.
struct Nearest {
    btScalar fraction = 1;
    bool found = false;
    btVector3 point{0, 0, 0}, normal{0, 1, 0};
    const btCollisionObject* object = nullptr;
    int child = -1;

    void take(btScalar f, const btVector3& p, const btVector3& n, const btCollisionObject* o, int c) {
        if (found && f >= fraction) return;
        found = true;
        fraction = f;
        point = p;
        normal = n;
        object = o;
        child = c;
    }
    // The hit of a cast `length` long, if there was one.
    bool report(const WorldImpl& world, btScalar length, RaycastHit& hit, float& share) const {
        if (!found) return false;
        share = static_cast<float>(fraction);
        hit.point = toCm(point);
        hit.normal = toCm(normal).normalized();
        hit.distance = share * static_cast<float>(length);
        world.fillHit(object, child, hit);
        return true;
    }
};

// The broadphase's walk along a ray (or a swept shape's bounds along its path).
template <class Visit>
struct BroadphaseWalk : btBroadphaseRayCallback {
    BroadphaseWalk(const btVector3& from, const btVector3& to, Visit v) : visit(v) {
        btVector3 dir = (to - from).normalized();
        for (int k = 0; k < 3; ++k) {
            m_rayDirectionInverse[k] = dir[k] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[k];
            m_signs[k] = m_rayDirectionInverse[k] < 0;
        }
        m_lambda_max = dir.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        visit(static_cast<const btCollisionObject*>(proxy->m_clientObject), proxy);
        return true;
    }
    Visit visit;
};

// The casts see every collider (they are in the moving group, against all).
bool castMeets(const btBroadphaseProxy* proxy) {
    return (proxy->m_collisionFilterGroup & kAllGroups) != 0 && (kMovingGroup & proxy->m_collisionFilterMask) != 0;
}

// Hands `test` each collider the cast filtered so meets on the way from `from` to `to` (each
// child of a compound on its own, with its index), as the broadphase finds them along the ray,
// or along the path of the bounds [boundsMin, boundsMax] about it for a sweep.
template <class Test>
void forEachColliderAlong(const WorldImpl& world, const btVector3& from, const btVector3& to, const CastFilter& filter,
                          Test test, const btVector3& boundsMin = btVector3(0, 0, 0),
                          const btVector3& boundsMax = btVector3(0, 0, 0)) {
    auto each = [&](auto& self, const btCollisionObject* o, const btCollisionShape* shape, const btTransform& t,
                    int child) -> void {
        if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) {
            test(o, shape, t, child);
            return;
        }
        auto* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            self(self, o, compound->getChildShape(i), t * compound->getChildTransform(i), i);
    };
    auto visit = [&](const btCollisionObject* o, const btBroadphaseProxy* proxy) {
        if (!castMeets(proxy) || !world.castSees(o, filter)) return;
        each(each, o, o->getCollisionShape(), o->getWorldTransform(), -1);
    };
    BroadphaseWalk<decltype(visit)> walk(from, to, visit);
    const_cast<btDbvtBroadphase&>(world.broadphase).rayTest(from, to, walk, boundsMin, boundsMax);
}

struct SingleRay : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
};

struct SingleSweep : btCollisionWorld::ClosestConvexResultCallback {
    SingleSweep(const btVector3& from, const btVector3& to) : ClosestConvexResultCallback(from, to), dir(to - from) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.dot(dir) > 0) return m_closestHitFraction;   // a surface the shape is leaving
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    btVector3 dir;
};

}  // namespace

bool WorldImpl::castSees(const btCollisionObject* o, const CastFilter& filter) const {
    if (!filter.hitTriggers && isTriggerObject(o)) return false;
    auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    if (filter.ignoreOwner && tag && tag->owner == filter.ignoreOwner) return false;
    if (filter.ignoredTree && isSameOrBelow(objectOf(o), filter.ignoredTree)) return false;
    return true;
}

bool WorldImpl::castRay(const btVector3& from, const btVector3& to, const CastFilter& filter, RaycastHit& hit,
                        float& fraction) const {
    const btVector3 d = to - from;
    if (d.length2() < btScalar(1e-14)) return false;
    Nearest best;
    const btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);

    auto test = [&](const btCollisionObject* o, const btCollisionShape* shape, const btTransform& t, int child) {
        switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            btScalar f;
            btVector3 n;
            if (rayEntersBox(t, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), from, d, f, n))
                best.take(f, from + d * f, n, o, child);
            return;
        }
        case STATIC_PLANE_PROXYTYPE: {
            btVector3 n;
            btScalar offset;
            planeOf(*static_cast<const btStaticPlaneShape*>(shape), t, n, offset);
            btScalar above = n.dot(from) - offset, along = n.dot(d);
            if (above > 0 && along < 0 && above <= -along) best.take(above / -along, from + d * (above / -along), n, o, child);
            return;
        }
        default: {
            SingleRay cb(from, to);
            cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            cb.m_closestHitFraction = best.fraction;
            btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(o), shape, t, cb);
            if (cb.hasHit()) best.take(cb.m_closestHitFraction, cb.m_hitPointWorld, cb.m_hitNormalWorld, o, child);
            return;
        }
        }
    };
    forEachColliderAlong(*this, from, to, filter, test);
    return best.report(*this, d.length(), hit, fraction);
}

bool WorldImpl::sweep(const btConvexShape& shape, const btTransform& from, const btTransform& to, const CastFilter& filter,
                      RaycastHit& hit, float& fraction) const {
    const btVector3 d = to.getOrigin() - from.getOrigin();
    if (d.length2() < btScalar(1e-14)) return false;
    Nearest best;
    // The swept shape's bounds about its centre, turned as it is.
    btVector3 boundsMin, boundsMax;
    shape.getAabb(btTransform(from.getRotation()), boundsMin, boundsMax);

    // Bullet's own sweep against one convex shape, over the share [f0, f1] of the way.
    auto sweepConvex = [&](const btCollisionObject* o, const btConvexShape& target, const btTransform& t, int child,
                           btScalar f0, btScalar f1) -> bool {
        btTransform a(from.getRotation(), from.getOrigin() + d * f0), b(from.getRotation(), from.getOrigin() + d * f1);
        SingleSweep cb(a.getOrigin(), b.getOrigin());
        btCollisionWorld::objectQuerySingle(&shape, a, b, const_cast<btCollisionObject*>(o), &target, t, cb, 0);
        if (!cb.hasHit()) return false;
        best.take(f0 + cb.m_closestHitFraction * (f1 - f0), cb.m_hitPointWorld, cb.m_hitNormalWorld, o, child);
        return true;
    };

    auto sweepBox = [&](const btCollisionObject* o, const btBoxShape& box, const btTransform& t, int child) {
        const btVector3 half = box.getHalfExtentsWithMargin();
        // A box no bigger than a piece is small enough as it is.
        if (std::max({half.x(), half.y(), half.z()}) <= kSweepPiece) {
            sweepConvex(o, box, t, child, 0, 1);
            return;
        }
        const btScalar margin = box.getMargin();
        const btTransform inv = t.inverse();
        const btMatrix3x3 turn = inv.getBasis() * from.getBasis();
        // The shape's bounds in the box's axes, about its centre.
        btVector3 reach(0, 0, 0);
        {
            btVector3 localMin, localMax;
            shape.getAabb(btTransform(turn), localMin, localMax);
            for (int k = 0; k < 3; ++k) reach[k] = std::max(-localMin[k], localMax[k]);
        }
        const btScalar pad = 2 * margin + btScalar(0.05);
        const btVector3 start = inv * from.getOrigin(), along = inv.getBasis() * d;
        btScalar enter, leave;
        if (!withinBox(start, along, half + reach + btVector3(pad, pad, pad), enter, leave)) return;
        const btScalar length = d.length();
        const int pieces = std::max(1, static_cast<int>(std::ceil((leave - enter) * length / kSweepPiece)));
        for (int i = 0; i < pieces; ++i) {
            const btScalar f0 = enter + (leave - enter) * i / pieces, f1 = enter + (leave - enter) * (i + 1) / pieces;
            if (best.found && f0 >= best.fraction) return;
            // The part of the box this piece can reach.
            btVector3 lo, hi;
            bool reaches = true;
            for (int k = 0; k < 3; ++k) {
                btScalar p0 = start[k] + along[k] * f0, p1 = start[k] + along[k] * f1;
                lo[k] = std::max(-half[k], std::min(p0, p1) - reach[k] - pad);
                hi[k] = std::min(half[k], std::max(p0, p1) + reach[k] + pad);
                reaches = reaches && lo[k] <= hi[k];
            }
            if (!reaches) continue;
            btBoxShape part((hi - lo) * btScalar(0.5));
            const btVector3 partHalf = part.getHalfExtentsWithMargin();
            part.setMargin(std::min(margin, std::min({partHalf.x(), partHalf.y(), partHalf.z()}) * btScalar(0.2)));
            btTransform partAt = t * btTransform(btQuaternion::getIdentity(), (hi + lo) * btScalar(0.5));
            if (sweepConvex(o, part, partAt, child, f0, f1)) return;
        }
    };

    auto test = [&](const btCollisionObject* o, const btCollisionShape* target, const btTransform& t, int child) {
        switch (target->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: sweepBox(o, *static_cast<const btBoxShape*>(target), t, child); return;
        case STATIC_PLANE_PROXYTYPE: {
            // The shape's lowest point against the plane, as it moves.
            btVector3 n;
            btScalar offset;
            planeOf(*static_cast<const btStaticPlaneShape*>(target), t, n, offset);
            btVector3 deepest = from * shape.localGetSupportingVertex(-(n * from.getBasis()));
            btScalar above = n.dot(deepest) - offset, along = n.dot(d);
            if (above >= 0 && along < 0 && above <= -along) {
                btScalar f = above / -along;
                best.take(f, deepest + d * f, n, o, child);
            }
            return;
        }
        default:
            if (target->isConvex()) sweepConvex(o, *static_cast<const btConvexShape*>(target), t, child, 0, 1);
            return;
        }
    };
    forEachColliderAlong(*this, from.getOrigin(), to.getOrigin(), filter, test, boundsMin, boundsMax);
    return best.report(*this, d.length(), hit, fraction);
}

void WorldImpl::fillHit(const btCollisionObject* o, int childIndex, RaycastHit& hit) const {
    PairSide s = sideOf(o, childIndex);
    hit.collider = s.collider;
    hit.object = s.collider ? &s.collider->object() : nullptr;
    hit.rigidBody = s.body;
}

}  // namespace physics_detail

// ---- the world's casts ---------------------------------------------------------------------------

namespace {

bool rayThrough(const WorldImpl& world, Vec3 origin, Vec3 direction, float maxDistance, const CastFilter& filter,
                RaycastHit& hit) {
    Vec3 d = direction.normalized();
    if (d.lengthSquared() == 0 || !(maxDistance > 0)) return false;
    float fraction = 1;
    return world.castRay(toBt(origin), toBt(origin + d * maxDistance), filter, hit, fraction);
}

bool sphereThrough(const WorldImpl& world, Vec3 origin, float radius, Vec3 direction, float maxDistance,
                   const CastFilter& filter, RaycastHit& hit) {
    Vec3 d = direction.normalized();
    if (d.lengthSquared() == 0 || !(maxDistance > 0) || !(radius > 0)) return false;
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), toBt(origin));
    btTransform to(btQuaternion::getIdentity(), toBt(origin + d * maxDistance));
    float fraction = 1;
    return world.sweep(sphere, from, to, filter, hit, fraction);
}

CastFilter withTriggers(bool hitTriggers) {
    CastFilter filter;
    filter.hitTriggers = hitTriggers;
    return filter;
}

CastFilter pastTree(const SceneObject* ignored) {
    CastFilter filter;
    filter.ignoredTree = ignored;
    return filter;
}

}  // namespace

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, bool hitTriggers) const {
    return rayThrough(*impl_, origin, direction, maxDistance, withTriggers(hitTriggers), hit);
}

bool PhysicsWorld::sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance, RaycastHit& hit,
                              bool hitTriggers) const {
    return sphereThrough(*impl_, origin, radius, direction, maxDistance, withTriggers(hitTriggers), hit);
}

bool PhysicsWorld::capsuleCast(Vec3 point1, Vec3 point2, float radius, Vec3 direction, float maxDistance,
                               RaycastHit& hit, bool hitTriggers) const {
    Vec3 d = direction.normalized();
    if (d.lengthSquared() == 0 || !(maxDistance > 0) || !(radius > 0)) return false;
    Vec3 axis = point2 - point1;
    float length = axis.length();
    btCapsuleShape capsule(radius, length);
    btQuaternion turn = btQuaternion::getIdentity();
    if (length > 1e-6f) turn = shortestArcQuat(btVector3(0, 1, 0), toBt(axis / length));
    Vec3 middle = (point1 + point2) * 0.5f;
    btTransform from(turn, toBt(middle));
    btTransform to(turn, toBt(middle + d * maxDistance));
    float fraction = 1;
    return impl_->sweep(capsule, from, to, withTriggers(hitTriggers), hit, fraction);
}

// ---- casts that look past one object --------------------------------------------------------------

bool isSameOrBelow(const SceneObject* o, const SceneObject* root) {
    if (!root) return false;
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

bool raycastIgnoring(const PhysicsWorld& world, const SceneObject* ignored, Vec3 origin, Vec3 direction,
                     float maxDistance, RaycastHit& hit) {
    return rayThrough(world.impl(), origin, direction, maxDistance, pastTree(ignored), hit);
}

bool sphereCastIgnoring(const PhysicsWorld& world, const SceneObject* ignored, Vec3 origin, float radius,
                        Vec3 direction, float maxDistance, RaycastHit& hit) {
    return sphereThrough(world.impl(), origin, radius, direction, maxDistance, pastTree(ignored), hit);
}

}  // namespace cm
