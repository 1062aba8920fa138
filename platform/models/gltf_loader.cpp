// glTF 2.0 files read through tinygltf (the only file that includes it), checked and turned into
// the engine's Model. Everything a file says is checked before it is used: accessors stay inside
// their buffers, indices inside their vertex lists, joints inside their skins, the node tree has
// no cycles, and every image it names exists and decodes.

#include <stb/stb_image.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/models/model.h"

namespace cm {

namespace {

// Checked before a reader sizes its output, so a count in the file cannot ask for a huge vector:
// at the limit, 16-component matrices come to about 67 million floats.
constexpr uint64_t kMaxElements = 4u << 20;   // per accessor: far above any model of ours
constexpr size_t kMaxFileBytes = 64u << 20;

// Thrown by the converter at the first thing it rejects; parse catches it and turns it into the
// error text, so callers of the loaders get a null model instead.
struct ModelError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Mirrors glTF's right-handed axes (+x is the model's left) into the game's (x right).
Vec3 mirrored(Vec3 v) { return {-v.x, v.y, v.z}; }
// Mirroring x keeps turns about x and reverses those about y and z: 90 degrees about y, (0, 0.707,
// 0, 0.707), becomes (0, -0.707, 0, 0.707).
Quat mirrored(Quat q) { return {q.x, -q.y, -q.z, q.w}; }
ModelMatrix mirrored(const ModelMatrix& m) {
    // M * m * M with M = diag(-1, 1, 1, 1): row 0 and column 0 change sign, m[0][0] keeps it.
    ModelMatrix r = m;
    // Storage is column by column, so r[12], the x of the translation, is among the changed
    // entries (column 3, row 0), in step with how a Vec3 is mirrored.
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            if ((row == 0) != (c == 0)) r[c * 4 + row] = -r[c * 4 + row];
    return r;
}

// 0 marks a type the loader does not take, such as MAT2 or MAT3; accessor() refuses those, so
// later code can rely on a positive count.
int componentCount(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR: return 1;
        case TINYGLTF_TYPE_VEC2: return 2;
        case TINYGLTF_TYPE_VEC3: return 3;
        case TINYGLTF_TYPE_VEC4: return 4;
        case TINYGLTF_TYPE_MAT4: return 16;
        default: return 0;
    }
}

// accessor() rejects 0 here too, which matters because locate() divides by this size when it
// checks alignment.
int componentBytes(int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
    }
}

// Builds a Model from a parsed glTF file, copying what it keeps. Images, materials, meshes, nodes
// and skins keep the index they have in the file, so references between them need a range check
// and no translation.
class Converter {
public:
    Converter(const tinygltf::Model& g, const std::string& name) : g_(g), name_(name) {}

    // The order matters: materials check their images, meshes their materials, nodes their meshes,
    // skins walk nodes and meshes, and animations check nodes, in each case against lists already
    // in m.
    std::shared_ptr<Model> convert() {
        auto m = std::make_shared<Model>();
        m->assetPath = name_;
        images(*m);
        materials(*m);
        meshes(*m);
        nodes(*m);
        skins(*m);
        animations(*m);
        return m;
    }

private:
    [[noreturn]] void fail(const std::string& what) const { throw ModelError(what); }

    // The elements of accessor `index` as floats (normalized integers scaled to 0..1 or -1..1).
    std::vector<float> readFloats(int index, const std::string& what, std::initializer_list<int> types,
                                  int* componentsOut = nullptr) {
        const tinygltf::Accessor& a = accessor(index, what);
        bool typeOk = false;
        for (int t : types) typeOk |= a.type == t;
        if (!typeOk) fail(what + ": accessor " + std::to_string(index) + " has the wrong element type");
        int n = componentCount(a.type);
        if (componentsOut) *componentsOut = n;
        // Packed without gaps whatever the stride in the file, and filled with zeros first because
        // that is the answer when the accessor has no buffer view.
        std::vector<float> out(static_cast<size_t>(a.count) * static_cast<size_t>(n), 0.0f);
        const unsigned char* base = nullptr;
        size_t stride = 0;
        if (!locate(a, index, what, base, stride)) return out;
        for (size_t i = 0; i < a.count; ++i) {
            const unsigned char* e = base + i * stride;
            for (int c = 0; c < n; ++c) out[i * n + c] = component(a, e, c);
        }
        // Testing here covers positions, weights, matrices and key times alike, so the callers do
        // no such check on what they read.
        for (float v : out)
            if (!std::isfinite(v)) fail(what + ": accessor " + std::to_string(index) + " holds a number that is not finite");
        return out;
    }

    std::vector<uint32_t> readIndices(int index, const std::string& what) {
        const tinygltf::Accessor& a = accessor(index, what);
        if (a.type != TINYGLTF_TYPE_SCALAR) fail(what + ": accessor " + std::to_string(index) + " is not a list of numbers");
        if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            fail(what + ": accessor " + std::to_string(index) + " must hold unsigned integers");
        std::vector<uint32_t> out(a.count, 0);
        const unsigned char* base = nullptr;
        size_t stride = 0;
        if (!locate(a, index, what, base, stride)) return out;
        for (size_t i = 0; i < a.count; ++i) out[i] = rawUnsigned(a.componentType, base + i * stride);
        return out;
    }

    std::vector<uint32_t> readUnsigned4(int index, const std::string& what) {
        const tinygltf::Accessor& a = accessor(index, what);
        if (a.type != TINYGLTF_TYPE_VEC4) fail(what + ": accessor " + std::to_string(index) + " must hold VEC4 elements");
        if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
            fail(what + ": accessor " + std::to_string(index) + " must hold unsigned bytes or shorts");
        std::vector<uint32_t> out(a.count * 4, 0);
        const unsigned char* base = nullptr;
        size_t stride = 0;
        if (!locate(a, index, what, base, stride)) return out;
        int size = componentBytes(a.componentType);
        for (size_t i = 0; i < a.count; ++i)
            for (int c = 0; c < 4; ++c) out[i * 4 + c] = rawUnsigned(a.componentType, base + i * stride + c * size);
        return out;
    }

