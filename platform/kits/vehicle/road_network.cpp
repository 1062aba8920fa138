/*
 * Reads a road description from JSON, checks it, and derives one-way lanes that the queries then
 * work on. Nodes, roads and lanes refer to one another by position in their vectors, so a lane
 * number held by a caller loses its meaning once another network is parsed. Parsing fills nodes,
 * then roads, and build() turns both into lanes at the end. From there nextLanes picks where to
 * go, connection gives the curve to get there, and nearestLane and pointOn convert between world
 * positions and distances along a lane.
 */
#include "platform/kits/vehicle/road_network.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/core/engine.h"
#include "platform/scenefile/scene_file.h"

namespace cm {

namespace {

using json = nlohmann::json;

constexpr int kMostLanes = 8;
// Limits both width and sidewalk; the error text below spells out 100 by itself, so the two change
// together.
constexpr float kWidest = 100;

float horizontalDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Distance across the ground from p to the segment a-b, and where along it (0..1).
float toSegment(Vec3 p, Vec3 a, Vec3 b, float* t) {
    float dx = b.x - a.x, dz = b.z - a.z;
    float len2 = dx * dx + dz * dz;
    // Projects p onto the segment: with a at (0, 0), b at (10, 0) and p at (3, 4) in x and z, s is
    // 0.3 and the distance 4. A segment without ground length is measured from a, avoiding a
    // division by zero.
    float s = len2 > 1e-9f ? ((p.x - a.x) * dx + (p.z - a.z) * dz) / len2 : 0;
    s = std::clamp(s, 0.0f, 1.0f);
    if (t) *t = s;
    return std::hypot(p.x - (a.x + dx * s), p.z - (a.z + dz * s));
}

// Heading along +z gives +x; a vertical direction has no right side, so callers pass one with some
// ground length.
Vec3 rightOf(Vec3 direction) { return Vec3{direction.z, 0, -direction.x}.normalized(); }

}  // namespace

// Checks that fail inside parseJson return false; a conversion that throws skips its clean-up, so
// the lists are emptied again here.
bool RoadNetwork::parse(const std::string& text, const std::string& name, std::string& error) {
    try {
        return parseJson(text, name, error);
    } catch (const std::exception& e) {
        // A value the checks above let through that the JSON library still refuses to convert.
        nodes_.clear();
        roads_.clear();
        lanes_.clear();
        error = name + ": " + e.what();
        return false;
    }
}

// The old network is dropped before the text is looked at, so a bad file does not leave it in
// place.
bool RoadNetwork::parseJson(const std::string& text, const std::string& name, std::string& error) {
    nodes_.clear();
    roads_.clear();
    lanes_.clear();
    auto fail = [&](const std::string& why) {
        error = name + ": " + why;
        nodes_.clear();
        roads_.clear();
        lanes_.clear();
        return false;
    };
    json doc;
    try {
        // The last two arguments make the parser throw on bad syntax and accept comments in the
        // file.
        doc = json::parse(text, nullptr, true, true);
    } catch (const json::parse_error& e) {
        return fail(std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object()) return fail("the file must hold an object with \"nodes\" and \"roads\"");
    if (!doc.contains("nodes") || !doc["nodes"].is_array()) return fail("\"nodes\" must be a list");
    if (!doc.contains("roads") || !doc["roads"].is_array()) return fail("\"roads\" must be a list");

    // Holds indices, not pointers, because nodes_ may move its elements as it grows.
    std::unordered_map<std::string, int> byId;
    const json& nodes = doc["nodes"];
    for (size_t i = 0; i < nodes.size(); ++i) {
        const json& n = nodes[i];
        std::string at = "nodes[" + std::to_string(i) + "]";
        if (!n.is_object()) return fail(at + ": must be an object");
        if (!n.contains("id") || !n["id"].is_string() || n["id"].get<std::string>().empty())
            return fail(at + ": needs an \"id\" text");
        std::string id = n["id"].get<std::string>();
        if (byId.count(id)) return fail(at + ": the id \"" + id + "\" is used twice");
        const json* p = n.contains("position") ? &n["position"] : nullptr;
        if (!p || !p->is_array() || p->size() != 3) return fail(at + " (\"" + id + "\"): \"position\" must be [x, y, z]");
        float c[3];
        for (int k = 0; k < 3; ++k) {
            const json& v = (*p)[static_cast<size_t>(k)];
            if (!v.is_number() || !std::isfinite(v.get<double>()))
                return fail(at + " (\"" + id + "\"): \"position\" must hold three numbers");
            c[k] = v.get<float>();
        }
        byId[id] = static_cast<int>(nodes_.size());
        // The road list and setback stay blank until build() has seen the roads.
        nodes_.push_back({id, {c[0], c[1], c[2]}, {}, 0});
    }

    const json& roads = doc["roads"];
    for (size_t i = 0; i < roads.size(); ++i) {
        const json& r = roads[i];
        std::string at = "roads[" + std::to_string(i) + "]";
        if (!r.is_object()) return fail(at + ": must be an object");
        Road road;
        for (const char* end : {"from", "to"}) {
            if (!r.contains(end) || !r[end].is_string()) return fail(at + ": needs \"" + end + "\", a node id");
            auto it = byId.find(r[end].get<std::string>());
            if (it == byId.end()) return fail(at + ": \"" + end + "\" names no node: \"" + r[end].get<std::string>() + "\"");
            (std::string(end) == "from" ? road.from : road.to) = it->second;
        }
        if (road.from == road.to) return fail(at + ": a road must join two different nodes");
        // A name that is not text is ignored, not refused.
        if (r.contains("name") && r["name"].is_string()) road.name = r["name"].get<std::string>();
        if (r.contains("lanes")) {
            const json& lanes = r["lanes"];
            // The range is tested in 64 bits before the value is narrowed to int.
            if (!lanes.is_number_integer() || lanes.get<int64_t>() < 1 || lanes.get<int64_t>() > kMostLanes)
                return fail(at + ": \"lanes\" must be a whole number from 1 to " + std::to_string(kMostLanes));
            road.lanes = r["lanes"].get<int>();
        }
        // Width needs a positive minimum because lanes are cut from it, while a sidewalk may be 0.
        // A missing key keeps the default from Road.
        for (auto [key, field, least] : {std::tuple{"width", &road.width, 1e-3f}, std::tuple{"sidewalk", &road.sidewalk, 0.0f}}) {
            if (!r.contains(key)) continue;
            const json& v = r[key];
            if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<float>() < least || v.get<float>() > kWidest)
                return fail(at + ": \"" + key + "\" must be a number from " + (least > 0 ? "just above 0" : "0") + " to 100");
            *field = v.get<float>();
        }
        // Height does not count here: nodes stacked vertically are refused too, since build()
        // could not tell which side of such a road is right.
        if (horizontalDistance(nodes_[road.from].position, nodes_[road.to].position) < 1e-3f)
            return fail(at + ": its two nodes stand in the same place");
        roads_.push_back(road);
    }
    build();
    error.clear();
    return true;
}

// Failing before parse is reached leaves the present network as it was.
bool RoadNetwork::load(Engine& engine, const std::string& file, std::string& error) {
    auto* loader = dynamic_cast<SceneFileLoader*>(engine.sceneLoader());
    if (!loader) {
        error = file + ": no content folder to read it from";
        return false;
    }
    std::string text;
    if (!readTextFile(loader->resolvePath(file), text)) {
        error = file + ": cannot read the road network";
        return false;
    }
    return parse(text, file, error);
}

// Appends to the nodes' road lists and to lanes_, so it expects both to be empty.
void RoadNetwork::build() {
    for (size_t r = 0; r < roads_.size(); ++r) {
        nodes_[roads_[r].from].roads.push_back(static_cast<int>(r));
        nodes_[roads_[r].to].roads.push_back(static_cast<int>(r));
    }
    // Lanes stop short of a node where roads meet, leaving room to turn across it.
    for (Node& n : nodes_) {
        float widest = 0;
        for (int r : n.roads) widest = std::max(widest, roads_[static_cast<size_t>(r)].width);
        // Roads 10 and 6 wide meeting here give a setback of 6; a dead end gets 2.
        n.setback = n.roads.size() >= 2 ? widest * 0.5f + 1.0f : 2.0f;
    }
    for (size_t r = 0; r < roads_.size(); ++r) {
        const Road& road = roads_[r];
        Vec3 a = nodes_[road.from].position, b = nodes_[road.to].position;
        float span = horizontalDistance(a, b);
        float backA = nodes_[road.from].setback, backB = nodes_[road.to].setback;
        // A road too short for both set-backs keeps a short lane in its middle.
        if (backA + backB > span - 1) {
            // With a span of 10 and setbacks of 6 and 6, k is 9 / 12 = 0.75, so both become 4.5
            // and a lane 1 long remains. Below a span of 1, k is 0 and the lanes run from node to
            // node.
            float k = std::max(0.0f, span - 1) / std::max(backA + backB, 1e-3f);
            backA *= k, backB *= k;
        }
        float laneWidth = road.width / static_cast<float>(2 * road.lanes);
        // Swapping the ends also turns the right-hand side round, which puts opposing lanes on
        // opposite sides of the centre line.
        for (bool forward : {true, false}) {
            Vec3 from = forward ? a : b, to = forward ? b : a;
            float backFrom = forward ? backA : backB, backTo = forward ? backB : backA;
            Vec3 dir = (to - from).normalized();
            Vec3 flat = Vec3{dir.x, 0, dir.z}.normalized();
            Vec3 right = rightOf(flat);
            // Setbacks are ground distances but dir follows the slope. A road 30 across that
            // climbs 40 is 50 long, so a setback of 6 becomes 10 along it.
            float along = span > 0 ? (to - from).length() / span : 1;   // slope: ground length per unit across
            for (int k = 0; k < road.lanes; ++k) {
                // A road 12 wide with 2 lanes each way has lanes 3 wide, centred 1.5 and 4.5 from
                // the middle.
                Vec3 offset = right * ((static_cast<float>(k) + 0.5f) * laneWidth);
                Lane l;
                l.road = static_cast<int>(r);
                l.forward = forward;
                l.index = k;
                l.fromNode = forward ? road.from : road.to;
                l.toNode = forward ? road.to : road.from;
                l.start = from + dir * (backFrom * along) + offset;
                l.end = to - dir * (backTo * along) + offset;
                l.direction = dir;
                l.length = (l.end - l.start).length();
                lanes_.push_back(l);
            }
        }
    }
}

// An unknown lane number gives an empty list. A valid one has at least one successor, because its
// own road's opposite lane starts at the same node.
std::vector<int> RoadNetwork::nextLanes(int lane) const {
    std::vector<int> out, back;
    if (lane < 0 || lane >= static_cast<int>(lanes_.size())) return out;
    const Lane& l = lanes_[static_cast<size_t>(lane)];
    for (size_t i = 0; i < lanes_.size(); ++i) {
        const Lane& c = lanes_[i];
        if (c.fromNode != l.toNode) continue;
        // Cars keep their lane index, moving inwards when the next road has fewer: index 2
        // entering a road with 2 lanes becomes 1.
        int keep = std::min(l.index, roads_[static_cast<size_t>(c.road)].lanes - 1);
        if (c.index != keep) continue;
        (c.road == l.road ? back : out).push_back(static_cast<int>(i));
    }
    return out.empty() ? back : out;
}

// Expects a pair from nextLanes: whether the lanes share a node is not checked, and a bad index
// throws.
std::vector<Vec3> RoadNetwork::connection(int from, int to) const {
    const Lane& a = lanes_.at(static_cast<size_t>(from));
    const Lane& b = lanes_.at(static_cast<size_t>(to));
    Vec3 p0 = a.end, p3 = b.start;
    float gap = (p3 - p0).length();
    // Handles along each lane's direction: a straight run stays straight, a turn becomes a
    // curve close to an arc, and turning back at a dead end swings out in a loop.
    float reach = a.road == b.road ? std::max(3.0f, roads_[static_cast<size_t>(a.road)].width * 0.6f)
                                   : std::max(1.0f, gap * 0.5f);
    // These are the inner control points of a cubic Bezier curve. A turn across a gap of 10 has
    // handles of 5; turning back on a road 10 wide has handles of 6.
    Vec3 p1 = p0 + a.direction * reach, p2 = p3 - b.direction * reach;
    // Short hops between roads need just 3 points. Turning back keeps 11 however small the gap,
    // since the loop swings well beyond it.
    int steps = gap < 3 && a.road != b.road ? 2 : 10;
    std::vector<Vec3> out;
    out.reserve(static_cast<size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(steps), u = 1 - t;
        out.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
    }
    return out;
}

// Stops at the first carriageway containing p, as nothing can be nearer than 0. With no roads the
// result is 1e30.
float RoadNetwork::offRoadDistance(Vec3 p) const {
    float best = 1e30f;
    for (const Road& r : roads_) {
        // Negative inside the road: 8 from the centre line of a road 10 wide gives 3.
        float d = toSegment(p, nodes_[r.from].position, nodes_[r.to].position, nullptr) - r.width * 0.5f;
        best = std::min(best, d);
        if (best <= 0) return 0;
    }
    for (const Node& n : nodes_) {
        if (n.roads.size() < 2) continue;
        // The square where the roads cross, with the corners a turning car may clip.
        float half = n.setback;
        // The square is aligned with the world's axes, whatever way the roads run. With half at 6,
        // a point 8 and 3 away is 2 outside.
        float d = std::max(std::fabs(p.x - n.position.x), std::fabs(p.z - n.position.z)) - half;
        best = std::min(best, d);
        if (best <= 0) return 0;
    }
    return std::max(best, 0.0f);
}

// Height is ignored, so lanes above one another compare by ground position, and the earlier lane
// wins a tie. Without lanes it returns -1 and leaves both outputs unwritten.
int RoadNetwork::nearestLane(Vec3 p, float* along, float* distance) const {
    int best = -1;
    float bestD = 1e30f, bestT = 0;
    for (size_t i = 0; i < lanes_.size(); ++i) {
        float t;
        float d = toSegment(p, lanes_[i].start, lanes_[i].end, &t);
        if (d < bestD) bestD = d, bestT = t, best = static_cast<int>(i);
    }
    if (best >= 0) {
        // Scaled by the lane's sloped length, the measure pointOn expects.
        if (along) *along = bestT * lanes_[static_cast<size_t>(best)].length;
        if (distance) *distance = bestD;
    }
    return best;
}

// Distances beyond either end are held at that end. A bad index throws, so nearestLane's -1 has to
// be caught before coming here.
Vec3 RoadNetwork::pointOn(int lane, float along) const {
    const Lane& l = lanes_.at(static_cast<size_t>(lane));
    float t = l.length > 0 ? std::clamp(along / l.length, 0.0f, 1.0f) : 0;
    return l.start + (l.end - l.start) * t;
}

}  // namespace cm
