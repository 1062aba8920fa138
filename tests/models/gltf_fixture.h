/*
 * Builds a small valid glTF model in memory, lets a test extend or spoil it, and writes it out. A
 * File holds the JSON description and the raw buffer side by side, and the two are tied together
 * by byte offsets and array indices. Each addition appends its bytes at the end, notes where they
 * began, then adds views and accessors that point there, so earlier offsets stay valid. The buffer
 * entry itself is made only when the text is produced, after the last byte is in. The base64
 * encoder serves that step, and the PNG writer supplies a picture for texture tests.
 */
#pragma once
// Small glTF files written by tests: a two-node model with one triangle, which a test may give a
// skin, a texture or a fault before writing it out as .gltf text with its buffer inline.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testgltf {

using json = nlohmann::json;

// Packs three bytes into 24 bits and writes them as four 6-bit characters, highest first. The
// plain model's 44 bytes give 14 full groups and 2 bytes over, so 60 characters ending in one '='.
inline std::string base64(const std::vector<uint8_t>& data) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round to a huge number for an empty or
    // one-byte input.
    for (; i + 2 < data.size(); i += 3) {
        uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        for (int k = 3; k >= 0; --k) out.push_back(table[(v >> (6 * k)) & 63]);
    }
    // One byte left fills two characters, the second padded with zero bits; two left fill three.
    // The '=' signs keep the length a multiple of four.
    if (i + 1 == data.size()) {
        uint32_t v = data[i] << 16;
        out += {table[(v >> 18) & 63], table[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == data.size()) {
        uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        out += {table[(v >> 18) & 63], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
    }
    return out;
}

// A root "Frame" (at glTF x = 1) with a child "Rotor" drawing one triangle.
struct File {
    json doc;
    // Public like `doc`, so a test can change single bytes, for example the first index at offset
    // 36.
    std::vector<uint8_t> bin;

    File() {
        // Nine floats take bytes 0 to 35 and three 16-bit indices bytes 36 to 41. Padding to 44
        // then lets whatever is appended next start on a multiple of four, which glTF requires for
        // float data.
        float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        uint16_t idx[3] = {0, 1, 2};
        append(pos, sizeof pos);
        append(idx, sizeof idx);
        while (bin.size() % 4) bin.push_back(0);
        // json::array is spelled out where a list holds objects, since nlohmann reads bare braces
        // around key and value pairs as an object. Entries refer to each other by position: node 0
        // is "Frame", node 1 "Rotor", accessor 0 the positions and accessor 1 the indices.
        doc = {
            {"asset", {{"version", "2.0"}}},
            {"scene", 0},
            {"scenes", json::array({{{"nodes", {0}}}})},
            {"nodes", json::array({{{"name", "Frame"}, {"translation", {1, 0, 0}}, {"children", {1}}},
                                   {{"name", "Rotor"}, {"mesh", 0}, {"translation", {0, 2, 0}}}})},
            {"meshes", json::array({{{"name", "Blade"},
                                     {"primitives", json::array({{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}})}}})},
            {"bufferViews", json::array({{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
                                         {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 6}}})},
            {"accessors", json::array({{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"},
                                        {"min", {0, 0, 0}}, {"max", {1, 1, 0}}},
                                       {{"bufferView", 1}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}})},
        };
    }

    // Copies the bytes as they lie in memory and adds no padding, so callers must append multiples
    // of four to keep later data aligned.
    void append(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bin.insert(bin.end(), b, b + n);
    }

    // A skin over `joints` new joint nodes under "Frame", and the triangle bound to joint 0.
    void addSkin(int joints) {
        json skinJoints = json::array();
        for (int j = 0; j < joints; ++j) {
            doc["nodes"].push_back({{"name", "Joint" + std::to_string(j)}});
            // Read after the push, so it is the new node's own index: the first joint of a plain
            // model is node 2. It goes both under "Frame" and into the skin's list.
            int index = static_cast<int>(doc["nodes"].size()) - 1;
            doc["nodes"][0]["children"].push_back(index);
            skinJoints.push_back(index);
        }
        // Four joint slots for each of three vertices, all zero. A slot counts within the skin's
        // joint list, so 0 means its first joint and not node 0. The weights give that slot 1 and
        // the rest 0.
        uint8_t jw[12] = {};
        float w[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        size_t jOff = bin.size();
        append(jw, sizeof jw);
        size_t wOff = bin.size();
        append(w, sizeof w);
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", jOff}, {"byteLength", 12}});
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", wOff}, {"byteLength", 48}});
        // Index of the first of the two views just added: 2 on a plain model, 4 if addClip() ran
        // before. Counting back from the end lets the additions be combined in either order.
        int jv = static_cast<int>(doc["bufferViews"].size()) - 2;
        doc["accessors"].push_back({{"bufferView", jv}, {"componentType", 5121}, {"count", 3}, {"type", "VEC4"}});
        doc["accessors"].push_back({{"bufferView", jv + 1}, {"componentType", 5126}, {"count", 3}, {"type", "VEC4"}});
        int ja = static_cast<int>(doc["accessors"].size()) - 2;
        doc["meshes"][0]["primitives"][0]["attributes"]["JOINTS_0"] = ja;
        doc["meshes"][0]["primitives"][0]["attributes"]["WEIGHTS_0"] = ja + 1;
        // Assigned, not appended, so a second call would replace the skin and node 1 can keep
        // pointing at skin 0.
        doc["skins"] = json::array({{{"name", "Skeleton"}, {"joints", skinJoints}}});
        doc["nodes"][1]["skin"] = 0;
    }

    // A material whose base colour comes from the picture at `uri`.
    void addTexture(const std::string& uri) {
        doc["images"] = json::array({{{"uri", uri}}});
        // The chain runs from primitive to material 0, texture 0 and image 0. Each list is
        // replaced as a whole, which keeps these zeros right if the method is called again.
        doc["textures"] = json::array({{{"source", 0}}});
        doc["materials"] = json::array({{{"name", "Painted"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
        doc["meshes"][0]["primitives"][0]["material"] = 0;
    }

    // A clip "spin" turning "Rotor" from no turn to 90 degrees about glTF's y in 2 seconds.
    void addClip() {
        float times[2] = {0, 2};
        // A quaternion holds the sine and cosine of half the angle. For 90 degrees both are those
        // of 45 degrees, sqrt(0.5), stored in x, y, z, w order with y as the axis.
        float s = std::sqrt(0.5f);
        float rot[8] = {0, 0, 0, 1, 0, s, 0, s};
        size_t tOff = bin.size();
        append(times, sizeof times);
        size_t rOff = bin.size();
        append(rot, sizeof rot);
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", tOff}, {"byteLength", 8}});
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", rOff}, {"byteLength", 32}});
        int v = static_cast<int>(doc["bufferViews"].size()) - 2;
        doc["accessors"].push_back({{"bufferView", v}, {"componentType", 5126}, {"count", 2}, {"type", "SCALAR"},
                                    {"min", {0}}, {"max", {2}}});
        doc["accessors"].push_back({{"bufferView", v + 1}, {"componentType", 5126}, {"count", 2}, {"type", "VEC4"}});
        int a = static_cast<int>(doc["accessors"].size()) - 2;
        // The channel names its target by node index, so "Rotor" has to stay node 1.
        doc["animations"] = json::array({{{"name", "spin"},
                                          {"samplers", json::array({{{"input", a}, {"output", a + 1}}})},
                                          {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}}})}}});
    }

    std::string bufferUri;   // where the buffer is read from instead of inline, when set

    std::string text() const {
        // Works on a copy, so `doc` never gains a buffer entry and the same File can be changed
        // and written again. The length is taken now, after the last append, and includes any
        // padding.
        json d = doc;
        d["buffers"] = json::array({{{"byteLength", bin.size()},
                                     {"uri", bufferUri.empty() ? "data:application/octet-stream;base64," + base64(bin) : bufferUri}}});
        return d.dump();
    }

    // The temporary stream closes at the end of the statement, so the file is complete when this
    // returns. The folder must already exist, as a stream does not create it.
    void write(const std::filesystem::path& path) const { std::ofstream(path, std::ios::binary) << text(); }
};

// A 1 x 1 red PNG, written byte by byte.
inline void writeTinyPng(const std::filesystem::path& path) {
    static const uint8_t png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53,
        0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
        0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
        0x44, 0xAE, 0x42, 0x60, 0x82};
    // Binary mode keeps the stream from translating newline bytes inside the picture.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
}

}  // namespace testgltf
