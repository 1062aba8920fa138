#pragma once
// A path-following agent on the navigation mesh: given a destination it finds a path, and the
// crowd steers it along (keeping clear of other agents), moving its object's position when
// updatePosition and turning it when updateRotation. It joins the crowd while enabled; disabling
// or destroying it takes it out.
//
// What a brain reads each frame: pathPending() while the path is still being searched,
// desiredVelocity() (where the crowd wants it to go now, avoidance included; near zero once it
// has arrived or when it has no path), remainingDistance() along the path, and stoppingDistance.
// On reaching the destination (within stoppingDistance, or three quarters of its radius when that is less: a point on
// the mesh's edge is as near as its radius lets it come) the agent
// stops and has no path. A destination off the mesh (nothing within the agent's reach of it)
// is refused: setDestination returns false and the agent stands.

#include "platform/core/component.h"
#include "platform/navigation/navmesh.h"

namespace cm {

class NavigationWorld;
namespace nav_detail { struct CrowdImpl; }

class NavMeshAgent : public Component {
public:
    float speed = 3.5f;            // units per second at the most
    float angularSpeed = 120;      // degrees per second, when it turns its object
    float acceleration = 8;        // units per second squared
    float stoppingDistance = 0;    // it stops this near the destination
    float radius = 0.5f;
    float height = 2;
    float baseOffset = 0;          // the object stands this far above the mesh
    int avoidanceQuality = 1;      // 0 (cheapest) .. 3 (best); -1 no avoidance
    int areaMask = kNavAllAreas;   // the areas it may walk
    bool updatePosition = true;    // it moves its object along the path
    bool updateRotation = true;    // it turns its object to face where it goes

    void onEnabled() override;
    void onDisabled() override;
    void onDestroyed() override;

    // Asks for a path to `target` (found from the next crowd step on). Returns false, and the
    // agent stands, when it is not on a mesh or nothing of the mesh lies near the target.
    bool setDestination(Vec3 target);
    void resetPath();
    // Moves the agent (and its object) to `position` on the mesh, dropping its path.
    bool warp(Vec3 position);

    Vec3 destination() const { return run_.destination; }
    bool pathPending() const;
    bool hasPath() const;
    bool isOnNavMesh() const;
    Vec3 desiredVelocity() const;
    Vec3 velocity() const;
    float remainingDistance() const;
    // The place on the mesh the agent is at (its object is there too when updatePosition).
    Vec3 nextPosition() const;

    // Controls and scripts: walk to an object's place.
    void SetDestinationTo(SceneObject* target);

    static void registerType(TypeRegistration<NavMeshAgent>& type);

private:
    friend class NavigationWorld;
    friend struct nav_detail::CrowdImpl;
    // The agent's place in the crowd and its walk; a copy (a spawned clone) starts afresh.
    struct Runtime {
        int index = -1;            // in the crowd; -1 when not in it
        bool registered = false;   // known to the navigation world
        bool wantsTarget = false;  // a destination accepted and not yet reached or reset
        bool requested = false;    // its path is still to be searched
        unsigned int targetPolygon = 0;
        Vec3 destination{};
        Vec3 written{};            // where the crowd last put the object
        bool wroteOnce = false;
        float applied[6] = {};     // the settings the crowd has: speed, acceleration, radius, height, quality, mask
        Vec3 progressFrom{};       // where it was when it last made headway...
        float stalledFor = 0;      // ...and how long it has wanted to walk without getting anywhere
        Runtime() = default;
        Runtime(const Runtime&) {}
        Runtime& operator=(const Runtime&) { return *this; }
    };
    NavigationWorld* world() const;

    Runtime run_;
};

}  // namespace cm
