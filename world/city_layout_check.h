#pragma once
// The city's layout as a player would find fault with it, checked on a loaded scene: a building
// standing in a street (carriageway or pavement) or inside another building, and a pickup, a
// trigger zone or a spawn place inside something solid, or a place that belongs on the water
// that is not over water. Buildings are the objects the map draws as buildings or landmarks
// (MapFeature); solids are the colliders that do not move and are not triggers.

#include <string>
#include <vector>

#include "platform/core/math.h"

namespace cm {
class Engine;
class RoadNetwork;
class SceneObject;
}  // namespace cm

namespace game {

// A road of the network: from one node to the next, its carriageway width and the pavement
// each side.
struct LayoutRoad {
    std::string name;   // for messages: "Garage Street (n12-n13)"
    cm::Vec3 from, to;
    float width = 10, sidewalk = 3;
};

// A place the game puts something at: a spawn place, or where a template's copy will stand.
struct LayoutPlace {
    std::string name;
    cm::Vec3 position;
};

// A template spawned at a fixed place (a mission course): its trigger volumes and its own
// position must not end up inside a solid either.
struct LayoutSpawn {
    std::string name;
    const cm::SceneObject* original = nullptr;
    cm::Vec3 position;
    cm::Quat rotation;
};

struct LayoutCheck {
    std::vector<LayoutRoad> roads;
    std::vector<LayoutPlace> places;        // must be clear of solids
    std::vector<LayoutSpawn> spawns;        // templates placed at their spawn places
    std::vector<LayoutPlace> waterPlaces;   // must be over a "Water" volume
};

// Every fault found, one message each, naming the objects (by path) and the road or place.
std::vector<std::string> checkCityLayout(cm::Engine& engine, const LayoutCheck& check);

// The roads of the road network (content/city/roads.json, read by cm::RoadNetwork as traffic
// reads it).
std::vector<LayoutRoad> layoutRoadsOf(const cm::RoadNetwork& network);

}  // namespace game