    // All three readers come through here first. Refusing an empty accessor is what lets callers
    // use the first and last element of a result without a test, as meshes() does with
    // positions[0] and animations() with times.front().
    const tinygltf::Accessor& accessor(int index, const std::string& what) const {
        if (index < 0 || index >= static_cast<int>(g_.accessors.size()))
            fail(what + ": accessor " + std::to_string(index) + " does not exist");
        const tinygltf::Accessor& a = g_.accessors[static_cast<size_t>(index)];
        if (a.sparse.isSparse) fail(what + ": accessor " + std::to_string(index) + " is sparse (not supported)");
        if (a.count == 0) fail(what + ": accessor " + std::to_string(index) + " is empty");
        if (a.count > kMaxElements) fail(what + ": accessor " + std::to_string(index) + " has too many elements");
        if (componentBytes(a.componentType) == 0 || componentCount(a.type) == 0)
            fail(what + ": accessor " + std::to_string(index) + " has an unknown component or element type");
        return a;
    }

    // Where the accessor's first element is and how far apart elements are; false when the
    // accessor has no buffer view (all zeros).
    bool locate(const tinygltf::Accessor& a, int index, const std::string& what, const unsigned char*& base,
                size_t& stride) const {
        if (a.bufferView < 0) return false;
        std::string at = what + ": accessor " + std::to_string(index);
        if (a.bufferView >= static_cast<int>(g_.bufferViews.size())) fail(at + " names buffer view " + std::to_string(a.bufferView) + ", which does not exist");
        const tinygltf::BufferView& v = g_.bufferViews[static_cast<size_t>(a.bufferView)];
        if (v.buffer < 0 || v.buffer >= static_cast<int>(g_.buffers.size())) fail(at + ": its buffer view names a buffer that does not exist");
        const std::vector<unsigned char>& data = g_.buffers[static_cast<size_t>(v.buffer)].data;
        uint64_t viewEnd = static_cast<uint64_t>(v.byteOffset) + static_cast<uint64_t>(v.byteLength);
        if (viewEnd > data.size()) fail(at + ": its buffer view reaches past the end of the buffer");
        uint64_t element = static_cast<uint64_t>(componentBytes(a.componentType)) * static_cast<uint64_t>(componentCount(a.type));
        uint64_t step = v.byteStride ? static_cast<uint64_t>(v.byteStride) : element;
        if (step < element) fail(at + ": its buffer view's stride is smaller than one element");
        // The last element needs its own bytes, not a whole stride: three float VEC3s 16 bytes
        // apart take 16 * 2 + 12 = 44 bytes, not 48. The subtraction cannot wrap because
        // accessor() has refused a count of 0.
        uint64_t need = static_cast<uint64_t>(a.byteOffset) + step * (static_cast<uint64_t>(a.count) - 1) + element;
        if (need > v.byteLength) fail(at + " reaches past the end of its buffer view");
        if (a.byteOffset % static_cast<uint64_t>(componentBytes(a.componentType)) != 0)
            fail(at + " is not aligned to its component size");
        base = data.data() + v.byteOffset + a.byteOffset;
        stride = static_cast<size_t>(step);
        return true;
    }

