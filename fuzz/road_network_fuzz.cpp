// Any bytes as the city's road network: either it is read, and then every lane has a finite
// start, end and length, every lane a car can take on from one is a lane of the network, and a
// turn's path starts and ends at its two lanes; or it is refused with a message naming the file.
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "platform/kits/vehicle/road_network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    cm::RoadNetwork net;
    std::string error;
    if (!net.parse(text, "city/roads.json", error)) {
        if (error.find("city/roads.json") == std::string::npos) fuzz::failure("a refusal that does not name the file", error);
        if (!net.empty()) fuzz::failure("a refused network kept its lanes", error);
        return 0;
    }
    const auto& lanes = net.lanes();
    for (size_t i = 0; i < lanes.size() && i < 64; ++i) {
        const auto& l = lanes[i];
        if (!l.start.isFinite() || !l.end.isFinite() || !std::isfinite(l.length)) fuzz::failure("a lane off the map", "");
        for (int next : net.nextLanes(static_cast<int>(i))) {
            if (next < 0 || next >= static_cast<int>(lanes.size())) fuzz::failure("a turn onto no lane", "");
            auto path = net.connection(static_cast<int>(i), next);
            if (path.empty() || !(path.front() == l.end) || !(path.back() == lanes[static_cast<size_t>(next)].start))
                fuzz::failure("a turn that does not join its lanes", "");
        }
        if (!std::isfinite(net.offRoadDistance(l.start))) fuzz::failure("a distance that is not a number", "");
    }
    return 0;
}
