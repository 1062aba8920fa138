#include "platform/physics/casts_ignoring.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/bullet_internal.h"

namespace cm {

using namespace physics_detail;

bool isSameOrBelow(const SceneObject* o, const SceneObject* root) {
    if (!root) return false;
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

namespace {

// The scene object a Bullet collision object stands for.
const SceneObject* objectOf(const btCollisionObject* o) {
    auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    if (!tag) return nullptr;
    if (tag->body && tag->body->component) return &tag->body->component->object();
    if (tag->collider && tag->collider->collider) return &tag->collider->collider->object();
    return nullptr;
}

bool passesThrough(const btCollisionObject* o, const SceneObject* ignored) {
    if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return true;   // a trigger
    return isSameOrBelow(objectOf(o), ignored);
}

// Where a ray from `from` along `d` (as a share of its length) enters a box of half extents
// `half` placed at `t`; false when it misses or starts inside.
bool rayEntersBox(const btTransform& t, const btVector3& half, const btVector3& from, const btVector3& d,
                  btScalar& fraction, btVector3& normal) {
    btTransform inv = t.inverse();
    btVector3 a = inv * from, dl = inv.getBasis() * d;
    btScalar enter = 0, leave = 1;
    int axis = -1;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(dl[k]) < 1e-12) {
            if (a[k] < -half[k] || a[k] > half[k]) return false;
            continue;
        }
        btScalar t0 = (-half[k] - a[k]) / dl[k], t1 = (half[k] - a[k]) / dl[k];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) enter = t0, axis = k;
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    if (axis < 0) return false;
    btVector3 n(0, 0, 0);
    n[axis] = dl[axis] > 0 ? -1 : 1;
    fraction = enter;
    normal = t.getBasis() * n;
    return true;
}

// Bullet's ray against a box is an iterative convex cast that drifts by centimetres, and now
// and then misses, on very big boxes (a city's ground is one). Boxes are hit exactly here, as
// the broadphase offers them; every other shape goes to Bullet's own test.
struct RayIgnoring : btCollisionWorld::ClosestRayResultCallback {
    RayIgnoring(const btVector3& from, const btVector3& to, const SceneObject* ignore)
        : ClosestRayResultCallback(from, to), ignored(ignore) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (passesThrough(o, ignored)) return false;
        const btCollisionShape* shape = o->getCollisionShape();
        const btVector3 d = m_rayToWorld - m_rayFromWorld;
        auto tryBox = [&](const btTransform& t, const btBoxShape& box, int child) {
            btScalar f;
            btVector3 n;
            if (rayEntersBox(t, box.getHalfExtentsWithMargin(), m_rayFromWorld, d, f, n) && f < boxFraction) {
                boxFraction = f;
                boxNormal = n;
                boxObject = o;
                boxChild = child;
            }
        };
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            tryBox(o->getWorldTransform(), *static_cast<const btBoxShape*>(shape), -1);
            return false;
        }
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            auto* compound = static_cast<const btCompoundShape*>(shape);
            bool allBoxes = true;
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                allBoxes = allBoxes && compound->getChildShape(i)->getShapeType() == BOX_SHAPE_PROXYTYPE;
            if (allBoxes) {
                for (int i = 0; i < compound->getNumChildShapes(); ++i)
                    tryBox(o->getWorldTransform() * compound->getChildTransform(i),
                           *static_cast<const btBoxShape*>(compound->getChildShape(i)), i);
                return false;
            }
        }
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        child = r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1 ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    const SceneObject* ignored;
    int child = -1;
    mutable btScalar boxFraction = 2;
    mutable btVector3 boxNormal{0, 1, 0};
    mutable const btCollisionObject* boxObject = nullptr;
    mutable int boxChild = -1;
};

struct SweepIgnoring : btCollisionWorld::ClosestConvexResultCallback {
    SweepIgnoring(const btVector3& from, const btVector3& to, const SceneObject* ignore)
        : ClosestConvexResultCallback(from, to), ignored(ignore), dir(to - from) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return ClosestConvexResultCallback::needsCollision(proxy) &&
               !passesThrough(static_cast<btCollisionObject*>(proxy->m_clientObject), ignored);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.dot(dir) > 0) return m_closestHitFraction;   // a surface the sphere is leaving
        child = r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1 ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    const SceneObject* ignored;
    btVector3 dir;
    int child = -1;
};

