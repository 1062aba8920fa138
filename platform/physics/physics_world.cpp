#include "platform/physics/physics_world.h"

#include <algorithm>

#include "platform/physics/bullet_internal.h"

namespace cm {

using namespace physics_detail;

namespace physics_detail {

// Collision pairs count as touching within this gap; trigger volumes only when overlapping.
constexpr float kTouchingGap = 0.01f;

ReportingDispatcher::ReportingDispatcher(btCollisionConfiguration* config, WorldImpl& world)
    : btCollisionDispatcher(config), world_(world) {
    setNearCallback(&ReportingDispatcher::nearCallback);
}

btPersistentManifold* ReportingDispatcher::getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) {
    btPersistentManifold* m = btCollisionDispatcher::getNewManifold(b0, b1);
    links_.emplace_back();   // at m->m_index1a, the manifold's place in the list
    world_.refreshLink(links_.back(), *m);
    return m;
}

void ReportingDispatcher::releaseManifold(btPersistentManifold* manifold) {
    // Bullet moves the last manifold into the freed place; the links follow.
    const size_t at = static_cast<size_t>(manifold->m_index1a);
    const ManifoldLink gone = links_[at];
    links_[at] = links_.back();
    links_.pop_back();
    btCollisionDispatcher::releaseManifold(manifold);
    world_.manifoldReleased(gone);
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
    // Static volumes sleep and are refreshed by hand when they move; only active bodies need it
    // each step.
    world.setForceUpdateAllAabbs(false);
}

WorldImpl::~WorldImpl() {
    for (auto& j : joints) {
        dropConstraint(*j);
        j->joint->handle_.p = nullptr;
    }
    for (auto& b : bodies) {
        removeFromWorld(*b);
        watch(*b, false);
        b->component->state_.p = nullptr;
    }
    for (auto& h : colliders) {
        if (h->object) world.removeCollisionObject(h->object.get());
        h->collider->handle_.p = nullptr;
        h->collider->object().removeTransformWatcher();
    }
}

// ---- moves ---------------------------------------------------------------------------------------

// The objects moved since the last step (by scripts, or under a moved parent): their colliders
// are synced and their bodies teleported; nothing else is looked at.
void WorldImpl::takeMoves() {
    engine.takeMovedObjects(movedScratch);
    for (SceneObject* o : movedScratch) visitMoved(*o);
}

void WorldImpl::visitMoved(SceneObject& o) {
    if (o.transformWatchers() > 0) {
        for (const auto& comp : o.components()) {
            if (auto* c = dynamic_cast<Collider*>(comp.get())) {
                if (ColliderHandle* h = handleOf(*c)) markDirty(*h);
            } else if (auto* rb = dynamic_cast<RigidBody*>(comp.get())) {
                if (BodyState* b = stateOf(*rb)) movedBodies.add(*b);
            }
        }
    }
    if (o.transformWatchersInTree() > o.transformWatchers())
        for (SceneObject* child : o.children())
            if (child->transformWatchersInTree() > 0) visitMoved(*child);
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

// Cached on the collision object itself (user index: the bits, user index 2: as of when).
uint32_t WorldImpl::listenersOf(const btCollisionObject* o) {
    const int asOf = listenersEpoch();
    if (o->getUserIndex2() == asOf) return static_cast<uint32_t>(o->getUserIndex());
    auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
    uint32_t calls = 0;
    if (tag && tag->body) {
        const SceneObject& bodyObject = tag->body->component->object();
        calls = bodyObject.componentCalls();
        for (const ColliderHandle* h : tag->body->colliders)
            if (&h->collider->object() != &bodyObject) calls |= h->collider->object().componentCalls();
    } else if (tag && tag->collider) {
        calls = tag->collider->collider->object().componentCalls();
        if (tag->collider->body) calls |= tag->collider->body->component->object().componentCalls();
    }
    auto* mutableObject = const_cast<btCollisionObject*>(o);
    mutableObject->setUserIndex(static_cast<int>(calls));
    mutableObject->setUserIndex2(asOf);
    return calls;
}

void WorldImpl::refreshLink(ManifoldLink& link, const btPersistentManifold& m) {
    const btCollisionObject* o0 = m.getBody0();
    const btCollisionObject* o1 = m.getBody1();
    link.trigger = ((o0->getCollisionFlags() | o1->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
    link.listeners = listenersOf(o0) | listenersOf(o1);
    link.listenersAsOf = listenersEpoch();
}

PairList& WorldImpl::pairListOf(const PairSide& s, bool trigger) {
    if (!trigger && s.body) return stateOf(*s.body)->pairs;
    return handleOf(*s.collider)->pairs;
}

PairRecord* WorldImpl::findOrAddRecord(const PairKey& key, PairList& listA, PairList& listB, bool& added) {
    const PairList& shorter = listA.records.size() <= listB.records.size() ? listA : listB;
    for (PairRecord* r : shorter.records)
        if (r->key == key) {
            added = false;
            return r;
        }
    added = true;
    PairRecord* r;
    if (!freeRecords.empty()) {
        r = freeRecords.back();
        freeRecords.pop_back();
    } else {
        recordStore.push_back(std::make_unique<PairRecord>());
        r = recordStore.back().get();
    }
    *r = PairRecord{};
    r->key = key;
    r->trigger = key.trigger;
    r->serial = nextSerial++;
    r->listA = &listA;
    r->listB = &listB;
    listA.records.push_back(r);
    if (&listB != &listA) listB.records.push_back(r);
    ++liveRecords;
    return r;
}

void WorldImpl::releaseRecord(PairRecord& r) {
    for (PairList* list : {r.listA, r.listB}) {
        auto& v = list->records;
        auto it = std::find(v.begin(), v.end(), &r);
        if (it != v.end()) {
            *it = v.back();
            v.pop_back();
        }
    }
    r.serial = 0;
    r.listA = r.listB = nullptr;
    freeRecords.push_back(&r);
    --liveRecords;
}

void WorldImpl::dropPairs(PairList& list) {
    while (!list.records.empty()) releaseRecord(*list.records.back());
}

void WorldImpl::unlink(ManifoldLink& link) {
    if (PairRecord* r = linked(link)) {
        if (--r->manifolds == 0) ending.emplace_back(r, r->serial);
    }
    link = {};
}

void WorldImpl::manifoldReleased(const ManifoldLink& link) {
    ManifoldLink copy = link;
    unlink(copy);
}

// Walks Bullet's manifolds once. A manifold whose two sides nobody listens to is skipped at
// once; for the others, the touching ones keep their pair's record and give it this step's
// report. A record whose last touching manifold stopped touching (or went away with its
// broadphase pair) ends with a leave.
void WorldImpl::gatherReports() {
    events.clear();
    leaves.clear();
    const int n = dispatcher.getNumManifolds();
    const int32_t epoch = listenersEpoch();
    for (int i = 0; i < n; ++i) {
        ManifoldLink& link = dispatcher.linkOf(i);
        const bool held = linked(link) != nullptr;
        if (!held && link.listenersAsOf == epoch && !(link.listeners & (link.trigger ? kCallTriggers : kCallCollisions)))
            continue;
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (link.listenersAsOf != epoch) refreshLink(link, *m);
        const bool trigger = link.trigger;
        const uint32_t listeners = link.listeners;
        if (!held && !(listeners & (trigger ? kCallTriggers : kCallCollisions))) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();

        const int k = m->getNumContacts();
        bool touching = k > 0;
        int best = 0;
        float impulse = 0;
        for (int j = 0; j < k; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            impulse += static_cast<float>(pt.getAppliedImpulse());
            if (pt.getDistance() < m->getContactPoint(best).getDistance()) best = j;
        }
        PairSide s0, s1;
        float depth = 0;
        if (touching) {
            const btManifoldPoint& pt = m->getContactPoint(best);
            depth = static_cast<float>(pt.getDistance());
            s0 = sideOf(o0, pt.m_index0);
            s1 = sideOf(o1, pt.m_index1);
            if (!s0.collider || !s1.collider) touching = false;
            else if (trigger) touching = depth <= 0;
            // A controller against scenery reports nothing: it reads its own collision flags.
            else touching = depth <= kTouchingGap && (s0.body || s1.body);
        }
        if (!touching) {
            if (held) unlink(link);
            continue;
        }

        const btManifoldPoint& pt = m->getContactPoint(best);
        const void* id0 = trigger || !s0.body ? static_cast<const void*>(s0.collider) : s0.body;
        const void* id1 = trigger || !s1.body ? static_cast<const void*>(s1.collider) : s1.body;
        // Sides ranked by when they joined the world, not by address: the same in every run, so
        // a replayed session hears its reports in the order the recorded one did.
        const uint64_t rank0 = trigger || !s0.body ? handleOf(*s0.collider)->serial : stateOf(*s0.body)->serial;
        const uint64_t rank1 = trigger || !s1.body ? handleOf(*s1.collider)->serial : stateOf(*s1.body)->serial;
        const bool swapped = rank1 < rank0;
        PairKey key{swapped ? id1 : id0, swapped ? id0 : id1, trigger};
        const PairSide& a = swapped ? s1 : s0;
        const PairSide& b = swapped ? s0 : s1;

        PairRecord* rec = linked(link);
        if (!rec) {
            bool added = false;
            rec = findOrAddRecord(key, pairListOf(a, trigger), pairListOf(b, trigger), added);
            link.pair = rec;
            link.serial = rec->serial;
            ++rec->manifolds;
        }
        // Bullet's normal points from body1 towards body0; ours from b towards a.
        Vec3 normal = toCm(pt.m_normalWorldOnB) * (swapped ? -1.0f : 1.0f);
        Vec3 point = (toCm(pt.getPositionWorldOnA()) + toCm(pt.getPositionWorldOnB())) * 0.5f;
        if (rec->lastStep != stepIndex) {
            const Phase phase = rec->lastStep == 0 ? Phase::Enter : Phase::Stay;
            rec->lastStep = stepIndex;
            rec->a = a;
            rec->b = b;
            rec->point = point;
            rec->normal = normal;
            rec->relativeVelocity = velocityAt(a, point) - velocityAt(b, point);
            rec->impulse = impulse;
            rec->depth = depth;
            const uint32_t phaseCall = trigger ? (phase == Phase::Enter ? kCallTriggerEnter : kCallTriggerStay)
                                               : (phase == Phase::Enter ? kCallCollisionEnter : kCallCollisionStay);
            rec->event = -1;
            if (listeners & phaseCall) {
                rec->event = static_cast<int>(events.size());
                events.push_back({phase, trigger, a, b, rec, rec->serial, point, normal, rec->relativeVelocity, impulse});
            }
        } else {
            // Another manifold of the same pair (another child shape of a compound).
            rec->impulse += impulse;
            if (depth < rec->depth) {
                rec->depth = depth;
                rec->a = a;
                rec->b = b;
                rec->point = point;
                rec->normal = normal;
                rec->relativeVelocity = velocityAt(a, point) - velocityAt(b, point);
            }
            if (rec->event >= 0) {
                ReportEvent& e = events[static_cast<size_t>(rec->event)];
                e.impulse = rec->impulse;
                e.a = rec->a;
                e.b = rec->b;
                e.point = rec->point;
                e.normal = rec->normal;
                e.relativeVelocity = rec->relativeVelocity;
            }
        }
    }
    // Pairs whose last touching manifold stopped touching this step (or since the last one).
    auto endingNow = std::move(ending);
    ending.clear();
    for (auto [rec, serial] : endingNow) {
        if (rec->serial != serial || rec->manifolds > 0) continue;
        const uint32_t leaveCall = rec->trigger ? kCallTriggerLeave : kCallCollisionLeave;
        const SceneObject* objects[4] = {
            rec->a.collider ? &rec->a.collider->object() : nullptr, rec->a.body ? &rec->a.body->object() : nullptr,
            rec->b.collider ? &rec->b.collider->object() : nullptr, rec->b.body ? &rec->b.body->object() : nullptr};
        bool listened = false;
        for (const SceneObject* o : objects) listened = listened || (o && (o->componentCalls() & leaveCall));
        if (listened)
            leaves.push_back({Phase::Leave, rec->trigger, rec->a, rec->b, nullptr, rec->serial, rec->point,
                              rec->normal, rec->relativeVelocity, 0});
        releaseRecord(*rec);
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
        if (b->preStep != stepIndex) return {};   // asleep when the step began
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
        auto ended = [&] { return e.phase != Phase::Leave && e.pair->serial != e.serial; };
        if (ended()) continue;
        deliverSide(e, e.a, e.b, false);
        if (ended()) continue;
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
    const uint32_t call = e.trigger ? (e.phase == Phase::Enter  ? kCallTriggerEnter
                                       : e.phase == Phase::Stay ? kCallTriggerStay
                                                                : kCallTriggerLeave)
                                    : (e.phase == Phase::Enter  ? kCallCollisionEnter
                                       : e.phase == Phase::Stay ? kCallCollisionStay
                                                                : kCallCollisionLeave);
    for (SceneObject* o : {first, second}) {
        if (!o || !(o->componentCalls() & call)) continue;
        for (size_t k = 0; k < o->components().size(); ++k) {
            Component& c = *o->components()[k];
            if (!c.enabled() || !(c.calls() & call)) continue;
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
    // What moved or changed since the last step: only those colliders are looked at.
    w.takeMoves();
    w.dirty.take(w.handleScratch);
    for (ColliderHandle* h : w.handleScratch) w.syncCollider(*h);
    // Volumes that move with a body or a controller read their fields every step.
    w.handleScratch = w.moving.items();   // a reattach takes a handle out and puts it back
    for (ColliderHandle* h : w.handleScratch)
        if (w.fieldsChanged(*h)) w.reattach(*h->collider);
    w.syncBodies(dt);
    w.syncJoints();
    w.world.stepSimulation(dt, 0, dt);
    // A body below another body (a ragdoll's bone) is written after the ones above it: placing a
    // parent moves its children, and each child then takes the place Bullet gave it.
    w.nestedScratch.clear();
    for (size_t i = 0; i < w.bodies.size(); ++i) {
        if (!w.bulletBodies[i]->isActive()) continue;
        if (w.bodies[i]->nestDepth > 0) w.nestedScratch.push_back(w.bodies[i].get());
        else w.writeBack(*w.bodies[i]);
    }
    if (!w.nestedScratch.empty()) {
        std::stable_sort(w.nestedScratch.begin(), w.nestedScratch.end(),
                         [](const BodyState* a, const BodyState* b) { return a->nestDepth < b->nestDepth; });
        for (BodyState* b : w.nestedScratch) w.writeBack(*b);
    }
    // Statics that moved were awake for this step, to meet sleeping bodies; back to sleep.
    w.wokenStatics.take(w.handleScratch);
    for (ColliderHandle* h : w.handleScratch)
        if (h->object && h->mode == ColliderMode::Static) h->object->forceActivationState(ISLAND_SLEEPING);
    w.gatherReports();
}

void PhysicsWorld::deliverReports() { impl_->deliver(); }

void PhysicsWorld::objectRemoved(SceneObject& object) {
    for (size_t k = 0; k < object.components().size(); ++k) {
        Component* c = object.components()[k].get();
        if (auto* j = dynamic_cast<Joint*>(c)) impl_->removeJoint(*j);
        else if (auto* col = dynamic_cast<Collider*>(c)) impl_->removeCollider(*col);
        else if (auto* rb = dynamic_cast<RigidBody*>(c)) impl_->removeBody(*rb);
    }
}

size_t PhysicsWorld::colliderCount() const { return impl_->colliders.size(); }
size_t PhysicsWorld::bodyCount() const { return impl_->bodies.size(); }
size_t PhysicsWorld::pairCount() const { return impl_->liveRecords; }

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
    types.add<ConeTwistJoint>("ConeTwistJoint");
    types.add<HingeJoint>("HingeJoint");
}

}  // namespace cm
