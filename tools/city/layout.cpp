/*
 * Turns a JSON description of a city into placed roads, buildings, landmarks and trees. Parsing
 * checks the values and the references between sections, then hands over a plain layout;
 * generation cuts the road lines into a network, paints water, roads, sites and landmarks on a
 * raster of one-unit cells, and splits the cells still free in each district into rectangular
 * blocks. Buildings line the block sides that face a road or quay, and trees fill courtyards and
 * sites. Random draws come from streams seeded by name, so equal input gives equal output.
 * Problems are thrown as exceptions carrying a readable message, and a last pass tests the
 * buildings against everything else placed.
 */
#include "tools/city/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>

namespace city {

using json = nlohmann::ordered_json;

namespace {

// Marked noreturn so that callers can go on after a failed check as if the value were good,
// without a dummy return.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Returns a reference into the document, so the result is valid only while the document lives. The
// place goes in front of the message: a missing seed reads layout: missing "seed".
const json& need(const json& j, const char* key, const std::string& where) {
    if (!j.is_object() || !j.contains(key)) fail(where + ": missing \"" + key + "\"");
    return j[key];
}

double number(const json& j, const std::string& where) {
    if (!j.is_number()) fail(where + ": expected a number");
    return j.get<double>();
}

Rect rectOf(const json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 4) fail(where + ": expected [x0, z0, x1, z1]");
    Rect r{number(j[0], where), number(j[1], where), number(j[2], where), number(j[3], where)};
    // Zero width or depth is refused along with swapped corners, so later code can rely on x0 < x1
    // and z0 < z1.
    if (r.x1 <= r.x0 || r.z1 <= r.z0) fail(where + ": the rectangle is empty");
    return r;
}

Point pointOf(const json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 2) fail(where + ": expected [x, z]");
    return {number(j[0], where), number(j[1], where)};
}

void rangeOf(const json& j, double out[2], const std::string& where) {
    if (!j.is_array() || j.size() != 2) fail(where + ": expected [min, max]");
    out[0] = number(j[0], where);
    out[1] = number(j[1], where);
    // Equal ends are allowed and give a fixed value.
    if (out[1] < out[0]) fail(where + ": max below min");
}

// For optional strings: a missing key, or a value that is not a string, quietly gives the
// fallback. Callers that need the text check for an empty result themselves.
std::string text(const json& j, const char* key, const std::string& fallback = "") {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : fallback;
}

// Deterministic random numbers: splitmix64, seeded per block or site by name.
struct Random {
    uint64_t state;
    // Hashes the name byte by byte and combines it with the scaled seed; the multiplication binds
    // tighter than the exclusive or. Since each name has its own stream, extra draws in one block
    // do not disturb another. Unsigned overflow wraps by definition, so it is harmless here.
    Random(uint64_t seed, const std::string& name) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
        state = seed * 0x9E3779B97F4A7C15ull ^ h;
    }
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Dropping 11 bits leaves 53, as many as a double holds exactly, and dividing by 2^53 gives a
    // fraction from 0 up to but not including 1. When a equals b the result is a, yet one number
    // is still taken from the stream.
    double uniform(double a, double b) { return a + (b - a) * (static_cast<double>(next() >> 11) / 9007199254740992.0); }
};

// Rounds to the nearest multiple, halves away from zero: 12.34 with step 0.1 gives 12.3. The
// result is still binary, so compare it with a tolerance.
double roundTo(double v, double step) { return std::round(v / step) * step; }

}  // namespace