struct OverlapIgnoring : btCollisionWorld::ContactResultCallback {
    explicit OverlapIgnoring(const SceneObject* ignore) : ignored(ignore) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return ContactResultCallback::needsCollision(proxy) &&
               !passesThrough(static_cast<btCollisionObject*>(proxy->m_clientObject), ignored);
    }
    btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (p.getDistance() < -0.01f) blocked = true;   // touching is fine, overlapping is not
        return 0;
    }
    const SceneObject* ignored;
    bool blocked = false;
};

}  // namespace

bool raycastIgnoring(const PhysicsWorld& world, const SceneObject* ignored, Vec3 origin, Vec3 direction,
                     float maxDistance, RaycastHit& hit) {
    Vec3 d = direction.normalized();
    if (d.lengthSquared() == 0 || !(maxDistance > 0)) return false;
    btVector3 from = toBt(origin), to = toBt(origin + d * maxDistance);
    RayIgnoring cb(from, to, ignored);
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    cb.m_collisionFilterGroup = kMovingGroup;
    cb.m_collisionFilterMask = kAllGroups;
    world.impl().world.rayTest(from, to, cb);
    bool shapeHit = cb.hasHit() && cb.m_closestHitFraction <= 1;
    bool boxHit = cb.boxObject && (!shapeHit || cb.boxFraction < cb.m_closestHitFraction);
    if (boxHit) {
        hit.point = toCm(from + (to - from) * cb.boxFraction);
        hit.normal = toCm(cb.boxNormal).normalized();
        hit.distance = static_cast<float>(cb.boxFraction) * maxDistance;
        world.impl().fillHit(cb.boxObject, cb.boxChild, hit);
        return true;
    }
    if (!shapeHit) return false;
    hit.point = toCm(cb.m_hitPointWorld);
    hit.normal = toCm(cb.m_hitNormalWorld).normalized();
    hit.distance = static_cast<float>(cb.m_closestHitFraction) * maxDistance;
    world.impl().fillHit(cb.m_collisionObject, cb.child, hit);
    return true;
}

bool sphereCastIgnoring(const PhysicsWorld& world, const SceneObject* ignored, Vec3 origin, float radius,
                        Vec3 direction, float maxDistance, RaycastHit& hit) {
    Vec3 d = direction.normalized();
    if (d.lengthSquared() == 0 || !(maxDistance > 0) || !(radius > 0)) return false;
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), toBt(origin));
    btTransform to(btQuaternion::getIdentity(), toBt(origin + d * maxDistance));
    SweepIgnoring cb(from.getOrigin(), to.getOrigin(), ignored);
    cb.m_collisionFilterGroup = kMovingGroup;
    cb.m_collisionFilterMask = kAllGroups;
    world.impl().world.convexSweepTest(&sphere, from, to, cb, 0);
    if (!cb.hasHit()) return false;
    hit.point = toCm(cb.m_hitPointWorld);
    hit.normal = toCm(cb.m_hitNormalWorld).normalized();
    hit.distance = static_cast<float>(cb.m_closestHitFraction) * maxDistance;
    world.impl().fillHit(cb.m_hitCollisionObject, cb.child, hit);
    return true;
}

bool capsuleBlocked(const PhysicsWorld& world, const SceneObject* ignored, Vec3 feet, float radius, float height) {
    if (!(radius > 0)) return false;
    float cylinder = std::max(0.0f, height - 2 * radius);
    btCapsuleShape capsule(radius, cylinder);
    btCollisionObject probe;
    probe.setCollisionShape(&capsule);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(feet + Vec3{0, height * 0.5f, 0})));
    OverlapIgnoring cb(ignored);
    cb.m_collisionFilterGroup = kMovingGroup;
    cb.m_collisionFilterMask = kAllGroups;
    world.impl().world.contactTest(&probe, cb);
    return cb.blocked;
}

}  // namespace cm
