// The layout check: the city as built passes it, and a small street shows each fault it finds
// (a building in the street or in another, a pickup, a zone or a spawn place inside a building,
// a boat course over land) and what it lets pass (a terrace of touching shops).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/content_check.h"
#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "platform/scenefile/scene_file.h"
#include "platform/kits/vehicle/road_network.h"
#include "world/city_layout_check.h"

namespace {

// Each test loads a scene into a real engine, fills a LayoutCheck with roads and places, and
// compares the messages checkCityLayout returns with the expected ones. The first test uses the
// real city; the others that load a scene use a small fixture street, which the case table alters
// one fault at a time. Every case loads its own engine, so a moved object never reaches the next
// case. The last test needs no scene and covers only the step from parsed network to layout roads.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += "  " + l + "\n";
    return out;
}

// The constructor reports failure only through `error`, so a test must check that it is empty
// before using the engine.
struct Loaded {
    cm::Engine engine;
    std::string error;
    Loaded(const std::string& contentRoot, const std::string& scene) {
        engine.log.echo = false;
        game::SetupOptions options;
        options.dataDir = "-";
        options.contentRoot = contentRoot;
        error = game::setupEngine(engine, options).error;
        // The scene loads only after a successful setup, so `error` keeps the first failure and
        // the frame runs only on a loaded scene.
        if (error.empty()) error = engine.loadSceneNow(scene);
        if (error.empty()) engine.runFrame(1.0f / 60.0f);
    }
    // This returns a value, so it cannot use the ASSERT macros, which need a void function. An
    // unreadable file records a failure and gives no roads; a parse error is recorded too, but the
    // conversion still runs.
    std::vector<game::LayoutRoad> roads(const std::string& file) {
        std::string text, why;
        if (!cm::readTextFile(file, text)) {
            ADD_FAILURE() << "cannot read " << file;
            return {};
        }
        cm::RoadNetwork network;
        EXPECT_TRUE(network.parse(text, file, why)) << why;
        return game::layoutRoadsOf(network);
    }
};

const std::string kFixture = std::string(COBBLE_SOURCE_DIR) + "/tests/world/layout_fixture";

// The city, with every place the game puts things at: the garage's car spawn, the mission
// courses and the finish arch, the find mission's reward, and the boat course and its finish on
// the water.
TEST(CityLayout, TheCityHasNoBuildingInAStreetOrAnotherAndNothingStartsInsideASolid) {
    Loaded city(std::string(COBBLE_SOURCE_DIR) + "/content", "Map");
    ASSERT_EQ(city.error, "");
    // The network is parsed here and not through Loaded::roads because cityLayoutCheck takes the
    // network itself.
    cm::RoadNetwork network;
    std::string text, why;
    ASSERT_TRUE(cm::readTextFile(std::string(COBBLE_SOURCE_DIR) + "/content/city/roads.json", text));
    ASSERT_TRUE(network.parse(text, "city/roads.json", why)) << why;
    game::LayoutCheck check = game::cityLayoutCheck(city.engine, network);
    // With few or no roads the check could pass without testing anything, so these counts are
    // asserted before its result is trusted.
    ASSERT_GT(check.roads.size(), 50u);
    ASSERT_EQ(check.spawns.size(), 3u) << "both courses and the direction finish";
    ASSERT_EQ(check.waterPlaces.size(), 2u);
    auto problems = game::checkCityLayout(city.engine, check);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << joined(problems);

    // The check sees the city's own buildings and pickups: a house moved onto Garage Street's
    // carriageway and a coin pushed into it are both found.
    cm::SceneObject* house = city.engine.find("Buildings/Southside/House1");
    ASSERT_NE(house, nullptr);
    house->transform().setPosition({1300, 50, 1547});
    city.engine.find("Pickups/Coin1")->transform().setPosition({1300, 51, 1547});
    // The same `check` serves again: building and pickup positions are read from the engine at
    // each call, so the moves show up without rebuilding it.
    problems = game::checkCityLayout(city.engine, check);
    ASSERT_EQ(problems.size(), 2u) << joined(problems);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with this text. The node names after "(n" are left open.
    EXPECT_EQ(problems[0].rfind("Buildings/Southside/House1 stands in the street: Garage Street (n", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1], "pickup Pickups/Coin1 at (1300.0, 51.0, 1547.0) is inside Buildings/Southside/House1");
}