// The order of sections matters: road kinds come before roads, building kinds before styles,
// styles before districts and landmark kinds before landmarks, because names are looked up as they
// are read. The first problem stops the whole parse.
Layout parseLayout(const json& doc) {
    Layout l;
    l.seed = static_cast<unsigned long long>(number(need(doc, "seed", "layout"), "seed"));
    l.bounds = rectOf(need(doc, "bounds", "layout"), "bounds");
    l.ground = number(need(doc, "ground", "layout"), "ground");
    l.water = number(need(doc, "water", "layout"), "water");
    l.bed = number(need(doc, "bed", "layout"), "bed");

    for (auto& [name, k] : need(doc, "roadKinds", "layout").items()) {
        std::string at = "roadKinds." + name;
        RoadKind rk;
        rk.name = name;
        rk.lanes = static_cast<int>(number(need(k, "lanes", at), at + ".lanes"));
        rk.width = number(need(k, "width", at), at + ".width");
        rk.sidewalk = number(need(k, "sidewalk", at), at + ".sidewalk");
        l.roadKinds[name] = rk;
    }
    int i = 0;
    for (const json& r : need(doc, "roads", "layout")) {
        // Messages use the list index until the road's name is known, then the name.
        std::string at = "roads[" + std::to_string(i++) + "]";
        RoadLine line;
        line.name = text(r, "name");
        if (line.name.empty()) fail(at + ": missing \"name\"");
        at = "road \"" + line.name + "\"";
        std::string kind = text(r, "kind");
        // Checked before the lookup below, since indexing the map with an unknown name would add
        // an empty kind.
        if (!l.roadKinds.count(kind)) fail(at + ": unknown kind \"" + kind + "\"");
        line.kind = l.roadKinds[kind];
        for (const json& p : need(r, "points", at)) line.points.push_back(pointOf(p, at + ".points"));
        if (line.points.size() < 2) fail(at + ": needs two points or more");
        l.roads.push_back(line);
    }
    // Crossings may be left out, which leaves the list empty; the road network does not use them.
    if (doc.contains("crossings"))
        for (const json& p : doc["crossings"]) l.crossings.push_back(pointOf(p, "crossings"));
    for (const json& w : need(doc, "waters", "layout")) {
        Water water;
        water.name = text(w, "name");
        water.mapLabel = text(w, "map");
        water.rect = rectOf(need(w, "rect", "water " + water.name), "water " + water.name);
        l.waters.push_back(water);
    }
    for (auto& [name, k] : need(doc, "kinds", "layout").items()) {
        std::string at = "kinds." + name;
        BuildingKind bk;
        bk.name = name;
        const json& size = need(k, "size", at);
        if (!size.is_array() || size.size() != 3) fail(at + ".size: expected [width, height, depth]");
        for (int a = 0; a < 3; ++a) bk.size[a] = number(size[a], at + ".size");
        rangeOf(need(k, "width", at), bk.width, at + ".width");
        rangeOf(need(k, "depth", at), bk.depth, at + ".depth");
        rangeOf(need(k, "height", at), bk.height, at + ".height");
        l.kinds[name] = bk;
    }
    for (auto& [name, s] : need(doc, "styles", "layout").items()) {
        std::string at = "styles." + name;
        Style st;
        st.name = name;
        // Weights are relative and need not add up to 1, because the draw later runs over the sum
        // of those that fit.
        for (auto& [kind, weight] : need(s, "kinds", at).items()) {
            if (!l.kinds.count(kind)) fail(at + ": unknown kind \"" + kind + "\"");
            st.kinds.push_back({kind, number(weight, at + ".kinds." + kind)});
        }
        // By name, so that the draws do not depend on how the file lists them.
        std::sort(st.kinds.begin(), st.kinds.end());
        rangeOf(need(s, "gap", at), st.gap, at + ".gap");
        st.setback = number(need(s, "setback", at), at + ".setback");
        st.quays = s.value("quays", false);
        st.courtyardTrees = s.value("courtyardTrees", 0);
        l.styles[name] = st;
    }
    for (const json& d : need(doc, "districts", "layout")) {
        District district;
        district.name = text(d, "name");
        district.style = text(d, "style");
        std::string at = "district " + district.name;
        if (!l.styles.count(district.style)) fail(at + ": unknown style \"" + district.style + "\"");
        district.rect = rectOf(need(d, "rect", at), at);
        l.districts.push_back(district);
    }
    for (const json& s : need(doc, "sites", "layout")) {
        Site site;
        site.name = text(s, "name");
        std::string at = "site " + site.name;
        site.rect = rectOf(need(s, "rect", at), at);
        // A surface left out means none, while an unknown word stops the parse, so a misspelling
        // does not pass as bare ground.
        site.surface = text(s, "surface", "none");
        if (site.surface != "paving" && site.surface != "grass" && site.surface != "gravel" && site.surface != "none")
            fail(at + ": unknown surface \"" + site.surface + "\"");
        site.mapLabel = text(s, "map");
        site.trees = text(s, "trees");
        if (!site.trees.empty() && site.trees != "edge" && site.trees != "grid" && site.trees != "row")
            fail(at + ": trees must be \"edge\", \"grid\" or \"row\"");
        site.spacing = s.contains("spacing") ? number(s["spacing"], at + ".spacing") : 14;
        // Spacing serves as a loop step and a divisor when trees are laid out; a step of zero
        // would never finish.
        if (site.spacing < 4) fail(at + ": spacing below 4");
        site.purpose = text(s, "for");
        if (s.contains("clear"))
            for (const json& c : s["clear"]) site.clear.push_back(rectOf(c, at + ".clear"));
        l.sites.push_back(site);
    }
    for (auto& [name, k] : need(doc, "landmarkKinds", "layout").items()) {
        LandmarkKind lk;
        lk.name = name;
        const json& size = need(k, "size", "landmarkKinds." + name);
        if (!size.is_array() || size.size() != 3) fail("landmarkKinds." + name + ".size: expected [width, height, depth]");
        for (int a = 0; a < 3; ++a) lk.size[a] = number(size[a], "landmarkKinds." + name + ".size");
        l.landmarkKinds[name] = lk;
    }
    for (const json& m : need(doc, "landmarks", "layout")) {
        Landmark lm;
        lm.kind = text(m, "kind");
        lm.name = text(m, "name");
        std::string at = "landmark " + lm.name;
        if (lm.name.empty()) fail("a landmark without a name");
        if (!l.landmarkKinds.count(lm.kind)) fail(at + ": unknown kind \"" + lm.kind + "\"");
        lm.at = pointOf(need(m, "at", at), at);
        lm.yaw = m.contains("yaw") ? number(m["yaw"], at + ".yaw") : 0;
        l.landmarks.push_back(lm);
    }
    // Copies an optional component list after checking that each entry has a type. The other
    // fields are passed on unread, and a missing section leaves the output untouched.
    auto components = [&](const char* key, json& out) {
        if (!doc.contains(key)) return;
        const json& c = need(doc[key], "components", key);
        if (!c.is_array()) fail(std::string(key) + ".components: expected a list of components");
        for (const json& one : c)
            if (!one.is_object() || !one.contains("type")) fail(std::string(key) + ".components: a component without a \"type\"");
        out = c;
    };
    components("waterVolume", l.waterVolumeComponents);
    components("waterSurface", l.waterSurfaceComponents);
    return l;
}

