#pragma once
// The built-in meshes, as vertex lists on the CPU. Every mesh is centred on its origin:
// "box" and "sphere" fill a 1 x 1 x 1 cube, "cylinder" and "capsule" are 1 across and 1 tall,
// "plane" and "ground" are 1 x 1 in x and z, facing up. A renderer's `size` scales them.

#include <cstdint>
#include <string_view>
#include <vector>

namespace cm {

enum class MeshKind : uint8_t { Box, Sphere, Cylinder, Capsule, Plane, Ground, Count };

// The kind a MeshRenderer's `mesh` names; unknown names give nullopt-like Count.
MeshKind meshKindOf(std::string_view name);
// Radius of the sphere around the origin that holds the unit mesh.
float meshBoundingRadius(MeshKind kind);

struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;   // triangles, counter-clockwise seen from outside
};

MeshData buildMesh(MeshKind kind);

}  // namespace cm
