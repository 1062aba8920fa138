#pragma once
// The city map as data: shapes (MapFeature) and markers (MapMarker) that scene objects carry,
// and map views (MapView) that show them in a UI rectangle, a minimap round the player or the
// whole city. The front end draws the views; what a view shows, and where, is worked out here.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace cm {

class Engine;
class SceneObject;
class MapFeature;
class MapMarker;

// A component's place in the map registry; a copy (a spawned clone) starts unregistered.
struct MapSlot {
    size_t index = SIZE_MAX;
    MapSlot() = default;
    MapSlot(const MapSlot&) {}
    MapSlot& operator=(const MapSlot&) { return *this; }
};

// A point on the ground, or on the map.
struct MapPoint {
    float x = 0, y = 0;
};

// The order shapes draw in: areas, water, pavements, roads, buildings, landmarks; labels only
// name a place.
enum class MapLayer : uint8_t { Area, Water, Pavement, Road, Building, Landmark, Label, Count };
MapLayer mapLayerOf(const std::string& name);   // unknown names draw as buildings

// A shape the map draws: the rectangle `size` (x and z) round the object's position plus
// `offset` (in the object's frame), turned with the object's heading and scaled with it.
// Shapes are for what stands still (ground, water, streets, buildings): they are read when the
// map first needs them and again whenever shapes come or go.
class MapFeature : public Component {
public:
    std::string layer = "building";   // "park", "plaza", "water", "pavement", "road", "building", "landmark", "label"
    Vec3 size{1, 0, 1};
    Vec3 offset{};
    Color color{0.6f, 0.6f, 0.62f, 1};
    std::string label;                // the place's name on the full map

    void onEnabled() override;
    void onDisabled() override;

    static void registerType(TypeRegistration<MapFeature>& type);

    MapSlot slot_;   // kept by the registry
};

// A marker over the shapes, for what a player looks for or what moves: the player, a mission's
// start, the garage, the prize wheel, a car, the helicopter.
class MapMarker : public Component {
public:
    std::string icon = "dot";   // "player", "dot", "ring", "square", "car", "helicopter", "star"
    std::string label;          // a letter or two drawn on it
    std::string legend;         // its name in the full map's legend; markers with one name share a line
    Color color{1, 1, 1, 1};
    float size = 1;
    bool onMinimap = true;
    bool turns = false;         // the icon points the way the object faces

    void onEnabled() override;
    void onDisabled() override;

    static void registerType(TypeRegistration<MapMarker>& type);

    MapSlot slot_;   // kept by the registry
};

// The features and markers live in the scene, kept by the engine (a service) so that a map never
// walks every object.
class MapRegistry {
public:
    const std::vector<MapFeature*>& features() const { return features_; }
    const std::vector<MapMarker*>& markers() const { return markers_; }
    // Grows whenever a feature comes or goes.
    uint64_t featureGeneration() const { return generation_; }

    void add(MapFeature& f);
    void remove(MapFeature& f);
    void add(MapMarker& m);
    void remove(MapMarker& m);

private:
    std::vector<MapFeature*> features_;
    std::vector<MapMarker*> markers_;
    uint64_t generation_ = 1;
};
MapRegistry& mapRegistry(Engine& engine);

// A feature in world terms: its four corners on the ground (x, z) and its colour.
struct MapShape {
    MapLayer layer = MapLayer::Building;
    MapPoint corners[4];
    MapPoint centre;
    Color color;
    std::string label;
};

// Where the map's window onto the ground is: a centre, how many world units its width shows
// and which way is up. `toMap` turns a ground point into map pixels inside `rect` (origin top
// left, y down).
struct MapProjection {
    MapPoint centre;           // ground x, z at the middle of the rectangle
    float unitsPerPixel = 1;
    float upHeading = 0;       // degrees: the ground direction (as a yaw) that points up the map
    float x0 = 0, y0 = 0, width = 0, height = 0;   // the rectangle in pixels

    MapPoint toMap(MapPoint ground) const;
    MapPoint toGround(MapPoint map) const;
    // A heading (yaw, degrees) on the ground as an angle on the map, clockwise from up.
    float mapAngle(float yaw) const { return yaw - upHeading; }
};

// A map on the screen, inside its UiRect. A minimap (`span` > 0) centres on the first active
// object of `follow` (the player on foot, the helicopter, ...) or, when none is active, on the
// drawing camera, and shows `span` world units across; the full map (`span` 0) fits the whole
// `areaMin`..`areaMax` into the rectangle, north up, with the legend beside it (below it when
// the rectangle is not wide).
class MapView : public Component {
public:
    std::vector<Ref<SceneObject>> follow;
    float span = 240;
    Vec3 areaMin{1000, 0, 1000};
    Vec3 areaMax{2000, 0, 2000};
    bool turnWithView = true;   // a minimap turns so the camera's direction points up
    bool showLabels = false;
    bool showLegend = false;
    Color background{0.42f, 0.6f, 0.33f, 1};
    Color border{0.08f, 0.1f, 0.14f, 0.9f};

    // The object the map centres on, or null (then the camera's place is used).
    SceneObject* followed() const;
    // The window onto the ground for a rectangle of pixels; `viewPosition` and `viewYaw` are the
    // drawing camera's, for a minimap with nothing to follow or one that turns with the view.
    MapProjection projection(float x0, float y0, float width, float height, MapPoint viewPosition, float viewYaw) const;
    // The full map's legend takes this share of a wide rectangle's width (of a tall one's height).
    static constexpr float kLegendShare = 0.3f;

    // Every feature of the scene as a shape, in drawing order; rebuilt when features came or went.
    const std::vector<MapShape>& shapes();

    static void registerType(TypeRegistration<MapView>& type);

private:
    std::vector<MapShape> shapes_;
    uint64_t shapesGeneration_ = 0;
};

// The ground point and heading of a scene object as the map sees them.
MapPoint mapPointOf(const SceneObject& o);
float mapHeadingOf(const SceneObject& o);

void registerMapTypes(TypeRegistry& types);

}  // namespace cm
