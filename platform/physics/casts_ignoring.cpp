#include "platform/physics/casts_ignoring.h"

#include <algorithm>

#include "platform/physics/bullet_internal.h"

// The ray cast and the sphere cast of this header are the world's own casts (casts.cpp) with
// the object's tree left out; the overlap test is here.

namespace cm {

using namespace physics_detail;

namespace {

struct OverlapIgnoring : btCollisionWorld::ContactResultCallback {
    OverlapIgnoring(const WorldImpl& w, const CastFilter& f) : world(w), filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return ContactResultCallback::needsCollision(proxy) &&
               world.castSees(static_cast<btCollisionObject*>(proxy->m_clientObject), filter);
    }
    btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (p.getDistance() < -0.01f) blocked = true;   // touching is fine, overlapping is not
        return 0;
    }
    const WorldImpl& world;
    const CastFilter& filter;
    bool blocked = false;
};

}  // namespace

bool capsuleBlocked(const PhysicsWorld& world, const SceneObject* ignored, Vec3 feet, float radius, float height) {
    if (!(radius > 0)) return false;
    float cylinder = std::max(0.0f, height - 2 * radius);
    btCapsuleShape capsule(radius, cylinder);
    btCollisionObject probe;
    probe.setCollisionShape(&capsule);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(feet + Vec3{0, height * 0.5f, 0})));
    CastFilter filter;
    filter.ignoredTree = ignored;
    OverlapIgnoring cb(world.impl(), filter);
    cb.m_collisionFilterGroup = kMovingGroup;
    cb.m_collisionFilterMask = kAllGroups;
    world.impl().world.contactTest(&probe, cb);
    return cb.blocked;
}

}  // namespace cm
