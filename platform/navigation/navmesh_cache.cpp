/*
 * Keeps one baked mesh per file, named and stamped with a hash of the bake's input, and hands it
 * back only when stamp, length and checksum agree. A caller computes the key, turns it into a path
 * and tries to read; on a miss it bakes, writes under the same key and then prunes. The layout is
 * 8 bytes of magic, then key, body size and body checksum as 8-byte integers in the machine's byte
 * order, then the serialized mesh from offset 32.
 */
#include "platform/navigation/navmesh_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/storage/atomic_file.h"

namespace cm {

namespace {

// Bump when the baker or the file layout changes what a given input bakes into.
constexpr uint64_t kBakerVersion = 1;
constexpr char kCacheMagic[8] = {'C', 'M', 'N', 'A', 'V', 'C', 'H', 'E'};
constexpr size_t kMaxCacheBytes = 256u << 20;

// Each byte is XORed in before the multiply, so the order of the bytes counts. Changing either
// constant renames every key and fails every stored checksum.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    // Hashes the raw bytes of v, so T must have no padding or pointers, which could differ between
    // equal inputs.
    template <class T>
    void value(const T& v) { bytes(&v, sizeof(T)); }
};

uint64_t checksum(const char* p, size_t n) {
    Fnv f;
    f.bytes(p, n);
    return f.h;
}

}  // namespace

// A field added to the input or the settings must be hashed here too, or a change to it would find
// the old file. The counts go in ahead of the lists so that elements moved from one list to the
// next change the byte stream.
uint64_t navMeshKey(const NavMeshInput& in, const NavMeshBuildSettings& s) {
    Fnv f;
    f.value(kBakerVersion);
    const float settings[] = {s.agentRadius, s.agentHeight, s.agentClimb, s.agentSlope, s.cellSize, s.cellHeight,
                              s.minRegionArea, s.mergeRegionArea, s.maxEdgeLength, s.maxEdgeError,
                              s.detailSampleDistance, s.detailSampleMaxError};
    f.bytes(settings, sizeof(settings));
    f.value(s.tileSize);
    f.value(in.vertices.size());
    if (!in.vertices.empty()) f.bytes(in.vertices.data(), in.vertices.size() * sizeof(Vec3));
    f.value(in.triangles.size());
    if (!in.triangles.empty()) f.bytes(in.triangles.data(), in.triangles.size() * sizeof(int));
    if (!in.walkable.empty()) f.bytes(in.walkable.data(), in.walkable.size());
    f.value(in.volumes.size());
    for (const NavAreaVolume& v : in.volumes) {
        f.value(v.outline.size());
        if (!v.outline.empty()) f.bytes(v.outline.data(), v.outline.size() * sizeof(Vec3));
        f.value(v.minY);
        f.value(v.maxY);
        f.value(v.area);
    }
    f.value(in.seeds.size());
    if (!in.seeds.empty()) f.bytes(in.seeds.data(), in.seeds.size() * sizeof(Vec3));
    return f.h;
}

std::string navMeshCachePath(const std::string& folder, uint64_t key) {
    char name[40];
    std::snprintf(name, sizeof(name), "navmesh-%016llx.bin", static_cast<unsigned long long>(key));
    return folder + "/" + name;
}

std::shared_ptr<NavMesh> readCachedNavMesh(const std::string& path, uint64_t key, std::string& error) {
    error.clear();
    SmallFile f = readSmallFile(path, kMaxCacheBytes);
    if (f.status == SmallFile::Status::Missing) return nullptr;
    if (f.status != SmallFile::Status::Read) {
        error = path + ": " + f.error;
        return nullptr;
    }
    const std::string& t = f.text;
    const size_t header = sizeof(kCacheMagic) + 3 * sizeof(uint64_t);
    uint64_t storedKey = 0, size = 0, sum = 0;
    if (t.size() < header || std::memcmp(t.data(), kCacheMagic, sizeof(kCacheMagic)) != 0) {
        error = path + ": not a cached navigation mesh";
        return nullptr;
    }
    std::memcpy(&storedKey, t.data() + 8, 8);
    std::memcpy(&size, t.data() + 16, 8);
    std::memcpy(&sum, t.data() + 24, 8);
    if (storedKey != key) {
        error = path + ": cached for another scene";
        return nullptr;
    }
    // The header test above keeps this subtraction from wrapping; a file of exactly 32 bytes has a
    // body of 0.
    if (size != t.size() - header || checksum(t.data() + header, t.size() - header) != sum) {
        error = path + ": the cached navigation mesh is damaged";
        return nullptr;
    }
    std::string why;
    auto mesh = NavMesh::deserialize(std::string_view(t).substr(header), why);
    if (!mesh) error = path + ": " + why;
    return mesh;
}

std::string writeCachedNavMesh(const std::string& path, uint64_t key, const NavMesh& mesh) {
    std::string body = mesh.serialize();
    std::string out(kCacheMagic, sizeof(kCacheMagic));
    const uint64_t size = body.size(), sum = checksum(body.data(), body.size());
    // The order of these appends fixes the offsets 8, 16 and 24 that the reader copies from.
    out.append(reinterpret_cast<const char*>(&key), 8);
    out.append(reinterpret_cast<const char*>(&size), 8);
    out.append(reinterpret_cast<const char*>(&sum), 8);
    out += body;
    return replaceFileAtomically(path, out);
}

void pruneNavMeshCache(const std::string& folder, const std::string& exceptPath, size_t keep) {
    namespace fs = std::filesystem;
    // The error_code overloads turn a missing folder into an empty list instead of an exception.
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (name.rfind("navmesh-", 0) != 0 || p.extension() != ".bin") continue;
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        files.emplace_back(fs::last_write_time(p, ec), p);
    }
    if (files.size() <= keep) return;
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Newest come first, so with 10 files and keep at 8 only indices 8 and 9 are candidates.
    // exceptPath is compared as text and spared even there, which can leave keep + 1 files.
    for (size_t i = keep; i < files.size(); ++i)
        if (files[i].second.string() != exceptPath) fs::remove(files[i].second, ec);
}

}  // namespace cm
