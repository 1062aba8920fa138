// Traffic: the road network file, lanes on the right, turns at junctions, cars that keep their
// lane and their distance, wait at junctions and for the player, and the spawner's population,
// spawning out of view and ahead, despawning far away and its switch.
#include "tests/kits/traffic_fixture.h"

namespace cm::testing {
namespace {

// ---- the network file ---------------------------------------------------------------------------

struct BadNetwork {
    const char* name;
    const char* text;
    const char* says;
};

class BadNetworkTest : public ::testing::TestWithParam<BadNetwork> {};

TEST_P(BadNetworkTest, IsRefusedWithAMessageNamingTheEntry) {
    RoadNetwork net;
    std::string error;
    EXPECT_FALSE(net.parse(GetParam().text, "city/roads.json", error));
    EXPECT_NE(error.find("city/roads.json"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_TRUE(net.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadNetworkTest,
    ::testing::Values(
        BadNetwork{"NotJson", "{ nodes: ", "not valid JSON"},
        BadNetwork{"NoRoads", R"({"nodes": []})", "\"roads\" must be a list"},
        BadNetwork{"DuplicateId", R"({"nodes": [{"id": "a", "position": [0,0,0]}, {"id": "a", "position": [1,0,0]}], "roads": []})", "nodes[1]: the id \"a\" is used twice"},
        BadNetwork{"ShortPosition", R"({"nodes": [{"id": "a", "position": [0,0]}], "roads": []})", "nodes[0] (\"a\"): \"position\" must be [x, y, z]"},
        BadNetwork{"UnknownNode", R"({"nodes": [{"id": "a", "position": [0,0,0]}], "roads": [{"from": "a", "to": "b"}]})", "roads[0]: \"to\" names no node: \"b\""},
        BadNetwork{"NoLanes", R"({"nodes": [{"id": "a", "position": [0,0,0]}, {"id": "b", "position": [9,0,0]}], "roads": [{"from": "a", "to": "b", "lanes": 0}]})", "roads[0]: \"lanes\""},
        BadNetwork{"NegativeWidth", R"({"nodes": [{"id": "a", "position": [0,0,0]}, {"id": "b", "position": [9,0,0]}], "roads": [{"from": "a", "to": "b", "width": -2}]})", "roads[0]: \"width\""},
        BadNetwork{"LoopRoad", R"({"nodes": [{"id": "a", "position": [0,0,0]}], "roads": [{"from": "a", "to": "a"}]})", "roads[0]: a road must join two different nodes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoadNetworkTest, LanesKeepToTheRightOfTheirRoadAndStopShortOfJunctions) {
    RoadNetwork net;
    std::string error;
    // One road north from a junction of three roads; extra fields are fine.
    ASSERT_TRUE(net.parse(R"({ "nodes": [ {"id": "j", "position": [0, 0, 0], "junction": true},
        {"id": "n", "position": [0, 0, 100]}, {"id": "e", "position": [100, 0, 0]}, {"id": "w", "position": [-100, 0, 0]} ],
        "roads": [ {"from": "j", "to": "n", "lanes": 2, "width": 12, "name": "High Street"},
                   {"from": "j", "to": "e"}, {"from": "w", "to": "j"} ] })", "t", error)) << error;
    ASSERT_EQ(net.lanes().size(), 8u);   // two each way on the first road, one each way on the others
    const auto& north0 = net.lanes()[0];
    const auto& north1 = net.lanes()[1];
    EXPECT_TRUE(north0.forward);
    EXPECT_NEAR(north0.start.x, 1.5f, 1e-4);   // a quarter of a lane width... the inner lane's middle
    EXPECT_NEAR(north1.start.x, 4.5f, 1e-4);
    EXPECT_NEAR(north0.start.z, 7.0f, 1e-4);   // half the widest road at the junction, and a metre
    EXPECT_NEAR(north0.end.z, 98.0f, 1e-4);    // two metres short of the dead end
    const auto& south0 = net.lanes()[2];
    EXPECT_FALSE(south0.forward);
    EXPECT_NEAR(south0.start.x, -1.5f, 1e-4);   // coming back on the other side
    EXPECT_NEAR(south0.direction.z, -1, 1e-4);
    EXPECT_EQ(net.offRoadDistance({0, 0, 50}), 0);
    EXPECT_NEAR(net.offRoadDistance({10, 0, 50}), 4, 1e-3);
}

TEST(RoadNetworkTest, JunctionsOfferEveryOtherRoadAndDeadEndsTurnBack) {
    RoadNetwork net;
    std::string error;
    ASSERT_TRUE(net.parse(gridNetwork(3, 80), "grid", error)) << error;
    // The lane arriving at the middle junction from the west.
    int fromWest = -1;
    for (size_t i = 0; i < net.lanes().size(); ++i)
        if (net.nodes()[static_cast<size_t>(net.lanes()[i].toNode)].id == "n1_1" &&
            net.nodes()[static_cast<size_t>(net.lanes()[i].fromNode)].id == "n0_1")
            fromWest = static_cast<int>(i);
    ASSERT_GE(fromWest, 0);
    auto next = net.nextLanes(fromWest);
    EXPECT_EQ(next.size(), 3u);   // straight on, left, right: never straight back
    for (int l : next) EXPECT_NE(net.lanes()[static_cast<size_t>(l)].road, net.lanes()[static_cast<size_t>(fromWest)].road);
    // A turn's path runs from the lane's end to the next lane's start, on the road.
    auto path = net.connection(fromWest, next[0]);
    EXPECT_EQ(path.front(), net.lanes()[static_cast<size_t>(fromWest)].end);
    EXPECT_EQ(path.back(), net.lanes()[static_cast<size_t>(next[0])].start);
    for (Vec3 p : path) EXPECT_EQ(net.offRoadDistance(p), 0);

    RoadNetwork end;
    ASSERT_TRUE(end.parse(R"({"nodes": [{"id": "a", "position": [0,0,0]}, {"id": "b", "position": [0,0,60]}],
                              "roads": [{"from": "a", "to": "b"}]})", "t", error));
    auto back = end.nextLanes(0);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_FALSE(end.lanes()[static_cast<size_t>(back[0])].forward);
}

// ---- the cars -----------------------------------------------------------------------------------

TEST_F(TrafficTest, CarsDriveTheTownKeepingToTheRoadsWithoutJamsCrashesOrRollovers) {
    TrafficSpawner& sp = spawner(gridNetwork(4, 90), {135, 20, 135});
    sp.population = {16};
    engine.qualityLevel = 0;
    sp.spawnMin = 0;
    sp.spawnMax = 1000;
    sp.despawnDistance = 1e6f;
    watch(sp, 180);
    EXPECT_EQ(static_cast<int>(sp.traffic().size()), 16);
    float driven = 0;
    for (const auto& t : sp.traffic()) driven += t->odometer();
    std::printf("16 cars drove %.0f m in 3 minutes\n", driven);
    EXPECT_GT(driven, 16 * 180 * 5.0f);   // more than 5 units a second on average
    ASSERT_GE(watches.size(), 16u);
    for (const auto& [id, w] : watches) {
        EXPECT_LT(w.worstOffRoad, 0.5f) << "car " << id;
        EXPECT_GT(w.worstUpright, 0.9f) << "car " << id;
        EXPECT_LT(w.longestStill, 10) << "car " << id;
    }
    EXPECT_EQ(carHits(), 0);
}

TEST_F(TrafficTest, ACarStopsBehindAStandingOneAndForThePlayer) {
    TrafficSpawner& sp = spawner(R"({"nodes": [{"id": "a", "position": [0,0,0]}, {"id": "b", "position": [0,0,400]}],
                                     "roads": [{"from": "a", "to": "b"}]})", {0, 20, 100});
    sp.population = {3};
    sp.spawnInterval = 1e6f;   // only the cars put out by hand
    sp.despawnDistance = 1e6f;
    TrafficDriver* front = sp.spawnOn(0, 60);
    TrafficDriver* back = sp.spawnOn(0, 10);
    ASSERT_TRUE(front && back);
    seconds(1);
    front->object().getComponent<WheeledVehicleController>()->setDriven(false);   // it breaks down
    front->setEnabled(false);
    seconds(15);
    float between = front->transform().position().z - back->transform().position().z;
    EXPECT_GT(between, 4.5f + back->gap * 0.5f);
    EXPECT_LT(between, 4.5f + back->gap + 4);
    EXPECT_LT(std::fabs(back->controller()->speed), 0.2f);

    // The player steps into the lane in front of another car.
    SceneObject& player = walker({1.25f, 0.05f, 140});
    TrafficDriver* third = sp.spawnOn(0, 90, 10);
    seconds(12);
    EXPECT_LT(third->transform().position().z, 140 - 2.5f);
    EXPECT_LT(std::fabs(third->controller()->speed), 0.2f);
    player.setActive(false);   // off the road again: it drives on
    seconds(4);
    EXPECT_GT(third->controller()->speed, 4);
}

TEST_F(TrafficTest, RammingATrafficCarIsACollisionBetweenTwoBodies) {
    TrafficSpawner& sp = spawner(R"({"nodes": [{"id": "a", "position": [0,0,0]}, {"id": "b", "position": [0,0,400]}],
                                     "roads": [{"from": "a", "to": "b"}]})", {0, 20, 100});
    sp.population = {1};
    sp.spawnInterval = 1e6f;
    sp.despawnDistance = 1e6f;
    TrafficDriver* victim = sp.spawnOn(0, 100);
    ASSERT_TRUE(victim);
    seconds(1);
    victim->setEnabled(false);   // standing still in its lane
    victim->controller()->setDriven(false);
    struct Bumps : Component {
        int hits = 0;
        void onCollisionEnter(const Collision& c) override { hits += c.other && c.other->getComponent<TrafficDriver>() != nullptr; }
    };
    CarController& mine = car("Mine", {2.5f, 0.5f, 60});
    auto& bumps = mine.object().addComponent<Bumps>();
    seconds(1);
    Vec3 before = victim->transform().position();
    mine.setDriven(true);
    mine.setControls({1, 0, 0, false});
    seconds(5);
    EXPECT_GE(bumps.hits, 1);
    EXPECT_GT(victim->transform().position().z - before.z, 1.0f);   // shoved along
    EXPECT_LT(mine.transform().position().z, victim->transform().position().z);   // not through it
}

TEST_F(TrafficTest, ThePopulationFollowsTheQualityPreset) {
    TrafficSpawner& sp = spawner(gridNetwork(4, 90), {135, 20, 135});
    sp.population = {3, 6, 9, 12};
    sp.spawnMin = 0;
    sp.spawnInterval = 0.02f;
    for (int q : {0, 3, 1}) {
        engine.qualityLevel = q;
        seconds(3);
        EXPECT_EQ(static_cast<int>(sp.traffic().size()), sp.population[static_cast<size_t>(q)]) << "quality " << q;
    }
}

TEST_F(TrafficTest, NewCarsComeOutOfViewAheadAndFarOnesGoOnlyOutOfView) {
    TrafficSpawner& sp = spawner(gridNetwork(6, 90), {50, 2, 50});
    sp.population = {8};
    sp.spawnMin = 60;
    sp.spawnMax = 300;
    sp.hiddenBeyond = 1e6f;   // nothing in view is hidden
    sp.spawnInterval = 0.02f;
    // A camera looking north from the south-west corner of the town, heading north-east.
    SceneObject& eye = object("Eye", {50, 2, 50});
    auto& cam = eye.addComponent<Camera>();
    cam.farPlane = 2000;
    eye.transform().setRotation(Quat::euler(0, 0, 0));
    seconds(2);
    ASSERT_EQ(sp.traffic().size(), 8u);
    int ahead = 0;
    for (const auto& t : sp.traffic()) {
        Vec3 p = t->transform().position();
        float d = std::hypot(p.x - 50, p.z - 50);
        EXPECT_GE(d, 60 - 15);   // it may have driven a little since
        ahead += p.x + p.z > 100;
    }
    EXPECT_GE(ahead, 6);   // the spawner's object faces the town: most appear that way
    // Take the camera far away, looking at one car: that one stays, the others go.
    TrafficDriver* watched = sp.traffic().front().get();
    sp.despawnDistance = 50;
    sp.population = {0};
    Vec3 w = watched->transform().position();
    sp.object().transform().setPosition({2000, 2, 2000});
    eye.transform().setPosition(w + Vec3{0, 3, -20});
    eye.transform().lookAt(w);
    frames(2);
    ASSERT_EQ(sp.traffic().size(), 1u);
    EXPECT_EQ(sp.traffic().front().get(), watched);
    cam.setEnabled(false);
    frames(2);
    EXPECT_TRUE(sp.traffic().empty());
}

TEST_F(TrafficTest, SwitchedOffTheSpawnerSendsNoCarsAndTakesNoneAway) {
    TrafficSpawner& sp = spawner(gridNetwork(3, 90), {90, 20, 90});
    sp.population = {4};
    sp.spawnMin = 0;
    sp.spawnInterval = 0.02f;
    seconds(1);
    ASSERT_EQ(sp.traffic().size(), 4u);
    sp.setEnabled(false);
    sp.population = {8};
    sp.despawnDistance = 0;
    seconds(2);
    EXPECT_EQ(sp.traffic().size(), 4u);
    for (const auto& t : sp.traffic()) EXPECT_GT(std::fabs(t->controller()->speed), 1);   // still driving
    sp.setEnabled(true);
    frames(2);
    EXPECT_TRUE(sp.traffic().size() <= 1u);   // all far now (despawn distance 0), and out of view
}

}  // namespace
}  // namespace cm::testing
