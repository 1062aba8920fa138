#pragma once
// The city's road network as traffic drives it: nodes (junctions where three or more roads meet,
// bends, dead ends) and roads between them, read from a content file
//
//   { "nodes": [ { "id": "n1", "position": [x, y, z] } ],
//     "roads": [ { "from": "n1", "to": "n2", "lanes": 1, "width": 10, "sidewalk": 3 } ] }
//
// `lanes` is per direction, traffic keeps to the right, `width` is the carriageway kerb to kerb.
// A road's optional "name" is kept for messages; other fields are allowed and ignored. From it the network builds the lanes (each road's lanes
// in both directions, stopping short of the nodes) and the paths that join one lane to the next
// across a node (a curve for a turn, a loop at a dead end).

#include <string>
#include <vector>

#include "platform/core/math.h"

namespace cm {

class Engine;

class RoadNetwork {
public:
    struct Node {
        std::string id;
        Vec3 position;
        std::vector<int> roads;   // roads that end here
        float setback = 0;        // lanes stop this far from the node
    };
    struct Road {
        int from = -1, to = -1;
        int lanes = 1;
        float width = 10;
        float sidewalk = 3;
        std::string name;         // the street's, when the file gives one (for messages)
    };
    struct Lane {
        int road = -1;
        bool forward = true;      // from the road's `from` towards its `to`
        int index = 0;            // 0 next to the centre line
        int fromNode = -1, toNode = -1;
        Vec3 start, end, direction;
        float length = 0;
    };

    // Reads the network; on failure `error` names the file and the entry and the network is empty.
    bool parse(const std::string& text, const std::string& name, std::string& error);
    // Reads a content file through the engine's scene loader (paths stay inside the content folder).
    bool load(Engine& engine, const std::string& file, std::string& error);

    const std::vector<Node>& nodes() const { return nodes_; }
    const std::vector<Road>& roads() const { return roads_; }
    const std::vector<Lane>& lanes() const { return lanes_; }
    bool empty() const { return lanes_.empty(); }

    // The lanes a car may take on from the end of `lane` (never straight back unless it is the
    // only way: a dead end).
    std::vector<int> nextLanes(int lane) const;
    // The path from the end of one lane to the start of the next, through their node; the first
    // point is `from`'s end and the last `to`'s start.
    std::vector<Vec3> connection(int from, int to) const;

    // How far `p` is, across the ground, from being on a carriageway (0 when on it; a node's
    // square of carriageway counts).
    float offRoadDistance(Vec3 p) const;
    // The nearest point on any lane's centre line, its lane and how far along it.
    int nearestLane(Vec3 p, float* along = nullptr, float* distance = nullptr) const;
    Vec3 pointOn(int lane, float along) const;

private:
    bool parseJson(const std::string& text, const std::string& name, std::string& error);
    void build();
    std::vector<Node> nodes_;
    std::vector<Road> roads_;
    std::vector<Lane> lanes_;
};

}  // namespace cm
