// Writes the laid-out city as content: scene fragments with one object a line, and the road
// network asset.

#include <cmath>
#include <stdexcept>

#include "tools/city/layout.h"

namespace city {

using Json = nlohmann::ordered_json;

namespace {

// A number as the files keep it: whole numbers without a fraction, others to the millimetre.
Json num(double v) {
    // Rounding here keeps the text stable from run to run: 12.0004 becomes 12 and 0.08549 becomes
    // 0.085. A tiny negative such as -0.0004 rounds to minus zero, which the next line turns into
    // plain zero.
    double r = std::round(v * 1000) / 1000;
    if (r == 0) r = 0;   // no "-0"
    // Whole values go out as integers, so the file says 12 and not 12.0. The size bound keeps the
    // conversion well within the range of long long.
    if (std::fabs(r - std::round(r)) < 1e-9 && std::fabs(r) < 1e12) return static_cast<long long>(std::llround(r));
    return r;
}
Json vec(double x, double y, double z) { return Json::array({num(x), num(y), num(z)}); }
Json rgba(double r, double g, double b, double a = 1) { return Json::array({num(r), num(g), num(b), num(a)}); }

struct Colour {
    double r, g, b, a = 1;
    Json json() const { return rgba(r, g, b, a); }
};

const Colour kAsphalt{0.27, 0.27, 0.29};
const Colour kPavement{0.6, 0.59, 0.57};
const Colour kCentreLine{0.95, 0.8, 0.2};
const Colour kLaneLine{0.92, 0.92, 0.9};
const Colour kZebra{0.95, 0.95, 0.93};
const Colour kGrass{0.42, 0.6, 0.33};
const Colour kLawn{0.36, 0.58, 0.3};
const Colour kPaving{0.62, 0.58, 0.53};
const Colour kGravel{0.68, 0.61, 0.49};
const Colour kQuay{0.52, 0.5, 0.47};
const Colour kBed{0.52, 0.48, 0.36};
const Colour kDeck{0.58, 0.56, 0.53};
const Colour kRailing{0.35, 0.36, 0.38};
const Colour kEdgeWall{0.55, 0.52, 0.48};
// How far above the ground the flat layers lie: far enough apart that the depth buffer keeps
// them apart a few hundred units away (they never overlap one another except the markings).
constexpr double kSiteY = 0.06, kCarriageY = 0.05, kMarkingY = 0.085, kPavementY = 0.09;
// On the map.
const Colour kMapRoad{0.97, 0.97, 0.95};
const Colour kMapPavement{0.78, 0.76, 0.72};
const Colour kMapWater{0.45, 0.68, 0.88};
const Colour kMapPark{0.55, 0.78, 0.48};
const Colour kMapPlaza{0.9, 0.85, 0.74};
const Colour kMapGravel{0.86, 0.8, 0.66};

// Optional keys are left out and not written as defaults: a null `offset` gives no offset, and
// castShadows appears only when it is false. `size` and `offset` are moved from, so a caller that
// needs them again must pass a copy.
Json mesh(const char* kind, Json size, Json offset, const Colour& c, bool shadows = true) {
    Json m = {{"type", "MeshRenderer"}, {"mesh", kind}, {"size", std::move(size)}};
    if (!offset.is_null()) m["offset"] = std::move(offset);
    m["color"] = c.json();
    if (!shadows) m["castShadows"] = false;
    return m;
}

Json box(Json size, Json center = nullptr) {
    Json b = {{"type", "BoxCollider"}, {"size", std::move(size)}};
    if (!center.is_null()) b["center"] = std::move(center);
    return b;
}

// The size has no height because the map is flat. `offsetZ` comes before `offsetX` since the roads
// shift their features along their own length, which is local z.
Json feature(const char* layer, double width, double depth, const Colour& c, double offsetZ = 0,
             const std::string& label = "", double offsetX = 0) {
    Json f = {{"type", "MapFeature"}, {"layer", layer}, {"size", vec(width, 0, depth)}};
    if (offsetX != 0 || offsetZ != 0) f["offset"] = vec(offsetX, 0, offsetZ);
    f["color"] = c.json();
    if (!label.empty()) f["label"] = label;
    return f;
}

// The position is relative to the parent when the object becomes a child in a group. Callers that
// place things in the world therefore use parents without a position of their own, as `group`
// makes them.
Json object(const std::string& name, Json position = nullptr, double yaw = 0) {
    Json o = {{"name", name}};
    if (!position.is_null()) o["position"] = std::move(position);
    if (yaw != 0) o["rotation"] = vec(0, yaw, 0);
    return o;
}

Json group(const std::string& name, Json children) {
    Json o = {{"name", name}};
    o["children"] = std::move(children);
    return o;
}

// One object a line; a group's children one a line below it.
void emit(std::string& out, const Json& o, int indent) {
    // A leaf is dumped whole on one line. For a group the other keys are dumped first, the closing
    // brace is cut off and the children are added as text, so {"name":"Ground"} becomes
    // {"name":"Ground", "children": [ and the recursion fills in the rest. This needs at least one
    // key besides the children, or the comma would follow a bare brace; `group` always sets a
    // name.
    std::string pad(static_cast<size_t>(indent), ' ');
    if (!o.contains("children") || o["children"].empty()) {
        out += pad + o.dump();
        return;
    }
    Json head = o;
    head.erase("children");
    std::string h = head.dump();
    h.pop_back();   // the closing brace
    out += pad + h + ", \"children\": [\n";
    const Json& children = o["children"];
    for (size_t i = 0; i < children.size(); ++i) {
        emit(out, children[i], indent + 2);
        out += i + 1 < children.size() ? ",\n" : "\n";
    }
    out += pad + "] }";
}

// The result starts with comment lines, so whatever parses a fragment has to accept comments in
// JSON.
std::string fragment(const std::string& comment, const Json& objects) {
    std::string out = comment + "\n// Made by tools/city/city_layout from tools/city/layout.json: edit that, not this file.\n";
    out += "{ \"objects\": [\n";
    for (size_t i = 0; i < objects.size(); ++i) {
        emit(out, objects[i], 2);
        out += i + 1 < objects.size() ? ",\n" : "\n";
    }
    out += "] }\n";
    return out;
}

// Degrees about the vertical axis, measured from +z towards +x: a line towards +z gives 0, towards
// +x 90, towards -x -90. An object turned by this yaw has its local z along a to b and its local x
// across, which the street code relies on.
double yawOf(Point a, Point b) { return std::atan2(b.x - a.x, b.z - a.z) * 180 / M_PI; }

// ---- world.json: sun, sky, the land and the edge of the world ----

Json worldObjects(const City& city) {
    const Layout& l = city.layout;
    Json objects = Json::array();
    objects.push_back({{"name", "Sun"}, {"rotation", vec(50, -30, 0)},
                       {"components", Json::array({{{"type", "Light"}, {"kind", "directional"}, {"intensity", 1.0}}})}});
    objects.push_back({{"name", "Sky"},
                       {"components", Json::array({{{"type", "Environment"}, {"sky", rgba(0.55, 0.75, 0.95)},
                                                    {"fog", rgba(0.72, 0.8, 0.9)}, {"fogStart", 220}, {"fogEnd", 1100}}})}});

    // The land: the bounds without the water, in rectangles of the grid the water's edges make.
    std::vector<double> xs{l.bounds.x0, l.bounds.x1}, zs{l.bounds.z0, l.bounds.z1};
    // With each water edge as a grid line, a cell lies wholly inside or wholly outside any water,
    // so testing its centre is enough to class it.
    for (const Water& w : l.waters) {
        xs.insert(xs.end(), {w.rect.x0, w.rect.x1});
        zs.insert(zs.end(), {w.rect.z0, w.rect.z1});
    }
    // unique drops only neighbours that are equal, hence the sort first. An edge shared by two
    // waters, or by a water and the bounds, would otherwise make cells of no width.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(zs.begin(), zs.end());
    zs.erase(std::unique(zs.begin(), zs.end()), zs.end());
    auto wet = [&](double x, double z) {
        for (const Water& w : l.waters)
            if (w.rect.contains({x, z})) return true;
        return false;
    };
    std::vector<Rect> land;
    for (size_t j = 0; j + 1 < zs.size(); ++j) {
        // The header has no step because the body moves `i` on: by one over a wet cell, or past
        // the whole run of dry ones.
        for (size_t i = 0; i + 1 < xs.size();) {
            if (wet((xs[i] + xs[i + 1]) / 2, (zs[j] + zs[j + 1]) / 2)) {
                ++i;
                continue;
            }
            // `k` is the last cell of the dry run. With xs 0, 100, 140, 300 and water from 100 to
            // 140, the first run gives land from 0 to 100, cell 1 is skipped and the last gives
            // 140 to 300.
            size_t k = i;
            while (k + 2 < xs.size() && !wet((xs[k + 1] + xs[k + 2]) / 2, (zs[j] + zs[j + 1]) / 2)) ++k;
            Rect r{xs[i], zs[j], xs[k + 1], zs[j + 1]};
            // Grow the rectangle below when it has the same run.
            bool merged = false;
            // Exact comparison of doubles works here because the edges are copies of the same
            // values in xs and zs, not results of arithmetic.
            for (Rect& o : land)
                if (o.x0 == r.x0 && o.x1 == r.x1 && o.z1 == r.z0) {
                    o.z1 = r.z1;
                    merged = true;
                    break;
                }
            if (!merged) land.push_back(r);
            i = k + 1;
        }
    }
    Json ground = Json::array();
    int n = 0;
    // The land is solid from the ground level to 2 units under the bed, so its sides close off the
    // water's basin. With ground 50 and bed 32 the bottom is 30 and the box is 20 thick, hung 10
    // below the object so that its top is at ground level.
    double bottom = l.bed - 2, thick = l.ground - bottom;
    for (const Rect& r : land) {
        Json o = object("Land" + std::to_string(++n), vec(r.centre().x, l.ground, r.centre().z));
        o["components"] = Json::array({box(vec(r.width(), thick, r.depth()), vec(0, -thick / 2, 0)),
                                       mesh("ground", vec(r.width(), 1, r.depth()), nullptr, kGrass, false)});
        ground.push_back(o);
    }
    objects.push_back(group("Ground", ground));

    // A low wall round the edge of the world.
    Json walls = Json::array();
    const Rect& b = l.bounds;
    double h = 2.5, t = 1;
    // Centre and size of one wall. Each is moved inwards by half its thickness so its outer face
    // lies on the bounds, and West and East are shortened by two thicknesses because South and
    // North already fill the corners.
    struct Side {
        const char* name;
        double cx, cz, w, d;
    } sides[] = {{"South", b.centre().x, b.z0 + t / 2, b.width(), t},
                 {"North", b.centre().x, b.z1 - t / 2, b.width(), t},
                 {"West", b.x0 + t / 2, b.centre().z, t, b.depth() - 2 * t},
                 {"East", b.x1 - t / 2, b.centre().z, t, b.depth() - 2 * t}};
    for (const Side& s : sides) {
        Json o = object(std::string("Wall") + s.name, vec(s.cx, l.ground, s.cz));
        o["components"] = Json::array({box(vec(s.w, h, s.d), vec(0, h / 2, 0)),
                                       mesh("box", vec(s.w, h, s.d), vec(0, h / 2, 0), kEdgeWall)});
        walls.push_back(o);
    }
    objects.push_back(group("EdgeWalls", walls));
    return objects;
}

// ---- water.json: the water volume, its surfaces, the bed and the quay walls ----

Json waterObjects(const City& city) {
    const Layout& l = city.layout;
    Json objects = Json::array();
    // The bounding box starts from the first water and grows over the rest, so the list must hold
    // at least one.
    Rect all = l.waters.front().rect;
    for (const Water& w : l.waters) {
        all.x0 = std::min(all.x0, w.rect.x0);
        all.z0 = std::min(all.z0, w.rect.z0);
        all.x1 = std::max(all.x1, w.rect.x1);
        all.z1 = std::max(all.z1, w.rect.z1);
    }
    // One volume for the whole body, so swimming from the river into the harbour is one stay.
    // Under the land it is buried in the ground and nothing can reach it.
    double top = l.water + 0.5, height = top - l.bed;
    // With water at 40.7 and bed at 32 the volume reaches from 32 to 41.2: it is 9.2 high with its
    // centre at 36.6. The half unit above the surface is part of the trigger.
    Json volume = object("WaterVolume", vec(all.centre().x, l.bed + height / 2, all.centre().z));
    volume["tag"] = "Water";
    volume["components"] = Json::array({{{"type", "BoxCollider"}, {"size", vec(all.width(), height, all.depth())}, {"isTrigger", true}}});
    // What the layout puts on the volume (the swimming zone: the player who drops in swims, a
    // vehicle in it puts its driver out).
    for (const Json& c : l.waterVolumeComponents) volume["components"].push_back(c);
    // Just under the surface, a floor only a swimmer meets: it holds the player up at the
    // water line (a car in the water has already reloaded the scene).
    Json floor = object("SwimFloor", vec(0, top - 0.5 - (l.bed + height / 2), 0));
    // The floor is placed relative to the volume's centre, which puts it at the water level (4.1
    // above 36.6 is 40.7). Its box is centred 0.1 lower and is 0.2 high, so the top face lies
    // exactly at that level. Unlike the volume it is no trigger.
    floor["components"] = Json::array({{{"type", "BoxCollider"}, {"size", vec(all.width(), 0.2, all.depth())}, {"center", vec(0, -0.1, 0)}}});
    volume["children"] = Json::array({floor});
    objects.push_back(volume);

    Json surfaces = Json::array(), beds = Json::array(), quays = Json::array();
    for (const Water& w : l.waters) {
        // The surface: tiles of the water model, about 50 units across and overlapping by a
        // hair so no crack shows between them; the layout's surface components (the scrolling
        // of the tiles' shared picture) go on the surface.
        Json s = object(w.name, vec(w.rect.centre().x, l.water, w.rect.centre().z));
        s["components"] = Json::array({feature("water", w.rect.width(), w.rect.depth(), kMapWater, 0, w.mapLabel)});
        // The count is rounded to the nearest tile, then the tiles are stretched to fit: a width
        // of 120 gives 2 tiles of 60. The minimum of one covers narrow water, where 20 / 50 would
        // round to none.
        int nx = std::max(1, static_cast<int>(std::lround(w.rect.width() / 50))),
            nz = std::max(1, static_cast<int>(std::lround(w.rect.depth() / 50)));
        double tw = w.rect.width() / nx, td = w.rect.depth() / nz;
        Json tiles = Json::array();
        for (int i = 0; i < nx; ++i)
            for (int k = 0; k < nz; ++k) {
                // Positions are relative to the surface's centre, so two tiles over 120 lie at -30
                // and 30. The numbers run through one column in z before the next in x.
                Json t = object("Tile" + std::to_string(i * nz + k + 1),
                                vec(-w.rect.width() / 2 + tw * (i + 0.5), 0, -w.rect.depth() / 2 + td * (k + 0.5)));
                t["components"] = Json::array({{{"type", "MeshRenderer"}, {"model", "models/water.glb"}, {"modelMesh", "Tile"},
                                                {"size", vec((tw + 0.02) / 50, 1, (td + 0.02) / 50)}, {"castShadows", false}}});
                tiles.push_back(t);
            }
        s["children"] = tiles;
        for (const Json& c : l.waterSurfaceComponents) s["components"].push_back(c);
        surfaces.push_back(s);
        Json bed = object(w.name + "Bed", vec(w.rect.centre().x, l.bed, w.rect.centre().z));
        // The slab is one unit thick and hangs below the object, so its top face is at the bed
        // level where the quay walls stand.
        bed["components"] = Json::array({box(vec(w.rect.width(), 1, w.rect.depth()), vec(0, -0.5, 0)),
                                         mesh("box", vec(w.rect.width(), 1, w.rect.depth()), vec(0, -0.5, 0), kBed, false)});
        beds.push_back(bed);
    }
    // Quay walls where water meets land: runs along each edge whose outside is dry.
    auto wet = [&](Point p) {
        for (const Water& o : l.waters)
            if (o.rect.contains(p)) return true;
        return false;
    };
    int q = 0;
    // The walls stand on the bed and reach up to the ground level, 18 units with the default
    // levels.
    double wallH = l.ground - l.bed, thick = 0.4;
    for (const Water& w : l.waters) {
        const Rect& r = w.rect;
        // One side of the water rectangle with the unit vector that points out of it.
        struct Edge {
            Point a, b, out;
        } edges[] = {{{r.x0, r.z0}, {r.x1, r.z0}, {0, -1}}, {{r.x0, r.z1}, {r.x1, r.z1}, {0, 1}},
                     {{r.x0, r.z0}, {r.x0, r.z1}, {-1, 0}}, {{r.x1, r.z0}, {r.x1, r.z1}, {1, 0}}};
        for (const Edge& e : edges) {
            double len = std::hypot(e.b.x - e.a.x, e.b.z - e.a.z);
            // Steps of about one unit. An edge shorter than half a unit gives zero steps and no
            // wall; the divisions by `steps` are not reached then.
            int steps = static_cast<int>(std::round(len));
            int runStart = -1;
            // The loop goes one past the last step on purpose: there `dry` stays false, which
            // closes a run that reaches the end of the edge.
            for (int k = 0; k <= steps; ++k) {
                bool dry = false;
                if (k < steps) {
                    double t = (k + 0.5) / steps;
                    // The sample lies half a unit outside the middle of the step. Where another
                    // water lies there it is wet, so no wall is built between two waters that
                    // touch.
                    Point p{e.a.x + (e.b.x - e.a.x) * t + e.out.x * 0.5, e.a.z + (e.b.z - e.a.z) * t + e.out.z * 0.5};
                    dry = !wet(p);
                }
                if (dry && runStart < 0) runStart = k;
                if (!dry && runStart >= 0) {
                    // Step numbers turned back into a stretch of the edge: on an edge of 100 units
                    // in 100 steps, a run from 20 to 60 gives a wall 40 long.
                    double t0 = static_cast<double>(runStart) / steps, t1 = static_cast<double>(k) / steps;
                    Point a{e.a.x + (e.b.x - e.a.x) * t0, e.a.z + (e.b.z - e.a.z) * t0};
                    Point b{e.a.x + (e.b.x - e.a.x) * t1, e.a.z + (e.b.z - e.a.z) * t1};
                    double runLen = std::hypot(b.x - a.x, b.z - a.z);
                    // Shifted by half the thickness towards the water, so the wall's back is flush
                    // with the edge of the land and does not lie inside it.
                    Point c{(a.x + b.x) / 2 - e.out.x * thick / 2, (a.z + b.z) / 2 - e.out.z * thick / 2};
                    bool alongX = e.out.x == 0;
                    Json o = object("Quay" + std::to_string(++q), vec(c.x, l.bed, c.z));
                    Json size = alongX ? vec(runLen, wallH, thick) : vec(thick, wallH, runLen);
                    o["components"] = Json::array({mesh("box", size, vec(0, wallH / 2, 0), kQuay)});
                    quays.push_back(o);
                    runStart = -1;
                }
            }
        }
    }
    objects.push_back(group("Surfaces", surfaces));
    objects.push_back(group("Beds", beds));
    objects.push_back(group("QuayWalls", quays));
    return objects;
}

// ---- streets.json: carriageways, pavements, markings, crossings and bridges ----

Json crossingObject(const std::string& name, Point at, double yaw, double width, double y) {
    Json o = object(name, vec(at.x, y, at.z), yaw);
    Json parts = Json::array();
    // A road 10 wide gets 8 stripes, centred at -4.2 to 4.2 across it in steps of 1.2. Each is 0.6
    // wide and 3 long in the direction of travel, so `yaw` must be that of the road. A very narrow
    // road still gets two.
    int stripes = std::max(2, static_cast<int>(width / 1.2));
    for (int i = 0; i < stripes; ++i) {
        double x = (i - (stripes - 1) / 2.0) * 1.2;
        parts.push_back(mesh("plane", vec(0.6, 1, 3), vec(x, kMarkingY, 0), kZebra, false));
    }
    o["components"] = parts;
    return o;
}

Json streetObjects(const City& city) {
    const Layout& l = city.layout;
    const RoadNetwork& net = city.network;
    Json objects = Json::array();
    Json lines = Json::array();

    // At a junction end, how far the other roads reach: their kerbs and their pavements.
    auto reach = [&](int node, int self, bool pavements) {
        // Where segments just continue each other or a road ends there is nothing to reach over,
        // so the carriageway stops at the node itself.
        if (!net.isJunction(node)) return 0.0;
        double r = 0;
        for (int s : net.nodes[static_cast<size_t>(node)].segments)
            if (s != self) {
                const RoadKind& k = net.segments[static_cast<size_t>(s)].line->kind;
                // The widest of the other roads decides, since the value has to clear them all.
                r = std::max(r, pavements ? k.halfCorridor() : k.width / 2);
            }
        return r;
    };

    // How far a pavement on one side (`side` along the segment's own x) stops short of the node:
    // at the kerb of the roads that leave the node on that side. A road going on straight ahead
    // does not cut it, so the far side of a T keeps its pavement.
    auto paveTrim = [&](int node, int self, int side) {
        // The result is 0 at a plain joint, so the pavement runs on without a gap into the next
        // segment.
        if (!net.isJunction(node)) return 0.0;
        const Segment& me = net.segments[static_cast<size_t>(self)];
        double len = std::hypot(me.b.x - me.a.x, me.b.z - me.a.z);
        Point u{(me.b.x - me.a.x) / len, (me.b.z - me.a.z) / len};
        Point x{u.z, -u.x};   // the segment's own x axis on the ground
        const Point& at = net.nodes[static_cast<size_t>(node)].at;
        double r = 0;
        for (int si : net.nodes[static_cast<size_t>(node)].segments) {
            if (si == self) continue;
            const Segment& o = net.segments[static_cast<size_t>(si)];
            // The end away from the node, whichever way the other segment was stored, so that `d`
            // always points out of the junction.
            Point far = o.from == node ? o.b : o.a;
            double ol = std::hypot(far.x - at.x, far.z - at.z);
            Point d{(far.x - at.x) / ol, (far.z - at.z) / ol};
            // The product is the sine of the angle to this segment's line, signed by side: about 1
            // for a road leaving squarely on this side, -1 on the other and 0 straight ahead. The
            // 0.1 lets a road bend by some 6 degrees and still count as straight. A crossing road
            // 10 wide cuts the pavement 5 short of the node.
            if ((d.x * x.x + d.z * x.z) * side > 0.1) r = std::max(r, o.line->kind.width / 2);
        }
        return r;
    };

    for (const RoadLine& line : l.roads) {
        Json segs = Json::array();
        int n = 0;
        for (size_t si = 0; si < net.segments.size(); ++si) {
            const Segment& s = net.segments[si];
            // Segments are matched to their road by address, so they have to point into this
            // city's own layout. Pointers into a copy of it would match nothing and leave the
            // roads without segments.
            if (s.line != &line) continue;
            const RoadKind& k = line.kind;
            double len = std::hypot(s.b.x - s.a.x, s.b.z - s.a.z);
            double yaw = yawOf(s.a, s.b);
            int self = static_cast<int>(si);
            // The carriageway is lengthened across the junction to the far kerbs of the other
            // roads, which fills the corner where two roads meet at an angle.
            double extA = reach(s.from, self, false), extB = reach(s.to, self, false);
            // Centre and lane lines stop one unit before the other roads' pavements begin. At ends
            // that are no junction the next two lines set this back to 0, so the lines run on from
            // segment to segment.
            double lineA = reach(s.from, self, true) + 1, lineB = reach(s.to, self, true) + 1;
            if (!net.isJunction(s.from)) lineA = 0;
            if (!net.isJunction(s.to)) lineB = 0;
            Json o = object("Segment" + std::to_string(++n), vec((s.a.x + s.b.x) / 2, l.ground, (s.a.z + s.b.z) / 2), yaw);
            Json parts = Json::array();
            // Local z runs from a to b with 0 in the middle, so uneven extensions move the centre.
            // With a length of 100, 5 at a and 0 at b the plane is 105 long, centred at -2.5, and
            // covers -52.5 to 50.
            double carriage = len + extA + extB;
            parts.push_back(mesh("plane", vec(k.width, 1, carriage), vec(0, kCarriageY, (extB - extA) / 2), kAsphalt, false));
            for (int side : {-1, 1}) {
                double trimA = paveTrim(s.from, self, side), trimB = paveTrim(s.to, self, side);
                // Trims shift the centre the opposite way from extensions: 5 cut at a and 0 at b
                // leave 95 centred at 2.5. The 0.1 limit below drops slivers and negative lengths
                // on segments shorter than their trims.
                double pave = len - trimA - trimB;
                if (pave > 0.1)
                    parts.push_back(mesh("ground", vec(k.sidewalk, 1, pave), vec(side * (k.width + k.sidewalk) / 2, kPavementY, (trimA - trimB) / 2),
                                         kPavement, false));
            }
            double mark = len - lineA - lineB;
            if (mark > 1) {
                double mz = (lineA - lineB) / 2;
                // `lanes` counts one direction, as the division of half the width below shows. One
                // lane each way gets a single centre line, more get a double one.
                if (k.lanes == 1) {
                    parts.push_back(mesh("plane", vec(0.15, 1, mark), vec(0, kMarkingY, mz), kCentreLine, false));
                } else {
                    for (int side : {-1, 1})
                        parts.push_back(mesh("plane", vec(0.12, 1, mark), vec(side * 0.15, kMarkingY, mz), kCentreLine, false));
                    // Dashed lines between the lanes of each direction.
                    double laneW = k.width / 2 / k.lanes;
                    // Width 14 with 2 lanes each way gives lanes of 3.5 and one dashed line at 3.5
                    // on each side. `z` is the start of a dash 3 long, repeated every 9; a dash is
                    // kept while its middle lies within the marked length.
                    for (int lane = 1; lane < k.lanes; ++lane)
                        for (int side : {-1, 1})
                            for (double z = -mark / 2 + 1.5; z + 1.5 <= mark / 2; z += 9)
                                parts.push_back(mesh("plane", vec(0.12, 1, 3), vec(side * lane * laneW, kMarkingY, mz + z + 1.5), kLaneLine, false));
                }
            }
            parts.push_back(feature("pavement", k.width + 2 * k.sidewalk, len, kMapPavement));
            parts.push_back(feature("road", k.width, carriage, kMapRoad, (extB - extA) / 2));
            o["components"] = parts;
            segs.push_back(o);
        }
        std::string name = line.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        lines.push_back(group(name, segs));
    }
    objects.push_back(group("Roads", lines));

    // Zebra crossings on every arm of a junction, just outside it, and where the layout asks.
    Json crossings = Json::array();
    int c = 0;
    for (size_t ni = 0; ni < net.nodes.size(); ++ni) {
        const Node& node = net.nodes[ni];
        // A bend of two segments counts as a junction for the trims above but gets no zebra
        // crossings; those need three arms.
        if (node.segments.size() < 3) continue;
        for (int si : node.segments) {
            const Segment& s = net.segments[static_cast<size_t>(si)];
            // Beyond the widest other pavement by 2, measured from the node. Past a road 10 wide
            // with pavements of 3 that is 10, and the stripes cover 8.5 to 11.5.
            double dist = reach(static_cast<int>(ni), si, true) + 2;
            double len = std::hypot(s.b.x - s.a.x, s.b.z - s.a.z);
            // An arm too short to hold the crossing with 6 units to spare gets none.
            if (len < dist + 6) continue;
            Point other = s.from == static_cast<int>(ni) ? s.b : s.a;
            Point u{(other.x - node.at.x) / len, (other.z - node.at.z) / len};
            crossings.push_back(crossingObject("Crossing" + std::to_string(++c), {node.at.x + u.x * dist, node.at.z + u.z * dist},
                                               yawOf(s.a, s.b), s.line->kind.width, l.ground));
        }
    }
    // These continue the numbering of the junction crossings, so the names stay distinct. Where
    // several segments match the point, the last one in the network gives the direction and width.
    for (Point p : l.crossings) {
        const Segment* best = nullptr;
        for (const Segment& s : net.segments)
            if (s.corridor().contains(p, -s.line->kind.sidewalk)) best = &s;
        if (!best) throw std::runtime_error("crossing (" + std::to_string(p.x) + ", " + std::to_string(p.z) + ") is on no road");
        crossings.push_back(crossingObject("Crossing" + std::to_string(++c), p, yawOf(best->a, best->b), best->line->kind.width, l.ground));
    }
    objects.push_back(group("Crossings", crossings));

    // Bridges: a deck with railings wherever a road crosses water, reaching onto both banks.
    Json bridges = Json::array();
    int b = 0;
    for (const Segment& s : net.segments) {
        Rect corridor = s.corridor().bounds();
        // Decks are boxes along the axes, so only a road that runs along x or z can have one. The
        // test works on the corridor's bounding box, and a slanted road whose box meets water is
        // refused.
        bool alongZ = std::fabs(s.a.x - s.b.x) < 1e-6, alongX = std::fabs(s.a.z - s.b.z) < 1e-6;
        for (const Water& w : l.waters) {
            if (!corridor.overlaps(w.rect)) continue;
            if (!alongZ && !alongX) throw std::runtime_error("road \"" + s.line->name + "\" crosses water at a slant");
            // The common part of corridor and water gives the length of the bridge. The branches
            // below restore the corridor's full width, which matters when the water covers just
            // part of it: a river from z 100 to 140 under a road along z gives a deck from 97 to
            // 143.
            Rect span{std::max(corridor.x0, w.rect.x0), std::max(corridor.z0, w.rect.z0), std::min(corridor.x1, w.rect.x1),
                      std::min(corridor.z1, w.rect.z1)};
            // Reach 3 units past the water along the road, where the road continues on land.
            if (alongZ) {
                span.x0 = corridor.x0;
                span.x1 = corridor.x1;
                span.z0 -= 3;
                span.z1 += 3;
            } else {
                span.z0 = corridor.z0;
                span.z1 = corridor.z1;
                span.x0 -= 3;
                span.x1 += 3;
            }
            // The deck hangs below the ground level with its top face at it, so the carriageway
            // and markings of the segment lie on the bridge as they do on land.
            double deck = 1.2;
            Json o = object("Bridge" + std::to_string(++b), vec(span.centre().x, l.ground, span.centre().z));
            double rail = 1.1, railT = 0.4;
            Json parts = Json::array({box(vec(span.width(), deck, span.depth()), vec(0, -deck / 2, 0)),
                                      mesh("box", vec(span.width(), deck, span.depth()), vec(0, -deck / 2, 0), kDeck)});
            for (int side : {-1, 1}) {
                // The railings run the whole length on both sides, moved in by half their
                // thickness so they stand on the deck: at -7.8 and 7.8 on a deck 16 wide.
                Json size = alongZ ? vec(railT, rail, span.depth()) : vec(span.width(), rail, railT);
                Json centre = alongZ ? vec(side * (span.width() - railT) / 2, rail / 2, 0) : vec(0, rail / 2, side * (span.depth() - railT) / 2);
                parts.push_back(box(size, centre));
                parts.push_back(mesh("box", size, centre, kRailing));
            }
            o["components"] = parts;
            bridges.push_back(o);
        }
    }
    objects.push_back(group("Bridges", bridges));
    return objects;
}

// ---- buildings.json ----

Json buildingObjects(const City& city) {
    const Layout& l = city.layout;
    Json districts = Json::array();
    for (const District& d : l.districts) {
        Json list = Json::array();
        for (const Building& b : city.buildings) {
            if (b.district != d.name) continue;
            // `at` throws when the layout has no such kind. The template's size is the divisor of
            // the scale below, so it must not be zero: a building 12 wide from a template of 10
            // gets 1.2.
            const BuildingKind& k = l.kinds.at(b.kind);
            Json o = {{"instance", "templates/buildings/" + b.kind + ".json"}, {"name", b.name},
                      {"position", vec(b.footprint.centre.x, l.ground, b.footprint.centre.z)},
                      {"rotation", vec(0, b.footprint.yaw, 0)},
                      {"scale", vec(2 * b.footprint.halfWidth / k.size[0], b.height / k.size[1], 2 * b.footprint.halfDepth / k.size[2])}};
            list.push_back(o);
        }
        // A district without buildings gets no group.
        if (!list.empty()) districts.push_back(group(d.name, list));
    }
    return Json::array({group("Buildings", districts)});
}

// ---- landmarks.json: the sites' surfaces, trees and landmarks ----

Json landmarkObjects(const City& city) {
    const Layout& l = city.layout;
    Json sites = Json::array();
    for (const Site& s : l.sites) {
        Json o = object(s.name, vec(s.rect.centre().x, l.ground, s.rect.centre().z));
        Json parts = Json::array();
        // Surfaces other than the three named below get no ground plane. Such a site shows on the
        // map just by its label if it has one; without a label the object is still written, with a
        // name and position but no components.
        const Colour* ground = nullptr;
        const Colour* map = nullptr;
        const char* layer = "plaza";
        if (s.surface == "paving") ground = &kPaving, map = &kMapPlaza;
        if (s.surface == "gravel") ground = &kGravel, map = &kMapGravel;
        if (s.surface == "grass") ground = &kLawn, map = &kMapPark, layer = "park";
        if (ground) parts.push_back(mesh("ground", vec(s.rect.width(), 1, s.rect.depth()), vec(0, kSiteY, 0), *ground, false));
        if (map) parts.push_back(feature(layer, s.rect.width(), s.rect.depth(), *map, 0, s.mapLabel));
        else if (!s.mapLabel.empty()) parts.push_back(feature("label", s.rect.width(), s.rect.depth(), kMapPlaza, 0, s.mapLabel));
        if (!parts.empty()) o["components"] = parts;
        sites.push_back(o);
    }
    Json trees = Json::array();
    // Trees are numbered through the whole city in the order they were placed, so adding one early
    // in the list renames those after it.
    int t = 0;
    for (const Tree& tree : city.trees)
        trees.push_back({{"instance", "templates/landmarks/tree.json"}, {"name", "Tree" + std::to_string(++t)},
                         {"position", vec(tree.at.x, l.ground, tree.at.z)}, {"rotation", vec(0, tree.yaw, 0)},
                         {"scale", vec(tree.scale, tree.scale, tree.scale)}});
    Json marks = Json::array();
    // The position and turn come from the layout's own entry through the pointer, not from the
    // footprint, so that entry must outlive this call.
    for (const PlacedLandmark& m : city.landmarks) {
        Json o = {{"instance", "templates/landmarks/" + m.landmark->kind + ".json"}, {"name", m.landmark->name},
                  {"position", vec(m.landmark->at.x, l.ground, m.landmark->at.z)}};
        if (m.landmark->yaw != 0) o["rotation"] = vec(0, m.landmark->yaw, 0);
        marks.push_back(o);
    }
    return Json::array({group("Sites", sites), group("Trees", trees), group("Landmarks", marks)});
}

// ---- roads.json: the road network for traffic and navigation ----

std::string roadNetworkFile(const City& city) {
    const RoadNetwork& net = city.network;
    // Sorted by the number after the id's first character, so that an id ending in 10 comes after
    // one ending in 9, which sorting as text would not give. stoi throws when no number follows.
    // Reordering is harmless to the roads because they name nodes by id.
    std::vector<size_t> order(net.nodes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::stoi(net.nodes[a].id.substr(1)) < std::stoi(net.nodes[b].id.substr(1));
    });
    std::string out = "{\n  \"nodes\": [\n";
    for (size_t i = 0; i < order.size(); ++i) {
        const Node& n = net.nodes[order[i]];
        Json j = {{"id", n.id}, {"position", vec(n.at.x, city.layout.ground, n.at.z)}};
        // `isJunction` takes the index in the network, hence order[i] and not i. The key is left
        // out when it would be false.
        if (net.isJunction(static_cast<int>(order[i]))) j["junction"] = true;
        out += "    " + j.dump() + (i + 1 < order.size() ? ",\n" : "\n");
    }
    out += "  ],\n  \"roads\": [\n";
    // Segments keep the order of the network. The scenario of the street walls is built from these
    // entries, reading from, to, width, sidewalk and name, so renaming a key here breaks it.
    for (size_t i = 0; i < net.segments.size(); ++i) {
        const Segment& s = net.segments[i];
        const RoadKind& k = s.line->kind;
        Json j = {{"from", net.nodes[static_cast<size_t>(s.from)].id}, {"to", net.nodes[static_cast<size_t>(s.to)].id},
                  {"lanes", k.lanes}, {"width", num(k.width)}, {"sidewalk", num(k.sidewalk)}, {"name", s.line->name}};
        out += "    " + j.dump() + (i + 1 < net.segments.size() ? ",\n" : "\n");
    }
    out += "  ]\n}\n";
    return out;
}

}  // namespace

// Only builds the texts and touches no file, so the caller can either write or compare them. An
// error from a crossing off the road or a slanted bridge passes through to the caller.
std::map<std::string, std::string> writeCity(const City& city) {
    std::map<std::string, std::string> files;
    files["city/world.json"] = fragment("// The land of the city, the sun, the sky and the wall round the edge of the world.", worldObjects(city));
    files["city/water.json"] = fragment("// The lake, the river and the harbour: one \"Water\" volume, the surfaces, the beds and the quay walls.",
                                        waterObjects(city));
    files["city/streets.json"] = fragment("// The streets: carriageways, pavements, markings, zebra crossings and bridges.", streetObjects(city));
    files["city/buildings.json"] = fragment("// The buildings of every district, one template per kind (templates/buildings/).", buildingObjects(city));
    files["city/landmarks.json"] = fragment("// Squares, parks and yards, their trees, and the landmarks (templates/landmarks/).", landmarkObjects(city));
    // This one is plain JSON without the heading comments of the fragments. The tool's main looks
    // it up under this exact key to make the scenario.
    files["city/roads.json"] = roadNetworkFile(city);
    return files;
}

}  // namespace city
