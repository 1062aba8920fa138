#pragma once
// Bullet side of the physics world. Included only by this folder's .cpp files.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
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

// What a Bullet collision object stands for; its user pointer.
struct ObjectTag {
    ColliderHandle* collider = nullptr;  // a collider's own collision object
    BodyState* body = nullptr;           // a rigid body (its compound of colliders)
    const void* owner = nullptr;         // the moving thing it belongs to: pairs inside one are skipped
};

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
    Static,      // its own static collision object
    Follower,    // its own kinematic object that follows a moving owner (a trigger on a body, a
                 // collider under a character controller)
    InBody,      // a child of a rigid body's compound
    Controller,  // a character controller's capsule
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
    Pose lastLocal;       // InBody on a child object: its local pose when the compound was built
    size_t index = 0;     // in WorldImpl::colliders
    float volume = 0;
};

// The settings of a body as last applied to Bullet.
struct BodySettings {
    float mass = 0;
    bool useGravity = true, isKinematic = false, automaticCom = true;
    Vec3 com;
    bool fp[3]{}, fr[3]{};
    Vec3 inertia;
    bool customInertia = false;
    bool operator==(const BodySettings& o) const {
        return mass == o.mass && useGravity == o.useGravity && isKinematic == o.isKinematic &&
               automaticCom == o.automaticCom && com == o.com && fp[0] == o.fp[0] &&
               fp[1] == o.fp[1] && fp[2] == o.fp[2] && fr[0] == o.fr[0] && fr[1] == o.fr[1] &&
               fr[2] == o.fr[2] && inertia == o.inertia && customInertia == o.customInertia;
    }
};

struct BodyState {
    RigidBody* component = nullptr;
    std::unique_ptr<btRigidBody> body;
    btCompoundShape compound{false};
    btEmptyShape empty;
    std::vector<ColliderHandle*> colliders;   // compound child i is colliders[i]
    ObjectTag tag;
    BodySettings applied;
    bool dirty = true;       // compound or mass properties to rebuild
    bool inWorld = false;
    Vec3 com;                // centre of mass in use (object axes)
    Vec3 autoCom;            // middle of the colliders' volume
    Vec3 autoInertia{1, 1, 1};
    Pose lastPose;
    btVector3 preLinear{0, 0, 0}, preAngular{0, 0, 0};   // velocities before the step
    size_t index = 0;
};

struct PairKey {
    const void* a;
    const void* b;
    bool trigger;
    bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const {
        auto h = std::hash<const void*>();
        return h(k.a) * 31 + h(k.b) * 7 + (k.trigger ? 1 : 0);
    }
};

// One side of a touching pair.
struct PairSide {
    Collider* collider = nullptr;      // the collider touched
    RigidBody* body = nullptr;         // its body, when it belongs to one
};

struct PairState {
    PairSide a, b;
    bool trigger = false;
    uint64_t serial = 0;
    uint32_t lastStep = 0;
    int event = -1;          // index into this step's events
    // Collision data as seen from a: normal from b towards a, velocity of a minus b.
    Vec3 point, normal, relativeVelocity;
    float impulse = 0, depth = 0;
};

enum class Phase { Enter, Stay, Leave };

struct ReportEvent {
    Phase phase;
    bool trigger;
    PairSide a, b;
    PairKey key;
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

// The dispatcher: trigger pairs are tested afresh every step (see nearCallback).
class ReportingDispatcher : public btCollisionDispatcher {
public:
    explicit ReportingDispatcher(btCollisionConfiguration* config);
    // Empties a trigger pair's manifolds before its narrowphase test, then runs the test.
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

private:
    btManifoldArray scratch_;
};

struct WorldImpl {
    WorldImpl(Engine& engine, PhysicsWorld& owner);
    ~WorldImpl();

    Engine& engine;
    PhysicsWorld& owner;
    btDefaultCollisionConfiguration config;
    ReportingDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    OwnerFilter filter;
    Vec3 gravity{0, -9.81f, 0};
    float lastDt = 0.02f;

    std::vector<std::unique_ptr<ColliderHandle>> colliders;
    std::vector<std::unique_ptr<BodyState>> bodies;
    std::unordered_map<PairKey, PairState, PairKeyHash> pairs;
    std::vector<ReportEvent> events;
    std::vector<ReportEvent> leaves;   // scratch
    uint32_t stepIndex = 0;
    uint64_t nextSerial = 1;
    bool delivering = false;

    // Private parts of the components, for this folder's code.
    static ColliderHandle* handleOf(const Collider& c) { return c.handle_.p; }
    static BodyState* stateOf(const RigidBody& rb) { return rb.state_.p; }

    // ---- colliders ----
    void addCollider(Collider& c);
    void removeCollider(Collider& c);   // drops its pairs
    // Re-sorts a collider after a body or controller above it came or went; keeps its pairs.
    void reattach(Collider& c);
    void reattachSubtree(SceneObject& root);
    void buildHandle(ColliderHandle& h);
    void clearHandle(ColliderHandle& h);
    ShapeParams readParams(const Collider& c) const;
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
    void syncBody(BodyState& b, float dt);
    void writeBack(BodyState& b);
    void addToWorld(BodyState& b);
    void removeFromWorld(BodyState& b);

    // ---- reports ----
    void gatherReports();
    void deliver();
    void deliverSide(const ReportEvent& e, const PairSide& self, const PairSide& other, bool flipped);
    Vec3 velocityAt(const PairSide& s, Vec3 point) const;
    void dropPairsOf(const void* thing);
    PairSide sideOf(const btCollisionObject* o, int childIndex) const;

    // ---- character controllers ----
    int moveController(CharacterController& cc, Vec3 delta);
    btVector3 controllerCenter(const CharacterController& cc) const;

    // ---- queries ----
    bool sweep(const btConvexShape& shape, const btTransform& from, const btTransform& to,
               const void* ignoreOwner, bool hitTriggers, RaycastHit& hit, float& fraction) const;
    void fillHit(const btCollisionObject* o, int childIndex, RaycastHit& hit) const;
};

inline WorldImpl* worldOf(const Component& c) {
    if (!c.attached() || !c.object().hasEngine()) return nullptr;
    auto* w = PhysicsWorld::of(c.engine());
    return w ? &w->impl() : nullptr;
}

}  // namespace cm::physics_detail
