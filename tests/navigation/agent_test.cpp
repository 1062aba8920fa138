// Agents walking the mesh: paths, arrival, refusal, the crowd.
#include <cmath>

#include "tests/navigation/navigation_fixture.h"

namespace cm::testing {
namespace {

// Walks NavMeshAgent objects over a baked mesh in frames of 1/30 s and checks where they stop,
// what they report and how they treat each other. The order of setup matters: ground and walls
// come first, then the surface, whose first frame bakes the colliders that stand there, and then
// the agent, which gets a frame of its own before it is given a destination. Paths are worked out
// over later frames, so the tests step time before they read the result.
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
    // The cap keeps a path that never comes from hanging the test.
    int steps = 0;
    while (a.pathPending() && steps < 100) frames(1), ++steps;
    EXPECT_GT(a.remainingDistance(), 30);   // around the house, not through it
    EXPECT_GT(a.desiredVelocity().length(), 1.5f);
    // 1200 frames are 40 s, enough for 80 units at speed 2; the way round the house's corners is
    // about 18 + 10 + 18 = 46.
    frames(30 * 40);
    EXPECT_LT(distance(walker.transform().position(), {15, 0, 0}), 0.75f * a.radius + 0.02f);
    EXPECT_FALSE(a.hasPath());
    EXPECT_LT(a.desiredVelocity().length(), 0.1f);
}

class AgentTest : public NavigationTest {
protected:
    // The acceleration of 20 brings the agent to speed 2 in 0.1 s, so its start hardly counts in
    // the timings. The object belongs to the engine; the reference is only borrowed.
    NavMeshAgent& agent(Vec3 at, float speed = 2, const std::string& name = "Walker") {
        SceneObject& o = engine.createObject(name);
        o.transform().setPosition(at);
        NavMeshAgent& a = o.addComponent<NavMeshAgent>();
        a.speed = speed;
        a.radius = 0.4f;
        a.acceleration = 20;
        frames(1);
        return a;
    }
};

TEST_F(AgentTest, ADestinationOffTheMeshIsRefusedAndTheAgentStands) {
    ground();
    surface({-20, 0, -20});
    NavMeshAgent& a = agent({0, 0, 0});
    struct Case {
        const char* name;
        Vec3 target;
    } cases[] = {
        {"far above the ground", {5, 10, 5}},
        {"outside the ground", {100, 0, 100}},
        {"not a number", {std::nanf(""), 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(a.setDestination(c.target));
        frames(5);
        EXPECT_FALSE(a.hasPath());
        EXPECT_FALSE(a.pathPending());
        EXPECT_LT(a.desiredVelocity().length(), 0.1f);
        EXPECT_EQ(a.remainingDistance(), 0);
    }
}

TEST_F(AgentTest, AnUnreachableDestinationTakesItAsNearAsItCanGet) {
    ground();
    // A walled yard in the corner, closed on every side.
    box("North", {15, 0, 20}, {12, 3, 1}, 3);
    box("South", {15, 0, 10}, {12, 3, 1}, 3);
    box("East", {21, 0, 15}, {1, 3, 11}, 3);
    box("West", {9, 0, 15}, {1, 3, 11}, 3);
    // Built by hand and not by surface(), since the seeds must be in place before the frame that
    // bakes.
    SceneObject& s = engine.createObject("Navigation");
    s.transform().setPosition({-20, 0, -20});
    auto& surf = s.addComponent<NavMeshSurface>();
    surf.seeds = {{15, 0, 15}};   // the yard is walkable ground, only not from outside
    frames(1);
    NavMeshAgent& a = agent({-10, 0, -10}, 3);
    ASSERT_TRUE(a.setDestination({15, 0, 15}));
    // At 1/30 s a frame this is 40 s, or 120 units at speed 3, against a straight distance of
    // about 35.
    frames(60 * 20);
    EXPECT_FALSE(a.hasPath());
    EXPECT_LT(a.desiredVelocity().length(), 0.1f);
    // It waits outside the yard's wall, as near as the outside gets.
    const Vec3 at = a.transform().position();
    // The west wall's outer face is at x = 8.5, 6.5 from the target; with the agent's radius of
    // 0.4 that makes 6.9, inside the limit of 7.5.
    EXPECT_LT(distance(at, {15, 0, 15}), 7.5f);
    EXPECT_FALSE(at.x > 9 && at.x < 21 && at.z > 10 && at.z < 20);
}

TEST_F(AgentTest, MovingItsObjectPutsTheAgentThereAndItWalksOnFromThere) {
    ground();
    surface({-20, 0, -20});
    NavMeshAgent& a = agent({-15, 0, 0});
    ASSERT_TRUE(a.setDestination({15, 0, 0}));
    frames(30);
    a.transform().setPosition({0, 0, 10});
    frames(2);
    EXPECT_LT(distance(a.nextPosition(), {0, 0, 10}), 0.5f);
    EXPECT_TRUE(a.hasPath() || a.pathPending());
    frames(60 * 20);
    EXPECT_LT(distance(a.transform().position(), {15, 0, 0}), 0.75f * a.radius + 0.02f);
}

TEST_F(AgentTest, TwoAgentsWalkingAtEachOtherPassWithoutTouching) {
    ground();
    surface({-20, 0, -20});
    NavMeshAgent& a = agent({-10, 0, 0}, 2, "A");
    NavMeshAgent& b = agent({10, 0, 0}, 2, "B");
    a.setDestination({10, 0, 0});
    b.setDestination({-10, 0, 0});
    float closest = 1e9f;
    // Sampled every frame, since the two close at up to 4 units a second, about 0.13 a frame, and
    // are near each other only briefly.
    for (int i = 0; i < 60 * 15; ++i) {
        frames(1);
        closest = std::min(closest, distance(a.transform().position(), b.transform().position()));
    }
    EXPECT_GT(closest, 0.6f);   // twice the radius, less a little give
    EXPECT_LT(distance(a.transform().position(), {10, 0, 0}), 0.35f);
    EXPECT_LT(distance(b.transform().position(), {-10, 0, 0}), 0.35f);
}

TEST_F(AgentTest, DisabledOrDestroyedItLeavesTheCrowdAndNoLongerMovesItsObject) {
    ground();
    surface({-20, 0, -20});
    NavMeshAgent& a = agent({-15, 0, 0});
    NavMeshAgent& b = agent({-15, 0, 5}, 2, "Other");
    a.setDestination({15, 0, 0});
    b.setDestination({15, 0, 5});
    frames(20);
    EXPECT_EQ(nav->agentCount(), 2u);
    a.setEnabled(false);
    engine.destroyComponent(b);
    const Vec3 pa = a.transform().position(), pb = b.transform().position();
    frames(60);
    EXPECT_EQ(nav->agentCount(), 0u);
    EXPECT_EQ(a.transform().position(), pa);
    EXPECT_EQ(b.transform().position(), pb);
    EXPECT_FALSE(b.object().getComponent<NavMeshAgent>());
    // The other agent is gone for good, so enabling this one again brings the count to one.
    a.setEnabled(true);
    frames(1);
    EXPECT_EQ(nav->agentCount(), 1u);
    EXPECT_TRUE(a.isOnNavMesh());
}

}  // namespace
}  // namespace cm::testing
