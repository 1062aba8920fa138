#pragma once
// Traffic on a small town of roads: a floor, a road network built in code (a grid of junctions
// unless a test gives its own), the kit's traffic car templates from the content folder, and a
// spawner. Also a log of what every car does: how far it strays from the road, whether it turns
// over, how long it stands without moving, and what it hits.

#include <cstdio>
#include <map>
#include <sstream>

#include "platform/audio/audio_source.h"
#include "platform/kits/vehicle/traffic.h"
#include "platform/render/render.h"
#include "platform/scenefile/scene_file.h"
#include "tests/kits/kit_fixture.h"

namespace cm::testing {

// Counts the hits of a traffic car on other traffic cars.
struct HitCounter : Component {
    int carHits = 0;
    void onCollisionEnter(const Collision& c) override {
        if (c.other && c.other->getComponent<TrafficDriver>()) ++carHits;
    }
};

// A grid of `n` x `n` junctions `spacing` apart, roads of one lane each way and `width` wide.
inline std::string gridNetwork(int n, float spacing, float width = 10) {
    std::ostringstream out;
    out << "{ \"nodes\": [";
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            out << (i || j ? "," : "") << "{\"id\": \"n" << i << "_" << j << "\", \"position\": [" << i * spacing << ", 0, "
                << j * spacing << "]}";
    out << "], \"roads\": [";
    bool first = true;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i + 1 < n) {
                out << (first ? "" : ",") << "{\"from\": \"n" << i << "_" << j << "\", \"to\": \"n" << i + 1 << "_" << j
                    << "\", \"lanes\": 1, \"width\": " << width << ", \"sidewalk\": 3}";
                first = false;
            }
            if (j + 1 < n) {
                out << (first ? "" : ",") << "{\"from\": \"n" << i << "_" << j << "\", \"to\": \"n" << i << "_" << j + 1
                    << "\", \"lanes\": 1, \"width\": " << width << ", \"sidewalk\": 3}";
                first = false;
            }
        }
    out << "] }";
    return out.str();
}

class TrafficTest : public KitTest {
protected:
    TrafficTest() {
        registerRenderTypes(engine.types);
        registerAudioTypes(engine.types);
        loader = std::make_shared<SceneFileLoader>(engine, std::string(COBBLE_SOURCE_DIR) + "/content");
        SceneObject& g = object("Ground", {0, -0.5f, 0});
        g.addComponent<BoxCollider>().size = {3000, 1, 3000};
    }

    TrafficSpawner& spawner(const std::string& networkJson, Vec3 at) {
        auto net = std::make_shared<RoadNetwork>();
        std::string error;
        EXPECT_TRUE(net->parse(networkJson, "test network", error)) << error;
        network = net;
        SceneObject& s = object("Traffic", at);
        auto& sp = s.addComponent<TrafficSpawner>();
        sp.roads.clear();
        sp.setNetwork(net);
        for (const char* name : {"hatchback", "taxi", "van", "saloon", "pickup"}) {
            auto t = loader->loadTemplate(std::string("templates/traffic/") + name + ".json", error);
            EXPECT_TRUE(t) << error;
            if (t) sp.cars.emplace_back(t.get());
        }
        return sp;
    }

    struct Watch {
        Vec3 still;           // where it was when it last moved a metre
        double stillSince = 0;
        float worstOffRoad = 0, worstUpright = 1;
        double longestStill = 0;
    };

    // Runs `seconds` of game time, watching every car.
    void watch(TrafficSpawner& sp, float seconds) {
        int steps = static_cast<int>(seconds / 0.02f);
        for (int i = 0; i < steps; ++i) {
            frames(1);
            double now = engine.time();
            for (const auto& r : sp.traffic()) {
                TrafficDriver* d = r.get();
                if (!d) continue;
                if (!d->object().getComponent<HitCounter>()) d->object().addComponent<HitCounter>();
                auto [it, fresh] = watches.try_emplace(d->object().id());
                Watch& w = it->second;
                Vec3 p = d->transform().position();
                if (fresh) w.still = p, w.stillSince = now;
                if (distance(p, w.still) > 1) w.still = p, w.stillSince = now;
                if (now - w.stillSince > 10 && w.longestStill <= 10) {   // a failure: say what it saw
                    std::printf("t=%.1f car %lu still: %s\n", now, (unsigned long)d->object().id(), d->describeState().c_str());
                    for (const auto& o : sp.traffic())
                        if (o && o.get() != d && distance(o->transform().position(), p) < 30)
                            std::printf("   near %lu: %s\n", (unsigned long)o->object().id(), o->describeState().c_str());
                }
                w.longestStill = std::max(w.longestStill, now - w.stillSince);
                w.worstOffRoad = std::max(w.worstOffRoad, network->offRoadDistance(p));
                w.worstUpright = std::min(w.worstUpright, dot(d->transform().up(), Vec3::up()));
            }
        }
        for (const auto& r : sp.traffic())
            if (auto* h = r ? r->object().getComponent<HitCounter>() : nullptr) hitsSeen[r->object().id()] = h->carHits;
    }

    int carHits() const {
        int n = 0;
        for (const auto& [id, h] : hitsSeen) n += h;
        return n;
    }

    std::shared_ptr<SceneFileLoader> loader;
    std::shared_ptr<RoadNetwork> network;
    std::map<uint64_t, Watch> watches;
    std::map<uint64_t, int> hitsSeen;
};

}  // namespace cm::testing
