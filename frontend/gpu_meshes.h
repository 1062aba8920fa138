#pragma once
// Meshes on the GPU: the built-in ones, made once, and the primitives of models, uploaded the
// first time they are drawn and let go once no renderer has drawn them for a while. Every mesh
// has the same vertex layout (position, normal, uv, colour, joints, weights) so one shader draws
// them all; the instance attributes (locations 6 to 9) are pointed at a batch when it is drawn.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "frontend/meshes.h"
#include "platform/core/math.h"

namespace cm {

class Model;
struct ModelPrimitive;

struct GpuMesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
    bool wideIndices = false;   // 32-bit indices
    bool rigidSkin = false;     // skinned, every vertex wholly to one joint (drawn by a cheaper shader)
    float radius = 0.5f;        // of the bounds around `centre`, unscaled
    Vec3 centre;
    Vec3 halfExtent{0.5f, 0.5f, 0.5f};   // of the box around `centre`, unscaled
    uint64_t lastUsed = 0;      // the frame a model's primitive was last drawn
};

class GpuMeshes {
public:
    GpuMeshes() = default;
    GpuMeshes(const GpuMeshes&) = delete;
    GpuMeshes& operator=(const GpuMeshes&) = delete;

    // Needs a current GL context.
    void init();
    void shutdown();

    const GpuMesh& builtIn(MeshKind kind) const { return builtIns_[static_cast<int>(kind)]; }
    // The primitive of `model`, uploaded on first use; `frame` marks it as used now (so does
    // setting its `lastUsed`). The reference holds until evictUnused lets it go.
    GpuMesh& primitive(const std::shared_ptr<Model>& model, int mesh, int primitive, uint64_t frame);
    // Lets go of model meshes unused for `frames` frames.
    void evictUnused(uint64_t frame, uint64_t frames);
    size_t modelMeshCount() const { return models_.size(); }

private:
    struct Entry {
        GpuMesh mesh;
        std::shared_ptr<Model> model;   // keeps the vertex data's owner alive while uploaded
    };
    GpuMesh builtIns_[static_cast<int>(MeshKind::Count)];
    std::unordered_map<const ModelPrimitive*, Entry> models_;
};

}  // namespace cm
