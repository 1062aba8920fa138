#include "platform/physics/physics_world.h"

#include <algorithm>

#include "platform/physics/bullet_internal.h"

namespace cm {

using namespace physics_detail;

namespace physics_detail {

// Collision pairs count as touching within this gap; trigger volumes only when overlapping.
constexpr float kTouchingGap = 0.01f;

ReportingDispatcher::ReportingDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
    setNearCallback(&ReportingDispatcher::nearCallback);
}

// A trigger report must mean the shapes overlap now. A manifold keeps its points from step to
// step and only refreshes their distances, so after a teleport a point from the old place can
// read as a deep overlap while the shapes are apart. Trigger pairs need no contact history:
// their manifolds are emptied and refilled by this step's test alone.
void ReportingDispatcher::nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const int flags = a->getCollisionFlags() | b->getCollisionFlags();
    if (pair.m_algorithm && (flags & btCollisionObject::CF_NO_CONTACT_RESPONSE) && d.needsCollision(a, b)) {
        auto& self = static_cast<ReportingDispatcher&>(d);
        self.scratch_.resize(0);
        pair.m_algorithm->getAllContactManifolds(self.scratch_);
        for (int i = 0; i < self.scratch_.size(); ++i) self.scratch_[i]->clearManifold();
    }
    btCollisionDispatcher::defaultNearCallback(pair, d, info);
}

WorldImpl::WorldImpl(Engine& e, PhysicsWorld& o) : engine(e), owner(o) {
    world.setGravity(toBt(gravity));
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    // Static volumes are refreshed by hand when they move; only active bodies need it each step.
    world.setForceUpdateAllAabbs(false);
}

WorldImpl::~WorldImpl() {
    for (auto& b : bodies) {
        removeFromWorld(*b);
        b->component->state_.p = nullptr;
    }
    for (auto& h : colliders) {
        if (h->object) world.removeCollisionObject(h->object.get());
        h->collider->handle_.p = nullptr;
    }
}

// ---- the step ------------------------------------------------------------------------------------

PairSide WorldImpl::sideOf(const btCollisionObject* o, int childIndex) const {
    auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    if (!tag) return {};
    if (tag->body) {
        const BodyState& b = *tag->body;
        if (b.colliders.empty()) return {nullptr, b.component};
        size_t i = childIndex >= 0 && static_cast<size_t>(childIndex) < b.colliders.size() ? childIndex : 0;
        return {b.colliders[i]->collider, b.component};
    }
    if (tag->collider) return {tag->collider->collider, tag->collider->body ? tag->collider->body->component : nullptr};
    return {};
}

namespace {

bool isTriggerSide(const PairSide& s) {
    const ColliderHandle* h = s.collider ? WorldImpl::handleOf(*s.collider) : nullptr;
    return h && h->applied.trigger;
}

}  // namespace

