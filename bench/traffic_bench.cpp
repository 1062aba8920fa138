// The cost of traffic. Two measurements, each as microseconds per frame (one 0.02 s physics step
// a frame, headless):
//
//  1. the city: the "Map" scene as the game loads it, with its traffic spawner switched off and
//     then filled with --cars cars (spread over the whole road network, none despawned); the
//     difference is what the traffic costs the city;
//  2. the kit beside Bullet alone: --cars kit traffic cars driving a grid of roads on a flat
//     ground, against as many of Bullet's ray-cast vehicles driving circles with nothing else.
//
//   traffic_bench [--cars 100] [--frames 1500] [--repeat 3]

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "bench/traffic_raw.h"
#include "platform/kits/vehicle/traffic.h"
#include "platform/physics/colliders.h"
#include "platform/scenefile/scene_file.h"

namespace {

using namespace cm;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double timeFrames(Engine& e, int frames) {
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) e.runFrame(0.02f);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / frames;
}

// Runs until the spawner has `cars` out (or gives up after a minute of game time).
bool fill(Engine& e, TrafficSpawner& sp, int cars) {
    for (int f = 0; f < 3000 && static_cast<int>(sp.traffic().size()) < cars; ++f) e.runFrame(0.02f);
    return static_cast<int>(sp.traffic().size()) >= cars;
}

void letEverythingOut(TrafficSpawner& sp, int cars) {
    sp.population = {cars, cars, cars, cars};
    sp.spawnMin = 0;
    sp.spawnMax = 1e6f;
    sp.hiddenBeyond = 0;
    sp.despawnDistance = 1e6f;
    sp.spawnInterval = 0;
}

// The city with and without traffic; false when the city has no traffic to measure.
bool cityRun(int cars, int frames, double& quiet, double& busy) {
    Engine engine;
    engine.log.echo = false;
    game::SetupOptions options;
    options.dataDir = "-";
    game::SetupResult setup = game::setupEngine(engine, options);
    if (!setup.error.empty() || !engine.loadSceneNow("Map").empty()) return false;
    auto* sp = engine.findComponent<TrafficSpawner>();
    if (!sp || !sp->network() || sp->network()->empty()) return false;
    sp->setEnabled(false);
    for (int f = 0; f < 120; ++f) engine.runFrame(0.02f);
    quiet = timeFrames(engine, frames);
    letEverythingOut(*sp, cars);
    sp->setEnabled(true);
    if (!fill(engine, *sp, cars)) return false;
    for (int f = 0; f < 120; ++f) engine.runFrame(0.02f);
    busy = timeFrames(engine, frames);
    return static_cast<int>(sp->traffic().size()) == cars;
}

std::string grid(int n, float spacing) {
    std::ostringstream out;
    out << "{\"nodes\": [";
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            out << (i || j ? "," : "") << "{\"id\": \"n" << i << "_" << j << "\", \"position\": [" << (i - n / 2) * spacing
                << ", 0, " << (j - n / 2) * spacing << "]}";
    out << "], \"roads\": [";
    bool first = true;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            for (auto [di, dj] : {std::pair{1, 0}, std::pair{0, 1}}) {
                if (i + di >= n || j + dj >= n) continue;
                out << (first ? "" : ",") << "{\"from\": \"n" << i << "_" << j << "\", \"to\": \"n" << i + di << "_" << j + dj
                    << "\"}";
                first = false;
            }
        }
    out << "]}";
    return out.str();
}

double kitGridRun(int cars, int frames) {
    Engine engine;
    engine.log.echo = false;
    game::SetupOptions options;
    options.dataDir = "-";
    game::setupEngine(engine, options);
    auto& ground = engine.createObject("Ground");
    ground.transform().setPosition({0, -0.5f, 0});
    ground.addComponent<BoxCollider>().size = {3000, 1, 3000};
    auto net = std::make_shared<RoadNetwork>();
    std::string error;
    if (!net->parse(grid(12, 90), "grid", error)) return 0;
    auto& holder = engine.createObject("Traffic");
    auto& sp = holder.addComponent<TrafficSpawner>();
    sp.roads.clear();
    sp.setNetwork(net);
    SceneFileLoader loader(engine, game::defaultContentRoot());
    for (const char* name : {"hatchback", "taxi", "van", "saloon", "pickup"})
        if (auto t = loader.loadTemplate(std::string("templates/traffic/") + name + ".json", error)) sp.cars.emplace_back(t.get());
    letEverythingOut(sp, cars);
    if (!fill(engine, sp, cars)) return 0;
    for (int f = 0; f < 120; ++f) engine.runFrame(0.02f);
    return timeFrames(engine, frames);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"traffic benchmark: the city with and without traffic; the kit beside Bullet alone"};
    int cars = 100, frames = 1500, repeat = 3;
    app.add_option("--cars", cars);
    app.add_option("--frames", frames);
    app.add_option("--repeat", repeat, "runs of each, the median is reported");
    CLI11_PARSE(app, argc, argv);
    repeat = std::max(repeat, 1);

    std::vector<double> quiet, busy, kit, raw;
    bool city = true;
    for (int i = 0; i < repeat; ++i) {
        double q = 0, b = 0;
        if (city && cityRun(cars, frames, q, b)) {
            quiet.push_back(q);
            busy.push_back(b);
        } else {
            city = false;
        }
        kit.push_back(kitGridRun(cars, frames));
        raw.push_back(bench::rawVehiclesMicrosPerFrame(cars, 120, frames));
        std::printf("run %d: city %.1f -> %.1f us/frame, kit %.1f, bullet alone %.1f\n", i + 1, q, b, kit.back(), raw.back());
    }
    if (city) {
        double q = median(quiet), b = median(busy);
        std::printf("city without traffic: %.1f us/frame\n", q);
        std::printf("city with %d cars:    %.1f us/frame (the traffic: %.1f us/frame, %.2f us a car)\n", cars, b, b - q,
                    (b - q) / cars);
    } else {
        std::printf("city: no traffic spawner with a road network in the \"Map\" scene; not measured\n");
    }
    double k = median(kit), r = median(raw);
    std::printf("kit, %d cars on a grid:     %.1f us/frame\n", cars, k);
    std::printf("bullet alone, %d vehicles:  %.1f us/frame\n", cars, r);
    std::printf("kit / bullet alone: %.2f\n", r > 0 ? k / r : 0.0);
    return 0;
}
