#pragma once
// Baked navigation meshes kept in the user's cache folder between runs, one file per scene
// geometry: its name carries a hash of the input and the settings, so a changed scene (or new
// settings, or a new format) names another file and bakes anew. Files are written through the
// project's atomic-write helper and checked when read (a checksum over the mesh), so a torn or
// tampered file is baked over, never trusted.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/navigation/navmesh.h"

namespace cm {

// The hash of everything a bake depends on.
uint64_t navMeshKey(const NavMeshInput& input, const NavMeshBuildSettings& settings);
// "<folder>/navmesh-<16 hex digits>.bin"
std::string navMeshCachePath(const std::string& folder, uint64_t key);

// The mesh kept at `path` for `key`; null when there is none (`error` empty) or when the file
// cannot be used (`error` says why).
std::shared_ptr<NavMesh> readCachedNavMesh(const std::string& path, uint64_t key, std::string& error);
// Keeps `mesh` at `path`. Returns an error text, empty on success.
std::string writeCachedNavMesh(const std::string& path, uint64_t key, const NavMesh& mesh);
// Removes all but the `keep` most recent cached meshes of `folder` (and never `exceptPath`).
void pruneNavMeshCache(const std::string& folder, const std::string& exceptPath, size_t keep = 8);

}  // namespace cm
