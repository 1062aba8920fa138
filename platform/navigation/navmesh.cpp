/*
 * Turns loose triangles into a tiled Detour navigation mesh, stores it as bytes and answers point
 * and area questions about it. bake checks the settings and input, lets a TileBaker run Recast on
 * the tiles from a few threads, then adds the results to one dtNavMesh, opens a query on it and,
 * when seeds are given, strips the flags from ground they cannot reach. serialize and deserialize
 * carry the finished tiles, so a loaded mesh skips the Recast work. The mesh, its query, the
 * bounds and the cached triangulation live in MeshImpl. A polygon whose flags are 0 still exists
 * in its tile, but lookups, the triangulation and the polygon count pass over it.
 */
#include "platform/navigation/navmesh.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <deque>
#include <thread>

#include "platform/navigation/detour_internal.h"

namespace cm {

using namespace nav_detail;

// Gives the triangle three vertices of its own, shared with no other, so the third triangle added
// to an empty input gets indices 6, 7, 8. walkable holds one entry per triangle, not per index,
// and bake refuses input where the two lists disagree.
void NavMeshInput::addTriangle(Vec3 a, Vec3 b, Vec3 c, bool canWalk) {
    const int base = static_cast<int>(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    triangles.insert(triangles.end(), {base, base + 1, base + 2});
    walkable.push_back(canWalk ? 1 : 0);
}

namespace nav_detail {

// Needs the mesh to be set up already, because the query keeps a pointer to it. 4096 is the size
// of the query's pool of search nodes, which limits how far one path search can spread.
bool MeshImpl::initQuery() {
    query.reset(dtAllocNavMeshQuery());
    return query && dtStatusSucceed(query->init(mesh.get(), 4096));
}

}  // namespace nav_detail

namespace {

// Recast's area ids: the slope test marks ground RC_WALKABLE_AREA, which is our area 0; a
// volume's area k (1 .. 15) is Recast's k + 1, so that 0 stays Recast's "not walkable".
unsigned char recastArea(int area) {
    // Area 3 becomes 4 and area 15 becomes 16; anything above 15 is treated as 15, and anything at
    // or below the walkable area gets the slope test's own id.
    return area <= kNavAreaWalkable ? RC_WALKABLE_AREA : static_cast<unsigned char>(std::min(area, 15) + 1);
}
// The inverse of recastArea: 4 gives 3 again. RC_WALKABLE_AREA has to be tested first, since the
// clamp would otherwise turn it into 15.
int areaOfRecast(unsigned char id) { return id == RC_WALKABLE_AREA ? kNavAreaWalkable : std::clamp(id - 1, 0, 15); }

// The smallest power of two that is not below v: 5 gives 8, 8 gives 8, and 0 or 1 gives 1.
int nextPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}
// The position of the highest set bit for v of 1 or more: 8 gives 3, and 9 gives 3 too.
int log2Floor(int v) {
    int r = 0;
    while ((1 << (r + 1)) <= v) ++r;
    return r;
}

// Owns one Recast object and frees it with the function named in the type, so the many early
// returns in TileBaker::build release what they had allocated. The operators do not test for null;
// callers look at p first.
template <class T, void (*Free)(T*)>
struct RecastPtr {
    T* p = nullptr;
    explicit RecastPtr(T* t) : p(t) {}
    ~RecastPtr() { if (p) Free(p); }
    RecastPtr(const RecastPtr&) = delete;
    RecastPtr& operator=(const RecastPtr&) = delete;
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
};
using Heightfield = RecastPtr<rcHeightfield, rcFreeHeightField>;
using CompactHeightfield = RecastPtr<rcCompactHeightfield, rcFreeCompactHeightfield>;
using ContourSet = RecastPtr<rcContourSet, rcFreeContourSet>;
using PolyMesh = RecastPtr<rcPolyMesh, rcFreePolyMesh>;
using PolyMeshDetail = RecastPtr<rcPolyMeshDetail, rcFreePolyMeshDetail>;

// Returns an empty string when the settings are usable, otherwise the reason they are not. The
// float tests are written as !(x > limit) so that NaN, which fails every comparison, is refused as
// well.
std::string checkSettings(const NavMeshBuildSettings& s) {
    if (!(s.cellSize > 0.01f)) return "cell size must be more than 0.01";
    if (!(s.cellHeight > 0.01f)) return "cell height must be more than 0.01";
    if (s.tileSize < 16 || s.tileSize > 1024) return "tile size must be 16 to 1024 cells";
    if (!(s.agentRadius >= 0)) return "agent radius must be 0 or more";
    if (!(s.agentHeight > 0)) return "agent height must be more than 0";
    if (!(s.agentClimb >= 0)) return "agent climb must be 0 or more";
    if (!(s.agentSlope >= 0 && s.agentSlope < 90)) return "agent slope must be 0 to 90 degrees";
    return "";
}

// Builds one tile: the triangles that touch it (with a border, so tiles meet cleanly) through
// Recast's stages, into Detour tile data. Returns null for a tile with nothing walkable.
class TileBaker {
public:
    // Does the work that the tiles share: converts the settings to cells, runs the slope test and
    // sorts triangles into tiles. It keeps references to the input and the settings, so both must
    // outlive the baker.
    TileBaker(const NavMeshInput& in, const NavMeshBuildSettings& s, const float* bmin, const float* bmax)
        : in_(in), s_(s) {
        rcVcopy(bmin_, bmin);
        rcVcopy(bmax_, bmax);
        cfg_.cs = s.cellSize;
        cfg_.ch = s.cellHeight;
        cfg_.walkableSlopeAngle = s.agentSlope;
        // Height and radius round up and climb rounds down, so rounding to cells never lets an
        // agent through where its real size would not fit. With cells 0.25 high, a height of 2.1
        // becomes 9 cells and a climb of 0.9 becomes 3.
        cfg_.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
        cfg_.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
        cfg_.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
        cfg_.maxEdgeLen = static_cast<int>(s.maxEdgeLength / s.cellSize);
        cfg_.maxSimplificationError = s.maxEdgeError;
        // The settings give region areas in square world units and Recast wants a number of cells:
        // 2 square units with cells of 0.25 is 2 / 0.0625 = 32 cells.
        cfg_.minRegionArea = static_cast<int>(s.minRegionArea / (s.cellSize * s.cellSize));
        cfg_.mergeRegionArea = static_cast<int>(s.mergeRegionArea / (s.cellSize * s.cellSize));
        // Six is also the most vertices Detour allows in a polygon; packing a tile fails with
        // more.
        cfg_.maxVertsPerPoly = 6;
        cfg_.tileSize = s.tileSize;
        // The border must be wider than the erosion radius, or the artificial edge of the tile
        // would be eroded as if it were a wall and leave gaps between tiles. With radius 0.5 and
        // cells of 0.25 it is 2 + 3 = 5 cells, so a 64 cell tile is rasterized as 74 by 74.
        cfg_.borderSize = cfg_.walkableRadius + 3;
        cfg_.width = cfg_.tileSize + cfg_.borderSize * 2;
        cfg_.height = cfg_.width;
        // A sampling distance of 0 turns the extra height samples off; spacing finer than about
        // one cell would add samples without adding detail.
        cfg_.detailSampleDist = s.detailSampleDistance < 0.9f * s.cellSize ? 0 : s.detailSampleDistance;
        cfg_.detailSampleMaxError = s.detailSampleMaxError;

        // The slope test, once for all triangles; obstacles never become ground.
        const int nt = static_cast<int>(in.triangleCount());
        // rcMarkWalkableTriangles writes to the triangles that pass the slope test and leaves the
        // others alone, so the array must start as not walkable.
        areas_.assign(static_cast<size_t>(nt), RC_NULL_AREA);
        rcContext ctx(false);
        // The vertices are handed over as one flat float array, which relies on Vec3 being exactly
        // three packed floats.
        rcMarkWalkableTriangles(&ctx, cfg_.walkableSlopeAngle, &in.vertices[0].x, static_cast<int>(in.vertices.size()),
                                in.triangles.data(), nt, areas_.data());
        // This has to follow the slope test, which would mark a flat obstacle top as ground. The
        // triangle itself stays in the lists and is still rasterized, so it takes up space and
        // blocks what it covers.
        for (int i = 0; i < nt; ++i)
            if (!in.walkable[static_cast<size_t>(i)]) areas_[static_cast<size_t>(i)] = RC_NULL_AREA;

        // Which triangles touch which tile (with its border).
        const float tileWorld = s.tileSize * s.cellSize;
        // At least one tile, even for geometry with no extent along an axis. With tiles 16 units
        // wide, a scene 40 units across needs ceil(2.5) = 3.
        tilesX_ = std::max(1, static_cast<int>(std::ceil((bmax_[0] - bmin_[0]) / tileWorld)));
        tilesZ_ = std::max(1, static_cast<int>(std::ceil((bmax_[2] - bmin_[2]) / tileWorld)));
        tileTriangles_.resize(static_cast<size_t>(tilesX_ * tilesZ_));
        const float border = cfg_.borderSize * s.cellSize;
        for (int t = 0; t < nt; ++t) {
            float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
            for (int k = 0; k < 3; ++k) {
                const Vec3& v = in.vertices[static_cast<size_t>(in.triangles[static_cast<size_t>(t * 3 + k)])];
                lo[0] = std::min(lo[0], v.x), hi[0] = std::max(hi[0], v.x);
                lo[1] = std::min(lo[1], v.z), hi[1] = std::max(hi[1], v.z);
            }
            // Uses the triangle's bounding box, so a tile may list a triangle that does not quite
            // touch it, which costs a little time and changes nothing. With 16 unit tiles and a
            // border of 1.25, a triangle from x = 10 to 15 also goes to tile 1, since floor(16.25
            // / 16) = 1. The clamp keeps geometry on the far bound, and borders reaching outside
            // the grid, in existing tiles.
            int x0 = std::clamp(static_cast<int>(std::floor((lo[0] - border - bmin_[0]) / tileWorld)), 0, tilesX_ - 1);
            int x1 = std::clamp(static_cast<int>(std::floor((hi[0] + border - bmin_[0]) / tileWorld)), 0, tilesX_ - 1);
            int z0 = std::clamp(static_cast<int>(std::floor((lo[1] - border - bmin_[2]) / tileWorld)), 0, tilesZ_ - 1);
            int z1 = std::clamp(static_cast<int>(std::floor((hi[1] + border - bmin_[2]) / tileWorld)), 0, tilesZ_ - 1);
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x) tileTriangles_[static_cast<size_t>(z * tilesX_ + x)].push_back(t);
        }
    }

    int tilesX() const { return tilesX_; }
    int tilesZ() const { return tilesZ_; }
    float tileWorld() const { return s_.tileSize * s_.cellSize; }

    // Safe to call from several threads at once: each call keeps its own scratch.
    unsigned char* build(int tx, int tz, int& dataSize, std::string& error) const {
        rcContext ctx(false);
        std::vector<int> tris;
        std::vector<unsigned char> triAreas;
        std::vector<float> points;
        // There are three outcomes: data with its size, which the caller then owns and must
        // release with dtFree or give to a mesh; null with error untouched, for a tile with
        // nothing to walk on; and null with error set, for a failure.
        dataSize = 0;
        const std::vector<int>& list = tileTriangles_[static_cast<size_t>(tz * tilesX_ + tx)];
        if (list.empty()) return nullptr;
        // A copy, because the bounds below differ per tile and cfg_ is shared by the threads.
        rcConfig cfg = cfg_;
        const float tw = tileWorld();
        cfg.bmin[0] = bmin_[0] + tx * tw;
        cfg.bmin[1] = bmin_[1];
        cfg.bmin[2] = bmin_[2] + tz * tw;
        cfg.bmax[0] = bmin_[0] + (tx + 1) * tw;
        cfg.bmax[1] = bmax_[1];
        cfg.bmax[2] = bmin_[2] + (tz + 1) * tw;
        const float border = cfg.borderSize * cfg.cs;
        // Width and height in cfg_ already count the border cells, so the bounds must grow by the
        // same amount on both sides. Height is not tiled and keeps the scene's full range.
        cfg.bmin[0] -= border, cfg.bmin[2] -= border;
        cfg.bmax[0] += border, cfg.bmax[2] += border;

        tris.clear();
        triAreas.clear();
        bool anyWalkable = false;
        for (int t : list) {
            for (int k = 0; k < 3; ++k) tris.push_back(in_.triangles[static_cast<size_t>(t * 3 + k)]);
            triAreas.push_back(areas_[static_cast<size_t>(t)]);
            anyWalkable = anyWalkable || areas_[static_cast<size_t>(t)] != RC_NULL_AREA;
        }
        // Obstacles alone cannot produce a polygon, so the costly stages are skipped.
        if (!anyWalkable) return nullptr;

        Heightfield solid(rcAllocHeightfield());
        if (!solid.p || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
            error = "out of memory for a tile's heightfield";
            return nullptr;
        }
        if (!rcRasterizeTriangles(&ctx, &in_.vertices[0].x, static_cast<int>(in_.vertices.size()), tris.data(),
                                  triAreas.data(), static_cast<int>(triAreas.size()), *solid, cfg.walkableClimb)) {
            error = "cannot rasterize a tile's triangles";
            return nullptr;
        }
        // The order matters: the first filter can make a low step walkable again, so it must run
        // before the ledge and headroom filters, whose verdicts it would otherwise undo.
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

        CompactHeightfield chf(rcAllocCompactHeightfield());
        if (!chf.p || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) {
            error = "cannot build a tile's compact heightfield";
            return nullptr;
        }
        if (chf->spanCount == 0) return nullptr;
        // Pulls the walkable area back from walls and edges by the agent's radius, so a point on
        // the finished mesh is a place for the agent's centre.
        if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) {
            error = "cannot erode a tile's walkable area";
            return nullptr;
        }
        // Volumes are stamped after the erosion, so their outlines are not shrunk by the agent's
        // radius. Marking changes ground that is still walkable and cannot bring back ground
        // already ruled out. Where two volumes overlap, the later one in the list wins.
        for (const NavAreaVolume& v : in_.volumes) {
            if (v.outline.size() < 3) continue;
            float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
            points.clear();
            for (const Vec3& p : v.outline) {
                points.insert(points.end(), {p.x, v.minY, p.z});
                lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
                lo[1] = std::min(lo[1], p.z), hi[1] = std::max(hi[1], p.z);
            }
            // The test uses the bounds with the border, so neighbouring tiles see the same areas
            // along their common edge.
            if (hi[0] < cfg.bmin[0] || lo[0] > cfg.bmax[0] || hi[1] < cfg.bmin[2] || lo[1] > cfg.bmax[2]) continue;
            rcMarkConvexPolyArea(&ctx, points.data(), static_cast<int>(v.outline.size()), v.minY, v.maxY,
                                 recastArea(v.area), *chf);
        }
        // The region builder grows its regions from the distance field, so that must be built
        // first. Passing the border size keeps the border cells out of the regions, and the
        // polygons end at the tile's real edge.
        if (!rcBuildDistanceField(&ctx, *chf) ||
            !rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
            error = "cannot build a tile's regions";
            return nullptr;
        }
        ContourSet cset(rcAllocContourSet());
        if (!cset.p || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
            error = "cannot build a tile's contours";
            return nullptr;
        }
        if (cset->nconts == 0) return nullptr;
        PolyMesh pmesh(rcAllocPolyMesh());
        if (!pmesh.p || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) {
            error = "cannot build a tile's polygons";
            return nullptr;
        }
        PolyMeshDetail dmesh(rcAllocPolyMeshDetail());
        if (!dmesh.p || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
            error = "cannot build a tile's detail mesh";
            return nullptr;
        }
        if (pmesh->npolys == 0) return nullptr;
        // Vertex indices are 16 bit and 0xffff is reserved. Packing would fail on this too, but
        // here the message can tell the user what to change.
        if (pmesh->nverts >= 0xffff) {
            error = "a tile has too many vertices: use smaller tiles";
            return nullptr;
        }
        // Puts our own area numbers in place of Recast's before packing, so what Detour later
        // reports needs no translation. The flags must be filled in as well, because a polygon
        // without any is passed over by the query filters.
        for (int i = 0; i < pmesh->npolys; ++i) {
            int area = areaOfRecast(pmesh->areas[i]);
            pmesh->areas[i] = static_cast<unsigned char>(area);
            pmesh->flags[i] = flagsForArea(area);
        }

        dtNavMeshCreateParams params;
        // Fields not set below, such as those for off-mesh connections, must read as zero or null.
        std::memset(&params, 0, sizeof(params));
        params.verts = pmesh->verts;
        params.vertCount = pmesh->nverts;
        params.polys = pmesh->polys;
        params.polyAreas = pmesh->areas;
        params.polyFlags = pmesh->flags;
        params.polyCount = pmesh->npolys;
        params.nvp = pmesh->nvp;
        params.detailMeshes = dmesh->meshes;
        params.detailVerts = dmesh->verts;
        params.detailVertsCount = dmesh->nverts;
        params.detailTris = dmesh->tris;
        params.detailTriCount = dmesh->ntris;
        // These three are in world units, unlike the cell counts in cfg.
        params.walkableHeight = s_.agentHeight;
        params.walkableRadius = s_.agentRadius;
        params.walkableClimb = s_.agentClimb;
        params.tileX = tx;
        // Detour's tile grid is flat and calls its second axis y; here that is z.
        params.tileY = tz;
        params.tileLayer = 0;
        // Recast has already taken the border off these bounds, so they match the tile's place in
        // the grid, unlike cfg.bmin and cfg.bmax.
        rcVcopy(params.bmin, pmesh->bmin);
        rcVcopy(params.bmax, pmesh->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
            error = "cannot pack a tile";
            return nullptr;
        }
        return data;
    }

private:
    const NavMeshInput& in_;
    const NavMeshBuildSettings& s_;
    rcConfig cfg_{};
    float bmin_[3], bmax_[3];
    int tilesX_ = 1, tilesZ_ = 1;
    // Filled by the constructor and only read by build, which is what lets threads share one
    // baker.
    std::vector<unsigned char> areas_;
    std::vector<std::vector<int>> tileTriangles_;
};

