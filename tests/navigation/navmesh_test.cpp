// Baking, the nearest-point query and the triangulation.
#include <cmath>

#include "tests/navigation/navigation_fixture.h"

namespace cm::testing {
namespace {

TEST_F(NavigationTest, BakesTheGroundAroundABuilding) {
    ground();
    box("House", {10, 0, 0}, {8, 6, 8}, 6);
    NavMeshSurface& s = surface({-20, 0, -20});
    ASSERT_EQ(s.source(), "baked") << (engine.log.lines().empty() ? "" : engine.log.lines().back().text);
    ASSERT_TRUE(nav->mesh());
    NavMeshHit hit;
    EXPECT_TRUE(nav->samplePosition({-10, 0.5f, -10}, hit, 1, kNavAllAreas));
    EXPECT_NEAR(hit.position.y, 0, 0.15f);
    EXPECT_EQ(hit.mask, 1);
    // Inside the house there is no ground, and its roof was never reached from the surface.
    EXPECT_FALSE(nav->samplePosition({10, 0.2f, 0}, hit, 1, kNavAllAreas));
    EXPECT_FALSE(nav->samplePosition({10, 6.2f, 0}, hit, 1, kNavAllAreas));
    const NavMeshTriangulation& t = nav->triangulation();
    ASSERT_FALSE(t.vertices.empty());
    float top = -1e9f;
    for (const Vec3& v : t.vertices) top = std::max(top, v.y);
    EXPECT_LT(top, 0.5f);
    std::printf("tiles %d polys %d verts %zu in %.1f ms\n", nav->mesh()->tileCount(), nav->mesh()->polygonCount(),
                t.vertices.size(), s.milliseconds());
}

}  // namespace
}  // namespace cm::testing
