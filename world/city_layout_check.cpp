/*
 * Gathers faults in a loaded scene's layout as text messages. checkCityLayout first turns each
 * building into flat, turned rectangles with a height range and compares these with the road
 * strips and with one another. It then takes one snapshot of the static colliders and tests single
 * points against it: pickups, zone centres, starting places and points just under a water surface.
 * Zone volumes go through both kinds of test, the point first and the rectangles second.
 * layoutRoadsOf runs apart from this and turns a road network into the road list that the check
 * takes as input.
 */
#include "world/city_layout_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/core/engine.h"
#include "platform/kits/vehicle/road_network.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/map.h"

namespace game {

namespace {

using cm::Vec3;

// A box on the ground: centre, its own two axes (unit, in x and z) and half extents along them.
struct GroundBox {
    float cx = 0, cz = 0;
    float ux = 1, uz = 0, vx = 0, vz = 1;
    float hu = 0, hv = 0;
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;   // bounds, for a quick reject
    float minY = -1e30f, maxY = 1e30f;              // how high it reaches (a road: all the way)

    // Derives the bounds from the centre, axes and half extents, so it must run again after any of
    // them changes, or overlaps() would reject on old bounds. With hu = 3, hv = 4 and a quarter
    // turn, u is (0, -1) and v is (1, 0), which gives ex = 4 and ez = 3.
    void finish() {
        float ex = std::fabs(ux) * hu + std::fabs(vx) * hv, ez = std::fabs(uz) * hu + std::fabs(vz) * hv;
        minX = cx - ex, maxX = cx + ex, minZ = cz - ez, maxZ = cz + ez;
    }
};

// Overlap by more than `tolerance` (boxes that only touch, like terraced houses, do not), at
// heights that meet (a volume buried under the ground does not meet a house on it).
bool overlaps(const GroundBox& a, const GroundBox& b, float tolerance) {
    // Roads and map features keep the default range of plus and minus 1e30, so height does not
    // separate them from a box at ordinary heights.
    if (a.maxY - tolerance <= b.minY || b.maxY - tolerance <= a.minY) return false;
    if (a.maxX - tolerance <= b.minX || b.maxX - tolerance <= a.minX || a.maxZ - tolerance <= b.minZ ||
        b.maxZ - tolerance <= a.minZ)
        return false;
    // Separating axis test: two rectangles are apart if their shadows on one of these four edge
    // directions are apart. The bounds above cannot decide this for turned boxes, whose bounds may
    // cross while the boxes do not.
    const float axes[4][2] = {{a.ux, a.uz}, {a.vx, a.vz}, {b.ux, b.uz}, {b.vx, b.vz}};
    float dx = b.cx - a.cx, dz = b.cz - a.cz;
    for (const auto& n : axes) {
        // Half the length of a box's shadow on the unit axis n.
        auto radius = [&](const GroundBox& g) {
            return g.hu * std::fabs(g.ux * n[0] + g.uz * n[1]) + g.hv * std::fabs(g.vx * n[0] + g.vz * n[1]);
        };
        // The left side is the gap along n, negative when the shadows cross. Two houses with half
        // width 5 and centres 10 apart give 0, which counts as touching; at 9.9 apart they give
        // -0.1, which is deeper than a tolerance of 0.05, so this axis does not part them.
        if (std::fabs(dx * n[0] + dz * n[1]) - radius(a) - radius(b) >= -tolerance) return false;
    }
    return true;
}

// Projects the point on the box's own axes; the edge counts as inside and height is not looked at.
bool contains(const GroundBox& g, float x, float z) {
    float dx = x - g.cx, dz = z - g.cz;
    return std::fabs(dx * g.ux + dz * g.uz) <= g.hu && std::fabs(dx * g.vx + dz * g.vz) <= g.hv;
}

// A solid in the world: a box (with its axes), a sphere or a capsule, and whose it is.
struct Solid {
    // The kind decides which fields hold something: axis and half for a box, radius round centre
    // for a sphere, radius round the segment from a to b for a capsule.
    enum Kind { Box, Sphere, Capsule } kind = Box;
    Vec3 centre, axis[3];
    float half[3] = {0, 0, 0};
    float radius = 0;
    Vec3 a, b;   // capsule segment
    const cm::SceneObject* owner = nullptr;

