/*
 * Works out what a map shows and where. Features and markers enter the engine's MapRegistry when
 * enabled and leave it when disabled, and each change to the features raises a generation count.
 * MapView::shapes compares that count with its own to decide whether to rebuild its flattened
 * shapes. MapView::projection fixes the centre, scale and up direction, and MapProjection then
 * carries points between ground and pixels both ways. A ground point holds world z in its y.
 */
#include "platform/ui/map.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/core/engine.h"

namespace cm {

namespace {
constexpr float kDegrees = 3.14159265358979f / 180;
}

// Names must match exactly, case included, so "Park" falls through to Building.
MapLayer mapLayerOf(const std::string& name) {
    if (name == "park" || name == "plaza" || name == "area") return MapLayer::Area;
    if (name == "water") return MapLayer::Water;
    if (name == "pavement") return MapLayer::Pavement;
    if (name == "road") return MapLayer::Road;
    if (name == "landmark") return MapLayer::Landmark;
    if (name == "label") return MapLayer::Label;
    return MapLayer::Building;
}

// ---- the registry ----

MapRegistry& mapRegistry(Engine& engine) {
    if (auto* r = engine.services.get<MapRegistry>()) return *r;
    engine.services.provide(std::make_shared<MapRegistry>());
    return *engine.services.get<MapRegistry>();
}

// Swap-and-pop lists: each item knows its index, so coming and going costs the same with
// thousands of features.
template <class T>
static bool addTo(std::vector<T*>& list, T& item, MapSlot& slot) {
    // SIZE_MAX marks an item as unlisted, so a second add changes nothing and returns false, which
    // keeps the generation from rising.
    if (slot.index != SIZE_MAX) return false;
    slot.index = list.size();
    list.push_back(&item);
    return true;
}

// Moves the last item into the gap and tells it its new index: taking A from A, B, C leaves C, B
// with C at 0. An item's index must match its place in the list, but the list's order is not kept.
template <class T>
static bool removeFrom(std::vector<T*>& list, MapSlot& slot) {
    if (slot.index == SIZE_MAX) return false;
    list[slot.index] = list.back();
    list[slot.index]->slot_.index = slot.index;
    list.pop_back();
    // Cleared last, because when the item is itself the last one, renumbering the moved item
    // writes to this same slot.
    slot.index = SIZE_MAX;
    return true;
}

void MapRegistry::add(MapFeature& f) {
    if (addTo(features_, f, f.slot_)) ++generation_;
}
void MapRegistry::remove(MapFeature& f) {
    if (removeFrom(features_, f.slot_)) ++generation_;
}
void MapRegistry::add(MapMarker& m) { addTo(markers_, m, m.slot_); }
void MapRegistry::remove(MapMarker& m) { removeFrom(markers_, m.slot_); }

void MapFeature::onEnabled() { mapRegistry(engine()).add(*this); }
void MapFeature::onDisabled() { mapRegistry(engine()).remove(*this); }
void MapMarker::onEnabled() { mapRegistry(engine()).add(*this); }
void MapMarker::onDisabled() { mapRegistry(engine()).remove(*this); }

// ---- where things are ----

MapPoint mapPointOf(const SceneObject& o) {
    Vec3 p = o.transform().position();
    return {p.x, p.z};
}

float mapHeadingOf(const SceneObject& o) {
    Vec3 f = o.transform().forward();
    if (std::fabs(f.x) < 1e-6f && std::fabs(f.z) < 1e-6f) f = o.transform().up();   // looking straight down: the top of the view leads
    // With x before z, yaw 0 points along +z and 90 along +x; the result lies between -180 and
    // 180.
    return std::atan2(f.x, f.z) / kDegrees;
}

// Rotates the offset from the centre so that upHeading points up, then scales it to pixels. With
// upHeading 90, a point 10 units along +x gets rx 0 and rz 10, so it lands above the middle; rz is
// subtracted because map y runs down.
MapPoint MapProjection::toMap(MapPoint g) const {
    float a = upHeading * kDegrees;
    float dx = g.x - centre.x, dz = g.y - centre.y;
    float rx = dx * std::cos(a) - dz * std::sin(a);
    float rz = dx * std::sin(a) + dz * std::cos(a);
    return {x0 + width / 2 + rx / unitsPerPixel, y0 + height / 2 - rz / unitsPerPixel};
}

// Undoes toMap: back to units first, then the opposite rotation, then the centre added.
MapPoint MapProjection::toGround(MapPoint m) const {
    float a = upHeading * kDegrees;
    float rx = (m.x - x0 - width / 2) * unitsPerPixel;
    float rz = -(m.y - y0 - height / 2) * unitsPerPixel;
    return {centre.x + rx * std::cos(a) + rz * std::sin(a), centre.y - rx * std::sin(a) + rz * std::cos(a)};
}

SceneObject* MapView::followed() const {
    for (const auto& r : follow)
        if (SceneObject* o = r.get(); o && o->activeInHierarchy() && !o->isDestroyed()) return o;
    return nullptr;
}

MapProjection MapView::projection(float x0, float y0, float width, float height, MapPoint viewPosition, float viewYaw) const {
    MapProjection p;
    p.x0 = x0;
    p.y0 = y0;
    // At least one pixel each way, so the divisions by width and height below never meet zero.
    p.width = std::max(width, 1.0f);
    p.height = std::max(height, 1.0f);
    if (span <= 0) {
        // The whole area, north up; the legend keeps a strip on the right of a wide rectangle,
        // or below the map in a tall one.
        if (showLegend && width > height * 1.2f) p.width = std::min(width * (1 - kLegendShare), height);
        else if (showLegend) p.height = std::max(1.0f, std::min(height * (1 - kLegendShare), width));
        float areaW = std::max(areaMax.x - areaMin.x, 1.0f), areaD = std::max(areaMax.z - areaMin.z, 1.0f);
        // The larger ratio wins, so both sides of the area fit. A 1280 by 720 rectangle with the
        // legend leaves min(896, 720) = 720 pixels of width, and an area of 1000 by 1000 then
        // takes about 1.39 units per pixel.
        p.unitsPerPixel = std::max(areaW / p.width, areaD / p.height);
        p.centre = {(areaMin.x + areaMax.x) / 2, (areaMin.z + areaMax.z) / 2};
        p.upHeading = 0;
        return p;
    }
    SceneObject* f = followed();
    p.centre = f ? mapPointOf(*f) : viewPosition;
    p.unitsPerPixel = span / p.width;
    p.upHeading = turnWithView ? viewYaw : 0;
    return p;
}

const std::vector<MapShape>& MapView::shapes() {
    MapRegistry& registry = mapRegistry(engine());
    // The registry counts from 1 and a view from 0, so the first call builds. A feature that moves
    // or changes colour keeps its old shape here until some feature comes or goes.
    if (shapesGeneration_ == registry.featureGeneration()) return shapes_;
    shapesGeneration_ = registry.featureGeneration();
    shapes_.clear();
    shapes_.reserve(registry.features().size());
    for (MapFeature* f : registry.features()) {
        const Transform& t = f->transform();
        Vec3 s = t.lossyScale();
        Quat q = t.rotation();
        Vec3 half{f->size.x * s.x / 2, 0, f->size.z * s.z / 2};
        Vec3 centre = t.position() + q * Vec3{f->offset.x * s.x, 0, f->offset.z * s.z};
        // Only the heading counts on the map: the object's x and z axes flattened.
        Vec3 ax = q * Vec3{1, 0, 0}, az = q * Vec3{0, 0, 1};
        // Dropping y without normalising shortens a tilted axis: an object pitched by 60 degrees
        // covers half its depth on the map.
        ax.y = 0;
        az.y = 0;
        MapShape shape;
        shape.layer = mapLayerOf(f->layer);
        shape.color = f->color;
        shape.label = f->label;
        shape.centre = {centre.x, centre.z};
        const float sx[4] = {-1, 1, 1, -1}, sz[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            Vec3 c = centre + ax * (half.x * sx[k]) + az * (half.z * sz[k]);
            shape.corners[k] = {c.x, c.z};
        }
        shapes_.push_back(std::move(shape));
    }
    // Stable, so shapes of one layer keep the registry's order among themselves.
    std::stable_sort(shapes_.begin(), shapes_.end(),
                     [](const MapShape& a, const MapShape& b) { return a.layer < b.layer; });
    return shapes_;
}

// ---- registration ----

void MapFeature::registerType(TypeRegistration<MapFeature>& type) {
    type.field("layer", &MapFeature::layer)
        .field("size", &MapFeature::size)
        .field("offset", &MapFeature::offset)
        .field("color", &MapFeature::color)
        .field("label", &MapFeature::label);
}

void MapMarker::registerType(TypeRegistration<MapMarker>& type) {
    type.field("icon", &MapMarker::icon)
        .field("label", &MapMarker::label)
        .field("legend", &MapMarker::legend)
        .field("color", &MapMarker::color)
        .field("size", &MapMarker::size)
        .field("onMinimap", &MapMarker::onMinimap)
        .field("turns", &MapMarker::turns);
}

void MapView::registerType(TypeRegistration<MapView>& type) {
    type.field("follow", &MapView::follow)
        .field("span", &MapView::span)
        .field("areaMin", &MapView::areaMin)
        .field("areaMax", &MapView::areaMax)
        .field("turnWithView", &MapView::turnWithView)
        .field("showLabels", &MapView::showLabels)
        .field("showLegend", &MapView::showLegend)
        .field("background", &MapView::background)
        .field("border", &MapView::border);
}

void registerMapTypes(TypeRegistry& types) {
    types.add<MapFeature>("MapFeature");
    types.add<MapMarker>("MapMarker");
    types.add<MapView>("MapView");
}

}  // namespace cm
