// Thirty traffic cars drive the city's own roads, as the game loads the city, for ten minutes of
// game time (headless, one 0.02 s step a frame): none leaves the road, none stands still for
// more than 10 s, none turns over, and none hits another.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "platform/kits/vehicle/traffic.h"

namespace {

using namespace cm;

struct HitCounter : Component {
    int carHits = 0;
    void onCollisionEnter(const Collision& c) override {
        if (c.other && c.other->getComponent<TrafficDriver>()) ++carHits;
    }
};

TEST(CityTraffic, ThirtyCarsDriveTheCityForTenMinutes) {
    Engine engine;
    engine.log.echo = false;
    game::SetupOptions options;
    options.dataDir = "-";
    ASSERT_EQ(game::setupEngine(engine, options).error, "");
    ASSERT_EQ(engine.loadSceneNow("Map"), "");
    // No pedestrians: the cars alone are under test (a car knocks a walker down in world_tests).
    if (SceneObject* walkers = engine.find("Pedestrians")) walkers->setActive(false);
    auto* sp = engine.findComponent<TrafficSpawner>();
    ASSERT_NE(sp, nullptr) << "the city has no traffic spawner";
    ASSERT_TRUE(sp->network() && !sp->network()->empty()) << "the city's road network did not load";
    const RoadNetwork& net = *sp->network();
    // Thirty cars over the whole network, kept for the whole run.
    sp->population = {30, 30, 30, 30};
    sp->spawnMin = 0;
    sp->spawnMax = 1e6f;
    sp->hiddenBeyond = 0;
    sp->despawnDistance = 1e6f;
    sp->spawnInterval = 0;

    struct Watch {
        Vec3 still;
        double stillSince = 0, longestStill = 0;
        float worstOffRoad = 0, worstUpright = 1;
        HitCounter* hits = nullptr;
    };
    std::map<uint64_t, Watch> watches;
    const int frames = static_cast<int>(600 / 0.02f);
    for (int f = 0; f < frames; ++f) {
        engine.runFrame(0.02f);
        double now = engine.time();
        for (const auto& r : sp->traffic()) {
            TrafficDriver* d = r.get();
            if (!d) continue;
            auto [it, fresh] = watches.try_emplace(d->object().id());
            Watch& w = it->second;
            Vec3 p = d->transform().position();
            if (fresh) {
                w.still = p;
                w.stillSince = now;
                w.hits = &d->object().addComponent<HitCounter>();
            }
            if (distance(p, w.still) > 1) w.still = p, w.stillSince = now;
            if (now - w.stillSince > 10 && w.longestStill <= 10)
                std::printf("t=%.1f car %llu stands still: %s\n", now, static_cast<unsigned long long>(d->object().id()),
                            d->describeState().c_str());
            w.longestStill = std::max(w.longestStill, now - w.stillSince);
            w.worstOffRoad = std::max(w.worstOffRoad, net.offRoadDistance(p));
            w.worstUpright = std::min(w.worstUpright, dot(d->transform().up(), Vec3::up()));
        }
    }
    EXPECT_EQ(sp->traffic().size(), 30u);
    EXPECT_EQ(watches.size(), 30u);   // the same thirty all along: none lost, none replaced
    float driven = 0;
    int hits = 0;
    for (const auto& r : sp->traffic()) {
        driven += r->odometer();
        if (auto* h = r->object().getComponent<HitCounter>()) hits += h->carHits;
    }
    for (const auto& [id, w] : watches) {
        EXPECT_LT(w.worstOffRoad, 0.5f) << "car " << id << " left the road";
        EXPECT_GT(w.worstUpright, 0.9f) << "car " << id << " tipped";
        EXPECT_LT(w.longestStill, 10) << "car " << id << " stood still";
    }
    EXPECT_EQ(hits, 0);
    std::printf("30 cars drove %.0f km in ten minutes of game time\n", driven / 1000);
    EXPECT_GT(driven, 30 * 600 * 5.0f);
}

}  // namespace
