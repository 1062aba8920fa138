// Any bytes as a glTF model (.glb or .gltf text): either a model comes back whose every index,
// joint and node number stays inside what it indexes, or the file is refused with a message
// naming it.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/models/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto model = cm::loadModelBytes(bytes, "fuzzed.glb", error);
    if (!model) {
        if (error.rfind("fuzzed.glb: ", 0) != 0) fuzz::failure("a refusal that does not name the file", error);
        return 0;
    }
    const cm::Model& m = *model;
    for (const auto& n : m.nodes) {
        if (n.parent >= static_cast<int>(m.nodes.size())) fuzz::failure("a parent out of range", n.name);
        if (n.mesh >= static_cast<int>(m.meshes.size())) fuzz::failure("a mesh out of range", n.name);
        if (n.skin >= static_cast<int>(m.skins.size())) fuzz::failure("a skin out of range", n.name);
    }
    for (const auto& mesh : m.meshes)
        for (const auto& p : mesh.primitives) {
            for (uint32_t i : p.indices)
                if (i >= p.vertexCount()) fuzz::failure("an index out of range", mesh.name);
            if (p.normals.size() != p.positions.size()) fuzz::failure("normals of another count", mesh.name);
            if (p.material >= static_cast<int>(m.materials.size())) fuzz::failure("a material out of range", mesh.name);
        }
    for (const auto& s : m.skins)
        if (s.joints.size() > static_cast<size_t>(cm::kMaxSkinJoints)) fuzz::failure("a skin over 64 joints", s.name);
    for (const auto& c : m.clips)
        for (const auto& ch : c.channels) {
            float out[4];
            cm::sampleChannel(ch, c.length * 0.5f, out);
            cm::sampleChannel(ch, c.length + 1, out);
        }
    return 0;
}