// ShopC already stands in the street in this scene file, so nothing is moved, and only roads are
// filled in.
TEST(CityLayout, AFixtureWithABuildingInTheStreetFails) {
    Loaded street(kFixture, "BuildingInTheStreet");
    ASSERT_EQ(street.error, "");
    game::LayoutCheck check;
    check.roads = street.roads(kFixture + "/roads.json");
    auto problems = game::checkCityLayout(street.engine, check);
    ASSERT_EQ(problems.size(), 1u) << joined(problems);
    EXPECT_EQ(problems[0], "Buildings/ShopC stands in the street: High Street (n1-n2)");
}

// `change` receives both engine and check because a fault can come from a moved object or from a
// place added to the check.
struct Case {
    const char* name;
    std::function<void(cm::Engine&, game::LayoutCheck&)> change;
    const char* expected;   // a part of the one message; empty: no problem at all
};

// The path must name an object in the loaded scene, since the result of find is used directly.
void moveTo(cm::Engine& e, const char* path, cm::Vec3 p) { e.find(path)->transform().setPosition(p); }

// Several cases bracket a limit: ShopA fails at z 12 and passes at 13, the kiosk fails at 10.5 and
// passes at 11. StartZone gives "is inside" at z 15, but only "overlaps" at 22.
const Case kCases[] = {
    {"the street as it should be passes", [](cm::Engine&, game::LayoutCheck&) {}, ""},
    {"a shop on the pavement stands in the street",
     [](cm::Engine& e, game::LayoutCheck&) { moveTo(e, "Buildings/ShopA", {40, 0, 12}); },
     "Buildings/ShopA stands in the street: High Street (n1-n2)"},
    {"a shop whose front is on the pavement's edge is fine",
     [](cm::Engine& e, game::LayoutCheck&) { moveTo(e, "Buildings/ShopA", {40, 0, 13}); }, ""},
    {"a turned kiosk whose corner reaches the pavement stands in the street",
     [](cm::Engine& e, game::LayoutCheck&) { moveTo(e, "Buildings/Kiosk", {80, 0, 10.5f}); },
     "Buildings/Kiosk stands in the street"},
    {"a turned kiosk clear of the pavement is fine",
     [](cm::Engine& e, game::LayoutCheck&) { moveTo(e, "Buildings/Kiosk", {80, 0, 11}); }, ""},
    {"two shops one inside the other overlap",
     [](cm::Engine& e, game::LayoutCheck&) { moveTo(e, "Buildings/ShopB", {47, 0, 15}); },
     "Buildings/ShopA overlaps Buildings/ShopB"},
    {"a coin inside a shop",
     [](cm::Engine& e, game::LayoutCheck&) { moveTo(e, "Coin", {40, 1, 15}); },
     "pickup Coin at (40.0, 1.0, 15.0) is inside Buildings/ShopA"},
    {"a zone inside a shop",
     [](cm::Engine& e, game::LayoutCheck&) { moveTo(e, "StartZone", {50, 1, 15}); },
     "zone StartZone at (50.0, 1.0, 15.0) is inside Buildings/ShopB"},
    {"a zone reaching into a shop",
     [](cm::Engine& e, game::LayoutCheck&) { moveTo(e, "StartZone", {50, 1, 22}); },
     "zone StartZone overlaps Buildings/ShopB"},
    {"a spawn place inside a shop",
     [](cm::Engine&, game::LayoutCheck& c) { c.places.push_back({"the car spawn", {41, 1, 16}}); },
     "the car spawn at (41.0, 1.0, 16.0) is inside Buildings/ShopA"},
    {"a course whose volume will stand inside a shop",
     [](cm::Engine& e, game::LayoutCheck& c) {
         // A spawn entry pairs an object with the position and rotation it will get later, so its
         // volume is tested there while StartZone itself stays where it is.
         c.spawns.push_back({"the course", e.find("StartZone"), {50, 1, 15}, cm::Quat::euler({0, 90, 0})});
     },
     "the course at (50.0, 1.0, 15.0) is inside Buildings/ShopB"},
    {"a boat course over the basin is fine",
     [](cm::Engine&, game::LayoutCheck& c) { c.waterPlaces.push_back({"the boat course", {50, 2, 80}}); }, ""},
    {"a boat course over land is not over water",
     [](cm::Engine&, game::LayoutCheck& c) { c.waterPlaces.push_back({"the boat course", {50, 2, 40}}); },
     "the boat course at (50.0, 2.0, 40.0) is not over water"},
};