// ---- the road network ----

Footprint Segment::corridor() const {
    double dx = b.x - a.x, dz = b.z - a.z;
    double length = std::hypot(dx, dz);
    // The box's own z axis runs along the segment, which is why the angle is atan2(dx, dz) and not
    // the usual order. From (0, 0) to (10, 0) it is 90 degrees, and axisZ is then (1, 0). The box
    // ends flat at both nodes.
    return {{(a.x + b.x) / 2, (a.z + b.z) / 2}, line->kind.halfCorridor(), length / 2,
            std::atan2(dx, dz) * 180 / M_PI};
}

// A bend or a cut within one road has two segments of the same line and is no junction, and
// neither is a dead end. Two different roads meeting end to end are one.
bool RoadNetwork::isJunction(int node) const {
    const Node& n = nodes[static_cast<size_t>(node)];
    if (n.segments.size() >= 3) return true;
    if (n.segments.size() < 2) return false;
    const Segment& s0 = segments[static_cast<size_t>(n.segments[0])];
    const Segment& s1 = segments[static_cast<size_t>(n.segments[1])];
    return s0.line != s1.line;
}

// Breaks road lines into straight pieces, cuts them where they meet, merges nearby cut points into
// nodes and joins neighbours along a piece with segments. Segments keep pointers to the layout's
// road lines, so the layout must outlive the network and its road list must not change.
RoadNetwork buildRoadNetwork(const Layout& layout) {
    struct Piece {
        const RoadLine* line;
        Point a, b;
        std::vector<double> cuts;   // positions along the piece, 0..1
    };
    std::vector<Piece> pieces;
    for (const RoadLine& line : layout.roads)
        for (size_t i = 0; i + 1 < line.points.size(); ++i) pieces.push_back({&line, line.points[i], line.points[i + 1], {0, 1}});

    // Where two pieces meet (crossing, or an end on the other's length), both get a cut.
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            Piece& p = pieces[i];
            Piece& q = pieces[j];
            double rx = p.b.x - p.a.x, rz = p.b.z - p.a.z;
            double sx = q.b.x - q.a.x, sz = q.b.z - q.a.z;
            // Solves p.a + t*r = q.a + u*s with cross products. For p from (0, 0) to (100, 0) and
            // q from (50, -20) to (50, 20), den is 4000, and both t and u come out as 0.5.
            double den = rx * sz - rz * sx;
            // Two stretches of one road that run straight on also land here. They need no extra
            // cut, as their shared end is already in both cut lists and becomes one node.
            if (std::fabs(den) < 1e-9) continue;   // parallel pieces never meet in this city
            double t = ((q.a.x - p.a.x) * sz - (q.a.z - p.a.z) * sx) / den;
            double u = ((q.a.x - p.a.x) * rz - (q.a.z - p.a.z) * rx) / den;
            const double eps = 1e-6;
            // The small slack catches an end that just touches another road in spite of rounding;
            // the clamp then puts the cut back on the piece.
            if (t < -eps || t > 1 + eps || u < -eps || u > 1 + eps) continue;
            p.cuts.push_back(std::clamp(t, 0.0, 1.0));
            q.cuts.push_back(std::clamp(u, 0.0, 1.0));
        }

    RoadNetwork net;
    // Reuses the first node closer than half a unit, so roads meeting with small gaps share a
    // node. It returns an index because the node list may move in memory as it grows. The id stays
    // empty until the nodes are sorted.
    auto nodeAt = [&](Point p) {
        for (size_t k = 0; k < net.nodes.size(); ++k)
            if (std::hypot(net.nodes[k].at.x - p.x, net.nodes[k].at.z - p.z) < 0.5) return static_cast<int>(k);
        net.nodes.push_back({"", {roundTo(p.x, 0.01), roundTo(p.z, 0.01)}, {}});
        return static_cast<int>(net.nodes.size() - 1);
    };
    for (Piece& p : pieces) {
        std::sort(p.cuts.begin(), p.cuts.end());
        std::vector<int> along;
        // Cuts 0, 1 and 0.5 sort to 0, 0.5, 1 and give three nodes and two segments. A meeting at
        // an end repeats a 0 or 1; skipping a repeated node avoids segments of no length.
        for (double t : p.cuts) {
            int n = nodeAt({p.a.x + (p.b.x - p.a.x) * t, p.a.z + (p.b.z - p.a.z) * t});
            if (along.empty() || along.back() != n) along.push_back(n);
        }
        for (size_t k = 0; k + 1 < along.size(); ++k) {
            Segment s;
            s.from = along[k];
            s.to = along[k + 1];
            s.line = p.line;
            // Ends are taken from the nodes, not from the cuts, so segments sharing a node meet at
            // exactly the same point.
            s.a = net.nodes[static_cast<size_t>(s.from)].at;
            s.b = net.nodes[static_cast<size_t>(s.to)].at;
            net.segments.push_back(s);
        }
    }
    // Ids in a stable order: west to east, then south to north.
    std::vector<int> order(net.nodes.size());
    // Sorts a list of indices and leaves the nodes where they are, because the segments refer to
    // them by position. The ids alone follow the map order, with n1 furthest west.
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        const Point& a = net.nodes[static_cast<size_t>(x)].at;
        const Point& b = net.nodes[static_cast<size_t>(y)].at;
        return a.x != b.x ? a.x < b.x : a.z < b.z;
    });
    for (size_t k = 0; k < order.size(); ++k) net.nodes[static_cast<size_t>(order[k])].id = "n" + std::to_string(k + 1);
    for (size_t s = 0; s < net.segments.size(); ++s) {
        net.nodes[static_cast<size_t>(net.segments[s].from)].segments.push_back(static_cast<int>(s));
        net.nodes[static_cast<size_t>(net.segments[s].to)].segments.push_back(static_cast<int>(s));
    }
    return net;
}

