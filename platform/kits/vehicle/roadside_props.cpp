/*
 * Walks the roads of a network in even steps along both sides and spawns the next template
 * wherever the spot passes the physics checks. The scene's start loads a network that lives only
 * for that call and passes it to the placing method, which can also be called directly with
 * another one. The running count is kept between calls, so the numbering and the cap carry on over
 * all of them.
 */
#include "platform/kits/vehicle/roadside_props.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/kits/vehicle/road_network.h"
#include "platform/physics/casts_ignoring.h"

namespace cm {

void RoadsideProps::onStart() {
    if (roads.empty()) return;
    RoadNetwork net;
    std::string error;
    if (!net.load(engine(), roads, error)) {
        engine().log.error(engine().describe(*this) + ": " + error + "; no street furniture");
        return;
    }
    placeAlong(net);
}

int RoadsideProps::placeAlong(const RoadNetwork& net) {
    std::vector<SceneObject*> kinds;
    for (const auto& p : props)
        if (p) kinds.push_back(p.get());
    // Zero, negative or NaN spacing stops here; with zero the stepping loop below would never
    // advance.
    if (kinds.empty() || !(spacing > 0)) return 0;
    auto* world = PhysicsWorld::of(engine());
    SceneObject* parent = &object();
    size_t next = 0;
    for (const RoadNetwork::Road& road : net.roads()) {
        Vec3 a = net.nodes()[static_cast<size_t>(road.from)].position, b = net.nodes()[static_cast<size_t>(road.to)].position;
        Vec3 along{b.x - a.x, 0, b.z - a.z};
        float length = along.length();
        // Too short to have any stretch left between the two clearances: with 14, a road under 28
        // units gets nothing.
        if (length < 2 * junctionClearance) continue;
        Vec3 dir = along / length, right{dir.z, 0, -dir.x};
        for (float side : {1.0f, -1.0f}) {
            // The two sides are staggered by half a spacing.
            float start = junctionClearance + (side > 0 ? 0 : spacing * 0.5f);
            // With length 100, spacing 60 and clearance 14, one side gets spots at 14 and 74, the
            // other at 44 only.
            for (float s = start; s <= length - junctionClearance; s += spacing) {
                if (placed_ >= most) return placed_;
                Vec3 spot = a + (b - a) * (s / length) + right * (side * (road.width * 0.5f + kerbOffset));
                Vec3 facing = right * -side;   // towards the road
                float yaw = std::atan2(facing.x, facing.z) * kRadToDeg;
                if (world) {
                    // The pavement, about the road's height: not a roof or a wall top in the way.
                    RaycastHit ground;
                    if (!raycastIgnoring(*world, nullptr, spot + Vec3{0, 5, 0}, {0, -1, 0}, 20, ground)) continue;
                    if (std::fabs(ground.point.y - spot.y) > 0.6f) continue;
                    spot.y = ground.point.y;
                    if (capsuleBlocked(*world, nullptr, spot + Vec3{0, 0.05f, 0}, 0.45f, 2.0f)) continue;   // a wall, a kiosk
                }
                // The turn passes to the next template only on a spawn, so a rejected spot uses
                // none up.
                SceneObject& prop = engine().spawn(*kinds[next++ % kinds.size()], spot, Quat::euler(0, yaw, 0), parent);
                prop.name += std::to_string(++placed_);   // each one reachable by its own path
            }
        }
    }
    return placed_;
}

void RoadsideProps::registerType(TypeRegistration<RoadsideProps>& type) {
    type.field("roads", &RoadsideProps::roads)
        .field("props", &RoadsideProps::props)
        .field("spacing", &RoadsideProps::spacing)
        .field("kerbOffset", &RoadsideProps::kerbOffset)
        .field("junctionClearance", &RoadsideProps::junctionClearance)
        .field("most", &RoadsideProps::most);
}

}  // namespace cm
