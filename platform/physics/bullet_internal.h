#pragma once
// Bullet side of the physics world. Included only by this folder's .cpp files.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/joints.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace cm::physics_detail {

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 toCm(const btVector3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat toCm(const btQuaternion& q) {
    return Quat{static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()),
                static_cast<float>(q.w())}
        .normalized();
}

// Broadphase groups: static volumes meet only moving ones.
constexpr int kMovingGroup = 1;
constexpr int kStaticGroup = 2;
constexpr int kAllGroups = -1;

struct ColliderHandle;
struct BodyState;
struct PairRecord;
struct WorldImpl;

// What a Bullet collision object stands for; its user pointer.
struct ObjectTag {
    ColliderHandle* collider = nullptr;  // a collider's own collision object
    BodyState* body = nullptr;           // a rigid body (its shape: one collider's, or a compound)
    const void* owner = nullptr;         // the moving thing it belongs to: pairs inside one are skipped
};

inline bool isTriggerObject(const btCollisionObject* o) {
    return (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

// A collision object's cache of who listens to it is out of date (see listenersOf).
inline void forgetListeners(btCollisionObject& o) { o.setUserIndex2(-1); }

struct Pose {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    bool operator==(const Pose& o) const {
        return position == o.position && rotation.x == o.rotation.x && rotation.y == o.rotation.y &&
               rotation.z == o.rotation.z && rotation.w == o.rotation.w && scale == o.scale;
    }
};

inline Pose worldPose(const SceneObject& o) {
    const Transform& t = o.transform();
    return {t.position(), t.rotation(), t.lossyScale()};
}
inline Pose localPose(const SceneObject& o) {
    const Transform& t = o.transform();
    return {t.localPosition(), t.localRotation(), t.localScale()};
}

// Everything about a collider that needs a new shape when it changes.
struct ShapeParams {
    ColliderShapeSpec spec;
    Vec3 center;
    Vec3 scale{1, 1, 1};
    bool trigger = false;
    float friction = 0.5f, bounciness = 0;
    bool operator==(const ShapeParams&) const = default;
};

enum class ColliderMode {
    Static,      // its own static collision object, asleep until its object moves
    Follower,    // its own kinematic object that follows a moving owner (a trigger on a body, a
                 // collider under a character controller)
    InBody,      // part of a rigid body's shape
    Controller,  // a character controller's capsule
};

// The touching pairs a collider or a body is part of (a few at a time, searched in place).
struct PairList {
    std::vector<PairRecord*> records;
};

// A set of handles that each know their place in it, for adding and removing in O(1).
template <class T, int32_t T::*Slot>
class SlotList {
public:
    void add(T& t) {
        if (t.*Slot >= 0) return;
        t.*Slot = static_cast<int32_t>(items_.size());
        items_.push_back(&t);
    }
    void remove(T& t) {
        if (t.*Slot < 0) return;
        const size_t at = static_cast<size_t>(t.*Slot);
        items_[at] = items_.back();
        items_[at]->*Slot = static_cast<int32_t>(at);
        items_.pop_back();
        t.*Slot = -1;
    }
    // Hands the items over and empties the set.
    void take(std::vector<T*>& out) {
        out.clear();
        out.swap(items_);
        for (T* t : out) t->*Slot = -1;
    }
    const std::vector<T*>& items() const { return items_; }
    bool empty() const { return items_.empty(); }

private:
    std::vector<T*> items_;
};

struct ColliderHandle {
    Collider* collider = nullptr;
    ColliderMode mode = ColliderMode::Static;
    BodyState* body = nullptr;                  // InBody, or Follower of a rigid body
    CharacterController* controller = nullptr;  // Controller, or Follower of a controller
    std::unique_ptr<btCollisionShape> shape;    // null for an empty or unusable shape
    std::unique_ptr<btCollisionObject> object;  // Static, Follower, Controller
    ObjectTag tag;
    ShapeParams applied;
    Pose lastPose;        // world pose last pushed into Bullet
    Pose lastLocal;       // InBody on a child object: its local pose when the body's shape was built
    size_t index = 0;     // in WorldImpl::colliders
    float volume = 0;
    uint64_t serial = 0;  // order of joining the world: ranks the sides of a pair the same in every run
    PairList pairs;
    int32_t dirtySlot = -1;    // in WorldImpl::dirty: its object moved or it was just built
    int32_t movingSlot = -1;   // in WorldImpl::moving: Follower and Controller, checked every step
    int32_t wokenSlot = -1;    // in WorldImpl::wokenStatics: a Static awake for one step
};

// The settings of a body as last applied to Bullet.
struct BodySettings {
    float mass = 0;
    bool useGravity = true, isKinematic = false, automaticCom = true;
    Vec3 com;
    bool fp[3]{}, fr[3]{};
    Vec3 inertia;
    bool customInertia = false;
    float sleepLinear = 0, sleepAngular = 0;
    bool operator==(const BodySettings& o) const {
        return mass == o.mass && useGravity == o.useGravity && isKinematic == o.isKinematic &&
               automaticCom == o.automaticCom && com == o.com && fp[0] == o.fp[0] &&
               fp[1] == o.fp[1] && fp[2] == o.fp[2] && fr[0] == o.fr[0] && fr[1] == o.fr[1] &&
               fr[2] == o.fr[2] && inertia == o.inertia && customInertia == o.customInertia &&
               sleepLinear == o.sleepLinear && sleepAngular == o.sleepAngular;
    }
};

struct BodyState {
    RigidBody* component = nullptr;
    std::unique_ptr<btRigidBody> body;
    // The body's shape: its one collider's own shape when that sits at the centre of mass
    // unturned (`single`), else a compound of all of them.
    btCompoundShape compound{false};
    btEmptyShape empty;
    bool single = false;
    std::vector<ColliderHandle*> colliders;   // compound child i is colliders[i]
    std::vector<ColliderHandle*> followers;   // its trigger volumes, which follow it
    ObjectTag tag;
    BodySettings applied;
    bool inWorld = false;
    int32_t movedSlot = -1;  // in WorldImpl::movedBodies: moved from outside, to teleport
    Vec3 com;                // centre of mass in use (object axes)
    Vec3 autoCom;            // middle of the colliders' volume
    Vec3 autoInertia{1, 1, 1};
    Pose lastPose;
    btVector3 preLinear{0, 0, 0}, preAngular{0, 0, 0};   // velocities before the step...
    uint32_t preStep = 0;                                  // ...of this step (else it slept: 0)
    size_t index = 0;        // in WorldImpl::bodies and WorldImpl::bulletBodies
    uint64_t serial = 0;     // as ColliderHandle::serial, from the same count
    PairList pairs;
    int nestDepth = 0;       // bodies above it in the object tree (a ragdoll's bones): written back after them
    bool watching = false;   // follows its object's moves (not while out of Bullet's world)
};

// A joint's constraint and the bodies it was made for.
struct JointHandle {
    Joint* joint = nullptr;
    RigidBody* own = nullptr;                      // the body on the joint's object
    std::unique_ptr<btTypedConstraint> constraint;
    BodyState* builtA = nullptr;                   // the bodies the constraint holds...
    BodyState* builtB = nullptr;
    Vec3 comA, comB;                               // ...and their centres of mass then
    bool added = false;                            // in the dynamics world
    size_t index = 0;                              // in WorldImpl::joints
};

struct PairKey {
    const void* a;
    const void* b;
    bool trigger;
    bool operator==(const PairKey&) const = default;
};

// One side of a touching pair.
struct PairSide {
    Collider* collider = nullptr;      // the collider touched
    RigidBody* body = nullptr;         // its body, when it belongs to one
};

// A touching pair that at least one side listens to. It lives as long as some manifold of the
// pair touches: each touching manifold holds it (ManifoldLink), and it is listed on both sides'
// PairLists, so nothing ever searches all pairs.
struct PairRecord {
    PairKey key{};
    PairList* listA = nullptr;
    PairList* listB = nullptr;
    PairSide a, b;
    bool trigger = false;
    uint64_t serial = 0;     // 0 while unused
    uint32_t lastStep = 0;   // 0 until its first report
    int event = -1;          // index into this step's events, or -1
    int manifolds = 0;       // touching manifolds that hold it
    // Collision data as seen from a: normal from b towards a, velocity of a minus b.
    Vec3 point, normal, relativeVelocity;
    float impulse = 0, depth = 0;
};

// What the world keeps beside each of Bullet's manifolds (same index as the dispatcher's list),
// so a manifold nobody listens to is passed over without reading the manifold at all.
struct ManifoldLink {
    PairRecord* pair = nullptr;   // set while the manifold touches and its pair is reported
    uint64_t serial = 0;          // the pair's serial when linked
    uint32_t listeners = 0;       // ComponentCall bits of both sides...
    int32_t listenersAsOf = -1;   // ...as of this Engine::componentsAttached()
    bool trigger = false;         // a trigger pair
};

enum class Phase { Enter, Stay, Leave };

// What a ray cast or a sweep passes through.
struct CastFilter {
    bool hitTriggers = false;
    const void* ignoreOwner = nullptr;           // the colliders of one moving thing (ObjectTag::owner)
    const SceneObject* ignoredTree = nullptr;    // the colliders of an object and of everything below it
};

struct ReportEvent {
    Phase phase;
    bool trigger;
    PairSide a, b;
    PairRecord* pair;
    uint64_t serial;
    Vec3 point, normal, relativeVelocity;
    float impulse;
};

// Skips broadphase pairs inside one moving thing (a body and its own trigger volumes).
struct OwnerFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        bool collides = (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
                        (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
        if (!collides) return false;
        auto* t0 = static_cast<ObjectTag*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
        auto* t1 = static_cast<ObjectTag*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
        return !(t0 && t1 && t0->owner && t0->owner == t1->owner);
    }
};

// The dispatcher: keeps a ManifoldLink beside each manifold, and tests trigger pairs afresh
// every step (see nearCallback).
class ReportingDispatcher : public btCollisionDispatcher {
public:
    ReportingDispatcher(btCollisionConfiguration* config, WorldImpl& world);
    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override;
    void releaseManifold(btPersistentManifold* manifold) override;
    ManifoldLink& linkOf(int index) { return links_[static_cast<size_t>(index)]; }
    // Empties a trigger pair's manifolds before its narrowphase test, then runs the test.
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

private:
    WorldImpl& world_;
    std::vector<ManifoldLink> links_;
    btManifoldArray scratch_;
};

struct WorldImpl {
    WorldImpl(Engine& engine, PhysicsWorld& owner);
    ~WorldImpl();

    Engine& engine;
    PhysicsWorld& owner;
    btDefaultCollisionConfiguration config;
    ReportingDispatcher dispatcher{&config, *this};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    OwnerFilter filter;
    Vec3 gravity{0, -9.81f, 0};
    float lastDt = 0.02f;

    std::vector<std::unique_ptr<ColliderHandle>> colliders;
    std::vector<std::unique_ptr<BodyState>> bodies;
    std::vector<btRigidBody*> bulletBodies;   // bodies[i]->body, for the per-step awake checks
    SlotList<BodyState, &BodyState::movedSlot> movedBodies;
    std::vector<BodyState*> bodyScratch;
    SlotList<ColliderHandle, &ColliderHandle::dirtySlot> dirty;
    SlotList<ColliderHandle, &ColliderHandle::movingSlot> moving;
    SlotList<ColliderHandle, &ColliderHandle::wokenSlot> wokenStatics;
    std::vector<SceneObject*> movedScratch;
    std::vector<std::unique_ptr<JointHandle>> joints;
    std::vector<BodyState*> nestedScratch;
    std::vector<ColliderHandle*> handleScratch;

    std::vector<std::unique_ptr<PairRecord>> recordStore;
    std::vector<PairRecord*> freeRecords;
    size_t liveRecords = 0;
    std::vector<std::pair<PairRecord*, uint64_t>> ending;   // records whose last manifold stopped touching
    std::vector<ReportEvent> events;
    std::vector<ReportEvent> leaves;   // scratch
    uint32_t stepIndex = 0;
    uint64_t nextSerial = 1;
    uint64_t nextJoinSerial = 1;   // colliders and bodies as they join

    // Private parts of the components, for this folder's code.
    static ColliderHandle* handleOf(const Collider& c) { return c.handle_.p; }
    static BodyState* stateOf(const RigidBody& rb) { return rb.state_.p; }

    // ---- the step ----
    void takeMoves();
    void visitMoved(SceneObject& o);
    void markDirty(ColliderHandle& h) { dirty.add(h); }

    // ---- colliders ----
    void addCollider(Collider& c);
    void removeCollider(Collider& c);   // drops its pairs
    // Re-sorts a collider after a body or controller above it came or went; keeps its pairs.
    void reattach(Collider& c);
    void reattachSubtree(SceneObject& root);
    void buildHandle(ColliderHandle& h);
    void clearHandle(ColliderHandle& h);
    ShapeParams readParams(const Collider& c) const;
    // The fields of the collider differ from those its shape was built with (scale aside).
    bool fieldsChanged(const ColliderHandle& h) const;
    std::unique_ptr<btCollisionShape> makeShape(const ShapeParams& p, float& volume) const;
    btTransform colliderWorldTransform(const ColliderHandle& h, const Pose& pose) const;
    void placeObject(ColliderHandle& h, const Pose& pose);
    void syncCollider(ColliderHandle& h);
    // Rebuilds the collider's shape when its parameters differ from the ones applied.
    void reshape(ColliderHandle& h);

    // ---- bodies ----
    void addBody(RigidBody& rb);
    void removeBody(RigidBody& rb);
    BodySettings readSettings(const RigidBody& rb) const;
    void rebuildBody(BodyState& b);
    void applySettings(BodyState& b, const BodySettings& s, bool force);
    void shiftCenterOfMass(BodyState& b, Vec3 com);
    void putBodyAt(BodyState& b, const Pose& pose, bool teleport);
    void syncBodies(float dt);
    // Applies the fields of the body and its colliders written since the last step.
    void readBodyFields(BodyState& b);
    void writeBack(BodyState& b);
    void addToWorld(BodyState& b);
    // Starts or stops following the body's object.
    void watch(BodyState& b, bool on);
    void removeFromWorld(BodyState& b);

    // ---- joints ----
    void addJoint(Joint& j);
    void removeJoint(Joint& j);
    // Makes, keeps or takes out each joint's constraint as its bodies now stand.
    void syncJoints();
    // Takes the constraints on `b` out of the dynamics world (it is leaving it).
    void detachJoints(BodyState& b);
    void dropConstraint(JointHandle& h);
    static JointHandle* handleOf(const Joint& j) { return j.handle_.p; }
    int depthOf(const RigidBody& rb) const;

    // ---- reports ----
    void gatherReports();
    void deliver();
    void deliverSide(const ReportEvent& e, const PairSide& self, const PairSide& other, bool flipped);
    Vec3 velocityAt(const PairSide& s, Vec3 point) const;
    PairSide sideOf(const btCollisionObject* o, int childIndex) const;
    // The ComponentCall bits of the objects a collision object reports to.
    uint32_t listenersOf(const btCollisionObject* o);
    int32_t listenersEpoch() const { return static_cast<int32_t>(engine.componentsAttached() & 0x7fffffff); }
    void refreshLink(ManifoldLink& link, const btPersistentManifold& m);
    PairList& pairListOf(const PairSide& s, bool trigger);
    PairRecord* findOrAddRecord(const PairKey& key, PairList& listA, PairList& listB, bool& added);
    void releaseRecord(PairRecord& r);
    PairRecord* linked(const ManifoldLink& link) const {
        return link.pair && link.pair->serial == link.serial ? link.pair : nullptr;
    }
    void unlink(ManifoldLink& link);
    void manifoldReleased(const ManifoldLink& link);
    // Ends the listed pairs without a leave report (their collider or body leaves the world).
    void dropPairs(PairList& list);
    // Ends, without a report, the pairs in `list` that one side of matches.
    template <class Match>
    void dropPairsWhere(PairList& list, Match&& match) {
        for (size_t i = 0; i < list.records.size();) {
            PairRecord* r = list.records[i];
            if (match(*r)) releaseRecord(*r);
            else ++i;
        }
    }

    // ---- character controllers ----
    int moveController(CharacterController& cc, Vec3 delta);
    btVector3 controllerCenter(const CharacterController& cc) const;

    // ---- queries (casts.cpp) ----
    // Whether a cast filtered so meets the collision object.
    bool castSees(const btCollisionObject* o, const CastFilter& filter) const;
    // The nearest collider along the ray; `fraction` is the share of the way to it.
    bool castRay(const btVector3& from, const btVector3& to, const CastFilter& filter, RaycastHit& hit,
                 float& fraction) const;
    // The first collider the shape, moved from `from` to `to` (turned as at `from`), touches.
    bool sweep(const btConvexShape& shape, const btTransform& from, const btTransform& to, const CastFilter& filter,
               RaycastHit& hit, float& fraction) const;
    void fillHit(const btCollisionObject* o, int childIndex, RaycastHit& hit) const;
};

inline WorldImpl* worldOf(const Component& c) {
    if (!c.attached() || !c.object().hasEngine()) return nullptr;
    auto* w = PhysicsWorld::of(c.engine());
    return w ? &w->impl() : nullptr;
}

}  // namespace cm::physics_detail
