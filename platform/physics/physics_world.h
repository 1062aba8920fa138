#pragma once
// The physics world: rigid bodies, colliders, trigger volumes, contact reports, ray casts and
// sweeps. The frame loop steps it (PhysicsServer); game code reaches it with PhysicsWorld::of.
//
// Which pairs are reported: a pair is reported only while at least one side moves (a rigid body,
// a kinematic body or a character controller, together with the colliders under them); two
// static volumes never report each other. A pair that ends because one side leaves the world
// (its collider or body is disabled, its object deactivated or removed) ends silently: the
// surviving side gets no leave. Only moving apart gives a leave.
//
// Collision reports (not trigger reports) need a rigid body on at least one side: a character
// controller sliding along static scenery reports nothing, it reads its own collision flags.
//
// What a step costs: only pairs that a component on either side listens to (its class overrides
// a trigger or collision callback) are followed, and their state lives with Bullet's contact
// manifolds, so quiet pairs cost nothing. A listener attached while its object already touches
// something hears an enter for it. Static colliders sleep: their bounds are refreshed, and they
// are tested against sleeping bodies, only in the step after their object moved. Colliders are
// re-read when their object (or a parent) moved, when a setter changed them, and once after they
// join the world; those under a body or a character controller also every step.

#include <memory>

#include "platform/core/engine.h"

namespace cm {

class Collider;
class RigidBody;
namespace physics_detail { struct WorldImpl; }

struct RaycastHit {
    Vec3 point;
    Vec3 normal;                    // of the surface hit, pointing back towards the caster
    float distance = 0;             // from the origin along the direction
    SceneObject* object = nullptr;  // the object of the collider hit (not its parent's)
    Collider* collider = nullptr;
    RigidBody* rigidBody = nullptr; // the body that collider belongs to, if any
};

class PhysicsWorld : public PhysicsServer {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;

    // The world installed in `engine`, or null.
    static PhysicsWorld* of(Engine& engine);

    void step(float dt) override;
    void deliverReports() override;
    void objectRemoved(SceneObject& object) override;

    Vec3 gravity() const;
    void setGravity(Vec3 g);

    // The nearest collider along the ray within maxDistance. Trigger volumes are skipped unless
    // hitTriggers. `direction` need not be normalised.
    bool raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit,
                 bool hitTriggers = false) const;
    // A sphere of `radius` swept from `origin`; hit.point is the contact point, hit.distance
    // how far the sphere's centre travelled.
    bool sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance, RaycastHit& hit,
                    bool hitTriggers = false) const;
    // A capsule between the centres of its end spheres `point1` and `point2`.
    bool capsuleCast(Vec3 point1, Vec3 point2, float radius, Vec3 direction, float maxDistance,
                     RaycastHit& hit, bool hitTriggers = false) const;

    // For tests and benchmarks.
    size_t colliderCount() const;
    size_t bodyCount() const;
    size_t pairCount() const;   // touching trigger and collision pairs that somebody listens to

    Engine& engine() const;
    physics_detail::WorldImpl& impl() const { return *impl_; }

private:
    std::unique_ptr<physics_detail::WorldImpl> impl_;
};

// Creates the world and hands it to the engine's frame loop.
PhysicsWorld& installPhysics(Engine& engine);
// BoxCollider, SphereCollider, CapsuleCollider, PlaneCollider, RigidBody, CharacterController.
void registerPhysicsTypes(TypeRegistry& types);

}  // namespace cm