void WorldImpl::gatherReports() {
    events.clear();
    leaves.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int k = m->getNumContacts();
        if (k == 0) continue;
        int best = 0;
        float impulse = 0;
        for (int j = 0; j < k; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            impulse += static_cast<float>(pt.getAppliedImpulse());
            if (pt.getDistance() < m->getContactPoint(best).getDistance()) best = j;
        }
        const btManifoldPoint& pt = m->getContactPoint(best);
        const float depth = static_cast<float>(pt.getDistance());
        PairSide s0 = sideOf(m->getBody0(), pt.m_index0);
        PairSide s1 = sideOf(m->getBody1(), pt.m_index1);
        if (!s0.collider || !s1.collider) continue;
        const bool trigger = isTriggerSide(s0) || isTriggerSide(s1);
        if (trigger) {
            if (depth > 0) continue;
        } else {
            if (depth > kTouchingGap) continue;
            if (!s0.body && !s1.body) continue;   // a controller against scenery: its own flags tell
        }
        const void* id0 = trigger || !s0.body ? static_cast<const void*>(s0.collider) : s0.body;
        const void* id1 = trigger || !s1.body ? static_cast<const void*>(s1.collider) : s1.body;
        const bool swapped = std::less<const void*>()(id1, id0);
        PairKey key{swapped ? id1 : id0, swapped ? id0 : id1, trigger};
        const PairSide& a = swapped ? s1 : s0;
        const PairSide& b = swapped ? s0 : s1;
        // Bullet's normal points from body1 towards body0; ours from b towards a.
        Vec3 normal = toCm(pt.m_normalWorldOnB) * (swapped ? -1.0f : 1.0f);
        Vec3 point = (toCm(pt.getPositionWorldOnA()) + toCm(pt.getPositionWorldOnB())) * 0.5f;
        Vec3 relative = velocityAt(a, point) - velocityAt(b, point);

        auto [it, inserted] = pairs.try_emplace(key);
        PairState& ps = it->second;
        if (inserted) {
            ps.serial = nextSerial++;
            ps.trigger = trigger;
        }
        if (ps.lastStep != stepIndex) {
            Phase phase = ps.lastStep == 0 ? Phase::Enter : Phase::Stay;
            ps.lastStep = stepIndex;
            ps.a = a;
            ps.b = b;
            ps.point = point;
            ps.normal = normal;
            ps.relativeVelocity = relative;
            ps.impulse = impulse;
            ps.depth = depth;
            ps.event = static_cast<int>(events.size());
            events.push_back({phase, trigger, a, b, key, ps.serial, point, normal, relative, impulse});
        } else {
            // Another manifold of the same pair (another child shape of a compound).
            ReportEvent& e = events[ps.event];
            ps.impulse += impulse;
            e.impulse = ps.impulse;
            if (depth < ps.depth) {
                ps.depth = depth;
                ps.a = a;
                ps.b = b;
                ps.point = e.point = point;
                ps.normal = e.normal = normal;
                ps.relativeVelocity = e.relativeVelocity = relative;
                e.a = a;
                e.b = b;
            }
        }
    }
    for (auto it = pairs.begin(); it != pairs.end();) {
        PairState& ps = it->second;
        if (ps.lastStep != stepIndex) {
            leaves.push_back({Phase::Leave, ps.trigger, ps.a, ps.b, it->first, ps.serial, ps.point,
                              ps.normal, ps.relativeVelocity, 0});
            it = pairs.erase(it);
        } else {
            ++it;
        }
    }
    if (!leaves.empty()) {
        std::sort(leaves.begin(), leaves.end(),
                  [](const ReportEvent& x, const ReportEvent& y) { return x.serial < y.serial; });
        events.insert(events.end(), leaves.begin(), leaves.end());
    }
}

Vec3 WorldImpl::velocityAt(const PairSide& s, Vec3 point) const {
    if (s.body) {
        const BodyState* b = stateOf(*s.body);
        if (!b || !b->body) return {};
        const btRigidBody& rb = *b->body;
        btVector3 r = toBt(point) - rb.getCenterOfMassPosition();
        if (rb.isKinematicObject()) return toCm(rb.getLinearVelocity() + rb.getAngularVelocity().cross(r));
        return toCm(b->preLinear + b->preAngular.cross(r));
    }
    if (s.collider) {
        const ColliderHandle* h = handleOf(*s.collider);
        if (h && h->controller) return h->controller->velocity();
    }
    return {};
}

void WorldImpl::deliver() {
    for (size_t i = 0; i < events.size(); ++i) {
        const ReportEvent e = events[i];
        // A side that left the world during earlier reports of this step hears no more.
        if (!e.a.collider->inWorld() || !e.b.collider->inWorld()) continue;
        if (e.phase != Phase::Leave && !pairs.count(e.key)) continue;
        deliverSide(e, e.a, e.b, false);
        if (e.phase != Phase::Leave && !pairs.count(e.key)) continue;
        deliverSide(e, e.b, e.a, true);
    }
    events.clear();
}