    // Copies the bytes with memcpy because an element's address may not suit a direct 16 or 32-bit
    // read. The default case is the 32-bit one; callers have ruled out the signed and float types.
    static uint32_t rawUnsigned(int type, const unsigned char* p) {
        switch (type) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return *p;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: { uint16_t v; std::memcpy(&v, p, 2); return v; }
            default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
        }
    }

    // Normalized signed values have one step more below zero than above: the byte -128 gives
    // -1.008 and is clamped to -1, while 127 gives exactly 1. Integers that are not normalized
    // keep their plain value.
    static float component(const tinygltf::Accessor& a, const unsigned char* e, int c) {
        const unsigned char* p = e + c * componentBytes(a.componentType);
        switch (a.componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: { float v; std::memcpy(&v, p, 4); return v; }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return a.normalized ? *p / 255.0f : *p;
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                auto v = static_cast<int8_t>(*p);
                return a.normalized ? std::max(v / 127.0f, -1.0f) : v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t v; std::memcpy(&v, p, 2);
                return a.normalized ? v / 65535.0f : v;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t v; std::memcpy(&v, p, 2);
                return a.normalized ? std::max(v / 32767.0f, -1.0f) : v;
            }
            default: { uint32_t v; std::memcpy(&v, p, 4); return static_cast<float>(v); }
        }
    }

    void images(Model& m) {
        for (size_t i = 0; i < g_.images.size(); ++i) {
            const tinygltf::Image& im = g_.images[i];
            std::string label = im.uri.empty() ? "image " + std::to_string(i) : "image '" + im.uri + "'";
            if (im.image.empty() || im.width <= 0 || im.height <= 0)
                fail(label + " is missing or cannot be read");
            if (im.width > 8192 || im.height > 8192) fail(label + " is larger than 8192 pixels");
            // A model at cars/taxi/taxi.gltf that names ../shared/paint.png gets the key
            // cars/shared/paint.png, the same as another model naming that file. Embedded pictures
            // have no path of their own and get the model's name plus #image and their number.
            auto out = std::make_shared<ModelImage>();
            // Images of files in one folder are shared under their content path.
            out->key = im.uri.empty() || im.uri.rfind("data:", 0) == 0
                           ? name_ + "#image" + std::to_string(i)
                           : (std::filesystem::path(name_).parent_path() / im.uri).lexically_normal().generic_string();
            out->width = im.width;
            out->height = im.height;
            size_t pixels = static_cast<size_t>(im.width) * static_cast<size_t>(im.height);
            if (im.bits != 8 || im.component < 1 || im.component > 4 || im.image.size() < pixels * static_cast<size_t>(im.component))
                fail(label + " is not an 8-bit picture");
            out->rgba.resize(pixels * 4);
            for (size_t p = 0; p < pixels; ++p) {
                const unsigned char* s = &im.image[p * static_cast<size_t>(im.component)];
                unsigned char* d = &out->rgba[p * 4];
                switch (im.component) {
                    case 1: d[0] = d[1] = d[2] = s[0]; d[3] = 255; break;
                    case 2: d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; break;
                    case 3: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; break;
                    default: std::memcpy(d, s, 4); break;
                }
            }
            m.images.push_back(std::move(out));
        }
    }

    void materials(Model& m) {
        for (size_t i = 0; i < g_.materials.size(); ++i) {
            const tinygltf::Material& src = g_.materials[i];
            ModelMaterial mat;
            mat.name = src.name;
            const auto& pbr = src.pbrMetallicRoughness;
            if (pbr.baseColorFactor.size() == 4)
                mat.baseColor = {static_cast<float>(pbr.baseColorFactor[0]), static_cast<float>(pbr.baseColorFactor[1]),
                                 static_cast<float>(pbr.baseColorFactor[2]), static_cast<float>(pbr.baseColorFactor[3])};
            if (pbr.baseColorTexture.index >= 0) {
                // glTF goes from material to texture to image; the texture step is resolved here
                // and the material keeps the image's number alone.
                int t = pbr.baseColorTexture.index;
                std::string at = "material '" + src.name + "'";
                if (t >= static_cast<int>(g_.textures.size())) fail(at + " names texture " + std::to_string(t) + ", which does not exist");
                int source = g_.textures[static_cast<size_t>(t)].source;
                if (source < 0 || source >= static_cast<int>(m.images.size())) fail(at + ": its texture names no existing image");
                mat.baseColorImage = source;
            }
            if (src.emissiveFactor.size() == 3)
                mat.emissive = {static_cast<float>(src.emissiveFactor[0]), static_cast<float>(src.emissiveFactor[1]),
                                static_cast<float>(src.emissiveFactor[2])};
            if (src.alphaMode == "BLEND") mat.alphaMode = ModelMaterial::AlphaMode::Blend;
            else if (src.alphaMode == "MASK") mat.alphaMode = ModelMaterial::AlphaMode::Mask;
            mat.alphaCutoff = static_cast<float>(src.alphaCutoff);
            mat.doubleSided = src.doubleSided;
            // One NaN or infinite component makes the whole sum NaN or infinite, so a single test
            // covers all four.
            if (!mat.emissive.isFinite() || !std::isfinite(mat.baseColor.r + mat.baseColor.g + mat.baseColor.b + mat.baseColor.a))
                fail("material '" + src.name + "' has a colour that is not finite");
            m.materials.push_back(mat);
        }
    }

    // Each primitive is read and checked in the file's axes, then mirrored, then given bounds and
    // any missing normals, so these come out in the game's axes. The mesh's bounds grow to hold
    // those of its primitives.
    void meshes(Model& m) {
        for (size_t mi = 0; mi < g_.meshes.size(); ++mi) {
            const tinygltf::Mesh& src = g_.meshes[mi];
            ModelMesh mesh;
            mesh.name = src.name.empty() ? "mesh" + std::to_string(mi) : src.name;
            bool first = true;
            for (size_t pi = 0; pi < src.primitives.size(); ++pi) {
                const tinygltf::Primitive& p = src.primitives[pi];
                std::string at = "mesh '" + mesh.name + "' primitive " + std::to_string(pi);
                // -1 stands for a mode that was not set, which glTF reads as triangles.
                if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) fail(at + ": only triangles are supported");
                // A missing attribute gives -1, which is never a valid accessor index, so the
                // tests below need one comparison.
                auto attr = [&](const char* key) {
                    auto it = p.attributes.find(key);
                    return it == p.attributes.end() ? -1 : it->second;
                };
                if (attr("POSITION") < 0) fail(at + " has no POSITION");
                ModelPrimitive out;
                out.positions = readFloats(attr("POSITION"), at + " POSITION", {TINYGLTF_TYPE_VEC3});
                size_t n = out.positions.size() / 3;
                auto sameCount = [&](const std::vector<float>& v, int per, const char* what) {
                    if (v.size() != n * static_cast<size_t>(per)) fail(at + ": " + what + " has another vertex count than POSITION");
                };
                if (attr("NORMAL") >= 0) {
                    out.normals = readFloats(attr("NORMAL"), at + " NORMAL", {TINYGLTF_TYPE_VEC3});
                    sameCount(out.normals, 3, "NORMAL");
                }
                if (attr("TEXCOORD_0") >= 0) {
                    out.uvs = readFloats(attr("TEXCOORD_0"), at + " TEXCOORD_0", {TINYGLTF_TYPE_VEC2});
                    sameCount(out.uvs, 2, "TEXCOORD_0");
                }
                if (attr("COLOR_0") >= 0) {
                    int comps = 0;
                    std::vector<float> c = readFloats(attr("COLOR_0"), at + " COLOR_0", {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4}, &comps);
                    sameCount(c, comps, "COLOR_0");
                    out.colors.resize(n * 4, 1.0f);
                    for (size_t v = 0; v < n; ++v)
                        for (int k = 0; k < comps; ++k) out.colors[v * 4 + k] = c[v * comps + k];
                }
                if (attr("JOINTS_0") >= 0 || attr("WEIGHTS_0") >= 0) {
                    if (attr("JOINTS_0") < 0 || attr("WEIGHTS_0") < 0) fail(at + ": JOINTS_0 and WEIGHTS_0 come together");
                    std::vector<uint32_t> j = readUnsigned4(attr("JOINTS_0"), at + " JOINTS_0");
                    out.weights = readFloats(attr("WEIGHTS_0"), at + " WEIGHTS_0", {TINYGLTF_TYPE_VEC4});
                    if (j.size() != n * 4) fail(at + ": JOINTS_0 has another vertex count than POSITION");
                    sameCount(out.weights, 4, "WEIGHTS_0");
                    out.joints.resize(n * 4);
                    for (size_t k = 0; k < j.size(); ++k) {
                        // The limit also lets the joint number fit in a uint8_t. Whether the skin
                        // really has that joint is settled in skins(), once the node that pairs
                        // mesh and skin is known.
                        if (j[k] >= static_cast<uint32_t>(kMaxSkinJoints))
                            fail(at + ": JOINTS_0 names joint " + std::to_string(j[k]) + "; a skin has at most 64 joints");
                        out.joints[k] = static_cast<uint8_t>(j[k]);
                    }
                    // Weights are scaled to add up to 1: (2, 1, 1, 0) becomes (0.5, 0.25, 0.25,
                    // 0). A vertex with no weight goes wholly to its first joint, which avoids
                    // dividing by zero. Negative weights are refused first, so a sum near 0 can
                    // only mean that all four are near 0.
                    for (size_t v = 0; v < n; ++v) {
                        float* w = &out.weights[v * 4];
                        float sum = w[0] + w[1] + w[2] + w[3];
                        if (w[0] < 0 || w[1] < 0 || w[2] < 0 || w[3] < 0) fail(at + ": WEIGHTS_0 has a negative weight");
                        if (sum <= 1e-6f) { w[0] = 1; w[1] = w[2] = w[3] = 0; continue; }
                        for (int k = 0; k < 4; ++k) w[k] /= sum;
                    }
                }
                if (p.indices >= 0) {
                    out.indices = readIndices(p.indices, at + " indices");
                } else {
                    // Without indices the vertices form triangles in order, 0 1 2, 3 4 5 and so
                    // on; writing that out gives the rest of the code one case.
                    out.indices.resize(n);
                    for (size_t v = 0; v < n; ++v) out.indices[v] = static_cast<uint32_t>(v);
                }
                if (out.indices.size() % 3 != 0) fail(at + ": the index count is not a multiple of 3");
                // Must come before computeNormals, which uses the indices to reach into positions
                // unchecked.
                for (uint32_t i : out.indices)
                    if (i >= n) fail(at + ": index " + std::to_string(i) + " is past the " + std::to_string(n) + " vertices");
                if (p.material >= static_cast<int>(m.materials.size())) fail(at + " names material " + std::to_string(p.material) + ", which does not exist");
                out.material = p.material;

                // Into the game's axes: mirror x, which turns every triangle over.
                for (size_t v = 0; v < n; ++v) out.positions[v * 3] = -out.positions[v * 3];
                for (size_t v = 0; v < out.normals.size() / 3; ++v) out.normals[v * 3] = -out.normals[v * 3];
                // Swapping two corners turns each triangle back, (0, 1, 2) into (0, 2, 1), so its
                // front side stays the front after the mirroring.
                for (size_t t = 0; t + 2 < out.indices.size(); t += 3) std::swap(out.indices[t + 1], out.indices[t + 2]);
                // Done after the mirroring and the swap, so the computed normals already point the
                // right way and are not mirrored themselves.
                if (out.normals.empty()) computeNormals(out);

                // Starting from the first vertex rather than from 0 keeps the origin out of the
                // box of a mesh that does not reach it.
                out.boundsMin = out.boundsMax = {out.positions[0], out.positions[1], out.positions[2]};
                for (size_t v = 0; v < n; ++v) {
                    Vec3 q{out.positions[v * 3], out.positions[v * 3 + 1], out.positions[v * 3 + 2]};
                    out.boundsMin = {std::min(out.boundsMin.x, q.x), std::min(out.boundsMin.y, q.y), std::min(out.boundsMin.z, q.z)};
                    out.boundsMax = {std::max(out.boundsMax.x, q.x), std::max(out.boundsMax.y, q.y), std::max(out.boundsMax.z, q.z)};
                }
                if (first) {
                    mesh.boundsMin = out.boundsMin;
                    mesh.boundsMax = out.boundsMax;
                    first = false;
                } else {
                    Vec3 a = out.boundsMin, b = out.boundsMax;
                    mesh.boundsMin = {std::min(mesh.boundsMin.x, a.x), std::min(mesh.boundsMin.y, a.y), std::min(mesh.boundsMin.z, a.z)};
                    mesh.boundsMax = {std::max(mesh.boundsMax.x, b.x), std::max(mesh.boundsMax.y, b.y), std::max(mesh.boundsMax.z, b.z)};
                }
                mesh.primitives.push_back(std::move(out));
            }
            m.meshes.push_back(std::move(mesh));
        }
    }

    // Gives each vertex the summed direction of the triangles that use it, so triangles that share
    // a vertex are shaded smoothly. The cross product is as long as twice the triangle's area and
    // is not normalized before adding, so large triangles count for more.
    static void computeNormals(ModelPrimitive& p) {
        size_t n = p.vertexCount();
        p.normals.assign(n * 3, 0.0f);
        auto at = [&](uint32_t i) { return Vec3{p.positions[i * 3], p.positions[i * 3 + 1], p.positions[i * 3 + 2]}; };
        for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
            uint32_t a = p.indices[t], b = p.indices[t + 1], c = p.indices[t + 2];
            Vec3 f = cross(at(b) - at(a), at(c) - at(a));
            for (uint32_t i : {a, b, c}) {
                p.normals[i * 3] += f.x;
                p.normals[i * 3 + 1] += f.y;
                p.normals[i * 3 + 2] += f.z;
            }
        }
        for (size_t v = 0; v < n; ++v) {
            Vec3 q = Vec3{p.normals[v * 3], p.normals[v * 3 + 1], p.normals[v * 3 + 2]}.normalized();
            // A unit vector has a squared length of 1. Less than 0.5 means the sum had no
            // direction, as for a vertex no triangle uses or triangles with no area; such a vertex
            // points up.
            if (q.lengthSquared() < 0.5f) q = Vec3::up();
            p.normals[v * 3] = q.x;
            p.normals[v * 3 + 1] = q.y;
            p.normals[v * 3 + 2] = q.z;
        }
    }

    // Fills names, transforms and the links between parents and children, then checks the tree and
    // picks the roots. Parent links are derived from the child lists, which is why all nodes are
    // made before the loop: a child may come later in the file than its parent.
    void nodes(Model& m) {
        size_t count = g_.nodes.size();
        m.nodes.resize(count);
        std::set<std::string> names;
        for (size_t i = 0; i < count; ++i) {
            const tinygltf::Node& src = g_.nodes[i];
            ModelNode& n = m.nodes[i];
            n.name = src.name.empty() ? "node" + std::to_string(i) : src.name;
            std::string at = "node '" + n.name + "'";
            if (n.name.find('/') != std::string::npos) fail(at + ": node names cannot contain '/'");
            // Made-up names take part as well: an unnamed node 3 clashes with one the file calls
            // node3.
            if (!names.insert(n.name).second) fail(at + ": two nodes have this name");
            if (src.mesh >= static_cast<int>(m.meshes.size())) fail(at + " names mesh " + std::to_string(src.mesh) + ", which does not exist");
            // Compared with the file's list because m.skins is still empty at this point.
            if (src.skin >= static_cast<int>(g_.skins.size())) fail(at + " names skin " + std::to_string(src.skin) + ", which does not exist");
            n.mesh = src.mesh;
            n.skin = src.skin;
            // A full matrix, when given, is used instead of the separate translation, rotation and
            // scale. It is mirrored before it is taken apart, so the parts come out in the game's
            // axes.
            if (src.matrix.size() == 16) {
                ModelMatrix mm;
                for (int k = 0; k < 16; ++k) mm[k] = static_cast<float>(src.matrix[k]);
                decompose(mirrored(mm), n, at);
            } else {
                if (src.translation.size() == 3)
                    n.translation = mirrored(Vec3{static_cast<float>(src.translation[0]), static_cast<float>(src.translation[1]),
                                                  static_cast<float>(src.translation[2])});
                if (src.rotation.size() == 4)
                    n.rotation = mirrored(Quat{static_cast<float>(src.rotation[0]), static_cast<float>(src.rotation[1]),
                                               static_cast<float>(src.rotation[2]), static_cast<float>(src.rotation[3])}).normalized();
                // Scale along the axes is the same seen in a mirror, so it is taken as it is.
                if (src.scale.size() == 3)
                    n.scale = {static_cast<float>(src.scale[0]), static_cast<float>(src.scale[1]), static_cast<float>(src.scale[2])};
            }
            if (!n.translation.isFinite() || !n.rotation.isFinite() || !n.scale.isFinite())
                fail(at + " has a transform that is not finite");
            for (int c : src.children) {
                if (c < 0 || c >= static_cast<int>(count)) fail(at + " has child " + std::to_string(c) + ", which does not exist");
                // A parent of 0 or more means that a list has claimed this child already; the same
                // child twice in one list fails as well.
                if (m.nodes[static_cast<size_t>(c)].parent >= 0 || c == static_cast<int>(i))
                    fail(at + ": node " + std::to_string(c) + " has more than one parent");
                m.nodes[static_cast<size_t>(c)].parent = static_cast<int>(i);
                n.children.push_back(c);
            }
        }
        // A node that is its own ancestor would have no root.
        for (size_t i = 0; i < count; ++i) {
            // Climbs from the node to its root. A path without a loop passes at most count nodes,
            // so more steps than that prove a loop.
            int p = m.nodes[i].parent;
            for (size_t steps = 0; p >= 0; ++steps) {
                if (steps > count) fail("node '" + m.nodes[i].name + "' is its own ancestor");
                p = m.nodes[static_cast<size_t>(p)].parent;
            }
        }
        // The roots: the default scene's nodes, or every parentless node.
        int sceneIndex = g_.defaultScene >= 0 ? g_.defaultScene : 0;
        // A file without a default scene uses its first. With no scenes at all, or a default past
        // the end of the list, the parentless nodes become the roots.
        if (!g_.scenes.empty() && sceneIndex < static_cast<int>(g_.scenes.size())) {
            for (int r : g_.scenes[static_cast<size_t>(sceneIndex)].nodes) {
                if (r < 0 || r >= static_cast<int>(count)) fail("the scene names node " + std::to_string(r) + ", which does not exist");
                if (m.nodes[static_cast<size_t>(r)].parent >= 0) fail("the scene's node '" + m.nodes[static_cast<size_t>(r)].name + "' is not a root");
                m.roots.push_back(r);
            }
        } else {
            for (size_t i = 0; i < count; ++i)
                if (m.nodes[i].parent < 0) m.roots.push_back(static_cast<int>(i));
        }
    }

    // Splits a column-by-column matrix built from translation, rotation and scale back into those
    // three. The lengths of the first three columns are the scale, and what remains after dividing
    // by them is the rotation.
    void decompose(const ModelMatrix& mm, ModelNode& n, const std::string& at) const {
        Vec3 c0{mm[0], mm[1], mm[2]}, c1{mm[4], mm[5], mm[6]}, c2{mm[8], mm[9], mm[10]};
        n.translation = {mm[12], mm[13], mm[14]};
        n.scale = {c0.length(), c1.length(), c2.length()};
        // The divisions below need a length. NaN slips through this test but is caught by nodes(),
        // which checks that the parts are finite.
        if (n.scale.x < 1e-8f || n.scale.y < 1e-8f || n.scale.z < 1e-8f) fail(at + ": its matrix has a zero scale");
        // A negative determinant means the matrix mirrors, which no rotation can do, so the sign
        // goes into the x scale. A matrix that flips z, for example, comes out as x scale -1 with
        // a half turn about y.
        if (dot(cross(c0, c1), c2) < 0) n.scale.x = -n.scale.x;
        Vec3 x = c0 / n.scale.x, y = c1 / n.scale.y, z = c2 / n.scale.z;
        // Rotation matrix to quaternion.
        float trace = x.x + y.y + z.z;
        Quat q;
        // Each branch gets one component from a square root and the other three by dividing by s,
        // which is four times that component. The tests pick a component of at least 0.5, so s is
        // 2 or more and the divisions stay accurate. The identity has trace 3, so s = 4 and w = 1.
        if (trace > 0) {
            float s = std::sqrt(trace + 1.0f) * 2;
            q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, 0.25f * s};
        } else if (x.x > y.y && x.x > z.z) {
            float s = std::sqrt(1.0f + x.x - y.y - z.z) * 2;
            q = {0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
        } else if (y.y > z.z) {
            float s = std::sqrt(1.0f + y.y - x.x - z.z) * 2;
            q = {(y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s, (z.x - x.z) / s};
        } else {
            float s = std::sqrt(1.0f + z.z - x.x - y.y) * 2;
            q = {(z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s, (x.y - y.x) / s};
        }
        n.rotation = q.normalized();
    }

    void skins(Model& m) {
        for (size_t si = 0; si < g_.skins.size(); ++si) {
            const tinygltf::Skin& src = g_.skins[si];
            ModelSkin skin;
            skin.name = src.name.empty() ? "skin" + std::to_string(si) : src.name;
            std::string at = "skin '" + skin.name + "'";
            if (src.joints.empty()) fail(at + " has no joints");
            if (src.joints.size() > static_cast<size_t>(kMaxSkinJoints))
                fail(at + " has " + std::to_string(src.joints.size()) + " joints; at most 64 are supported");
            for (int j : src.joints) {
                if (j < 0 || j >= static_cast<int>(m.nodes.size())) fail(at + " names joint node " + std::to_string(j) + ", which does not exist");
                skin.joints.push_back(j);
            }
            if (src.inverseBindMatrices >= 0) {
                std::vector<float> f = readFloats(src.inverseBindMatrices, at + " inverseBindMatrices", {TINYGLTF_TYPE_MAT4});
                if (f.size() != skin.joints.size() * 16) fail(at + ": inverseBindMatrices has another count than joints");
                for (size_t j = 0; j < skin.joints.size(); ++j) {
                    ModelMatrix mm;
                    for (int k = 0; k < 16; ++k) mm[k] = f[j * 16 + k];
                    // Mirrored like the node transforms, since the two are multiplied together
                    // when a mesh is skinned.
                    skin.inverseBind.push_back(mirrored(mm));
                }
            } else {
                // glTF defines missing matrices as identity; mirroring would leave it unchanged.
                ModelMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                skin.inverseBind.assign(skin.joints.size(), identity);
            }
            m.skins.push_back(std::move(skin));
        }
        // Every skinned primitive's joint numbers must fall inside the skin of each node that draws it.
        for (const ModelNode& n : m.nodes) {
            // Runs after all skins are in place. The test is made per node because two nodes may
            // draw one mesh with different skins, and joint 10 may exist in one and not in the
            // other.
            if (n.mesh < 0) continue;
            for (const ModelPrimitive& p : m.meshes[static_cast<size_t>(n.mesh)].primitives) {
                if (!p.skinned()) continue;
                if (n.skin < 0) continue;   // drawn unskinned, as glTF allows
                size_t joints = m.skins[static_cast<size_t>(n.skin)].joints.size();
                for (uint8_t j : p.joints)
                    if (j >= joints)
                        fail("node '" + n.name + "': its mesh names joint " + std::to_string(j) + " of a skin of " +
                             std::to_string(joints) + " joints");
            }
        }
    }

    // Reads key times and values channel by channel and mirrors the values. The readers never
    // return an empty list, so times.front() and times.back() below have an element.
    void animations(Model& m) {
        for (size_t ai = 0; ai < g_.animations.size(); ++ai) {
            const tinygltf::Animation& src = g_.animations[ai];
            ModelClip clip;
            clip.name = src.name.empty() ? "clip" + std::to_string(ai) : src.name;
            std::string at = "animation '" + clip.name + "'";
            for (size_t ci = 0; ci < src.channels.size(); ++ci) {
                const tinygltf::AnimationChannel& ch = src.channels[ci];
                std::string cat = at + " channel " + std::to_string(ci);
                if (ch.target_node < 0 || ch.target_node >= static_cast<int>(m.nodes.size()))
                    fail(cat + " targets node " + std::to_string(ch.target_node) + ", which does not exist");
                if (ch.sampler < 0 || ch.sampler >= static_cast<int>(src.samplers.size())) fail(cat + " names a sampler that does not exist");
                const tinygltf::AnimationSampler& s = src.samplers[static_cast<size_t>(ch.sampler)];
                ModelChannel out;
                out.node = ch.target_node;
                int per = 3;
                if (ch.target_path == "translation") out.path = ModelChannel::Path::Translation;
                else if (ch.target_path == "rotation") { out.path = ModelChannel::Path::Rotation; per = 4; }
                else if (ch.target_path == "scale") out.path = ModelChannel::Path::Scale;
                else continue;   // morph weights: not used by the game
                if (s.interpolation == "STEP") out.interpolation = ModelChannel::Interpolation::Step;
                else if (s.interpolation == "CUBICSPLINE") out.interpolation = ModelChannel::Interpolation::CubicSpline;
                out.times = readFloats(s.input, cat + " input", {TINYGLTF_TYPE_SCALAR});
                out.values = readFloats(s.output, cat + " output", {per == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3});
                size_t keys = out.times.size();
                // A cubic spline key holds three values, the incoming tangent, the value and the
                // outgoing tangent: 5 rotation keys need 5 * 4 * 3 = 60 floats.
                size_t wanted = keys * static_cast<size_t>(per) * (out.interpolation == ModelChannel::Interpolation::CubicSpline ? 3 : 1);
                if (out.values.size() != wanted) fail(cat + ": its output has another key count than its input");
                // Equal neighbours are allowed; a step back is not. Once in order, the first key
                // is the smallest and the last the largest, which the uses of front() and back()
                // below build on.
                for (size_t k = 1; k < keys; ++k)
                    if (out.times[k] < out.times[k - 1]) fail(cat + ": key times are not in order");
                if (out.times.front() < 0) fail(cat + ": a key time is negative");
                size_t groups = out.values.size() / static_cast<size_t>(per);
                // Goes over tangents as well as values, since a tangent changes sign along with
                // what it belongs to. Translations turn x over and rotations y and z, as
                // mirrored() does for the nodes; scales stay.
                for (size_t g = 0; g < groups; ++g) {
                    float* v = &out.values[g * static_cast<size_t>(per)];
                    if (per == 3 && out.path == ModelChannel::Path::Translation) v[0] = -v[0];
                    if (per == 4) { v[1] = -v[1]; v[2] = -v[2]; }
                }
                clip.length = std::max(clip.length, out.times.back());
                clip.channels.push_back(std::move(out));
            }
            m.clips.push_back(std::move(clip));
        }
    }

    // A reference, not a copy: the parsed file must outlive the converter. The Model made from it
    // holds copies and does not need it.
    const tinygltf::Model& g_;
    std::string name_;
};

// The files a model names (images, buffers) are read like every other content path: relative to
// the model's folder, and only from inside the content folder. An absolute path, a "../" that
// climbs out of it, or a symbolic link that leads out is refused, and the first refusal is what
// the load reports.
struct Confinement {
    std::filesystem::path root;   // the content folder, canonical; empty: no file may be read
    std::string base;             // the model's folder as tinygltf is given it
    std::filesystem::path folder; // the model's folder inside the content folder
    // Kept apart from tinygltf's own messages, so parse can report it even when tinygltf says
    // something else or reports success.
    std::string refusal;
};

// The file `joined` (tinygltf's base folder joined with a URI) as a path to read, or empty with
// the reason kept in `c.refusal` when it must not be read. tinygltf also looks for the file in
// the working folder: that second look finds nothing here.
std::filesystem::path confinedPath(Confinement& c, const std::string& joined) {
    namespace fs = std::filesystem;
    // Notes the reason and returns the empty path in one go. Later refusals do not replace the
    // first.
    auto refuse = [&](const std::string& uri, const std::string& why) {
        if (c.refusal.empty()) c.refusal = "'" + uri + "' " + why;
        return fs::path();
    };
    // With the slash added, a base of cars matches cars/a.png but not cars2/a.png.
    std::string prefix = c.base.empty() || c.base.back() == '/' ? c.base : c.base + "/";
    // No reason is noted here, so the look in the working folder does not make the load fail.
    if (joined.compare(0, prefix.size(), prefix) != 0) return {};
    std::string uri = joined.substr(prefix.size());
    if (c.root.empty()) return refuse(uri, "is a file; this model's images and buffers must be embedded");
    // The operating system ends a name at a zero byte, so the name opened could differ from the
    // one checked.
    if (uri.empty() || uri.find('\0') != std::string::npos) return refuse(uri, "is not a file name");
    if (uri[0] == '/') return refuse(uri, "is an absolute path; a model's files are relative to its folder");
    // Worked out on the text alone, before the disk is touched: from cars/taxi, ../shared/a.png
    // gives cars/shared/a.png, while ../../../a.png gives ../a.png and is refused.
    fs::path relative = (c.folder / uri).lexically_normal();
    if (relative.empty() || *relative.begin() == "..") return refuse(uri, "leaves the content folder");
    std::error_code ec;
    // Follows symbolic links in the part of the path that exists, and does not fail for a file
    // that is missing; opening it reports that.
    fs::path full = fs::weakly_canonical(c.root / relative, ec);
    if (ec) return refuse(uri, "cannot be resolved: " + ec.message());
    // Compares folder by folder, so /data/content2 does not pass for /data/content. This needs
    // both paths in canonical form, which loadModelFile sees to for the root.
    auto [rootEnd, fullAt] = std::mismatch(c.root.begin(), c.root.end(), full.begin(), full.end());
    if (rootEnd != c.root.end()) return refuse(uri, "leads out of the content folder through a symbolic link");
    return full;
}

// The error code form makes a path that cannot be examined count as absent instead of throwing
// through tinygltf; folders count as absent too.
bool confinedExists(const std::string& file, void* user) {
    std::filesystem::path p = confinedPath(*static_cast<Confinement*>(user), file);
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// A path is used as written: no home folder or environment variables are filled in.
std::string confinedExpand(const std::string& path, void*) { return path; }

bool confinedRead(std::vector<unsigned char>* out, std::string* err, const std::string& file, void* user) {
    auto* c = static_cast<Confinement*>(user);
    std::filesystem::path p = confinedPath(*c, file);
    if (p.empty()) {
        if (err) *err += c->refusal.empty() ? "cannot read " + file + "\n" : c->refusal + "\n";
        return false;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        if (err) *err += "cannot read " + file + "\n";
        return false;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > kMaxFileBytes) {
        if (err) *err += file + " is larger than 64 MiB\n";
        return false;
    }
    *out = std::move(bytes);
    return true;
}

bool refuseWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "models are never written here\n";
    return false;
}

// Pictures are measured before they are decoded, so a small file claiming a huge picture is
// refused instead of allocating gigabytes.
bool decodeImage(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int,
                 const unsigned char* bytes, int size, void*) {
    // stbi_info looks at the header without decoding the pixels, so the limits below cost little
    // whatever size is claimed.
    int w = 0, h = 0, comps = 0;
    if (!stbi_info_from_memory(bytes, size, &w, &h, &comps) || w <= 0 || h <= 0) {
        if (err) *err += "image " + std::to_string(index) + " is not a picture that can be read\n";
        return false;
    }
    if (w > 8192 || h > 8192) {
        if (err) *err += "image " + std::to_string(index) + " is larger than 8192 pixels\n";
        return false;
    }
    // The final 4 asks for RGBA whatever the file holds; comps still receives the file's own
    // count, so component is set to 4 and not to comps.
    unsigned char* data = stbi_load_from_memory(bytes, size, &w, &h, &comps, 4);
    if (!data) {
        if (err) *err += "image " + std::to_string(index) + " cannot be decoded\n";
        return false;
    }
    image->width = w;
    image->height = h;
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image.assign(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(data);
    return true;
}

// Trailing line ends go first, so a single line ending in a newline is returned whole. Later
// messages are dropped.
std::string firstLine(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    size_t nl = s.find('\n');
    if (nl != std::string::npos) s = s.substr(0, nl);
    return s;
}

// Both loaders end here. It lets tinygltf read the JSON or binary form with the callbacks above,
// then converts the result. A failure handled here sets error, starting with the model's name, and
// returns null; on success error is left as it was.
std::shared_ptr<Model> parse(const std::string& bytes, const std::string& name, const std::string& baseDir,
                             const std::filesystem::path& contentRoot, const std::filesystem::path& folder,
                             std::string& error) {
    if (bytes.size() > kMaxFileBytes) {
        error = name + ": file is larger than 64 MiB";
        return nullptr;
    }
    // tinygltf holds a pointer to this through the callbacks, so it has to live as long as the
    // load.
    Confinement confinement;
    confinement.root = contentRoot;
    // The same folder is handed to tinygltf below: confinedPath strips it from the names it gets
    // back, so the two must agree.
    confinement.base = baseDir;
    confinement.folder = folder;
    tinygltf::TinyGLTF gltf;
    gltf.SetFsCallbacks({&confinedExists, &confinedExpand, &confinedRead, &refuseWrite, &confinement});
    gltf.SetImageLoader(&decodeImage, nullptr);
    tinygltf::Model g;
    std::string err, warn;
    // Binary glTF opens with the four bytes glTF; anything else is taken as JSON text. The file's
    // extension plays no part.
    bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    bool ok = false;
    try {
        if (binary)
            ok = gltf.LoadBinaryFromMemory(&g, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                           static_cast<unsigned int>(bytes.size()), baseDir);
        else
            ok = gltf.LoadASCIIFromString(&g, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), baseDir);
    } catch (const std::exception& e) {
        err = e.what();
        ok = false;
    }
    // Comes before the ok test, so a refused file fails the load with its own reason whatever
    // tinygltf returned.
    if (!confinement.refusal.empty()) {
        error = name + ": " + confinement.refusal;
        return nullptr;
    }
    if (!ok) {
        error = name + ": " + (err.empty() ? std::string("not a glTF 2.0 file") : firstLine(err));
        return nullptr;
    }
    try {
        // An image without pixels ends the load even if tinygltf itself reported success.
        for (const tinygltf::Image& im : g.images)
            if (im.image.empty()) {
                std::string what = im.uri.empty() ? std::string("an embedded image") : "image '" + im.uri + "'";
                throw ModelError(what + " is missing or cannot be read");
            }
        return Converter(g, name).convert();
    } catch (const ModelError& e) {
        error = name + ": " + e.what();
    } catch (const std::exception& e) {
        error = name + ": " + e.what();
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<Model> loadModelFile(const std::string& path, const std::string& name, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = name + ": cannot read the model file";
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::filesystem::path p(path);
    std::error_code ec;
    // The content folder is where `path` ends in `name`; images may come from anywhere inside it.
    std::filesystem::path root = p.parent_path(), folder;
    std::string ps = p.generic_string();
    // For path data/content/cars/taxi.glb and name cars/taxi.glb the root is data/content/ and the
    // folder cars. If path does not end in name, the model's own folder is the root and nothing
    // outside it can be read.
    if (ps.size() >= name.size() && ps.compare(ps.size() - name.size(), name.size(), name) == 0) {
        root = std::filesystem::path(ps.substr(0, ps.size() - name.size()));
        folder = std::filesystem::path(name).parent_path().lexically_normal();
    }
    // An empty root means no files at all to confinedPath, so a path relative to the working
    // folder needs the dot.
    if (root.empty()) root = ".";
    // confinedPath compares the root part by part with a resolved path, so links and dots in it
    // must be resolved as well.
    root = std::filesystem::weakly_canonical(root, ec);
    std::string base = p.parent_path().string();
    return parse(ss.str(), name, base.empty() ? "." : base, root, folder, error);
}

// With no root and no folder confinedPath refuses the files a model names, so images and buffers
// have to be inside bytes.
std::shared_ptr<Model> loadModelBytes(const std::string& bytes, const std::string& name, std::string& error) {
    return parse(bytes, name, "", {}, {}, error);
}

}  // namespace cm
