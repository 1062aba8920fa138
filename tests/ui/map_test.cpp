// The map as data: where a view puts the ground on the screen (centre, scale, turning, the whole
// city for the full map), which shapes and markers it has, and how they follow the scene.
#include "platform/ui/map.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/engine.h"

namespace cm {
namespace {

struct MapScene : ::testing::Test {
    Engine engine;
    MapScene() {
        engine.log.echo = false;
        registerMapTypes(engine.types);
    }
    SceneObject& object(const char* name, Vec3 at, float yaw = 0) {
        SceneObject& o = engine.createObject(name);
        o.transform().setPosition(at);
        o.transform().setEulerAngles({0, yaw, 0});
        return o;
    }
};

void expectNear(MapPoint a, MapPoint b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-3) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3) << what;
}

// A 200-pixel minimap round a followed object at (1400, 1500) showing 200 units: one unit a pixel.
struct ProjectionCase {
    const char* name;
    float viewYaw;
    bool turns;
    MapPoint ground;
    MapPoint expected;   // pixels, the rectangle starting at (10, 20)
};
const ProjectionCase kProjections[] = {
    {"the followed object is in the middle", 0, true, {1400, 1500}, {110, 120}},
    {"north is up when the map does not turn", 90, false, {1400, 1550}, {110, 70}},
    {"east is right when the map does not turn", 90, false, {1450, 1500}, {160, 120}},
    {"looking east, east is up", 90, true, {1450, 1500}, {110, 70}},
    {"looking east, north is to the left", 90, true, {1400, 1550}, {60, 120}},
    {"looking south, north is down", 180, true, {1400, 1550}, {110, 170}},
    {"looking west, north is to the right", -90, true, {1400, 1530}, {140, 120}},
};

TEST_F(MapScene, AMinimapPutsTheGroundWhereThePlayerLooksUp) {
    SceneObject& player = object("Player", {1400, 50, 1500});
    MapView& view = object("Map", {}).addComponent<MapView>();
    view.follow = {Ref<SceneObject>(&player)};
    view.span = 200;
    for (const ProjectionCase& c : kProjections) {
        SCOPED_TRACE(c.name);
        view.turnWithView = c.turns;
        MapProjection p = view.projection(10, 20, 200, 200, {0, 0}, c.viewYaw);
        MapPoint got = p.toMap(c.ground);
        expectNear(got, c.expected, "on the map");
        expectNear(p.toGround(got), c.ground, "back on the ground");
    }
}

TEST_F(MapScene, AMinimapWithNothingToFollowCentresOnTheCamera) {
    SceneObject& player = object("Player", {1400, 50, 1500});
    MapView& view = object("Map", {}).addComponent<MapView>();
    view.follow = {Ref<SceneObject>(&player)};
    view.span = 100;
    player.setActive(false);   // in the helicopter, say
    EXPECT_EQ(view.followed(), nullptr);
    MapProjection p = view.projection(0, 0, 100, 100, {1600, 1700}, 0);
    expectNear(p.toMap({1600, 1700}), {50, 50}, "the camera's place");
    expectNear(p.toMap({1600, 1710}), {50, 40}, "ten units north");
}

TEST_F(MapScene, TheFullMapFitsTheWholeAreaBesideItsLegend) {
    MapView& view = object("Map", {}).addComponent<MapView>();
    view.span = 0;
    view.areaMin = {1000, 0, 1000};
    view.areaMax = {2000, 0, 2000};
    view.showLegend = true;
    // 800 x 500: the map takes a square of 500 on the left, the legend the rest.
    MapProjection p = view.projection(100, 50, 800, 500, {1234, 1234}, 77);
    EXPECT_FLOAT_EQ(p.width, 500);
    EXPECT_FLOAT_EQ(p.unitsPerPixel, 2);
    expectNear(p.toMap({1000, 2000}), {100, 50}, "north-west corner");
    expectNear(p.toMap({2000, 1000}), {600, 550}, "south-east corner");
    // Without a legend a narrow rectangle fits the width and leaves bands above and below.
    view.showLegend = false;
    p = view.projection(0, 0, 400, 600, {0, 0}, 0);
    EXPECT_FLOAT_EQ(p.unitsPerPixel, 2.5f);
    expectNear(p.toMap({1500, 1500}), {200, 300}, "the middle");
}

TEST_F(MapScene, AFeatureIsItsFootprintTurnedAndScaledWithItsObject) {
    SceneObject& house = object("House", {100, 0, 200}, 90);
    house.transform().setLocalScale({2, 5, 1});
    auto& f = house.addComponent<MapFeature>();
    f.size = {10, 0, 4};   // 20 wide and 4 deep once scaled; turned to face east
    f.offset = {0, 0, 1};  // one unit in front: towards +x once turned
    MapView& view = object("Map", {}).addComponent<MapView>();
    const auto& shapes = view.shapes();
    ASSERT_EQ(shapes.size(), 1u);
    expectNear(shapes[0].centre, {101, 200}, "centre");
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (const MapPoint& c : shapes[0].corners) {
        minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
        minZ = std::min(minZ, c.y), maxZ = std::max(maxZ, c.y);
    }
    EXPECT_NEAR(maxX - minX, 4, 1e-3);    // its depth now runs east-west
    EXPECT_NEAR(maxZ - minZ, 20, 1e-3);   // its width north-south
}

TEST_F(MapScene, ShapesAndMarkersComeAndGoWithTheirObjects) {
    SceneObject& road = object("Road", {0, 0, 0});
    road.addComponent<MapFeature>().layer = "road";
    SceneObject& park = object("Park", {0, 0, 0});
    park.addComponent<MapFeature>().layer = "park";
    MapView& view = object("Map", {}).addComponent<MapView>();
    ASSERT_EQ(view.shapes().size(), 2u);
    // Drawing order: areas before roads, whatever the scene order.
    EXPECT_EQ(view.shapes()[0].layer, MapLayer::Area);
    EXPECT_EQ(view.shapes()[1].layer, MapLayer::Road);

    // A car template's marker shows only on its spawned copies, and goes when the copy does.
    auto car = engine.makeTemplateObject("Car");
    car->addComponent<MapMarker>().icon = "car";
    EXPECT_TRUE(mapRegistry(engine).markers().empty());
    SceneObject& copy = engine.spawn(*car, {5, 0, 5}, Quat{});
    SceneObject& second = engine.spawn(*car, {9, 0, 9}, Quat{});
    ASSERT_EQ(mapRegistry(engine).markers().size(), 2u);
    engine.destroy(copy);
    engine.runFrame(1.0f / 60);
    ASSERT_EQ(mapRegistry(engine).markers().size(), 1u);
    EXPECT_EQ(&mapRegistry(engine).markers()[0]->object(), &second);

    // Hiding a feature takes it off the map; the view notices.
    park.setActive(false);
    ASSERT_EQ(view.shapes().size(), 1u);
    EXPECT_EQ(view.shapes()[0].layer, MapLayer::Road);
}

}  // namespace
}  // namespace cm
