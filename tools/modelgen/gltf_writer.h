#pragma once
// The generator's model description and its writer: a .glb file (glTF 2.0, one binary buffer)
// whose bytes depend only on the description, so the same generator run writes the same files.
// Descriptions are in the game's axes (x right, y up, z forward); the writer mirrors x into
// glTF's axes (+x the model's left), so any glTF viewer shows the model the right way round.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace gen {

using cm::Color;
using cm::Quat;
using cm::Vec3;

struct Vertex {
    Vec3 position;
    Vec3 normal;
    float u = 0, v = 0;
    Color color{1, 1, 1, 1};
    uint8_t joints[4] = {0, 0, 0, 0};
    float weights[4] = {1, 0, 0, 0};
};

struct Primitive {
    int material = 0;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;   // counter-clockwise seen from outside
};

struct Mesh {
    std::string name;
    std::vector<Primitive> primitives;
    bool skinned = false;
};

struct Material {
    std::string name;
    Color baseColor{1, 1, 1, 1};
    int image = -1;                 // index into Document::images
    Vec3 emissive;
    enum class Alpha { Opaque, Mask, Blend } alpha = Alpha::Opaque;
    bool doubleSided = false;
};

struct Node {
    std::string name;
    int parent = -1;
    Vec3 translation;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    int mesh = -1;
    int skin = -1;
};

struct Skin {
    std::string name;
    std::vector<int> joints;        // node indices
    std::vector<Vec3> bindPositions;   // world position of each joint at bind (no rotation)
};

struct Channel {
    int node = -1;
    enum class Path { Translation, Rotation } path = Path::Rotation;
    bool step = false;
    std::vector<float> times;
    std::vector<Vec3> translations;
    std::vector<Quat> rotations;
};

struct Clip {
    std::string name;
    std::vector<Channel> channels;
};

struct Document {
    std::vector<Node> nodes;
    std::vector<Mesh> meshes;
    std::vector<Material> materials;
    std::vector<std::string> images;   // URIs relative to the .glb
    std::vector<Skin> skins;
    std::vector<Clip> clips;

    int addNode(const std::string& name, int parent = -1, Vec3 translation = {}, Quat rotation = {});
    int addMesh(Mesh mesh);
    int addMaterial(Material m);
    int findMaterial(const std::string& name) const;
};

// Writes the document; false with `error` when the file cannot be written.
bool writeGlb(const Document& doc, const std::string& path, std::string& error);

// Rounds to 1/4096: tiny floating-point differences between machines vanish from the files.
float quantize(float v);

}  // namespace gen