// Takes every flag off the polygons no seed point reaches, walking polygon links (across tiles
// too) from the polygon under each seed.
void keepReachable(dtNavMesh& nav, dtNavMeshQuery& query, const std::vector<Vec3>& seeds) {
    // The public getTile is the const one, so tiles are read through a const reference.
    const dtNavMesh& cnav = nav;
    const int maxTiles = nav.getMaxTiles();
    // One mark per polygon, indexed by tile slot and then by polygon; an empty slot keeps an empty
    // list, which mark refuses.
    std::vector<std::vector<uint8_t>> seen(static_cast<size_t>(maxTiles));
    for (int i = 0; i < maxTiles; ++i) {
        const dtMeshTile* tile = cnav.getTile(i);
        if (tile && tile->header) seen[static_cast<size_t>(i)].assign(static_cast<size_t>(tile->header->polyCount), 0);
    }
    dtQueryFilter all;
    all.setIncludeFlags(0xffff);
    std::deque<dtPolyRef> open;
    // Half extents: a seed looks 2 units to each side and 4 up and down. A seed that finds nothing
    // is ignored, and if none finds a polygon the whole mesh loses its flags.
    const float reach[3] = {2, 4, 2};
    // Marks when queuing rather than when visiting, so a polygon enters the queue once and the
    // loop ends even though links run both ways.
    auto mark = [&](dtPolyRef ref) {
        unsigned int it = nav.decodePolyIdTile(ref), ip = nav.decodePolyIdPoly(ref);
        if (it >= seen.size() || ip >= seen[it].size() || seen[it][ip]) return;
        seen[it][ip] = 1;
        open.push_back(ref);
    };
    for (const Vec3& s : seeds) {
        dtPolyRef ref = 0;
        float pt[3];
        if (dtStatusSucceed(query.findNearestPoly(toDt(s), reach, &all, &ref, pt)) && ref) mark(ref);
    }
    while (!open.empty()) {
        dtPolyRef ref = open.front();
        open.pop_front();
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        // The unchecked lookup is enough, because the references come from this mesh's own query
        // and links and no tile is removed meanwhile.
        nav.getTileAndPolyByRefUnsafe(ref, &tile, &poly);
        for (unsigned int k = poly->firstLink; k != DT_NULL_LINK; k = tile->links[k].next)
            if (tile->links[k].ref) mark(tile->links[k].ref);
    }
    for (int i = 0; i < maxTiles; ++i) {
        const dtMeshTile* tile = cnav.getTile(i);
        if (!tile || !tile->header) continue;
        const dtPolyRef base = nav.getPolyRefBase(tile);
        // The polygons stay in place with flags 0, which hides them from filters. The flags are
        // part of the tile's data block, so serialize keeps the result.
        for (int p = 0; p < tile->header->polyCount; ++p)
            if (!seen[static_cast<size_t>(i)][static_cast<size_t>(p)]) nav.setPolyFlags(base | static_cast<dtPolyRef>(p), 0);
    }
}

