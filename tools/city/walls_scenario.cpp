#include "tools/city/walls_scenario.h"

#include <cmath>
#include <cstdio>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace city {

namespace {

// The run: the player runs (9 m/s) at 30 frames a second, from 12 m past the junction at one end
// of a road to 12 m short of the other, 0.6 m inside the pavement's outer edge (the buildings'
// line); the camera, swung round to look across the street, stays within its distance.
constexpr double kInset = 12;
constexpr double kFromBuildings = 0.6;
constexpr double kRunSpeed = 9;
constexpr double kFramesPerSecond = 30;
constexpr const char* kFrame = "frame 0.0333333 ";
constexpr const char* kCameraNear = "expect distance \"Main Camera\" Player <= 6.75\n";

constexpr const char* kHeader =
    "# Along every street's walls: on each stretch of road between two junctions the player runs the\n"
    "# pavement on each side at the buildings' edge, with the follow camera swung round over the\n"
    "# buildings. Where a building stands near the pavement its walls pull the camera in; halfway and\n"
    "# at the end of every stretch the camera is no further from the player than its distance, and\n"
    "# the player has got along the street. Frames of 1/30 s. The stretches are those of\n"
    "# content/city/roads.json; tests/player/city_walls_test.cpp walks every face of every building\n"
    "# frame by frame and checks that neither the player nor the camera ever gets inside one.\n"
    "# Made by the city layout tool from the road network (scripts/city-layout.sh): do not edit.\n"
    "store startanimmanager 1\n"
    "store alreadyRated 1\n"
    "load Map\n"
    "wait 1\n"
    "# No pedestrians here: they would walk into the way and draw from the game's random numbers.\n"
    "active Pedestrians false\n"
    "wait 3.5s\n"
    "press left shift\n";

std::string format(const char* pattern, double a, double b, double c) {
    char buf[160];
    std::snprintf(buf, sizeof buf, pattern, a, b, c);
    return buf;
}

}  // namespace

std::string wallsScenario(const std::string& roadsJson) {
    nlohmann::json doc = nlohmann::json::parse(roadsJson, nullptr, true, true);
    std::map<std::string, std::array<double, 3>> nodes;
    for (const auto& n : doc.at("nodes")) {
        const auto& p = n.at("position");
        nodes[n.at("id").get<std::string>()] = {p.at(0).get<double>(), p.at(1).get<double>(), p.at(2).get<double>()};
    }
    auto node = [&](const nlohmann::json& id) {
        auto it = nodes.find(id.get<std::string>());
        if (it == nodes.end()) throw std::runtime_error("road network: a road names the unknown node " + id.get<std::string>());
        return it->second;
    };
    std::string out = kHeader;
    for (const auto& road : doc.at("roads")) {
        auto a = node(road.at("from")), b = node(road.at("to"));
        double dx = b[0] - a[0], dz = b[2] - a[2];
        double length = std::hypot(dx, dz);
        if (length <= 2 * kInset) continue;   // no stretch between the junctions' corners
        double ux = dx / length, uz = dz / length;
        double off = road.at("width").get<double>() / 2 + road.at("sidewalk").get<double>() - kFromBuildings;
        double heading = std::atan2(ux, uz) * 180 / M_PI;
        int frames = static_cast<int>(std::floor((length - 2 * kInset) / kRunSpeed * kFramesPerSecond));
        std::string name = road.value("name", std::string("A road"));
        // On the left side the camera looks left across the street and the player goes left of
        // it (the follow camera's input is the camera's); on the right side the other way.
        for (int side : {1, -1}) {
            double lx = -uz * side, lz = ux * side;
            double yaw = std::fmod(heading + 90 * side, 360.0);
            if (yaw < 0) yaw += 360;
            yaw += 0.0;   // never "-0.0"
            out += "# " + name + (side > 0 ? ", left side\n" : ", right side\n");
            out += format("move Player %.2f %.2f %.2f\n", a[0] + ux * kInset + lx * off, a[1] + 0.05, a[2] + uz * kInset + lz * off);
            out += format("set field \"Main Camera\" PlayerFollowCamera.yaw %.1f\n", yaw, 0, 0);
            out += side > 0 ? "axis Horizontal -1\n" : "axis Horizontal 1\n";
            out += "axis Vertical 0\n";
            out += kFrame + std::to_string(frames / 2) + "\n" + kCameraNear;
            out += kFrame + std::to_string(frames - frames / 2) + "\n" + kCameraNear;
            out += format("expect distance Player %.2f %.2f %.2f < 6\n", b[0] - ux * kInset + lx * off, b[1] + 0.08, b[2] - uz * kInset + lz * off);
        }
    }
    out += "axis Horizontal 0\naxis Vertical 0\nrelease left shift\n";
    return out;
}

}  // namespace city
