#pragma once
// The navigation service of an engine: the current scene's navigation mesh and the crowd of
// agents walking it (Detour's crowd: paths, steering, avoidance between agents). The scene's
// NavMeshSurface bakes (or reads from the cache) the mesh and hands it here; NavMeshAgent
// components join the crowd while they are enabled. Once a frame, after the per-frame calls,
// the crowd advances and each agent that moves its object puts the object where the crowd says.
//
// Game code reaches it with NavigationWorld::of(engine).

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/navigation/navmesh.h"

namespace cm {

class NavMeshAgent;
namespace nav_detail { struct CrowdImpl; }

class NavigationWorld {
public:
    explicit NavigationWorld(Engine& engine);
    ~NavigationWorld();
    NavigationWorld(const NavigationWorld&) = delete;
    NavigationWorld& operator=(const NavigationWorld&) = delete;

    // The world installed in `engine`, or null.
    static NavigationWorld* of(Engine& engine);

    // Where baked meshes are kept between runs; empty: nowhere (every load bakes).
    std::string cacheFolder;
    // How many meshes this engine baked, and how many it read from the cache.
    int bakes = 0;
    int cacheReads = 0;

    // The mesh agents walk; null when the scene has none. `areaCosts[i]` is what walking one
    // unit of area i costs (missing areas cost 1). `owner` is who put it there (a surface).
    const std::shared_ptr<NavMesh>& mesh() const { return mesh_; }
    void setMesh(std::shared_ptr<NavMesh> mesh, std::vector<float> areaCosts, const void* owner);
    // Drops the mesh if `owner` put it there (its surface goes with its scene).
    void clearMesh(const void* owner);
    float areaCost(int area) const;
    const std::vector<float>& areaCosts() const { return areaCosts_; }

    // The nearest point of the mesh within `maxDistance` (along each axis) in `areaMask`.
    // Without a mesh nothing is found, and hit.position is the point asked about.
    bool samplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask) const;
    // The whole mesh in triangles; empty without a mesh.
    const NavMeshTriangulation& triangulation() const;

    // ---- the crowd ----
    void addAgent(NavMeshAgent& agent);
    void removeAgent(NavMeshAgent& agent);
    // Advances every agent by `dt` seconds (the frame loop does this once a frame).
    void update(float dt);
    size_t agentCount() const;
    size_t agentsOnMesh() const;

    Engine& engine() const { return engine_; }
    nav_detail::CrowdImpl& crowd() const { return *crowd_; }

private:
    Engine& engine_;
    std::shared_ptr<NavMesh> mesh_;
    std::vector<float> areaCosts_;
    const void* meshOwner_ = nullptr;
    std::unique_ptr<nav_detail::CrowdImpl> crowd_;
};

// Creates the service, hands it to `engine` and steps it once a frame.
NavigationWorld& installNavigation(Engine& engine);
// The user's cache folder for the game ($XDG_CACHE_HOME/cobblemoor, else ~/.cache/cobblemoor).
std::string defaultNavigationCacheFolder();
// NavMeshAgent, NavMeshSurface.
void registerNavigationTypes(TypeRegistry& types);

}  // namespace cm