// ---- bytes ------------------------------------------------------------------------------------

constexpr char kMagic[8] = {'C', 'M', 'N', 'A', 'V', 'M', 'S', 'H'};
// deserialize refuses any other number, so a change to the byte layout needs a new one here.
constexpr uint32_t kFormat = 1;

// Copies the value's raw bytes in this machine's own layout and byte order, so it suits plain
// types without pointers.
template <class T>
void put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof(T));
}
// Reads what put wrote and moves the view past it. When too few bytes are left it returns false
// and changes neither argument.
template <class T>
bool take(std::string_view& in, T& v) {
    if (in.size() < sizeof(T)) return false;
    std::memcpy(&v, in.data(), sizeof(T));
    in.remove_prefix(sizeof(T));
    return true;
}

}  // namespace

// ---- the mesh ---------------------------------------------------------------------------------

NavMesh::NavMesh() : impl_(std::make_unique<MeshImpl>()) {}
NavMesh::~NavMesh() = default;

// Returns null with a message in error on failure. The string must arrive empty: once the tiles
// are joined it doubles as the failure flag, and old text in it would keep them out of the mesh.
std::shared_ptr<NavMesh> NavMesh::bake(const NavMeshInput& in, const NavMeshBuildSettings& s, std::string& error) {
    if (std::string e = checkSettings(s); !e.empty()) {
        error = "navigation mesh settings: " + e;
        return nullptr;
    }
    if (in.triangles.size() % 3 != 0 || in.walkable.size() != in.triangleCount()) {
        error = "navigation mesh input: the triangle lists do not match";
        return nullptr;
    }
    for (int i : in.triangles)
        if (i < 0 || static_cast<size_t>(i) >= in.vertices.size()) {
            error = "navigation mesh input: a triangle names a vertex that does not exist";
            return nullptr;
        }
    auto mesh = std::shared_ptr<NavMesh>(new NavMesh());
    MeshImpl& m = *mesh->impl_;
    // Must come before the bounds are taken: with at least one triangle whose indices were
    // checked, vertex 0 is known to exist.
    if (in.triangles.empty()) {
        error = "navigation mesh input: there is no geometry to bake";
        return nullptr;
    }
    float bmin[3], bmax[3];
    rcCalcBounds(&in.vertices[0].x, static_cast<int>(in.vertices.size()), bmin, bmax);
    for (const Vec3& v : in.vertices)
        if (!v.isFinite()) {
            error = "navigation mesh input: a vertex is not a finite number";
            return nullptr;
        }
    {
        // Counted in doubles first: a scene of absurd size must not overflow the count.
        const double tw = static_cast<double>(s.tileSize) * s.cellSize;
        const double across = std::ceil((bmax[0] - bmin[0]) / tw) * std::ceil((bmax[2] - bmin[2]) / tw);
        // Written as a negated test so that NaN is refused too. The cap on the value in the
        // message keeps the conversion to an integer in range.
        if (!(across <= (1 << 14))) {
            error = "navigation mesh settings: the scene needs " + std::to_string(static_cast<long long>(std::min(across, 1e15))) +
                    " tiles, more than 16384; use bigger tiles or cells";
            return nullptr;
        }
    }
    TileBaker baker(in, s, bmin, bmax);
    const int tiles = baker.tilesX() * baker.tilesZ();
    dtNavMeshParams params{};
    rcVcopy(params.orig, bmin);
    params.tileWidth = baker.tileWorld();
    params.tileHeight = baker.tileWorld();
    // Detour packs tile and polygon numbers into one 32 bit reference and needs at least 10 bits
    // left over for its salt, so the two share 22. Five tiles round up to 8, which takes 3 bits
    // and leaves 1 << 19 polygons per tile; 16384 tiles take 14 bits and leave 256.
    params.maxTiles = nextPowerOfTwo(tiles);
    params.maxPolys = 1 << (22 - log2Floor(params.maxTiles));
    m.mesh.reset(dtAllocNavMesh());
    if (!m.mesh || dtStatusFailed(m.mesh->init(&params))) {
        error = "navigation mesh: cannot set up the tiles";
        return nullptr;
    }
    // Tiles are independent: a few threads bake them, and they join the mesh in tile order, so
    // the result is the same however the work was shared.
    struct Built {
        // Owned by this entry until addTile succeeds; after that the mesh frees it.
        unsigned char* data = nullptr;
        int size = 0;
        std::string error;
    };
    // Sized before the threads start and never resized, so each worker can write its own entry
    // without a lock.
    std::vector<Built> built(static_cast<size_t>(tiles));
    std::atomic<int> next{0};
    auto work = [&] {
        // fetch_add hands out each tile number once, and a worker stops when the numbers run out.
        // Tiles are numbered row by row: with 3 tiles along x, number 7 is x = 1, z = 2.
        for (int t; (t = next.fetch_add(1)) < tiles;) {
            Built& b = built[static_cast<size_t>(t)];
            b.data = baker.build(t % baker.tilesX(), t / baker.tilesX(), b.size, b.error);
        }
    };
    // hardware_concurrency may report 0, hence the lower bound. The calling thread works as well,
    // so one fewer is started, and none for a single tile.
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    std::vector<std::thread> pool;
    for (int i = 1; i < std::min(threads, tiles); ++i) pool.emplace_back(work);
    work();
    for (auto& th : pool) th.join();
    // The loop runs to the end even after a failure, because the remaining tile data still has to
    // be freed. The first error in tile order is the one reported.
    for (Built& b : built) {
        if (error.empty() && !b.error.empty()) error = "navigation mesh: " + b.error;
        if (!b.data) continue;
        if (!error.empty() || dtStatusFailed(m.mesh->addTile(b.data, b.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(b.data);
            if (error.empty()) error = "navigation mesh: cannot add a tile";
        }
    }
    if (!error.empty()) return nullptr;
    if (!m.initQuery()) {
        error = "navigation mesh: cannot set up its queries";
        return nullptr;
    }
    // Needs the tiles joined, since the links across tile edges appear as tiles are added, and
    // needs the query to place the seeds.
    if (!in.seeds.empty()) keepReachable(*m.mesh, *m.query, in.seeds);
    m.boundsMin = fromDt(bmin);
    m.boundsMax = fromDt(bmax);
    return mesh;
}

// Writes the magic, the format, Detour's parameters, the two bounds and the number of tiles, then
// each tile as its size followed by its bytes. deserialize reads in exactly this order.
std::string NavMesh::serialize() const {
    std::string out;
    out.append(kMagic, sizeof(kMagic));
    put(out, kFormat);
    const dtNavMesh& nav = *impl_->mesh;
    put(out, *nav.getParams());
    put(out, impl_->boundsMin);
    put(out, impl_->boundsMax);
    // The count precedes the tiles, so they are walked twice; both loops must skip the same slots
    // or the count would not match.
    uint32_t count = 0;
    for (int i = 0; i < nav.getMaxTiles(); ++i) {
        const dtMeshTile* t = nav.getTile(i);
        if (t && t->header && t->dataSize > 0) ++count;
    }
    put(out, count);
    for (int i = 0; i < nav.getMaxTiles(); ++i) {
        const dtMeshTile* t = nav.getTile(i);
        if (!t || !t->header || t->dataSize <= 0) continue;
        put(out, static_cast<int32_t>(t->dataSize));
        out.append(reinterpret_cast<const char*>(t->data), static_cast<size_t>(t->dataSize));
    }
    return out;
}

std::shared_ptr<NavMesh> NavMesh::deserialize(std::string_view in, std::string& error) {
    char magic[sizeof(kMagic)];
    if (in.size() < sizeof(magic) || std::memcmp(in.data(), kMagic, sizeof(kMagic)) != 0) {
        error = "not a navigation mesh";
        return nullptr;
    }
    std::memcpy(magic, in.data(), sizeof(magic));
    in.remove_prefix(sizeof(magic));
    uint32_t format = 0;
    dtNavMeshParams params{};
    Vec3 lo, hi;
    uint32_t count = 0;
    if (!take(in, format) || format != kFormat) {
        error = "a navigation mesh of another format";
        return nullptr;
    }
    // Checked before Detour allocates anything from these numbers. The tile limit is the same
    // 16384 that bake keeps to.
    if (!take(in, params) || !take(in, lo) || !take(in, hi) || !take(in, count) || params.maxTiles <= 0 ||
        params.maxTiles > (1 << 14) || count > static_cast<uint32_t>(params.maxTiles)) {
        error = "a navigation mesh with a broken header";
        return nullptr;
    }
    auto mesh = std::shared_ptr<NavMesh>(new NavMesh());
    MeshImpl& m = *mesh->impl_;
    m.mesh.reset(dtAllocNavMesh());
    if (!m.mesh || dtStatusFailed(m.mesh->init(&params))) {
        error = "a navigation mesh whose tiles cannot be set up";
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t size = 0;
        // A size must be larger than a bare tile header and no larger than what is left, so the
        // copy below cannot read past the input.
        if (!take(in, size) || size <= static_cast<int32_t>(sizeof(dtMeshHeader)) || static_cast<size_t>(size) > in.size()) {
            error = "a navigation mesh cut short";
            return nullptr;
        }
        auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<size_t>(size), DT_ALLOC_PERM));
        std::memcpy(data, in.data(), static_cast<size_t>(size));
        in.remove_prefix(static_cast<size_t>(size));
        // The mesh owns the block only once addTile has succeeded, so a refused one is freed here.
        // Tiles added earlier go with the mesh.
        if (dtStatusFailed(m.mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            error = "a navigation mesh with a broken tile";
            return nullptr;
        }
    }
    if (!in.empty()) {
        error = "a navigation mesh with bytes past its end";
        return nullptr;
    }
    if (!m.initQuery()) {
        error = "a navigation mesh that cannot be queried";
        return nullptr;
    }
    m.boundsMin = lo;
    m.boundsMax = hi;
    return mesh;
}

// Looks in a box reaching maxDistance along each axis, so a hit can lie farther away than
// maxDistance in a straight line. A negative or NaN distance and a source that is not finite find
// nothing.
bool NavMesh::samplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask) const {
    // The result is reset first, so a failed call leaves no trace of an earlier hit.
    hit = NavMeshHit{};
    hit.position = source;
    if (!impl_->query || !(maxDistance >= 0) || !source.isFinite()) return false;
    dtQueryFilter filter;
    filter.setIncludeFlags(includeFlagsFor(areaMask));
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    // Detour leaves the point alone when it finds nothing: the answer is then the point asked.
    float point[3] = {source.x, source.y, source.z};
    impl_->query->findNearestPoly(toDt(source), extents, &filter, &ref, point);
    if (!ref) return false;
    hit.position = fromDt(point);
    hit.distance = distance(hit.position, source);
    unsigned char area = 0;
    impl_->mesh->getPolyArea(ref, &area);
    // The mask has the bit of the one area found: area 3 gives 8.
    hit.mask = 1 << area;
    hit.hit = true;
    return true;
}

