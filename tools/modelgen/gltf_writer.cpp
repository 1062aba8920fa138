/*
 * Collects a model description in a Document and serialises it as one .glb. The add functions
 * append an item and return its index, and nodes, primitives and skins refer to each other by
 * those indices. writeGlb walks nodes, meshes, materials, images, skins and clips in that order;
 * BufferBuilder gathers the binary bytes on the way, and the JSON points into them by view and
 * accessor index. Positions, normals and rotations pass through toGltf before they are rounded.
 * Lengths are only known at the end, so the header and the two chunks are assembled last.
 */
#include "tools/modelgen/gltf_writer.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

namespace gen {

using json = nlohmann::ordered_json;

// The step is a power of two, so the division is exact: 0.1 * 4096 = 409.6 rounds to 410 and gives
// 0.10009765625. Halves round away from zero.
float quantize(float v) {
    float q = std::round(v * 4096.0f) / 4096.0f;
    // Mirroring turns an x of 0 into -0, which compares equal to 0 but has other bytes, so it
    // would change the file.
    return q == 0 ? 0.0f : q;   // no negative zero
}

// The parent must be -1 or the index of a node in this document. Scale, mesh and skin keep their
// defaults; a caller sets them afterwards through the returned index.
int Document::addNode(const std::string& name, int parent, Vec3 translation, Quat rotation) {
    Node n;
    n.name = name;
    n.parent = parent;
    n.translation = translation;
    n.rotation = rotation;
    nodes.push_back(n);
    return static_cast<int>(nodes.size()) - 1;
}

// The returned index is what Node::mesh holds, so meshes must not be reordered afterwards.
int Document::addMesh(Mesh mesh) {
    meshes.push_back(std::move(mesh));
    return static_cast<int>(meshes.size()) - 1;
}

// The returned index is what Primitive::material holds. Names are not checked for duplicates here.
int Document::addMaterial(Material m) {
    materials.push_back(std::move(m));
    return static_cast<int>(materials.size()) - 1;
}

// Compares names exactly. With duplicates the first one added wins, and -1 means there is none.
int Document::findMaterial(const std::string& name) const {
    for (size_t i = 0; i < materials.size(); ++i)
        if (materials[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {

// glTF's axes: x mirrored. Rotations keep their x part and flip y and z.
Vec3 toGltf(Vec3 v) { return {-v.x, v.y, v.z}; }
// Mirroring x reverses turns about y and z but not about x. A quarter turn about y, (0, 0.707, 0,
// 0.707), becomes (0, -0.707, 0, 0.707).
Quat toGltf(Quat q) {
    q = q.normalized();
    // q and -q are the same turn. With w kept at 0 or above, an identity has w near 1, which the
    // node writer tests for.
    if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};   // one sign for the same rotation
    return {q.x, -q.y, -q.z, q.w};
}

// Widening after rounding is exact, so the JSON text shows the rounded value and no further float
// noise.
double num(float v) { return static_cast<double>(quantize(v)); }

// Quaternion components keep more digits: they are unit length, and 1/4096 would bend them.
double unit(float v) {
    // 1048576 is 2 to the 20th, so a step is about one millionth. Negative zero is cleared as in
    // quantize.
    float q = std::round(v * 1048576.0f) / 1048576.0f;
    return q == 0 ? 0.0 : static_cast<double>(q);
}

// The bytes of buffer 0 with the JSON that describes them. Callers pass the index from view()
// straight to accessor(). Indices are positions in the arrays, so entries may only be appended.
class BufferBuilder {
public:
    std::vector<uint8_t> data;
    json views = json::array();
    json accessors = json::array();

    // Appends bytes as a buffer view (4-byte aligned) and returns its index.
    int view(const void* bytes, size_t size, int target) {
        while (data.size() % 4) data.push_back(0);
        // Taken after the padding: with 10 bytes present, two zeros are added and the view starts
        // at 12. The padding belongs to no view.
        size_t offset = data.size();
        const auto* b = static_cast<const uint8_t*>(bytes);
        data.insert(data.end(), b, b + size);
        json v = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}};
        // A target of 0 leaves the field out, as for animation keys and bind matrices, which are
        // neither vertex nor index data.
        if (target) v["target"] = target;
        views.push_back(v);
        return static_cast<int>(views.size()) - 1;
    }

    // The count is in elements, not floats or bytes: 10 positions are 10 VEC3, though they fill
    // 120 bytes. A null min or max is left out.
    int accessor(int view, int componentType, size_t count, const char* type, bool normalized = false,
                 const json& min = nullptr, const json& max = nullptr) {
        json a = {{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
        if (normalized) a["normalized"] = true;
        if (!min.is_null()) a["min"] = min;
        if (!max.is_null()) a["max"] = max;
        accessors.push_back(a);
        return static_cast<int>(accessors.size()) - 1;
    }
};

// glTF uses OpenGL's numbers for component types and buffer targets, so these values are fixed by
// the format.
constexpr int kFloat = 5126, kUByte = 5121, kUShort = 5123, kUInt = 5125;
constexpr int kArrayBuffer = 34962, kElementBuffer = 34963;

}  // namespace

// Expects consistent indices, at least one joint in each skin and at least one key time in each
// channel, since front() and back() are taken without a check. It returns false only when the file
// cannot be opened or written.
bool writeGlb(const Document& doc, const std::string& path, std::string& error) {
    BufferBuilder buf;
    json gltf;
    gltf["asset"] = {{"version", "2.0"}, {"generator", "cobblemoor modelgen"}};
    gltf["scene"] = 0;

    json roots = json::array();
    for (size_t i = 0; i < doc.nodes.size(); ++i)
        if (doc.nodes[i].parent < 0) roots.push_back(i);
    gltf["scenes"] = json::array({{{"nodes", roots}}});

    json nodes = json::array();
    for (size_t i = 0; i < doc.nodes.size(); ++i) {
        const Node& n = doc.nodes[i];
        json j = {{"name", n.name}};
        // Nodes store their parent but glTF stores children, so the whole list is scanned for each
        // node. Children come out in index order, which keeps the output repeatable.
        json children = json::array();
        for (size_t c = 0; c < doc.nodes.size(); ++c)
            if (doc.nodes[c].parent == static_cast<int>(i)) children.push_back(c);
        // glTF does not allow an empty children array, so a leaf omits it. The top-level lists
        // below are left out when empty for the same reason.
        if (!children.empty()) j["children"] = children;
        Vec3 t = toGltf(n.translation);
        if (t.lengthSquared() > 0) j["translation"] = {num(t.x), num(t.y), num(t.z)};
        Quat q = toGltf(n.rotation);
        // w is the cosine of half the angle, so this drops turns below roughly a twentieth of a
        // degree. A missing rotation means identity in glTF.
        if (std::fabs(q.w - 1) > 1e-7f) j["rotation"] = {unit(q.x), unit(q.y), unit(q.z), unit(q.w)};
        // Scale needs no mirroring: a stretch along x is the same in both directions.
        if (n.scale.x != 1 || n.scale.y != 1 || n.scale.z != 1) j["scale"] = {num(n.scale.x), num(n.scale.y), num(n.scale.z)};
        if (n.mesh >= 0) j["mesh"] = n.mesh;
        if (n.skin >= 0) j["skin"] = n.skin;
        nodes.push_back(j);
    }
    gltf["nodes"] = nodes;

    json meshes = json::array();
    for (const Mesh& m : doc.meshes) {
        json prims = json::array();
        for (const Primitive& p : m.primitives) {
            size_t n = p.vertices.size();
            std::vector<float> pos, nor, uv, wgt;
            std::vector<uint8_t> col, jnt;
            // Bounds start inside out, so the first vertex sets both of them.
            Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
            for (const Vertex& v : p.vertices) {
                Vec3 q = toGltf(v.position);
                // Rounded before the bounds are taken, so min and max match the stored floats. An
                // x of 0.1 is stored as 0.10009765625 and would lie outside a maximum of 0.1.
                q = {quantize(q.x), quantize(q.y), quantize(q.z)};
                pos.insert(pos.end(), {q.x, q.y, q.z});
                lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
                hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
                Vec3 nn = toGltf(v.normal.normalized());
                nor.insert(nor.end(), {quantize(nn.x), quantize(nn.y), quantize(nn.z)});
                uv.insert(uv.end(), {quantize(v.u), quantize(v.v)});
                // Clamps, then rounds to the nearest byte: 0.5 gives 127.5 and so 128, and 1.2
                // gives 255.
                auto b = [](float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
                col.insert(col.end(), {b(v.color.r), b(v.color.g), b(v.color.b), b(v.color.a)});
                if (m.skinned) {
                    // These are positions in the skin's joint list, not node indices.
                    jnt.insert(jnt.end(), {v.joints[0], v.joints[1], v.joints[2], v.joints[3]});
                    // Weights are scaled to add up to about 1: 2, 1, 1, 0 becomes 0.5, 0.25, 0.25,
                    // 0. The sum must not be zero.
                    float s = v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3];
                    for (float w : v.weights) wgt.push_back(quantize(w / s));
                }
            }
            json attrs;
            // glTF requires min and max on POSITION.
            attrs["POSITION"] = buf.accessor(buf.view(pos.data(), pos.size() * 4, kArrayBuffer), kFloat, n, "VEC3", false,
                                             json::array({lo.x, lo.y, lo.z}), json::array({hi.x, hi.y, hi.z}));
            attrs["NORMAL"] = buf.accessor(buf.view(nor.data(), nor.size() * 4, kArrayBuffer), kFloat, n, "VEC3");
            attrs["TEXCOORD_0"] = buf.accessor(buf.view(uv.data(), uv.size() * 4, kArrayBuffer), kFloat, n, "VEC2");
            // Normalized makes readers map 0..255 to 0..1. The joint bytes below stay plain whole
            // numbers.
            attrs["COLOR_0"] = buf.accessor(buf.view(col.data(), col.size(), kArrayBuffer), kUByte, n, "VEC4", true);
            if (m.skinned) {
                attrs["JOINTS_0"] = buf.accessor(buf.view(jnt.data(), jnt.size(), kArrayBuffer), kUByte, n, "VEC4");
                attrs["WEIGHTS_0"] = buf.accessor(buf.view(wgt.data(), wgt.size() * 4, kArrayBuffer), kFloat, n, "VEC4");
            }
            // Mirroring x turns triangles over: swap two corners of each.
            std::vector<uint32_t> idx = p.indices;
            // Triangle (0, 1, 2) becomes (0, 2, 1), counter-clockwise again after the mirror.
            // Testing t + 2 against the size also copes with an empty list, where size - 2 would
            // wrap around.
            for (size_t t = 0; t + 2 < idx.size(); t += 3) std::swap(idx[t + 1], idx[t + 2]);
            int indices;
            // With 65535 vertices the highest index is 65534. The 16-bit value 65535 is kept out
            // because glTF reserves it for primitive restart.
            if (n <= 65535) {
                std::vector<uint16_t> narrow(idx.begin(), idx.end());
                indices = buf.accessor(buf.view(narrow.data(), narrow.size() * 2, kElementBuffer), kUShort, narrow.size(), "SCALAR");
            } else {
                indices = buf.accessor(buf.view(idx.data(), idx.size() * 4, kElementBuffer), kUInt, idx.size(), "SCALAR");
            }
            prims.push_back({{"attributes", attrs}, {"indices", indices}, {"material", p.material}});
        }
        meshes.push_back({{"name", m.name}, {"primitives", prims}});
    }
    if (!meshes.empty()) gltf["meshes"] = meshes;

    json materials = json::array();
    for (const Material& m : doc.materials) {
        json pbr = {{"baseColorFactor", {num(m.baseColor.r), num(m.baseColor.g), num(m.baseColor.b), num(m.baseColor.a)}},
                    {"metallicFactor", 0.0},
                    {"roughnessFactor", 0.8}};
        // An image index can serve as a texture index because one texture is made per image below,
        // in the same order.
        if (m.image >= 0) pbr["baseColorTexture"] = {{"index", m.image}};
        json j = {{"name", m.name}, {"pbrMetallicRoughness", pbr}};
        if (m.emissive.lengthSquared() > 0) j["emissiveFactor"] = {num(m.emissive.x), num(m.emissive.y), num(m.emissive.z)};
        // Opaque is glTF's default and writes nothing. Mask writes no cutoff, so the default of
        // 0.5 applies.
        if (m.alpha == Material::Alpha::Blend) j["alphaMode"] = "BLEND";
        if (m.alpha == Material::Alpha::Mask) j["alphaMode"] = "MASK";
        if (m.doubleSided) j["doubleSided"] = true;
        materials.push_back(j);
    }
    if (!materials.empty()) gltf["materials"] = materials;
    if (!doc.images.empty()) {
        json images = json::array(), textures = json::array();
        for (size_t i = 0; i < doc.images.size(); ++i) {
            // Images stay outside the .glb and are only named by URI. All textures share sampler
            // 0.
            images.push_back({{"uri", doc.images[i]}});
            textures.push_back({{"source", i}, {"sampler", 0}});
        }
        gltf["images"] = images;
        gltf["textures"] = textures;
        gltf["samplers"] = json::array({{{"magFilter", 9729}, {"minFilter", 9987}, {"wrapS", 10497}, {"wrapT", 10497}}});
    }

    json skins = json::array();
    for (const Skin& s : doc.skins) {
        std::vector<float> ibm;
        for (const Vec3& p : s.bindPositions) {
            Vec3 g = toGltf(p);
            // The inverse of a translation by g.
            float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, quantize(-g.x), quantize(-g.y), quantize(-g.z), 1};
            for (float f : m) ibm.push_back(f == 0 ? 0.0f : f);
        }
        // The count comes from the joints, so bindPositions must hold one entry for each joint, in
        // the same order.
        int a = buf.accessor(buf.view(ibm.data(), ibm.size() * 4, 0), kFloat, s.joints.size(), "MAT4");
        skins.push_back({{"name", s.name}, {"joints", s.joints}, {"inverseBindMatrices", a}, {"skeleton", s.joints.front()}});
    }
    if (!skins.empty()) gltf["skins"] = skins;

    json animations = json::array();
    for (const Clip& c : doc.clips) {
        json channels = json::array(), samplers = json::array();
        for (const Channel& ch : c.channels) {
            std::vector<float> times, values;
            // Keys must lie at least 1/4096 s apart, or two could round to the same time; glTF
            // wants strictly rising times.
            for (float t : ch.times) times.push_back(quantize(t));
            if (ch.path == Channel::Path::Translation) {
                for (const Vec3& v : ch.translations) {
                    Vec3 g = toGltf(v);
                    values.insert(values.end(), {quantize(g.x), quantize(g.y), quantize(g.z)});
                }
            } else {
                Quat prev;
                bool first = true;
                for (Quat q : ch.rotations) {
                    // toGltf forces w to 0 or above, which can flip one of two close keys. Turns
                    // of 170 and 190 degrees have w of 0.087 and -0.087; the second is negated
                    // there and the dot test below turns it back.
                    q = toGltf(q);
                    // Neighbouring keys on the same side of the sphere, so the blend takes the short way.
                    if (!first && cm::dot(prev, q) < 0) q = {-q.x, -q.y, -q.z, -q.w};
                    prev = q;
                    first = false;
                    for (float f : {q.x, q.y, q.z, q.w}) values.push_back(static_cast<float>(unit(f)));
                }
            }
            // First and last serve as minimum and maximum, so the times must be in rising order.
            float tmin = times.front(), tmax = times.back();
            int in = buf.accessor(buf.view(times.data(), times.size() * 4, 0), kFloat, times.size(), "SCALAR", false,
                                  json::array({tmin}), json::array({tmax}));
            bool rot = ch.path == Channel::Path::Rotation;
            // The count is that of the times, so a channel needs exactly one value per key.
            int out = buf.accessor(buf.view(values.data(), values.size() * 4, 0), kFloat, times.size(), rot ? "VEC4" : "VEC3");
            samplers.push_back({{"input", in}, {"output", out}, {"interpolation", ch.step ? "STEP" : "LINEAR"}});
            // Sampler indices are local to their animation, and the matching sampler was pushed
            // just before.
            channels.push_back({{"sampler", samplers.size() - 1},
                                {"target", {{"node", ch.node}, {"path", rot ? "rotation" : "translation"}}}});
        }
        animations.push_back({{"name", c.name}, {"channels", channels}, {"samplers", samplers}});
    }
    if (!animations.empty()) gltf["animations"] = animations;

    while (buf.data.size() % 4) buf.data.push_back(0);
    // A buffer without a URI means the binary chunk of the same .glb. Its length must be taken
    // after the padding.
    gltf["buffers"] = json::array({{{"byteLength", buf.data.size()}}});
    gltf["bufferViews"] = buf.views;
    gltf["accessors"] = buf.accessors;

    // Both chunks must end on a multiple of four bytes. The JSON is padded with spaces so that it
    // still parses, the binary with zeros.
    std::string text = gltf.dump();
    while (text.size() % 4) text.push_back(' ');
    // Writes the lowest byte first whatever the machine's byte order, as the .glb header demands.
    auto u32 = [](std::string& out, uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
    };
    std::string file;
    u32(file, 0x46546C67);   // "glTF"
    u32(file, 2);
    // A 12-byte header plus 8 bytes before each chunk: 100 bytes of text and 40 of data give 168.
    u32(file, static_cast<uint32_t>(12 + 8 + text.size() + 8 + buf.data.size()));
    u32(file, static_cast<uint32_t>(text.size()));
    u32(file, 0x4E4F534A);   // "JSON"
    file += text;
    u32(file, static_cast<uint32_t>(buf.data.size()));
    u32(file, 0x004E4942);   // "BIN"
    file.append(reinterpret_cast<const char*>(buf.data.data()), buf.data.size());
    // Binary mode keeps Windows from expanding newline bytes in the data, which would break the
    // lengths above.
    std::ofstream out(path, std::ios::binary);
    if (!out || !out.write(file.data(), static_cast<std::streamsize>(file.size()))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace gen