void WorldImpl::deliverSide(const ReportEvent& e, const PairSide& self, const PairSide& other, bool flipped) {
    SceneObject* first = &self.collider->object();
    SceneObject* second = self.body ? &self.body->object() : nullptr;
    if (second == first) second = nullptr;
    Collision col;
    if (!e.trigger) {
        col.other = &other.collider->object();
        col.otherCollider = other.collider;
        col.point = e.point;
        col.normal = flipped ? -e.normal : e.normal;
        col.relativeVelocity = flipped ? -e.relativeVelocity : e.relativeVelocity;
        col.impulse = e.impulse;
    }
    for (SceneObject* o : {first, second}) {
        if (!o) continue;
        for (size_t k = 0; k < o->components().size(); ++k) {
            Component& c = *o->components()[k];
            if (!c.enabled()) continue;
            Component& otherVolume = *other.collider;
            if (e.trigger) {
                switch (e.phase) {
                case Phase::Enter: engine.guarded(c, "trigger enter", [&] { c.onTriggerEnter(otherVolume); }); break;
                case Phase::Stay: engine.guarded(c, "trigger stay", [&] { c.onTriggerStay(otherVolume); }); break;
                case Phase::Leave: engine.guarded(c, "trigger leave", [&] { c.onTriggerLeave(otherVolume); }); break;
                }
            } else {
                switch (e.phase) {
                case Phase::Enter: engine.guarded(c, "collision enter", [&] { c.onCollisionEnter(col); }); break;
                case Phase::Stay: engine.guarded(c, "collision stay", [&] { c.onCollisionStay(col); }); break;
                case Phase::Leave: engine.guarded(c, "collision leave", [&] { c.onCollisionLeave(col); }); break;
                }
            }
        }
    }
}

void WorldImpl::dropPairsOf(const void* thing) {
    if (pairs.empty()) return;
    for (auto it = pairs.begin(); it != pairs.end();) {
        const PairState& ps = it->second;
        if (ps.a.collider == thing || ps.b.collider == thing || ps.a.body == thing || ps.b.body == thing ||
            it->first.a == thing || it->first.b == thing)
            it = pairs.erase(it);
        else
            ++it;
    }
}

// ---- queries ---------------------------------------------------------------------------------

namespace {

bool isTriggerObject(const btCollisionObject* o) {
    return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    RayCallback(const btVector3& from, const btVector3& to, bool triggers)
        : ClosestRayResultCallback(from, to), hitTriggers(triggers) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
        return hitTriggers || !isTriggerObject(static_cast<btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        child = r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1 ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    bool hitTriggers;
    int child = -1;
};

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const btVector3& from, const btVector3& to, const void* ignore, bool triggers)
        : ClosestConvexResultCallback(from, to), ignoreOwner(ignore), hitTriggers(triggers), dir(to - from) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!hitTriggers && isTriggerObject(o)) return false;
        auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
        return !(ignoreOwner && tag && tag->owner == ignoreOwner);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.dot(dir) > 0) return m_closestHitFraction;   // a surface we are leaving
        child = r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1 ? r.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    const void* ignoreOwner;
    bool hitTriggers;
    btVector3 dir;
    int child = -1;
};

}  // namespace

void WorldImpl::fillHit(const btCollisionObject* o, int childIndex, RaycastHit& hit) const {
    PairSide s = sideOf(o, childIndex);
    hit.collider = s.collider;
    hit.object = s.collider ? &s.collider->object() : nullptr;
    hit.rigidBody = s.body;
}

bool WorldImpl::sweep(const btConvexShape& shape, const btTransform& from, const btTransform& to,
                      const void* ignoreOwner, bool hitTriggers, RaycastHit& hit, float& fraction) const {
    if ((to.getOrigin() - from.getOrigin()).length2() < 1e-14) return false;
    SweepCallback cb(from.getOrigin(), to.getOrigin(), ignoreOwner, hitTriggers);
    cb.m_collisionFilterGroup = kMovingGroup;
    cb.m_collisionFilterMask = kAllGroups;
    world.convexSweepTest(&shape, from, to, cb, 0);
    if (!cb.hasHit()) return false;
    fraction = static_cast<float>(cb.m_closestHitFraction);
    hit.point = toCm(cb.m_hitPointWorld);
    hit.normal = toCm(cb.m_hitNormalWorld).normalized();
    hit.distance = fraction * static_cast<float>((to.getOrigin() - from.getOrigin()).length());
    fillHit(cb.m_hitCollisionObject, cb.child, hit);
    return true;
}

}  // namespace physics_detail