// Built on the first call and kept in impl_, so later calls return the same object and would not
// show flags changed afterwards.
const NavMeshTriangulation& NavMesh::triangulation() const {
    if (impl_->triangulation) return *impl_->triangulation;
    auto out = std::make_unique<NavMeshTriangulation>();
    const dtNavMesh& nav = *impl_->mesh;
    std::vector<int> remap;
    for (int i = 0; i < nav.getMaxTiles(); ++i) {
        const dtMeshTile* tile = nav.getTile(i);
        if (!tile || !tile->header) continue;
        // Indices in a tile count from that tile's first vertex, so the map starts over for each
        // one. Vertices are shared within a tile and repeated along the edge between two.
        remap.assign(static_cast<size_t>(tile->header->vertCount), -1);
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() != DT_POLYTYPE_GROUND || poly.flags == 0) continue;
            auto vertex = [&](int k) {
                int v = poly.verts[k];
                if (remap[static_cast<size_t>(v)] < 0) {
                    remap[static_cast<size_t>(v)] = static_cast<int>(out->vertices.size());
                    out->vertices.push_back(fromDt(&tile->verts[v * 3]));
                }
                return remap[static_cast<size_t>(v)];
            };
            // Cuts the convex polygon into a fan around its first corner: five corners give
            // (0,1,2), (0,2,3) and (0,3,4). areas gets one entry per triangle.
            for (int k = 2; k < poly.vertCount; ++k) {
                out->indices.insert(out->indices.end(), {vertex(0), vertex(k - 1), vertex(k)});
                out->areas.push_back(poly.getArea());
            }
        }
    }
    impl_->triangulation = std::move(out);
    return *impl_->triangulation;
}