class LayoutFault : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutFault, IsFoundAndNamed) {
    const Case& c = GetParam();
    Loaded street(kFixture, "Street");
    ASSERT_EQ(street.error, "");
    game::LayoutCheck check;
    check.roads = street.roads(kFixture + "/roads.json");
    // The change must come after the scene and roads are loaded and before the check reads them.
    c.change(street.engine, check);
    auto problems = game::checkCityLayout(street.engine, check);
    // An empty text would be found in any message, so the passing cases are handled apart and
    // return here.
    if (std::string(c.expected).empty()) {
        EXPECT_TRUE(problems.empty()) << joined(problems);
        return;
    }
    // Exactly one message shows that the change caused its own fault and no side effect, and it
    // guards the index below.
    ASSERT_EQ(problems.size(), 1u) << joined(problems);
    EXPECT_NE(problems[0].find(c.expected), std::string::npos) << problems[0];
}

// Test names may not hold spaces or apostrophes, so each one is dropped and the next letter
// raised: "a coin inside a shop" becomes "ACoinInsideAShop". Other characters pass through, so
// case names must avoid further punctuation and stay unique after joining.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string n;
    bool up = true;
    for (const char* p = info.param.name; *p; ++p) {
        if (*p == ' ' || *p == '\'') {
            up = true;
            continue;
        }
        // toupper is undefined for negative values, which a plain char can hold, hence the cast.
        n += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
        up = false;
    }
    return n;
}

INSTANTIATE_TEST_SUITE_P(Street, LayoutFault, ::testing::ValuesIn(kCases), caseName);

// The roads as traffic reads them: each with its street's name and its nodes, its width and
// its pavement.
TEST(CityLayout, TheRoadsAreTheNetworksRoads) {
    cm::RoadNetwork network;
    std::string error;
    // The second road runs the other way and leaves out width, sidewalk and name, so it shows the
    // defaults: 10, 3 and "road".
    ASSERT_TRUE(network.parse(R"({"nodes": [{"id": "n1", "position": [0, 0, 0]}, {"id": "n2", "position": [50, 0, 0]}],
        "roads": [{"from": "n1", "to": "n2", "width": 12, "sidewalk": 4, "name": "Quay Street"},
                  {"from": "n2", "to": "n1"}]})", "roads.json", error)) << error;
    auto roads = game::layoutRoadsOf(network);
    ASSERT_EQ(roads.size(), 2u);
    EXPECT_EQ(roads[0].name, "Quay Street (n1-n2)");
    EXPECT_EQ(roads[0].to.x, 50);
    EXPECT_EQ(roads[0].width, 12);
    EXPECT_EQ(roads[0].sidewalk, 4);
    EXPECT_EQ(roads[1].name, "road (n2-n1)");
    EXPECT_EQ(roads[1].width, 10);
    EXPECT_EQ(roads[1].sidewalk, 3);
}

}  // namespace