// ---- land use ----

namespace {

// Edge serves both for the strip kept empty and as the answer for cells outside the raster.
enum Use : uint8_t { Free, Road, WaterUse, SiteUse, LandmarkUse, BuildingUse, Edge };

// A raster of the city at one unit a cell: what each cell is used for.
struct LandUse {
    Rect bounds;
    int nx = 0, nz = 0;
    // Rows of x, one after another in z. It must stay declared after nx and nz, since members are
    // initialised in that order and its size comes from them.
    std::vector<uint8_t> use;

    explicit LandUse(const Rect& b)
        : bounds(b), nx(static_cast<int>(std::ceil(b.width()))), nz(static_cast<int>(std::ceil(b.depth()))),
          use(static_cast<size_t>(nx) * static_cast<size_t>(nz), Free) {}
    // Does not check the range; get() is for positions that may lie outside.
    uint8_t& at(int x, int z) { return use[static_cast<size_t>(z) * static_cast<size_t>(nx) + static_cast<size_t>(x)]; }
    uint8_t get(int x, int z) const {
        if (x < 0 || z < 0 || x >= nx || z >= nz) return Edge;
        return use[static_cast<size_t>(z) * static_cast<size_t>(nx) + static_cast<size_t>(x)];
    }
    // With bounds starting at 1000, cell 0 has its centre at 1000.5.
    Point centre(int x, int z) const { return {bounds.x0 + x + 0.5, bounds.z0 + z + 0.5}; }
    // Marks every cell whose centre lies in the footprint, where the cell is free (or always).
    void mark(const Footprint& f, uint8_t u, bool always = false) {
        // The bounding box, clipped to the raster, limits the search, and the centre test then
        // follows the turned shape. A footprint wholly outside leaves a range that is empty, or
        // whose cells fail the centre test.
        Rect b = f.bounds();
        int x0 = std::max(0, static_cast<int>(std::floor(b.x0 - bounds.x0)));
        int x1 = std::min(nx - 1, static_cast<int>(std::ceil(b.x1 - bounds.x0)));
        int z0 = std::max(0, static_cast<int>(std::floor(b.z0 - bounds.z0)));
        int z1 = std::min(nz - 1, static_cast<int>(std::ceil(b.z1 - bounds.z0)));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                if (f.contains(centre(x, z)) && (always || at(x, z) == Free)) at(x, z) = u;
    }
};

// Sizes are listed as width, height, depth, so indices 0 and 2 give the ground plan.
Footprint landmarkFootprint(const Layout& l, const Landmark& m) {
    const LandmarkKind& k = l.landmarkKinds.at(m.kind);
    return {m.at, k.size[0] / 2, k.size[2] / 2, m.yaw};
}

// Splits the free cells of one district into rectangles: the first free cell (south-west
// first) grows east, then north while the whole run stays free.
std::vector<Rect> blocksOf(LandUse& land, const std::vector<uint8_t>& inDistrict) {
    std::vector<Rect> out;
    // Remembers cells already given to a block, which keeps the blocks apart while the raster
    // itself stays unchanged.
    std::vector<uint8_t> taken(land.use.size(), 0);
    auto freeAt = [&](int x, int z) {
        size_t i = static_cast<size_t>(z) * static_cast<size_t>(land.nx) + static_cast<size_t>(x);
        return land.use[i] == Free && inDistrict[i] && !taken[i];
    };
    for (int z = 0; z < land.nz; ++z)
        for (int x = 0; x < land.nx; ++x) {
            if (!freeAt(x, z)) continue;
            int x1 = x;
            while (x1 + 1 < land.nx && freeAt(x1 + 1, z)) ++x1;
            // Grows north one full row at a time. For an L made of a 10 by 4 strip with 4 by 6
            // cells standing on its west end, the first block is 10 by 4 and the second 4 by 6.
            int z1 = z;
            for (;;) {
                if (z1 + 1 >= land.nz) break;
                bool whole = true;
                for (int k = x; k <= x1 && whole; ++k) whole = freeAt(k, z1 + 1);
                if (!whole) break;
                ++z1;
            }
            for (int zz = z; zz <= z1; ++zz)
                for (int xx = x; xx <= x1; ++xx) taken[static_cast<size_t>(zz) * static_cast<size_t>(land.nx) + static_cast<size_t>(xx)] = 1;
            // Cell indices are inclusive, so one is added to reach the far edge in world units.
            out.push_back({land.bounds.x0 + x, land.bounds.z0 + z, land.bounds.x0 + x1 + 1, land.bounds.z0 + z1 + 1});
        }
    return out;
}

}  // namespace