// random01 supplies the random numbers, from 0 up to 1. When no polygon matches the mask the
// result is false and out is left as it was.
bool NavMesh::randomPoint(int areaMask, float (*random01)(), Vec3& out) const {
    if (!impl_->query) return false;
    dtQueryFilter filter;
    filter.setIncludeFlags(includeFlagsFor(areaMask));
    dtPolyRef ref = 0;
    float pt[3];
    if (dtStatusFailed(impl_->query->findRandomPoint(&filter, random01, &ref, pt)) || !ref) return false;
    out = fromDt(pt);
    return true;
}

// Returns -1 when no polygon lies within reach along each axis. The filter accepts any flag, but
// polygons stripped of all flags by keepReachable are still not found.
int NavMesh::areaAt(Vec3 point, float reach) const {
    if (!impl_->query) return -1;
    dtQueryFilter filter;
    filter.setIncludeFlags(0xffff);
    const float extents[3] = {reach, reach, reach};
    dtPolyRef ref = 0;
    float pt[3];
    impl_->query->findNearestPoly(toDt(point), extents, &filter, &ref, pt);
    if (!ref) return -1;
    unsigned char area = 0;
    impl_->mesh->getPolyArea(ref, &area);
    return area;
}

// Counts occupied slots, so places in the grid where nothing could be walked on are not included.
int NavMesh::tileCount() const {
    const dtNavMesh& nav = *impl_->mesh;
    int n = 0;
    for (int i = 0; i < nav.getMaxTiles(); ++i)
        if (const dtMeshTile* t = nav.getTile(i); t && t->header) ++n;
    return n;
}

// Applies the same test as triangulation, so both cover the same polygons.
int NavMesh::polygonCount() const {
    const dtNavMesh& nav = *impl_->mesh;
    int n = 0;
    for (int i = 0; i < nav.getMaxTiles(); ++i) {
        const dtMeshTile* t = nav.getTile(i);
        if (!t || !t->header) continue;
        for (int p = 0; p < t->header->polyCount; ++p)
            if (t->polys[p].flags != 0 && t->polys[p].getType() == DT_POLYTYPE_GROUND) ++n;
    }
    return n;
}

// The bounds are those of the input geometry, obstacles included, not of the walkable polygons.
Vec3 NavMesh::boundsMin() const { return impl_->boundsMin; }
Vec3 NavMesh::boundsMax() const { return impl_->boundsMax; }

}  // namespace cm
