// Baking, the nearest-point query, areas, the triangulation and the mesh as bytes.
#include <cmath>

#include "tests/navigation/navigation_fixture.h"

namespace cm::testing {
namespace {

// A square of ground 40 across at y = 0 with a road 6 wide across its middle (along x), and a
// kiosk on it whose roof nobody can reach.
NavMeshInput groundWithRoad() {
    NavMeshInput in;
    // Splits a quad into two triangles whose corner order turns the normals up when a to d run as
    // in the ground below: (c - a) x (b - a) = (40, 0, 40) x (40, 0, 0) = (0, 1600, 0).
    auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        in.addTriangle(a, c, b, true);
        in.addTriangle(a, d, c, true);
    };
    quad({-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20});
    // The kiosk: a box 4 x 3 x 4 standing at (10, 0, 10).
    const float x0 = 8, x1 = 12, z0 = 8, z1 = 12, h = 3;
    quad({x0, h, z0}, {x1, h, z0}, {x1, h, z1}, {x0, h, z1});
    in.addTriangle({x0, 0, z0}, {x1, 0, z0}, {x1, h, z0}, true);
    in.addTriangle({x0, 0, z0}, {x1, h, z0}, {x0, h, z0}, true);
    in.addTriangle({x0, 0, z1}, {x1, h, z1}, {x1, 0, z1}, true);
    in.addTriangle({x0, 0, z1}, {x0, h, z1}, {x1, h, z1}, true);
    in.addTriangle({x0, 0, z0}, {x0, h, z1}, {x0, 0, z1}, true);
    in.addTriangle({x0, 0, z0}, {x0, h, z0}, {x0, h, z1}, true);
    in.addTriangle({x1, 0, z0}, {x1, 0, z1}, {x1, h, z1}, true);
    in.addTriangle({x1, 0, z0}, {x1, h, z1}, {x1, h, z0}, true);
    NavAreaVolume road;
    road.outline = {{-20, 0, -3}, {20, 0, -3}, {20, 0, 3}, {-20, 0, 3}};
    // The ground at y = 0 lies between these heights, so the strip inside the outline takes the
    // road's area.
    road.minY = -1;
    road.maxY = 2;
    road.area = kNavAreaRoad;
    in.volumes.push_back(road);
    // A seed on the pavement keeps the ground joined to it and drops the kiosk's roof, which is 3
    // up and joined to nothing; without seeds the roof stays.
    in.seeds.push_back({-10, 0, -10});
    return in;
}

std::shared_ptr<NavMesh> bakeGround() {
    std::string error;
    auto mesh = NavMesh::bake(groundWithRoad(), NavMeshBuildSettings{}, error);
    // A non-fatal check, as gtest's fatal ones need a void function; the callers assert on the
    // mesh again before they use it.
    EXPECT_TRUE(mesh) << error;
    return mesh;
}

// Area masks hold one bit for each area, 1 for plain ground and 2 for the road. The road reaches 3
// to each side of z = 0, so from its middle a radius of 1 finds no plain ground and a radius of 4
// does. A point 3 above the ground is likewise out of reach for a radius of 1.
TEST(NavMeshQueries, TheNearestPointWithinARadiusInAnAreaMask) {
    auto mesh = bakeGround();
    ASSERT_TRUE(mesh);
    struct Case {
        const char* name;
        Vec3 source;
        float radius;
        int mask;
        bool hit;
        int areaBit;   // of the polygon found
    } cases[] = {
        {"just above the pavement", {-10, 0.5f, -10}, 1, 1, true, 1},
        {"too high above it for the radius", {-10, 3, -10}, 1, 1, false, 0},
        {"over the road, the road allowed", {0, 0.2f, 0}, 1, kNavAllAreas, true, 2},
        {"over the road, only walkable ground, too far to its edge", {0, 0.2f, 0}, 1, 1, false, 0},
        {"over the road, only walkable ground, its edge within reach", {0, 0.2f, 0}, 4, 1, true, 1},
        {"over the road, only the road", {0, 0.2f, 0}, 1, 1 << kNavAreaRoad, true, 2},
        {"on the kiosk's roof: nobody gets there", {10, 3.1f, 10}, 1, kNavAllAreas, false, 0},
        {"outside the ground", {40, 0, 40}, 5, kNavAllAreas, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshHit hit;
        EXPECT_EQ(mesh->samplePosition(c.source, hit, c.radius, c.mask), c.hit);
        EXPECT_EQ(hit.hit, c.hit);
        // After a hit this is the bit of the found polygon's own area, not the mask asked for;
        // after a miss it is 0.
        EXPECT_EQ(hit.mask, c.areaBit);
        if (c.hit) {
            EXPECT_LE(std::fabs(hit.position.x - c.source.x), c.radius + 1e-3f);
            EXPECT_NEAR(hit.position.y, 0, 0.15f);
            EXPECT_NEAR(hit.distance, distance(hit.position, c.source), 1e-4f);
        } else {
            // Detour leaves its answer alone when it finds nothing: the point asked about.
            EXPECT_EQ(hit.position, c.source);
            EXPECT_TRUE(std::isinf(hit.distance));
        }
    }
}

TEST(NavMeshQueries, TheTriangulationCoversTheUsableGroundOnly) {
    auto mesh = bakeGround();
    ASSERT_TRUE(mesh);
    const NavMeshTriangulation& t = mesh->triangulation();
    ASSERT_EQ(t.indices.size(), t.areas.size() * 3);
    // Starts inside out, so the first vertex sets both corners.
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const Vec3& v : t.vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    // The ground less the agent's radius (in whole cells) round its edge; the kiosk's roof is
    // not in it.
    EXPECT_GT(lo.x, -19.6f);
    // The ground ends at -20, so the mesh must start between 0.4 and 1.2 further in.
    EXPECT_LT(lo.x, -18.8f);
    EXPECT_LT(hi.z, 19.6f);
    EXPECT_GT(hi.z, 18.8f);
    EXPECT_LT(hi.y, 0.5f);
    int road = 0;
    // Each comparison adds 0 or 1; the road must be some of the triangles but not all of them.
    for (int a : t.areas) road += a == kNavAreaRoad;
    EXPECT_GT(road, 0);
    EXPECT_LT(road, static_cast<int>(t.areas.size()));
    EXPECT_EQ(&mesh->triangulation(), &t);   // worked out once
}

TEST(NavMeshQueries, WithoutSeedsEveryIslandStays) {
    // The same input and the same query as the roof case above, which misses; only the seeds
    // differ.
    NavMeshInput in = groundWithRoad();
    in.seeds.clear();
    std::string error;
    auto mesh = NavMesh::bake(in, NavMeshBuildSettings{}, error);
    ASSERT_TRUE(mesh) << error;
    NavMeshHit hit;
    EXPECT_TRUE(mesh->samplePosition({10, 3.1f, 10}, hit, 1, kNavAllAreas));
}

TEST(NavMeshBytes, AMeshReadBackAnswersAsTheOriginal) {
    auto mesh = bakeGround();
    ASSERT_TRUE(mesh);
    std::string bytes = mesh->serialize();
    std::string error;
    auto copy = NavMesh::deserialize(bytes, error);
    ASSERT_TRUE(copy) << error;
    EXPECT_EQ(copy->polygonCount(), mesh->polygonCount());
    EXPECT_EQ(copy->tileCount(), mesh->tileCount());
    EXPECT_EQ(copy->triangulation().vertices.size(), mesh->triangulation().vertices.size());
    // Plain ground, road, roof and a far corner: with mask 1 the middle two are misses, so both
    // kinds of answer are compared. A miss gives back the point asked about, so the positions
    // match there too.
    for (Vec3 p : {Vec3{-10, 0.3f, -10}, Vec3{0, 0.3f, 0}, Vec3{10, 3.1f, 10}, Vec3{15, 0, -15}}) {
        NavMeshHit a, b;
        EXPECT_EQ(mesh->samplePosition(p, a, 1, 1), copy->samplePosition(p, b, 1, 1));
        EXPECT_EQ(a.position, b.position);
    }
}

TEST(NavMeshBytes, BrokenBytesAreRefusedWithAReason) {
    auto mesh = bakeGround();
    ASSERT_TRUE(mesh);
    const std::string bytes = mesh->serialize();
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a mesh", "hello, world, this is no navigation mesh at all"},
        {"cut short", bytes.substr(0, bytes.size() / 2)},
        {"cut in its header", bytes.substr(0, 20)},
        {"with bytes past its end", bytes + "xyz"},
    };
    // The last case shows that the length must fit exactly: a whole mesh with three more bytes
    // after it is refused too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(NavMesh::deserialize(c.bytes, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(NavMeshBake, InputThatCannotBeBakedIsRefusedWithAReason) {
    struct Case {
        const char* name;
        NavMeshInput input;
        NavMeshBuildSettings settings;
    };
    NavMeshInput ground = groundWithRoad();
    NavMeshInput badIndex = ground;
    // The indices lie three to a triangle, so this is a corner of the second one; 12 triangles
    // have at most 36 corners, far below 9999.
    badIndex.triangles[4] = 9999;
    NavMeshBuildSettings tinyCells;
    tinyCells.cellSize = 0.001f;
    NavMeshBuildSettings steep;
    steep.agentSlope = 95;
    NavMeshInput huge = ground;
    huge.addTriangle({-1e12f, 0, -1e12f}, {1e12f, 0, -1e12f}, {1e12f, 0, 1e12f}, true);
    Case cases[] = {
        {"no geometry", NavMeshInput{}, NavMeshBuildSettings{}},
        {"a triangle naming a missing vertex", badIndex, NavMeshBuildSettings{}},
        {"cells too small", ground, tinyCells},
        {"a slope past upright", ground, steep},
        {"a scene too large for the tiles", huge, NavMeshBuildSettings{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(NavMesh::bake(c.input, c.settings, error));
        EXPECT_FALSE(error.empty());
    }
}

// The scene's surface: static solid colliders are ground or walls; moving ones, triggers and
// disabled ones are not part of it.
TEST_F(NavigationTest, TheSurfaceBakesTheStaticSolidsOnly) {
    ground();
    box("Wall", {0, 0, 0}, {2, 3, 40}, 3);
    SceneObject& crate = box("Crate", {-10, 0, 10}, {4, 2, 4}, 2);
    crate.addComponent<RigidBody>();
    SceneObject& zone = box("Zone", {-10, 0, -10}, {4, 2, 4}, 2);
    zone.getComponent<BoxCollider>()->isTrigger = true;
    SceneObject& off = box("Off", {10, 0, 10}, {4, 2, 4}, 2);
    off.getComponent<BoxCollider>()->setEnabled(false);
    surface({-20, 0, -20});
    NavMeshHit hit;
    // The wall is 2 wide, so a reach of 0.5 from its middle finds no ground beside it.
    EXPECT_FALSE(nav->samplePosition({0, 0.2f, 0}, hit, 0.5f, kNavAllAreas)) << "the wall stands there";
    // The middles of the crate, the zone and the disabled box. Each is 4 wide, so had it been
    // baked, a reach of 0.5 would find no ground there.
    for (Vec3 free : {Vec3{-10, 0.2f, 10}, Vec3{-10, 0.2f, -10}, Vec3{10, 0.2f, 10}})
        EXPECT_TRUE(nav->samplePosition(free, hit, 0.5f, kNavAllAreas)) << free.x << " " << free.z;
}

}  // namespace
}  // namespace cm::testing