// The painting order decides who owns a cell: roads replace water, and the edge strip replaces
// both. Sites then take free cells, and landmarks overwrite whatever is below them. Buildings come
// after that, when the free land is settled.
City generateCity(const Layout& layout) {
    City city;
    // The layout is copied first and everything is built from the copy, because segments and
    // placed landmarks hold pointers into its lists.
    city.layout = layout;
    const Layout& l = city.layout;
    city.network = buildRoadNetwork(l);
    LandUse land(l.bounds);

    // Water first, then the roads (a road over water is a bridge and keeps its cells as road).
    for (const Water& w : l.waters) land.mark(Footprint::of(w.rect), WaterUse, true);
    for (const Segment& s : city.network.segments) land.mark(s.corridor(), Road, true);
    // A strip along the edge of the world stays empty (the edge wall stands there).
    for (int z = 0; z < land.nz; ++z)
        for (int x = 0; x < land.nx; ++x)
            if (x < 4 || z < 4 || x >= land.nx - 4 || z >= land.nz - 4) land.at(x, z) = Edge;

    // Conflicts are tested on the exact shapes, since the raster knows just cell centres. The
    // tolerance of 0.01 lets a site share a border with a road or water.
    for (const Site& s : l.sites) {
        for (const Segment& seg : city.network.segments)
            if (overlap(Footprint::of(s.rect), seg.corridor(), 0.01))
                fail("site " + s.name + " overlaps road \"" + seg.line->name + "\"");
        for (const Water& w : l.waters)
            if (s.rect.overlaps(w.rect, 0.01)) fail("site " + s.name + " overlaps water " + w.name);
        land.mark(Footprint::of(s.rect), SiteUse);
    }

    for (const Landmark& m : l.landmarks) {
        Footprint f = landmarkFootprint(l, m);
        for (const Segment& seg : city.network.segments)
            if (overlap(f, seg.corridor(), 0.01)) fail("landmark " + m.name + " stands in road \"" + seg.line->name + "\"");
        for (const Water& w : l.waters)
            if (overlap(f, Footprint::of(w.rect), 0.01)) fail("landmark " + m.name + " stands in water " + w.name);
        // Compares with the landmarks placed so far, which covers each pair once and never a
        // landmark with itself.
        for (const PlacedLandmark& o : city.landmarks)
            if (overlap(f, o.footprint, 0.01)) fail("landmark " + m.name + " overlaps " + o.landmark->name);
        city.landmarks.push_back({&m, f});
        // Overwrites on purpose: a landmark may stand inside a site, so no check against sites is
        // made above.
        land.mark(f, LandmarkUse, true);
    }

    // Blocks: each district's free land in rectangles, filled along the sides that face a road
    // (or a quay).
    std::vector<int> districtOf(land.use.size(), -1);
    for (int z = 0; z < land.nz; ++z)
        for (int x = 0; x < land.nx; ++x) {
            // A cell belongs to the first listed district that contains its centre, so list order
            // settles overlaps; -1 means no district.
            Point c = land.centre(x, z);
            for (size_t d = 0; d < l.districts.size(); ++d)
                if (l.districts[d].rect.contains(c)) {
                    districtOf[static_cast<size_t>(z) * static_cast<size_t>(land.nx) + static_cast<size_t>(x)] = static_cast<int>(d);
                    break;
                }
        }
    // Keyed by district and building kind and kept across blocks, so numbering runs through the
    // whole district instead of restarting in each block.
    std::map<std::string, int> counters;
    for (size_t d = 0; d < l.districts.size(); ++d) {
        const District& district = l.districts[d];
        const Style& style = l.styles.at(district.style);
        std::vector<uint8_t> mine(land.use.size());
        for (size_t i = 0; i < mine.size(); ++i) mine[i] = districtOf[i] == static_cast<int>(d);
        for (const Rect& block : blocksOf(land, mine)) {
            // Slivers narrower than 8 units get neither buildings nor courtyard trees.
            if (block.width() < 8 || block.depth() < 8) continue;
            // The stream depends on the seed, the district's name and the block's south-west
            // corner. Changes elsewhere in the city therefore leave this block's draws alone as
            // long as these stay the same.
            Random rng(l.seed, district.name + "@" + std::to_string(static_cast<int>(block.x0)) + "," +
                                   std::to_string(static_cast<int>(block.z0)));
            // Which sides face a road (or a quay): most cells just outside the side.
            auto faces = [&](int side) {
                // Sides are numbered 0 south, 1 north, 2 west, 3 east. The cells counted lie one
                // step outside the block, and get() answers for those beyond the raster.
                int hits = 0, total = 0;
                int bx0 = static_cast<int>(block.x0 - l.bounds.x0), bz0 = static_cast<int>(block.z0 - l.bounds.z0);
                int bx1 = static_cast<int>(block.x1 - l.bounds.x0), bz1 = static_cast<int>(block.z1 - l.bounds.z0);
                auto count = [&](int x, int z) {
                    uint8_t u = land.get(x, z);
                    ++total;
                    hits += u == Road || (style.quays && u == WaterUse);
                };
                if (side == 0) for (int x = bx0; x < bx1; ++x) count(x, bz0 - 1);        // south
                if (side == 1) for (int x = bx0; x < bx1; ++x) count(x, bz1);            // north
                if (side == 2) for (int z = bz0; z < bz1; ++z) count(bx0 - 1, z);        // west
                if (side == 3) for (int z = bz0; z < bz1; ++z) count(bx1, z);            // east
                // At least 60 per cent must be road, or water where the style has quays: a side of
                // 50 cells needs 30. Whole numbers avoid rounding at the limit.
                return total > 0 && hits * 10 >= total * 6;
            };
            bool front[4] = {faces(0), faces(1), faces(2), faces(3)};
            Rect inner = block.shrunk(style.setback);
            std::vector<Footprint> placed;
            double totalWeight = 0;
            for (auto& [k, w] : style.kinds) totalWeight += w;
            for (int side = 0; side < 4; ++side) {
                if (!front[side]) continue;
                bool alongX = side < 2;
                double start = alongX ? inner.x0 : inner.z0, end = alongX ? inner.x1 : inner.z1;
                double across = alongX ? inner.depth() : inner.width();
                // Flipping the lowest bit pairs south with north and west with east.
                bool opposite = front[side ^ 1];
                // Two facing rows share the depth and keep 4 units between them; a single row
                // leaves 2 at the back. With 40 units across, that is 18 for each row or 38 for
                // one.
                double maxDepth = opposite ? across / 2 - 2 : across - 2;
                double cursor = start;
                // Counts failed positions over the whole side and is not reset after a success.
                int misses = 0;
                while (cursor < end && misses < 400) {
                    // A kind that fits what is left, by weight.
                    std::vector<std::pair<const BuildingKind*, double>> fits;
                    double fitWeight = 0;
                    for (auto& [k, w] : style.kinds) {
                        const BuildingKind& bk = l.kinds.at(k);
                        // Just the smallest size of a kind has to fit here, because the drawn size
                        // is capped to the space left further down.
                        if (bk.width[0] <= end - cursor && bk.depth[0] <= maxDepth) {
                            fits.push_back({&bk, w});
                            fitWeight += w;
                        }
                    }
                    // Nothing fits any more, and the space left shrinks as the cursor moves on, so
                    // the side is finished.
                    if (fits.empty()) break;
                    // Walks the weights until the draw is used up. With weights 3 and 1, a pick of
                    // 3.4 passes the first, leaves 0.4 and takes the second. Starting from the
                    // last kind covers a pick that rounding pushes past the end.
                    double pick = rng.uniform(0, fitWeight);
                    const BuildingKind* kind = fits.back().first;
                    for (auto& [bk, w] : fits) {
                        if (pick < w) {
                            kind = bk;
                            break;
                        }
                        pick -= w;
                    }
                    // Width, depth and height are drawn in this order before the clash test, so
                    // rejected attempts use up numbers too. Reordering these lines would change
                    // every city with buildings. A width draw of 14.27 with 12 units left becomes
                    // 12.
                    double width = roundTo(std::min(rng.uniform(kind->width[0], kind->width[1]), end - cursor), 0.1);
                    double depth = roundTo(std::min(rng.uniform(kind->depth[0], kind->depth[1]), maxDepth), 0.1);
                    double height = roundTo(rng.uniform(kind->height[0], kind->height[1]), 0.1);
                    double mid = cursor + width / 2;
                    Footprint f;
                    f.halfWidth = width / 2;
                    f.halfDepth = depth / 2;
                    // The width runs along the side and the yaw turns the box's own z axis towards
                    // the street: 180 gives (0, -1), south; 0 north, 270 west and 90 east.
                    if (side == 0) f = {{mid, inner.z0 + depth / 2}, width / 2, depth / 2, 180};
                    if (side == 1) f = {{mid, inner.z1 - depth / 2}, width / 2, depth / 2, 0};
                    if (side == 2) f = {{inner.x0 + depth / 2, mid}, width / 2, depth / 2, 270};
                    if (side == 3) f = {{inner.x1 - depth / 2, mid}, width / 2, depth / 2, 90};
                    // Rounding can shift the centre by up to 0.025, so the clash tests below work
                    // on the rounded box.
                    f.centre = {roundTo(f.centre.x, 0.05), roundTo(f.centre.z, 0.05)};
                    bool clash = false;
                    // Includes buildings from the sides handled earlier in this block, which is
                    // what keeps rows from colliding at the corners. Other blocks need no test, as
                    // blocks do not overlap and each building stays within its own.
                    for (const Footprint& o : placed) clash = clash || overlap(f, o, 0.01);
                    // Never on a cell that is not this block's own free land.
                    Rect fb = f.bounds();
                    clash = clash || fb.x0 < block.x0 - 0.01 || fb.z0 < block.z0 - 0.01 || fb.x1 > block.x1 + 0.01 ||
                            fb.z1 > block.z1 + 0.01;
                    if (clash) {
                        // Moves on one unit and draws again, so a row that starts in an occupied
                        // corner works its way out of it.
                        cursor += 1;
                        ++misses;
                        continue;
                    }
                    placed.push_back(f);
                    // A new key starts at zero, so the first building of a kind gets number 1.
                    // Rejected attempts do not leave gaps in the numbering.
                    int n = ++counters[district.name + "/" + kind->name];
                    std::string name = kind->name;
                    // The cast to unsigned char matters because toupper is undefined for negative
                    // values. A kind called house gives House1.
                    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
                    city.buildings.push_back({district.name, kind->name, name + std::to_string(n), f, height});
                    cursor += width + roundTo(rng.uniform(style.gap[0], style.gap[1]), 0.1);
                }
            }
            // A few trees in the courtyard, along the block's long axis, clear of the buildings.
            for (int k = 0; k < style.courtyardTrees; ++k) {
                // Spaces the trees evenly without using the ends: three trees stand at 0.25, 0.5
                // and 0.75 of the length.
                double t = (k + 1.0) / (style.courtyardTrees + 1);
                bool alongX = block.width() >= block.depth();
                Point p{alongX ? block.x0 + block.width() * t : block.centre().x, alongX ? block.centre().z : block.z0 + block.depth() * t};
                // Values inside braces are evaluated from left to right, so x is drawn before z
                // with any compiler.
                p = {roundTo(p.x + rng.uniform(-2, 2), 0.1), roundTo(p.z + rng.uniform(-2, 2), 0.1)};
                bool clear = true;
                for (const Footprint& f : placed) clear = clear && !f.contains(p, 3);
                // The last two draws are made just for a tree that is kept, so dropping one
                // changes the draws for those after it.
                if (clear) city.trees.push_back({"courtyard", p, roundTo(rng.uniform(0, 360), 1), roundTo(rng.uniform(0.9, 1.4), 0.05)});
            }
        }
    }

    // Trees in the sites that ask for them, clear of landmarks, of the site's clear areas and of
    // each other.
    for (const Site& s : l.sites) {
        if (s.trees.empty()) continue;
        // The prefix gives each site a stream of its own, apart from those of the blocks.
        Random rng(l.seed, "trees@" + s.name);
        std::vector<Point> spots;
        Rect r = s.rect.shrunk(3);
        if (s.trees == "edge") {
            auto row = [&](Point a, Point b) {
                double len = std::hypot(b.x - a.x, b.z - a.z);
                // Rounds the number of gaps down and includes both ends: a length of 50 at spacing
                // 14 gives 3 gaps and 4 trees, about 16.7 apart. At least one gap is kept, which
                // avoids dividing by zero.
                int n = std::max(1, static_cast<int>(len / s.spacing));
                for (int k = 0; k <= n; ++k) spots.push_back({a.x + (b.x - a.x) * k / n, a.z + (b.z - a.z) * k / n});
            };
            row({r.x0, r.z0}, {r.x1, r.z0});
            row({r.x0, r.z1}, {r.x1, r.z1});
            // The south and north rows already hold the corners, so the other two start one
            // spacing in. A site too shallow for that would give them no length, or a reversed
            // one.
            if (r.depth() > 2 * s.spacing) {
                row({r.x0, r.z0 + s.spacing}, {r.x0, r.z1 - s.spacing});
                row({r.x1, r.z0 + s.spacing}, {r.x1, r.z1 - s.spacing});
            }
        } else if (s.trees == "row") {
            // One line along the longer axis, with each tree shifted sideways by up to a quarter
            // of the shorter side.
            bool alongX = r.width() >= r.depth();
            double len = alongX ? r.width() : r.depth();
            for (double d = 0; d <= len; d += s.spacing)
                spots.push_back(alongX ? Point{r.x0 + d, r.centre().z + rng.uniform(-0.25, 0.25) * r.depth()}
                                       : Point{r.centre().x + rng.uniform(-0.25, 0.25) * r.width(), r.z0 + d});
        } else {
            // Parsing lets through just three arrangements, so what remains here is the grid.
            // Shifts of up to 0.3 of the spacing leave neighbours at least 0.4 of it apart, 5.6
            // units at the default 14.
            for (double z = r.z0; z <= r.z1; z += s.spacing)
                for (double x = r.x0; x <= r.x1; x += s.spacing)
                    spots.push_back({x + rng.uniform(-0.3, 0.3) * s.spacing, z + rng.uniform(-0.3, 0.3) * s.spacing});
        }
        for (Point p : spots) {
            // Random shifts can push a spot over the border, so it is pulled back before the
            // checks.
            p = {roundTo(std::clamp(p.x, r.x0, r.x1), 0.1), roundTo(std::clamp(p.z, r.z0, r.z1), 0.1)};
            bool ok = true;
            for (const Rect& c : s.clear) ok = ok && !c.contains(p);
            for (const PlacedLandmark& m : city.landmarks) ok = ok && !m.footprint.contains(p, 3);
            // Compares with every tree so far, courtyard trees and those of other sites included;
            // the earlier one stays.
            for (const Tree& t : city.trees) ok = ok && std::hypot(t.at.x - p.x, t.at.z - p.z) > 5;
            if (!ok) continue;
            city.trees.push_back({s.name, p, roundTo(rng.uniform(0, 360), 1), roundTo(rng.uniform(0.8, 1.3), 0.05)});
        }
    }

    // The whole layout once more: no building in a road, on water, in a site or in another.
    for (const Building& b : city.buildings) {
        // A cell counts as free when its centre lies outside a road, so a block can reach into a
        // corridor by part of a cell. The setback normally keeps buildings clear of that; where it
        // does not, this exact test throws and no city is returned.
        for (const Segment& seg : city.network.segments)
            if (overlap(b.footprint, seg.corridor(), 0.01)) fail(b.district + "/" + b.name + " stands in road \"" + seg.line->name + "\"");
        for (const Water& w : l.waters)
            if (overlap(b.footprint, Footprint::of(w.rect), 0.01)) fail(b.district + "/" + b.name + " stands in water");
        for (const Site& s : l.sites)
            if (overlap(b.footprint, Footprint::of(s.rect), 0.01)) fail(b.district + "/" + b.name + " stands in site " + s.name);
        for (const PlacedLandmark& m : city.landmarks)
            if (overlap(b.footprint, m.footprint, 0.01)) fail(b.district + "/" + b.name + " overlaps " + m.landmark->name);
    }
    return city;
}

}  // namespace city
