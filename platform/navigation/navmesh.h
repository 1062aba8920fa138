#pragma once
// A navigation mesh: the walkable surface of a scene as convex polygons, baked from triangles
// with Recast and queried with Detour (both stay inside this folder).
//
// The pipeline has three stages, each with its inputs and outputs spelled out:
//   bake:  NavMeshInput (world triangles, area volumes, seed points) + NavMeshBuildSettings
//          -> NavMesh (tiles of polygons)
//   store: NavMesh <-> bytes (serialize / deserialize), for the cache in the user's cache folder
//   query: nearest point within a radius in an area mask, the whole-mesh triangulation, random
//          points, and the agents of navigation_world.h walking it
//
// Areas: every polygon has an area, 0 .. 15, and area i is bit i of an area mask. Area 0
// ("Walkable") is the ground people walk on: pavements, squares, parks; other areas come from
// the input's volumes (the carriageways are "Road", which costs more to walk).

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace cm {

constexpr int kNavAreaWalkable = 0;
constexpr int kNavAreaRoad = 1;
constexpr int kNavAreaCount = 16;
constexpr int kNavAllAreas = -1;

// The agent the mesh is baked for and how finely. Lengths in world units, the slope in degrees.
struct NavMeshBuildSettings {
    float agentRadius = 0.4f;         // the mesh keeps this far from walls
    float agentHeight = 1.8f;         // the least clearance under a ceiling
    float agentClimb = 0.4f;          // the highest step walked up or down
    float agentSlope = 45;            // the steepest walkable ground
    float cellSize = 0.3f;            // horizontal voxel size
    float cellHeight = 0.1f;          // vertical voxel size
    int tileSize = 128;               // cells along a tile's side
    float minRegionArea = 2;          // islands smaller than this (square units) are dropped
    float mergeRegionArea = 20;       // regions smaller than this merge into a neighbour
    float maxEdgeLength = 12;         // polygon edges along walls are split beyond this
    float maxEdgeError = 1.3f;        // how far a simplified wall edge may stray (cells)
    float detailSampleDistance = 1.8f;  // spacing of the height samples of the detail mesh
    float detailSampleMaxError = 0.1f;  // how far the detail mesh may stray from the ground

    bool operator==(const NavMeshBuildSettings&) const = default;
};

// Marks the ground inside a convex prism (its outline in x and z, between two heights) as `area`.
struct NavAreaVolume {
    std::vector<Vec3> outline;   // convex, in order; y is ignored
    float minY = -1e9f, maxY = 1e9f;
    int area = kNavAreaWalkable;
};

struct NavMeshInput {
    std::vector<Vec3> vertices;
    std::vector<int> triangles;        // 3 vertex indices per triangle, faces seen counter-clockwise from outside
    std::vector<uint8_t> walkable;     // per triangle: 1 may be walked on where flat enough, 0 only blocks
    std::vector<NavAreaVolume> volumes;
    // When given, only the polygons connected to one of these points stay usable: roofs and
    // walled-off yards drop out of queries, agents' paths and the triangulation.
    std::vector<Vec3> seeds;

    void addTriangle(Vec3 a, Vec3 b, Vec3 c, bool canWalk);
    size_t triangleCount() const { return triangles.size() / 3; }
};

// The answer of a nearest-point search.
struct NavMeshHit {
    Vec3 position;     // the nearest point; when nothing was found, the point asked about
    Vec3 normal{0, 1, 0};
    float distance = std::numeric_limits<float>::infinity();
    int mask = 0;      // the area bit of the polygon found, 0 when none
    bool hit = false;
};

// The usable polygons of the whole mesh, cut into triangles.
struct NavMeshTriangulation {
    std::vector<Vec3> vertices;
    std::vector<int> indices;   // 3 per triangle
    std::vector<int> areas;     // per triangle
};

namespace nav_detail { struct MeshImpl; }

class NavMesh {
public:
    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Bakes the mesh. Null with `error` set when the input cannot be baked (no triangles, bad
    // settings); an input with nothing walkable gives an empty mesh.
    static std::shared_ptr<NavMesh> bake(const NavMeshInput& input, const NavMeshBuildSettings& settings,
                                         std::string& error);

    std::string serialize() const;
    // Reads what serialize wrote. Null with `error` set when the bytes are not such a mesh.
    static std::shared_ptr<NavMesh> deserialize(std::string_view bytes, std::string& error);

    // The nearest point of a polygon in `areaMask` to `source`, searching `maxDistance` along
    // each axis (a box, as Detour searches). Returns hit.hit.
    bool samplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask) const;
    // Computed once, on first use.
    const NavMeshTriangulation& triangulation() const;
    // A point on the mesh in `areaMask`, chosen by area; `random01` returns numbers in [0, 1).
    bool randomPoint(int areaMask, float (*random01)(), Vec3& out) const;
    // The area of the polygon under (or nearest within `reach` of) `point`, or -1.
    int areaAt(Vec3 point, float reach = 0.5f) const;

    int tileCount() const;
    int polygonCount() const;          // usable polygons
    Vec3 boundsMin() const;
    Vec3 boundsMax() const;

    nav_detail::MeshImpl& impl() const { return *impl_; }

private:
    std::unique_ptr<nav_detail::MeshImpl> impl_;
};

}  // namespace cm
