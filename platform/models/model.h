#pragma once
// A model as the engine keeps it: the node tree, meshes with their vertex data, materials,
// images, skins and animation clips of one glTF 2.0 file, already checked and converted to the
// game's axes (x right, y up, z forward; glTF's +x is the model's left, so x is mirrored).
//
// A model is an asset: a renderer names it ("model": "models/car_saloon.glb") and the scene-file
// loader reads it once through loadModelFile. Nothing here needs a GPU; the front end uploads the
// meshes and images when it first draws them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/reflection.h"

namespace cm {

// Column-major 4 x 4 matrix, as glTF stores them.
using ModelMatrix = std::array<float, 16>;

// The most joints one skin may have: the front end keeps a skin's matrices in one uniform block.
constexpr int kMaxSkinJoints = 64;

struct ModelImage {
    std::string key;        // the file it came from, or "<model>#image<i>" when embedded
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;   // width * height * 4 bytes, top row first
};

struct ModelMaterial {
    enum class AlphaMode : uint8_t { Opaque, Mask, Blend };
    std::string name;
    Color baseColor{1, 1, 1, 1};
    int baseColorImage = -1;     // index into Model::images, -1 for none
    Vec3 emissive{0, 0, 0};
    AlphaMode alphaMode = AlphaMode::Opaque;
    float alphaCutoff = 0.5f;
    bool doubleSided = false;
    // Added to the base colour picture's texture coordinates: moving it scrolls the picture over
    // the surface (water). Set while the game runs; every renderer of the model shares it.
    float textureOffset[2] = {0, 0};

    // Sets the offset of a texture slot by its name ("_MainTex" is the base colour picture).
    // False, changing nothing, for a name the material has no slot of.
    bool setTextureOffset(const std::string& slot, float u, float v) {
        if (slot != "_MainTex") return false;
        textureOffset[0] = u;
        textureOffset[1] = v;
        return true;
    }
};

// One draw of a mesh: triangles with one material. Optional streams are empty when absent.
struct ModelPrimitive {
    std::vector<float> positions;   // x, y, z per vertex
    std::vector<float> normals;     // x, y, z per vertex (computed when the file has none)
    std::vector<float> uvs;         // u, v per vertex
    std::vector<float> colors;      // r, g, b, a per vertex
    std::vector<uint8_t> joints;    // 4 per vertex, indices into the skin's joints
    std::vector<float> weights;     // 4 per vertex, summing to 1
    std::vector<uint32_t> indices;  // triangles, counter-clockwise seen from outside
    int material = -1;              // -1: a plain white material
    Vec3 boundsMin, boundsMax;

    size_t vertexCount() const { return positions.size() / 3; }
    bool skinned() const { return !joints.empty(); }
};

struct ModelMesh {
    std::string name;
    std::vector<ModelPrimitive> primitives;
    Vec3 boundsMin, boundsMax;   // of every primitive
};

struct ModelSkin {
    std::string name;
    std::vector<int> joints;                 // node indices
    std::vector<ModelMatrix> inverseBind;    // one per joint
};

struct ModelNode {
    std::string name;     // unique in the model; unnamed nodes are called "node<index>"
    int parent = -1;
    std::vector<int> children;
    Vec3 translation;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    int mesh = -1;
    int skin = -1;
};

// The keys of one node property. `values` holds 3 (translation, scale) or 4 (rotation) floats
// per key; cubic-spline channels hold in-tangent, value and out-tangent per key.
struct ModelChannel {
    enum class Path : uint8_t { Translation, Rotation, Scale };
    enum class Interpolation : uint8_t { Linear, Step, CubicSpline };
    int node = -1;
    Path path = Path::Translation;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;
    std::vector<float> values;
};

struct ModelClip {
    std::string name;
    float length = 0;   // the last key time of any channel
    std::vector<ModelChannel> channels;
};

class Model : public Asset {
public:
    std::vector<ModelNode> nodes;
    std::vector<int> roots;   // the nodes of the file's scene that have no parent
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<std::shared_ptr<const ModelImage>> images;
    std::vector<ModelSkin> skins;
    std::vector<ModelClip> clips;

    int nodeIndex(const std::string& name) const;
    int meshIndex(const std::string& name) const;
    const ModelClip* clip(const std::string& name) const;
    size_t triangleCount() const;
};

// Reads and checks a .glb or .gltf file. `path` is where the file is on disk, `name` how errors
// call it (the content path). Returns null with `error` naming the file and what is wrong: a
// missing or unreadable file or image, a bad accessor, a skin of more than 64 joints, a broken
// node tree or animation.
std::shared_ptr<Model> loadModelFile(const std::string& path, const std::string& name, std::string& error);
// The same from bytes in memory (fuzzing, tests); images must be embedded.
std::shared_ptr<Model> loadModelBytes(const std::string& bytes, const std::string& name, std::string& error);

// Samples a channel at `time` (clamped to its keys): 3 or 4 floats into `out`.
void sampleChannel(const ModelChannel& channel, float time, float out[4]);

// Whether a content path names a model file (.glb or .gltf).
bool isModelPath(const std::string& path);

}  // namespace cm
