/*
 * Turns the static colliders of the running scene into a navigation mesh and hands it to the
 * navigation world. gather reduces each unmoving solid collider to quads and adds road volumes and
 * seeds; build hashes that input, tries the cache file of that hash, and otherwise bakes, stores
 * and prunes. The scene is gathered even on a cache hit, because the key is computed from it.
 * Starting allows the cache read and Rebuild skips it; given a navigation world, either ends in
 * setMesh or, when the bake fails, in clearMesh.
 */
#include "platform/navigation/surface.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/navigation/navigation_world.h"
#include "platform/navigation/navmesh_cache.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/scenefile/scene_file.h"

namespace cm {

namespace {

// A collider that something moves (a body on it or above it, or a character's capsule) is not
// part of the static scene.
bool moves(const Collider& c) {
    // Climbs from the collider's own object to the root, so a collider three levels below a body
    // counts as moving. Disabled bodies and controllers are passed over, which leaves their
    // colliders static.
    for (const SceneObject* o = &c.object(); o; o = o->parent())
        for (const auto& comp : o->components()) {
            if (auto* rb = dynamic_cast<const RigidBody*>(comp.get()); rb && rb->enabled()) return true;
            if (auto* cc = dynamic_cast<const CharacterController*>(comp.get()); cc && cc->enabled()) return true;
        }
    return false;
}

// Adds the quad a, b, c, d (in order round its edge) facing away from `inside`.
void addQuad(NavMeshInput& in, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 inside) {
    Vec3 n = cross(b - a, c - a);
    Vec3 out = (a + c) * 0.5f - inside;
    // Swapping b and d reverses the winding. The ground plane below, unrotated, starts with b - a
    // = (1000, 0, 0) and c - a = (1000, 0, 1000), whose cross product points down while `out`
    // points up; after the swap the face looks up.
    if (dot(n, out) < 0) std::swap(b, d);
    in.addTriangle(a, b, c, true);
    in.addTriangle(a, c, d, true);
}

// A box of half-size `half` (object axes) about `localCentre`, in world space.
void addBox(NavMeshInput& in, const Transform& t, Vec3 localCentre, Vec3 half) {
    const Vec3 s = t.lossyScale();
    const Quat r = t.rotation();
    const Vec3 p = t.position();
    Vec3 corner[8];
    // Bit 0 of i picks the side in x, bit 1 in y and bit 2 in z: corner 5 is +x, -y, +z.
    for (int i = 0; i < 8; ++i) {
        Vec3 local{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z};
        corner[i] = p + r * scale(s, localCentre + local);
    }
    // The centre tells addQuad which way is out, so a negative scale, which mirrors the corners,
    // still gives outward faces. Each face must list its corners round the edge, neighbours
    // differing in one bit, or its two triangles would not tile it.
    const Vec3 mid = p + r * scale(s, localCentre);
    // Faces by corner bits: -x, +x, -y, +y, -z, +z.
    addQuad(in, corner[0], corner[2], corner[6], corner[4], mid);
    addQuad(in, corner[1], corner[3], corner[7], corner[5], mid);
    addQuad(in, corner[0], corner[1], corner[5], corner[4], mid);
    addQuad(in, corner[2], corner[3], corner[7], corner[6], mid);
    addQuad(in, corner[0], corner[1], corner[3], corner[2], mid);
    addQuad(in, corner[4], corner[5], corner[7], corner[6], mid);
}

void addCollider(NavMeshInput& in, const Collider& c) {
    const Transform& t = c.object().transform();
    const ColliderShapeSpec spec = c.shapeSpec();
    switch (spec.kind) {
    case ColliderShape::Box:
        addBox(in, t, c.center, spec.size * 0.5f);
        break;
    // A ball becomes its bounding cube: radius 1 gives a block 2 wide with a flat top.
    case ColliderShape::Sphere:
        addBox(in, t, c.center, Vec3{spec.radius, spec.radius, spec.radius});
        break;
    case ColliderShape::Capsule: {
        Vec3 half{spec.radius, spec.radius, spec.radius};
        // The box is never shorter than the round ends: height 2 with radius 0.5 reaches 1 along
        // the axis, while height 0.6 still reaches 0.5.
        float along = std::max(spec.height * 0.5f, spec.radius);
        (spec.direction == 0 ? half.x : spec.direction == 2 ? half.z : half.y) = along;
        addBox(in, t, c.center, half);
        break;
    }
    case ColliderShape::Plane: {
        // An endless ground plane: a square a kilometre across under the object.
        const Quat r = t.rotation();
        const Vec3 p = t.position();
        const float k = 500;
        addQuad(in, p + r * Vec3{-k, 0, -k}, p + r * Vec3{k, 0, -k}, p + r * Vec3{k, 0, k}, p + r * Vec3{-k, 0, k},
                p - r * Vec3::up());
        break;
    }
    case ColliderShape::Controller:
        break;
    }
}

}  // namespace

// Fields not copied here, such as mergeRegionArea and the detail sampling, keep the defaults of
// NavMeshBuildSettings.
NavMeshBuildSettings NavMeshSurface::settings() const {
    NavMeshBuildSettings s;
    s.agentRadius = agentRadius;
    s.agentHeight = agentHeight;
    s.agentClimb = agentClimb;
    s.agentSlope = agentSlope;
    s.cellSize = cellSize;
    s.cellHeight = cellHeight;
    s.tileSize = tileSize;
    s.minRegionArea = minRegionArea;
    return s;
}

NavMeshInput NavMeshSurface::gather() const {
    NavMeshInput in;
    // The key depends on the order in which triangles are added, so another visiting order names
    // another cache file for the same geometry.
    engine().forEachObject([&](SceneObject& o) {
        if (o.isDestroyed() || o.isTemplate() || !o.activeInHierarchy()) return;
        for (const auto& comp : o.components()) {
            auto* c = dynamic_cast<const Collider*>(comp.get());
            if (!c || !c->enabled() || c->isTrigger || dynamic_cast<const CharacterController*>(c) || moves(*c)) continue;
            addCollider(in, *c);
        }
    });
    addRoads(in);
    // Added unconditionally, so the seed list is never empty and the bake's connectivity rule
    // applies even when the `seeds` field is empty.
    in.seeds.push_back(transform().position());
    for (const Vec3& s : seeds) in.seeds.push_back(s);
    return in;
}

// The carriageways of the road network, node to node, each reaching half its width past its
// ends so that junctions are road too.
void NavMeshSurface::addRoads(NavMeshInput& in) const {
    if (roads.empty()) return;
    auto* loader = dynamic_cast<SceneFileLoader*>(engine().sceneLoader());
    std::string text, why;
    std::string path = loader ? loader->resolvePath(roads, &why) : std::string();
    if (path.empty() || !readTextFile(path, text, &why)) {
        engine().log.error(engine().describe(*this) + ": cannot read the road network " + roads + (why.empty() ? "" : ": " + why));
        return;
    }
    try {
        nlohmann::json j = nlohmann::json::parse(text, nullptr, true, true);
        std::map<std::string, Vec3> nodes;
        for (const auto& n : j.at("nodes")) {
            const auto& p = n.at("position");
            nodes[n.at("id").get<std::string>()] = Vec3{p.at(0).get<float>(), p.at(1).get<float>(), p.at(2).get<float>()};
        }
        for (const auto& r : j.at("roads")) {
            auto a = nodes.find(r.at("from").get<std::string>()), b = nodes.find(r.at("to").get<std::string>());
            if (a == nodes.end() || b == nodes.end()) throw std::runtime_error("a road names a node that does not exist");
            const float width = r.value("width", 10.0f);
            Vec3 d{b->second.x - a->second.x, 0, b->second.z - a->second.z};
            // Ends closer than about 0.001 in x and z give no usable direction to normalise, and a
            // width of 0 or less covers no ground.
            if (d.lengthSquared() < 1e-6f || !(width > 0)) continue;
            d = d.normalized();
            // For a road from (0, 0, 0) to (20, 0, 0) of width 10, side is (0, 0, -5) and ext is
            // (5, 0, 0), so the outline runs from x = -5 to 25 and z = -5 to 5.
            const Vec3 side = Vec3{d.z, 0, -d.x} * (width * 0.5f), ext = d * (width * 0.5f);
            NavAreaVolume v;
            Vec3 from = a->second - ext, to = b->second + ext;
            v.outline = {from - side, to - side, to + side, from + side};
            // Nodes at heights 3 and 5 give the range 2 to 7, which covers the slope between them
            // but leaves ground far below a bridge unmarked.
            v.minY = std::min(a->second.y, b->second.y) - 1;
            v.maxY = std::max(a->second.y, b->second.y) + 2;
            v.area = kNavAreaRoad;
            in.volumes.push_back(std::move(v));
        }
    } catch (const std::exception& e) {
        // One bad entry discards every road, and the bake goes on without them. Clearing the whole
        // list relies on gather having added no other volumes before this call.
        in.volumes.clear();
        engine().log.error(engine().describe(*this) + ": the road network " + roads + " cannot be read: " + e.what());
    }
}

void NavMeshSurface::onStart() { build(true); }

void NavMeshSurface::onDestroyed() {
    if (auto* w = NavigationWorld::of(engine())) w->clearMesh(this);
}

// Still writes its result to the cache when that is on, replacing the file if the input is
// unchanged.
void NavMeshSurface::Rebuild() { build(false); }

void NavMeshSurface::build(bool readCache) {
    NavigationWorld* world = NavigationWorld::of(engine());
    if (!world) return;
    source_.clear();
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    NavMeshInput in = gather();
    const NavMeshBuildSettings s = settings();
    const uint64_t key = navMeshKey(in, s);
    // Indexed by area: 0 is Walkable, 1 is Road. The costs are not part of the key, so a new
    // roadCost reuses the cached mesh.
    const std::vector<float> costs{1.0f, roadCost > 0 ? roadCost : 1.0f};
    const bool cached = useCache && !world->cacheFolder.empty();
    cacheFile_ = cached ? navMeshCachePath(world->cacheFolder, key) : std::string();
    Log& log = engine().log;
    if (cached && readCache) {
        std::string why;
        if (auto mesh = readCachedNavMesh(cacheFile_, key, why)) {
            milliseconds_ = elapsed();
            source_ = "cache";
            ++world->cacheReads;
            // One fixed line, for scripts to wait for; the file is the surface's cacheFile().
            log.info("navigation mesh read from the cache");
            world->setMesh(std::move(mesh), costs, this);
            return;
        }
        // An empty `why` means there was no file, an ordinary miss that needs no warning.
        if (!why.empty()) log.warning("navigation mesh: " + why + "; baking it anew");
    }
    std::string error;
    auto mesh = NavMesh::bake(in, s, error);
    if (!mesh) {
        log.error(engine().describe(*this) + ": " + error);
        world->clearMesh(this);
        return;
    }
    // Taken before the cache write, so the time covers gathering, hashing, a failed cache read and
    // the bake, but not the storing.
    milliseconds_ = elapsed();
    source_ = "baked";
    ++world->bakes;
    // One fixed line like the cache's, then what was baked.
    log.info("navigation mesh baked");
    char line[160];
    std::snprintf(line, sizeof(line), "navigation mesh: %d tiles, %d polygons, %zu triangles in %.0f ms",
                  mesh->tileCount(), mesh->polygonCount(), in.triangleCount(), milliseconds_);
    std::string text = line;
    if (cached) {
        if (std::string e = writeCachedNavMesh(cacheFile_, key, *mesh); !e.empty()) {
            log.warning("navigation mesh: cannot keep it in the cache: " + e);
        } else {
            text += ", kept in the cache (" + cacheFile_ + ")";
            pruneNavMeshCache(world->cacheFolder, cacheFile_);
        }
    }
    log.info(text);
    // Comes last because the move empties `mesh`, which the log line and the cache write still
    // need.
    world->setMesh(std::move(mesh), costs, this);
}

void NavMeshSurface::registerType(TypeRegistration<NavMeshSurface>& type) {
    type.field("agentRadius", &NavMeshSurface::agentRadius)
        .field("agentHeight", &NavMeshSurface::agentHeight)
        .field("agentClimb", &NavMeshSurface::agentClimb)
        .field("agentSlope", &NavMeshSurface::agentSlope)
        .field("cellSize", &NavMeshSurface::cellSize)
        .field("cellHeight", &NavMeshSurface::cellHeight)
        .field("tileSize", &NavMeshSurface::tileSize)
        .field("minRegionArea", &NavMeshSurface::minRegionArea)
        .field("roads", &NavMeshSurface::roads)
        .field("roadCost", &NavMeshSurface::roadCost)
        .field("seeds", &NavMeshSurface::seeds)
        .field("useCache", &NavMeshSurface::useCache)
        .property("source", &NavMeshSurface::source)
        .op("Rebuild", &NavMeshSurface::Rebuild)
        .check([](const NavMeshSurface& s) {
            // The first problem found is returned, an empty text meaning none. The negated tests
            // also refuse NaN, since !(NaN > 0.01) is true.
            if (!(s.cellSize > 0.01f)) return "field 'cellSize': must be more than 0.01";
            if (!(s.cellHeight > 0.01f)) return "field 'cellHeight': must be more than 0.01";
            if (s.tileSize < 16 || s.tileSize > 1024) return "field 'tileSize': must be 16 to 1024";
            if (!(s.agentRadius >= 0)) return "field 'agentRadius': must be 0 or more";
            if (!(s.agentHeight > 0)) return "field 'agentHeight': must be greater than 0";
            if (!(s.agentSlope >= 0 && s.agentSlope < 90)) return "field 'agentSlope': must be 0 to 90";
            return "";
        });
}

}  // namespace cm