    // The comparisons are strict for all three kinds, so a point exactly on the surface is
    // outside.
    bool contains(Vec3 p) const {
        if (kind == Sphere) return cm::distance(p, centre) < radius;
        if (kind == Capsule) {
            Vec3 ab = b - a;
            // The clamp keeps the nearest point on the segment, which makes the capsule's ends
            // round. The floor of 1e-9 avoids a division by zero when a and b coincide.
            float t = std::clamp(cm::dot(p - a, ab) / std::max(cm::dot(ab, ab), 1e-9f), 0.0f, 1.0f);
            return cm::distance(p, a + ab * t) < radius;
        }
        Vec3 d = p - centre;
        for (int i = 0; i < 3; ++i)
            if (std::fabs(cm::dot(d, axis[i])) >= half[i]) return false;
        return true;
    }
};

// A collider that belongs to a rigid body can move, so it is not counted as part of the fixed
// city.
bool isStatic(const cm::Collider& c) { return c.attachedRigidBody() == nullptr; }

std::string describe(Vec3 p) {
    char buf[96];
    // One decimal is enough to find the place in a message; snprintf cuts the text at the buffer's
    // size instead of writing past it.
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
    return buf;
}

// The heading of an object on the ground (its forward, flattened), as unit axes.
void groundAxes(const cm::SceneObject& o, float& ux, float& uz, float& vx, float& vz) {
    Vec3 f = o.transform().forward();
    float len = std::hypot(f.x, f.z);
    // An object that points straight up or down has no heading in its forward, so its up direction
    // serves instead, and the z axis if that is vertical too. This also keeps the division below
    // away from zero.
    if (len < 1e-4f) f = o.transform().up(), len = std::hypot(f.x, f.z);
    if (len < 1e-4f) f = {0, 0, 1}, len = 1;
    vx = f.x / len, vz = f.z / len;   // forward: the box's second axis
    // A quarter turn of the second axis, so the pair is at right angles and of unit length:
    // forward (0, 1) gives right (1, 0).
    ux = vz, uz = -vx;                // right of forward
}

// The ground footprint of one box collider, in the frame of `frame`'s heading.
GroundBox footprintOf(const cm::BoxCollider& box, const cm::SceneObject& frame) {
    const cm::Transform& t = box.transform();
    Vec3 s = t.lossyScale();
    // A mirrored object has a negative scale; the absolute value keeps the half extents from
    // turning negative.
    Vec3 half{std::fabs(box.size.x * s.x) / 2, std::fabs(box.size.y * s.y) / 2, std::fabs(box.size.z * s.z) / 2};
    Vec3 centre = t.position() + t.rotation() * Vec3{box.center.x * s.x, box.center.y * s.y, box.center.z * s.z};
    GroundBox g;
    // The axes come from `frame` and not from the box, so all parts of one building share its
    // heading.
    groundAxes(frame, g.ux, g.uz, g.vx, g.vz);
    float minU = 1e30f, maxU = -1e30f, minV = 1e30f, maxV = -1e30f;
    // The default height range covers everything, so it is turned inside out here before the
    // corners narrow it to the real one.
    g.minY = 1e30f, g.maxY = -1e30f;
    // The three low bits of k choose the sign on each axis, which gives all eight corners. A
    // tilted or turned box thus gets the smallest rectangle in the frame's heading that encloses
    // it: a 2 by 2 box turned 45 degrees against the frame gets half extents of about 1.41.
    for (int k = 0; k < 8; ++k) {
        Vec3 corner = centre + t.rotation() * Vec3{(k & 1 ? 1 : -1) * half.x, (k & 2 ? 1 : -1) * half.y, (k & 4 ? 1 : -1) * half.z};
        float u = corner.x * g.ux + corner.z * g.uz, v = corner.x * g.vx + corner.z * g.vz;
        minU = std::min(minU, u), maxU = std::max(maxU, u), minV = std::min(minV, v), maxV = std::max(maxV, v);
        g.minY = std::min(g.minY, corner.y), g.maxY = std::max(g.maxY, corner.y);
    }
    // The middle is found along the frame's axes, then turned back into world x and z; this works
    // because the axes are unit vectors at right angles.
    float cu = (minU + maxU) / 2, cv = (minV + maxV) / 2;
    g.cx = cu * g.ux + cv * g.vx;
    g.cz = cu * g.uz + cv * g.vz;
    g.hu = (maxU - minU) / 2;
    g.hv = (maxV - minV) / 2;
    g.finish();
    return g;
}

GroundBox footprintOf(const cm::MapFeature& f) {
    const cm::Transform& t = f.transform();
    Vec3 s = t.lossyScale();
    GroundBox g;
    groundAxes(f.object(), g.ux, g.uz, g.vx, g.vz);
    // Only the x and z offsets are used, and minY and maxY keep their defaults: a map feature is a
    // flat shape with no height of its own.
    Vec3 c = t.position() + t.rotation() * Vec3{f.offset.x * s.x, 0, f.offset.z * s.z};
    g.cx = c.x, g.cz = c.z;
    g.hu = std::fabs(f.size.x * s.x) / 2;
    g.hv = std::fabs(f.size.z * s.z) / 2;
    g.finish();
    return g;
}

GroundBox roadFootprint(const LayoutRoad& r) {
    GroundBox g;
    float dx = r.to.x - r.from.x, dz = r.to.z - r.from.z, len = std::hypot(dx, dz);
    // When both ends coincide there is no direction to divide out, so the strip points along z and
    // has no length.
    g.vx = len > 0 ? dx / len : 0, g.vz = len > 0 ? dz / len : 1;
    g.ux = g.vz, g.uz = -g.vx;
    g.cx = (r.from.x + r.to.x) / 2, g.cz = (r.from.z + r.to.z) / 2;
    // Half the carriageway plus the pavement on one side, measured from the centre line: a width
    // of 10 and a sidewalk of 3 reach 8 to each side.
    g.hu = r.width / 2 + r.sidewalk;
    g.hv = len / 2;
    g.finish();
    return g;
}

// A building as a set of rectangles, which follows an L shape better than one box would. The
// object is only pointed at, so the list must not outlive the scene.
struct Building {
    const cm::SceneObject* object;
    std::vector<GroundBox> parts;
};

// One feature on either layer is enough, whatever other features the object has.
bool isBuilding(const cm::SceneObject& o) {
    for (auto* f : o.getComponents<cm::MapFeature>())
        if (f->layer == "building" || f->layer == "landmark") return true;
    return false;
}

// The building's colliders, not those of buildings standing inside it (they answer for
// themselves).
void collectParts(const cm::SceneObject& o, const cm::SceneObject& frame, std::vector<GroundBox>& out, bool root) {
    // The root is a building itself, so without the flag the walk would stop before it began. For
    // a nested building the whole branch below it is left out too.
    if (!root && isBuilding(o)) return;
    for (auto* box : o.getComponents<cm::BoxCollider>())
        if (!box->isTrigger && box->enabled()) out.push_back(footprintOf(*box, frame));
    for (const cm::SceneObject* child : o.children()) collectParts(*child, frame, out, false);
}

// Takes the world shape of each static, enabled, non-trigger collider on an active object. The
// result is a snapshot: it does not follow objects that move later, and its owners are plain
// pointers into the scene.
std::vector<Solid> solidsOf(cm::Engine& engine) {
    std::vector<Solid> out;
    engine.forEachObject([&](cm::SceneObject& o) {
        if (!o.activeInHierarchy() || o.isDestroyed()) return;
        for (const auto& c : o.components()) {
            auto* col = dynamic_cast<cm::Collider*>(c.get());
            if (!col || col->isTrigger || !col->enabled() || !isStatic(*col)) continue;
            const cm::Transform& t = o.transform();
            Vec3 s = t.lossyScale();
            cm::Quat q = t.rotation();
            // The collider's centre is local, so it is scaled first, then turned, then moved.
            Vec3 centre = t.position() + q * Vec3{col->center.x * s.x, col->center.y * s.y, col->center.z * s.z};
            Solid solid;
            solid.owner = &o;
            solid.centre = centre;
            if (auto* box = dynamic_cast<cm::BoxCollider*>(col)) {
                solid.kind = Solid::Box;
                solid.axis[0] = q * Vec3{1, 0, 0};
                solid.axis[1] = q * Vec3{0, 1, 0};
                solid.axis[2] = q * Vec3{0, 0, 1};
                solid.half[0] = std::fabs(box->size.x * s.x) / 2;
                solid.half[1] = std::fabs(box->size.y * s.y) / 2;
                solid.half[2] = std::fabs(box->size.z * s.z) / 2;
            } else if (auto* sphere = dynamic_cast<cm::SphereCollider*>(col)) {
                solid.kind = Solid::Sphere;
                // A sphere stays a sphere under uneven scale, so the largest of the three factors
                // is taken.
                solid.radius = sphere->radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
            } else if (auto* capsule = dynamic_cast<cm::CapsuleCollider*>(col)) {
                solid.kind = Solid::Capsule;
                Vec3 axis = q * (capsule->direction == 0 ? Vec3{1, 0, 0} : capsule->direction == 2 ? Vec3{0, 0, 1} : Vec3{0, 1, 0});
                float scaleAlong = capsule->direction == 0 ? s.x : capsule->direction == 2 ? s.z : s.y;
                solid.radius = capsule->radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
                // The height includes both round ends, so the radius comes off each half: height 2
                // and radius 0.5 leave 0.5 each way. A capsule shorter than its two radii would go
                // negative; at 0 it becomes a sphere.
                float halfLine = std::max(0.0f, capsule->height * std::fabs(scaleAlong) / 2 - solid.radius);
                solid.a = centre - axis * halfLine;
                solid.b = centre + axis * halfLine;
            } else {
                continue;   // an endless plane has no inside
            }
            out.push_back(solid);
        }
    });
    return out;
}

// The first solid holding `p`, leaving out those of `except` (a volume round its own object's
// solid, a street prop's reach, is no place to stand in).
const cm::SceneObject* solidAt(const std::vector<Solid>& solids, Vec3 p, const cm::SceneObject* except = nullptr) {
    // Only the owner is compared, so solids on children of `except` still count. With the default
    // null nothing is left out, because solidsOf sets an owner on each solid.
    for (const Solid& s : solids)
        if (s.owner != except && s.contains(p)) return s.owner;
    return nullptr;
}

}  // namespace

std::vector<std::string> checkCityLayout(cm::Engine& engine, const LayoutCheck& check) {
    std::vector<std::string> problems;

    // Buildings and landmarks, with their footprints.
    std::vector<Building> buildings;
    engine.forEachObject([&](cm::SceneObject& o) {
        if (!o.activeInHierarchy() || o.isDestroyed() || !isBuilding(o)) return;
        Building b{&o, {}};
        collectParts(o, o, b.parts, true);
        // A building without usable colliders is judged by the shape the map draws for it.
        if (b.parts.empty())
            for (auto* f : o.getComponents<cm::MapFeature>()) b.parts.push_back(footprintOf(*f));
        buildings.push_back(std::move(b));
    });
    // Five centimetres of overlap are let through, so walls placed flush do not report each other
    // through rounding.
    const float kTolerance = 0.05f;
    auto overlapsBuilding = [&](const GroundBox& g, const Building& b) {
        for (const GroundBox& p : b.parts)
            if (overlaps(g, p, kTolerance)) return true;
        return false;
    };

    std::vector<GroundBox> roads;
    // Built in the order of check.roads, since the index r below finds the road's name for the
    // message.
    for (const LayoutRoad& r : check.roads) roads.push_back(roadFootprint(r));
    for (const Building& b : buildings)
        for (size_t r = 0; r < roads.size(); ++r)
            if (overlapsBuilding(roads[r], b)) {
                problems.push_back(b.object->path() + " stands in the street: " + check.roads[r].name);
                // One street is enough to report a building; at a crossing it would otherwise be
                // named once per road.
                break;
            }

    // Building against building, in order along x so that far pairs are skipped early.
    struct Span {
        float x0, x1;
        size_t index;
    };
    std::vector<Span> spans;
    for (size_t i = 0; i < buildings.size(); ++i) {
        float x0 = 1e30f, x1 = -1e30f;
        // The span covers all parts of the building; the parts themselves are compared only if the
        // spans cross.
        for (const GroundBox& p : buildings[i].parts) x0 = std::min(x0, p.minX), x1 = std::max(x1, p.maxX);
        if (!buildings[i].parts.empty()) spans.push_back({x0, x1, i});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    // The spans are sorted by their left end, so once one starts beyond the end of span i, all
    // later ones do too and the inner loop can stop. With j starting after i, each pair is met
    // once.
    for (size_t i = 0; i < spans.size(); ++i)
        for (size_t j = i + 1; j < spans.size() && spans[j].x0 < spans[i].x1 - kTolerance; ++j) {
            const Building& a = buildings[spans[i].index];
            const Building& b = buildings[spans[j].index];
            bool hit = false;
            for (const GroundBox& p : a.parts) hit = hit || overlapsBuilding(p, b);
            if (hit) {
                // Ordering the two by path keeps the message the same whichever building lies
                // further left.
                const Building& first = a.object->path() < b.object->path() ? a : b;
                const Building& second = &first == &a ? b : a;
                problems.push_back(first.object->path() + " overlaps " + second.object->path());
            }
        }

    // Taken once and shared by all point tests below, the water test included.
    std::vector<Solid> solids = solidsOf(engine);
    // Reports the point and returns true if a solid holds it, so that zone() can stop after one
    // message.
    auto inside = [&](const std::string& what, Vec3 p, const cm::SceneObject* except = nullptr) {
        if (const cm::SceneObject* s = solidAt(solids, p, except)) {
            problems.push_back(what + " at " + describe(p) + " is inside " + s->path());
            return true;
        }
        return false;
    };
    // A zone's middle must be clear, and its volume must keep out of buildings too: half a zone
    // inside a wall is a zone a player cannot stand in. One message a zone.
    auto zone = [&](const std::string& what, Vec3 centre, const GroundBox& g, const cm::SceneObject* self) {
        // `self` is left out of the point test because a zone often surrounds the solid of its own
        // object.
        if (inside(what, centre, self)) return;
        for (const Building& b : buildings)
            if (overlapsBuilding(g, b)) {
                problems.push_back(what + " overlaps " + b.object->path());
                return;
            }
    };

    // Pickups, zones and the places where things start.
    engine.forEachObject([&](cm::SceneObject& o) {
        if (!o.activeInHierarchy() || o.isDestroyed()) return;
        // A pickup is tested by its position alone; its trigger box is passed over further down,
        // so it may reach into a wall.
        if (o.tag == "Coin" || o.tag == "Diamond") inside("pickup " + o.path(), o.transform().position());
        for (auto* box : o.getComponents<cm::BoxCollider>()) {
            // Water volumes are left to the last step, which asks the opposite question of them.
            if (!box->isTrigger || !box->enabled() || !isStatic(*box) || o.tag == "Water") continue;
            if (o.tag == "Coin" || o.tag == "Diamond") continue;
            Vec3 s = o.transform().lossyScale();
            Vec3 centre = o.transform().position() + o.transform().rotation() * Vec3{box->center.x * s.x, box->center.y * s.y, box->center.z * s.z};
            zone("zone " + o.path(), centre, footprintOf(*box, o), &o);
        }
        // Whatever moves by itself (the player, a vehicle) must not start inside a solid.
        bool moves = o.getComponent<cm::RigidBody>() != nullptr || o.getComponent<cm::CharacterController>() != nullptr;
        // A part whose direct parent has a rigid body starts wherever that parent puts it, so only
        // the parent is tested.
        if (moves && (!o.parent() || !o.parent()->getComponent<cm::RigidBody>()))
            inside("start of " + o.path(), o.transform().position() + Vec3{0, 0.3f, 0});
    });
    for (const LayoutPlace& p : check.places) inside(p.name, p.position);
    for (const LayoutSpawn& sp : check.spawns) {
        // Everything below reads the template, so a spawn without one is reported and passed over.
        if (!sp.original) {
            problems.push_back(sp.name + ": no template");
            continue;
        }
        const cm::Transform& root = sp.original->transform();
        bool rootIsVolume = false;
        for (auto* box : sp.original->getComponents<cm::BoxCollider>()) rootIsVolume = rootIsVolume || box->isTrigger;
        // If the root carries a trigger box, the loop below tests that box's centre instead of the
        // bare position.
        if (!rootIsVolume) inside(sp.name, sp.position);
        // Every volume of the copy, where the copy will stand: turned by the spawn rotation
        // relative to the template's own.
        cm::Quat turn = sp.rotation * root.rotation().inverse();
        // An explicit stack walks the root and everything below it, inactive children included.
        std::vector<const cm::SceneObject*> stack{sp.original};
        while (!stack.empty()) {
            const cm::SceneObject* o = stack.back();
            stack.pop_back();
            for (const cm::SceneObject* c : o->children()) stack.push_back(c);
            for (auto* box : o->getComponents<cm::BoxCollider>()) {
                if (!box->isTrigger) continue;
                // Takes the volume's centre out of the template's place in the scene and into the
                // root's space; the next line sets it down at the spawn place.
                Vec3 local = root.inverseTransformPoint(o->transform().transformPoint(box->center));
                Vec3 world = sp.position + sp.rotation * local;
                // Measured where the template stands now. Its half extents and height are kept,
                // while its centre, height range and axes are replaced below.
                GroundBox g = footprintOf(*box, *o);
                float halfHeight = (g.maxY - g.minY) / 2;
                g.cx = world.x, g.cz = world.z;
                // A volume from 10 to 14 in the template has a half height of 2, so with its new
                // centre at 3 it reaches from 1 to 5.
                g.minY = world.y - halfHeight, g.maxY = world.y + halfHeight;
                // The axes already contain the template's own rotation, so only the difference is
                // applied: a template at 90 degrees spawned at 180 is turned by 90 more.
                Vec3 u = turn * Vec3{g.ux, 0, g.uz}, v = turn * Vec3{g.vx, 0, g.vz};
                float lu = std::hypot(u.x, u.z), lv = std::hypot(v.x, v.z);
                // A turn that tips an axis upright leaves nothing on the ground to normalise; the
                // old axes then stay.
                if (lu > 1e-4f && lv > 1e-4f) g.ux = u.x / lu, g.uz = u.z / lu, g.vx = v.x / lv, g.vz = v.z / lv;
                // The bounds still belong to the template's place and have to follow the new
                // centre and axes.
                g.finish();
                zone(sp.name + (o == sp.original ? "" : ": " + o->name), world, g, nullptr);
            }
        }
    }

    // Places on the water: straight below them, just under the surface of a "Water" volume,
    // there is water and not ground.
    std::vector<std::pair<GroundBox, float>> waters;   // footprint, top
    engine.forEachObject([&](cm::SceneObject& o) {
        if (o.tag != "Water" || !o.activeInHierarchy()) return;
        for (auto* box : o.getComponents<cm::BoxCollider>()) {
            if (!box->isTrigger) continue;
            Vec3 s = o.transform().lossyScale();
            // Local centre plus half the height, scaled and added to the object's height: at
            // height 2 with centre 0, size 4 and scale 1 the surface lies at 4.
            float top = o.transform().position().y + (box->center.y + box->size.y / 2) * s.y;
            waters.push_back({footprintOf(*box, o), top});
        }
    });
    for (const LayoutPlace& p : check.waterPlaces) {
        bool wet = false;
        for (const auto& [g, top] : waters)
            if (contains(g, p.position.x, p.position.z) && !solidAt(solids, {p.position.x, top - 0.05f, p.position.z})) wet = true;
        if (!wet) problems.push_back(p.name + " at " + describe(p.position) + " is not over water");
    }
    return problems;
}

// Copies names, positions and widths, so the list stays valid without the network.
std::vector<LayoutRoad> layoutRoadsOf(const cm::RoadNetwork& network) {
    std::vector<LayoutRoad> out;
    const auto& nodes = network.nodes();
    for (const cm::RoadNetwork::Road& r : network.roads()) {
        LayoutRoad road;
        // The road's ends are indices into the node list and are used unchecked, so the network
        // must hold valid ones.
        const std::string& from = nodes[static_cast<size_t>(r.from)].id;
        const std::string& to = nodes[static_cast<size_t>(r.to)].id;
        // The node ids tell apart the pieces of one street; a road without a name becomes, for
        // example, "road (n1-n2)".
        road.name = (r.name.empty() ? std::string("road") : r.name) + " (" + from + "-" + to + ")";
        road.from = nodes[static_cast<size_t>(r.from)].position;
        road.to = nodes[static_cast<size_t>(r.to)].position;
        road.width = r.width;
        road.sidewalk = r.sidewalk;
        out.push_back(road);
    }
    return out;
}

}  // namespace game
