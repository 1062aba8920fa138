#pragma once
// The city's layout description (tools/city/layout.json) as data, and what the generator makes
// of it: the road network, the land use raster, the sites, landmarks and buildings.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/city/geometry.h"

namespace city {

struct RoadKind {
    std::string name;
    int lanes = 1;
    double width = 10, sidewalk = 3;
    double halfCorridor() const { return width / 2 + sidewalk; }
};

struct RoadLine {
    std::string name;
    RoadKind kind;
    std::vector<Point> points;
};

struct Water {
    std::string name, mapLabel;
    Rect rect;
};

struct BuildingKind {
    std::string name;
    double size[3] = {10, 10, 10};   // width, height, depth of the template
    double width[2] = {8, 12}, depth[2] = {8, 12}, height[2] = {6, 9};
};

struct Style {
    std::string name;
    std::vector<std::pair<std::string, double>> kinds;   // by weight, in order of name
    double gap[2] = {1, 3};
    double setback = 1;
    bool quays = false;
    int courtyardTrees = 0;   // trees in the middle of a block, where the buildings leave room
};

struct District {
    std::string name, style;
    Rect rect;
};

struct Site {
    std::string name, surface, mapLabel, trees, purpose;
    Rect rect;
    double spacing = 14;
    std::vector<Rect> clear;
};

struct LandmarkKind {
    std::string name;
    double size[3] = {1, 1, 1};
};

struct Landmark {
    std::string kind, name;
    Point at;
    double yaw = 0;
};

struct Layout {
    unsigned long long seed = 1;
    Rect bounds;
    double ground = 50, water = 40.7, bed = 32;
    std::map<std::string, RoadKind> roadKinds;
    std::vector<RoadLine> roads;
    std::vector<Point> crossings;
    std::vector<Water> waters;
    std::map<std::string, BuildingKind> kinds;
    std::map<std::string, Style> styles;
    std::vector<District> districts;
    std::vector<Site> sites;
    std::map<std::string, LandmarkKind> landmarkKinds;
    std::vector<Landmark> landmarks;
    // Components other subsystems put on the water, copied as they stand: on the "Water"
    // volume (the swimming zone) and on every water surface.
    nlohmann::ordered_json waterVolumeComponents = nlohmann::ordered_json::array();
    nlohmann::ordered_json waterSurfaceComponents = nlohmann::ordered_json::array();
};

// Reads the description; a missing or malformed entry throws std::runtime_error naming it.
Layout parseLayout(const nlohmann::ordered_json& doc);

// ---- what the generator makes ----

struct Node {
    std::string id;
    Point at;
    std::vector<int> segments;   // the segments that end here
};

struct Segment {
    int from = 0, to = 0;   // node indices
    const RoadLine* line = nullptr;
    Footprint corridor() const;   // carriageway and pavements, filled by the network
    Point a, b;
};

struct RoadNetwork {
    std::vector<Node> nodes;
    std::vector<Segment> segments;
    // Nodes where three or more segments meet, or two meet at an angle.
    bool isJunction(int node) const;
};

RoadNetwork buildRoadNetwork(const Layout& layout);

struct Building {
    std::string district, kind, name;
    Footprint footprint;
    double height = 0;
};

struct PlacedLandmark {
    const Landmark* landmark = nullptr;
    Footprint footprint;
};

struct Tree {
    std::string site;
    Point at;
    double yaw = 0, scale = 1;
};

struct City {
    Layout layout;
    RoadNetwork network;
    std::vector<PlacedLandmark> landmarks;
    std::vector<Building> buildings;
    std::vector<Tree> trees;
};

// Lays the city out. Throws std::runtime_error when the description contradicts itself (a
// landmark in a road, a site over water, a road into the lake without a bridge's banks).
City generateCity(const Layout& layout);

// The generated files, by path relative to the content folder.
std::map<std::string, std::string> writeCity(const City& city);

}  // namespace city