// ---- PhysicsWorld ------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Engine& engine) : impl_(std::make_unique<WorldImpl>(engine, *this)) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::of(Engine& engine) { return dynamic_cast<PhysicsWorld*>(engine.physics()); }
Engine& PhysicsWorld::engine() const { return impl_->engine; }

Vec3 PhysicsWorld::gravity() const { return impl_->gravity; }

void PhysicsWorld::setGravity(Vec3 g) {
    impl_->gravity = g;
    impl_->world.setGravity(toBt(g));
    for (auto& b : impl_->bodies) impl_->applySettings(*b, impl_->readSettings(*b->component), true);
}

void PhysicsWorld::step(float dt) {
    WorldImpl& w = *impl_;
    ++w.stepIndex;
    w.lastDt = dt;
    for (size_t i = 0; i < w.colliders.size(); ++i) w.syncCollider(*w.colliders[i]);
    for (size_t i = 0; i < w.bodies.size(); ++i) w.syncBody(*w.bodies[i], dt);
    w.world.stepSimulation(dt, 0, dt);
    for (size_t i = 0; i < w.bodies.size(); ++i) w.writeBack(*w.bodies[i]);
    w.gatherReports();
}

void PhysicsWorld::deliverReports() { impl_->deliver(); }

void PhysicsWorld::objectRemoved(SceneObject& object) {
    for (size_t k = 0; k < object.components().size(); ++k) {
        Component* c = object.components()[k].get();
        if (auto* col = dynamic_cast<Collider*>(c)) impl_->removeCollider(*col);
        else if (auto* rb = dynamic_cast<RigidBody*>(c)) impl_->removeBody(*rb);
    }
}

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit, bool hitTriggers) const {
    Vec3 d = direction.normalized();
    if (d.lengthSquared() == 0 || !(maxDistance > 0)) return false;
    btVector3 from = toBt(origin), to = toBt(origin + d * maxDistance);
    RayCallback cb(from, to, hitTriggers);
    cb.m_collisionFilterGroup = kMovingGroup;
    cb.m_collisionFilterMask = kAllGroups;
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    hit.point = toCm(cb.m_hitPointWorld);
    hit.normal = toCm(cb.m_hitNormalWorld).normalized();
    hit.distance = static_cast<float>(cb.m_closestHitFraction) * maxDistance;
    impl_->fillHit(cb.m_collisionObject, cb.child, hit);
    return true;
}

bool PhysicsWorld::sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance, RaycastHit& hit,
                              bool hitTriggers) const {
    Vec3 d = direction.normalized();
    if (d.lengthSquared() == 0 || !(maxDistance > 0) || !(radius > 0)) return false;
    btSphereShape sphere(radius);
    btTransform from(btQuaternion::getIdentity(), toBt(origin));
    btTransform to(btQuaternion::getIdentity(), toBt(origin + d * maxDistance));
    float fraction = 1;
    return impl_->sweep(sphere, from, to, nullptr, hitTriggers, hit, fraction);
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
    return impl_->sweep(capsule, from, to, nullptr, hitTriggers, hit, fraction);
}

size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }
size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::pairCount() const { return impl_->pairs.size(); }

PhysicsWorld& installPhysics(Engine& engine) {
    auto world = std::make_unique<PhysicsWorld>(engine);
    PhysicsWorld& ref = *world;
    engine.setPhysics(std::move(world));
    return ref;
}

void registerPhysicsTypes(TypeRegistry& types) {
    types.add<BoxCollider>("BoxCollider");
    types.add<SphereCollider>("SphereCollider");
    types.add<CapsuleCollider>("CapsuleCollider");
    types.add<PlaneCollider>("PlaneCollider");
    types.add<RigidBody>("RigidBody");
    types.add<CharacterController>("CharacterController");
}

}  // namespace cm
