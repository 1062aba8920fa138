#pragma once
// The navigation mesh of a scene. When the scene starts (at the surface's start call, so what
// earlier start calls set out, such as street furniture, is in it) the surface gathers its static solid
// geometry (every enabled collider that is not a trigger and that no rigid body or character
// controller moves: the ground, roads, pavements, bridges and stairs count as ground where they
// are flat enough; buildings and props only block), bakes it for the agent its fields describe,
// and hands the mesh to the navigation world. Ground counts only where it connects to the
// surface's own place or to one of its seeds, so roofs and walled-in yards drop out.
//
// The baked mesh is kept in the user's cache folder under a hash of that geometry and these
// settings: loading the same scene again reads it back (logging "navigation mesh read from the
// cache"),
// and a changed scene bakes anew. With a road network file (`roads`) the carriageways become
// the area "Road", which costs `roadCost` per unit to walk against 1 on pavements and squares.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/navigation/navmesh.h"

namespace cm {

class NavMeshSurface : public Component {
public:
    float agentRadius = 0.4f;
    float agentHeight = 1.8f;
    float agentClimb = 0.4f;
    float agentSlope = 45;
    float cellSize = 0.3f;
    float cellHeight = 0.1f;
    int tileSize = 128;
    float minRegionArea = 2;
    std::string roads;             // a road network file in the content folder, or ""
    float roadCost = 3;
    std::vector<Vec3> seeds;       // more places people start from (the surface's own counts too)
    bool useCache = true;

    void onStart() override;
    void onDestroyed() override;

    // Gathers and bakes again now, past the cache (scripts and tools).
    void Rebuild();

    NavMeshBuildSettings settings() const;
    // The bake's input from the scene as it stands.
    NavMeshInput gather() const;
    // "baked", "cache" or "" (nothing yet, or it failed); with the time it took.
    const std::string& source() const { return source_; }
    double milliseconds() const { return milliseconds_; }
    const std::string& cacheFile() const { return cacheFile_; }

    static void registerType(TypeRegistration<NavMeshSurface>& type);

private:
    void build(bool readCache);
    void addRoads(NavMeshInput& in) const;

    std::string source_;
    double milliseconds_ = 0;
    std::string cacheFile_;
};

}  // namespace cm
