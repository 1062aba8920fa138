#pragma once
// Detour side of the navigation mesh. Included only by this folder's .cpp files.

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <memory>
#include <vector>

#include "platform/navigation/navmesh.h"

namespace cm {
class NavMeshAgent;
}

namespace cm::nav_detail {

inline const float* toDt(const Vec3& v) { return &v.x; }
inline Vec3 fromDt(const float* p) { return {p[0], p[1], p[2]}; }

// Polygon flags: bit i for area i, so an area mask is a Detour include mask. A polygon no seed
// reaches has no flags: every filter leaves it out.
inline unsigned short flagsForArea(int area) { return static_cast<unsigned short>(1u << (area & 15)); }
inline unsigned short includeFlagsFor(int areaMask) { return static_cast<unsigned short>(areaMask & 0xffff); }

struct NavMeshFree {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct NavQueryFree {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

struct MeshImpl {
    std::unique_ptr<dtNavMesh, NavMeshFree> mesh;
    std::unique_ptr<dtNavMeshQuery, NavQueryFree> query;
    Vec3 boundsMin, boundsMax;
    mutable std::unique_ptr<NavMeshTriangulation> triangulation;

    // Builds the query object once tiles are in.
    bool initQuery();
};

// How far an agent still has to walk: along its corridor's corners to the corridor's end, then on
// in a straight line to the target when the corridor stops short of it (a path still growing).
inline float corridorLength(const dtCrowdAgent& ag) {
    float total = 0;
    Vec3 at = fromDt(ag.npos);
    for (int i = 0; i < ag.ncorners; ++i) {
        Vec3 c = fromDt(&ag.cornerVerts[i * 3]);
        total += distance(at, c);
        at = c;
    }
    const bool reachesEnd = ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END);
    if (!reachesEnd) total += distance(at, fromDt(ag.corridor.getTarget()));
    if (ag.corridor.getLastPoly() != ag.targetRef) total += distance(fromDt(ag.corridor.getTarget()), fromDt(ag.targetPos));
    return total;
}

struct CrowdFree {
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

// Detour's crowd over the current mesh, and the agents in it.
struct CrowdImpl {
    std::unique_ptr<dtCrowd, CrowdFree> crowd;
    const NavMesh* mesh = nullptr;
    int capacity = 0;
    std::vector<NavMeshAgent*> agents;   // every registered agent, placed or waiting for a mesh
    std::vector<NavMeshAgent*> requests; // agents waiting for a path, oldest first
    std::unique_ptr<dtNavMeshQuery, NavQueryFree> paths;   // searches whole paths for them
    std::vector<dtPolyRef> scratch;
    int masks[DT_CROWD_MAX_QUERY_FILTER_TYPE] = {};
    int filtersUsed = 0;

    // A new crowd for `mesh` holding up to `capacity` agents (the old one and its paths go).
    bool reset(const NavMesh* mesh, int capacity, const std::vector<float>& costs);
    // The crowd's filter for an area mask (slots are shared by agents of the same mask).
    int filterFor(int areaMask, const std::vector<float>& costs);
    dtCrowdAgentParams paramsOf(const NavMeshAgent& a, const std::vector<float>& costs);
    // Searches the paths asked for, oldest first, up to `budget` of them; the rest wait.
    void searchPaths(int budget);
    void forgetRequest(NavMeshAgent& a);
};

}  // namespace cm::nav_detail
