/*
 * Converts the built-in shapes and the models' primitives to one interleaved vertex format and
 * keeps their GL buffers. init builds and uploads the built-in shapes up front; primitive converts
 * a model's separate attribute arrays on the first request and then answers from a map keyed by
 * the primitive's address. Each request stamps the entry with the frame number, and evictUnused
 * frees entries by the age of that stamp. Uploading and freeing both need the GL context current.
 */
#include "frontend/gpu_meshes.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/models/model.h"

namespace cm {

namespace {

// Must agree with the offsets and types in setUpVertexLayout: 12 + 12 + 8 bytes of floats and
// three groups of 4 bytes make 44, without padding.
struct GpuVertex {
    float position[3];
    float normal[3];
    float uv[2];
    uint8_t color[4];
    uint8_t joints[4];
    uint8_t weights[4];
};
static_assert(sizeof(GpuVertex) == 44);

// Clamping comes first because a value outside 0..1 would wrap in the byte; 0.5 becomes 127.5 and
// rounds to 128.
uint8_t unorm8(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void setUpVertexLayout() {
    const GLsizei stride = sizeof(GpuVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, color)));
    // Joints are not normalised, so index 7 reaches the shader as 7, whereas a colour or weight
    // byte of 255 arrives as 1.
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, joints)));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(GpuVertex, weights)));
    // A divisor of 1 advances these once per instance instead of once per vertex. They have no
    // pointer yet, so one must be set before drawing.
    for (int a = 6; a <= 9; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
}

GpuMesh upload(const std::vector<GpuVertex>& vertices, const void* indices, size_t indexCount, bool wide) {
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GpuVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    setUpVertexLayout();
    // The vertex array records this binding, so it has to happen while m.vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * (wide ? 4 : 2)), indices, GL_STATIC_DRAW);
    glBindVertexArray(0);
    m.indexCount = static_cast<int>(indexCount);
    m.wideIndices = wide;
    return m;
}

// Resetting the handles to zero makes a second release of the same mesh do nothing.
void release(GpuMesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
    m = GpuMesh{};
}

}  // namespace

void GpuMeshes::init() {
    for (int k = 0; k < static_cast<int>(MeshKind::Count); ++k) {
        MeshData data = buildMesh(static_cast<MeshKind>(k));
        std::vector<GpuVertex> v(data.vertices.size());
        for (size_t i = 0; i < v.size(); ++i) {
            const MeshVertex& s = data.vertices[i];
            // Shapes carry no colour or skin of their own: white leaves a tint unchanged, and the
            // full weight goes to joint 0.
            v[i] = GpuVertex{{s.px, s.py, s.pz}, {s.nx, s.ny, s.nz}, {0, 0}, {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 0, 0, 0}};
        }
        builtIns_[k] = upload(v, data.indices.data(), data.indices.size(), false);
        builtIns_[k].radius = meshBoundingRadius(static_cast<MeshKind>(k));
        Vec3 half;   // the built-in meshes stand about their middle
        for (const MeshVertex& s : data.vertices)
            half = {std::max(half.x, std::fabs(s.px)), std::max(half.y, std::fabs(s.py)), std::max(half.z, std::fabs(s.pz))};
        builtIns_[k].halfExtent = half;
    }
}

void GpuMeshes::shutdown() {
    for (auto& m : builtIns_) release(m);
    for (auto& [p, e] : models_) release(e.mesh);
    models_.clear();
}

GpuMesh& GpuMeshes::primitive(const std::shared_ptr<Model>& model, int mesh, int primitive, uint64_t frame) {
    const ModelPrimitive& p = model->meshes[static_cast<size_t>(mesh)].primitives[static_cast<size_t>(primitive)];
    // The address is a sound key because the entry holds the model: while it is cached, no other
    // primitive can take that address.
    auto it = models_.find(&p);
    if (it != models_.end()) {
        it->second.mesh.lastUsed = frame;
        return it->second.mesh;
    }
    size_t n = p.vertexCount();
    std::vector<GpuVertex> v(n);
    for (size_t i = 0; i < n; ++i) {
        GpuVertex& g = v[i];
        for (int c = 0; c < 3; ++c) {
            g.position[c] = p.positions[i * 3 + c];
            g.normal[c] = p.normals[i * 3 + c];
        }
        g.uv[0] = p.uvs.empty() ? 0 : p.uvs[i * 2];
        g.uv[1] = p.uvs.empty() ? 0 : p.uvs[i * 2 + 1];
        for (int c = 0; c < 4; ++c) {
            // Missing attributes get neutral values: white, joint 0 and full weight on the first
            // joint. Positions and normals have no such fallback and must cover every vertex.
            g.color[c] = p.colors.empty() ? 255 : unorm8(p.colors[i * 4 + c]);
            g.joints[c] = p.joints.empty() ? 0 : p.joints[i * 4 + c];
            g.weights[c] = p.weights.empty() ? (c == 0 ? 255 : 0) : unorm8(p.weights[i * 4 + c]);
        }
    }
    bool rigid = p.skinned();
    // Tested on the stored bytes, so a first weight of about 0.998 or more counts as whole. One
    // vertex below 255 ends the loop and makes the mesh non-rigid.
    for (size_t i = 0; i < n && rigid; ++i) rigid = v[i].weights[0] == 255;
    bool wide = n > 65535;
    GpuMesh g;
    if (wide) {
        g = upload(v, p.indices.data(), p.indices.size(), true);
    } else {
        std::vector<uint16_t> narrow(p.indices.begin(), p.indices.end());
        g = upload(v, narrow.data(), narrow.size(), false);
    }
    g.rigidSkin = rigid;
    g.centre = (p.boundsMin + p.boundsMax) * 0.5f;
    // Half the box's diagonal: a 2 x 2 x 1 box has half extents 1, 1, 0.5 and so radius 1.5.
    g.radius = ((p.boundsMax - p.boundsMin) * 0.5f).length();
    g.halfExtent = (p.boundsMax - p.boundsMin) * 0.5f;
    g.lastUsed = frame;
    Entry& e = models_[&p];
    e.mesh = g;
    e.model = model;
    return e.mesh;
}

void GpuMeshes::evictUnused(uint64_t frame, uint64_t frames) {
    for (auto it = models_.begin(); it != models_.end();) {
        // With frame 100 and frames 60, a mesh last used at 40 stays and one from 39 goes. The
        // subtraction is unsigned, so `frame` must not be behind a stamp.
        if (frame - it->second.mesh.lastUsed > frames) {
            release(it->second.mesh);
            it = models_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace cm
