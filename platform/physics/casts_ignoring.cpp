#include "platform/physics/casts_ignoring.h"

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

struct RayIgnoring : btCollisionWorld::ClosestRayResultCallback {
    RayIgnoring(const btVector3& from, const btVector3& to, const SceneObject* ignore)
        : ClosestRayResultCallback(from, to), ignored(ignore) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return ClosestRayResultCallback::needsCollision(proxy) &&
               !passesThrough(static_cast<btCollisionObject*>(proxy->m_clientObject), ignored);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        child = r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1 ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    const SceneObject* ignored;
    int child = -1;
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
    cb.m_collisionFilterGroup = kMovingGroup;
    cb.m_collisionFilterMask = kAllGroups;
    world.impl().world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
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
