// Agents walking the mesh: paths, arrival, refusal, the crowd.
#include <cmath>

#include "tests/navigation/navigation_fixture.h"

namespace cm::testing {
namespace {

TEST_F(NavigationTest, AnAgentWalksAroundABuildingToItsDestination) {
    ground();
    box("House", {0, 0, 0}, {10, 6, 30}, 6);
    surface({-20, 0, 0});
    SceneObject& walker = engine.createObject("Walker");
    walker.transform().setPosition({-15, 0, 0});
    NavMeshAgent& a = walker.addComponent<NavMeshAgent>();
    a.speed = 2;
    a.radius = 0.4f;
    frames(1);
    ASSERT_TRUE(a.isOnNavMesh());
    ASSERT_TRUE(a.setDestination({15, 0, 0}));
    EXPECT_TRUE(a.pathPending());
    int steps = 0;
    while (a.pathPending() && steps < 100) frames(1), ++steps;
    EXPECT_GT(a.remainingDistance(), 30);   // around the house, not through it
    EXPECT_GT(a.desiredVelocity().length(), 1.5f);
    frames(30 * 40);
    EXPECT_LT(distance(walker.transform().position(), {15, 0, 0}), 0.2f);
    EXPECT_FALSE(a.hasPath());
    EXPECT_LT(a.desiredVelocity().length(), 0.1f);
}

}  // namespace
}  // namespace cm::testing
