// The navigation layer beside Detour alone, and the city's pedestrians.
//
//  1. Agents: --agents walkers on a baked city of blocks (bench/navigation_workload.h), each
//     walking to a random point and, once there, to the next, for --frames frames of 1/60 s.
//     The engine runs them as NavMeshAgent components stepped by the navigation world; Detour
//     alone runs a dtCrowd on the same mesh doing the same work (whole path searches handed to
//     the crowd as corridors, the same random targets). Both print microseconds per frame and
//     how far the walkers went in all.
//  2. The bake: the same city baked by NavMeshSurface from its colliders, and read back from the
//     cache.
//  3. The city: the "Map" scene headless, as the game loads it, with no pedestrians, then with
//     --pedestrians (100 and 1000 by default) walking round the player: microseconds per frame.
//
//   navigation_bench [--agents 100] [--frames 1800] [--repeat 3] [--city-frames 1200] [--only agents|city]

#include <CLI/CLI.hpp>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "bench/navigation_workload.h"
#include "platform/navigation/agent.h"
#include "platform/navigation/detour_internal.h"
#include "platform/navigation/navigation_world.h"
#include "platform/navigation/surface.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "world/pedestrians.h"

namespace {

using namespace cm;
using Clock = std::chrono::steady_clock;

// Takes a copy, so sorting leaves the caller's runs in order. An even count averages the middle
// two: 1, 2, 3, 10 gives 2.5. No runs give 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Microseconds per measured frame, and the distance all walkers covered together.
struct Result {
    double micros = 0;
    double walked = 0;
};

// The same sequence of targets for both versions: a point of the mesh for walker i's k-th trip.
struct Targets {
    const NavMesh& mesh;
    std::mt19937 rng{2024};
    // draw() is static and has no object to read from, so next() points this at its own generator
    // just before the mesh calls draw().
    static inline std::mt19937* current = nullptr;
    static float draw() { return std::uniform_real_distribution<float>(0, 0.9999f)(*current); }
    // One generator with a fixed seed serves all the walkers of a run, so points are handed out in
    // the order they are asked for. The first ones are the starting places, one per walker, in
    // both versions.
    Vec3 next() {
        current = &rng;
        Vec3 p;
        mesh.randomPoint(1, &Targets::draw, p);
        return p;
    }
};

// A walker of the engine: asks for the next target once it stands.
struct Walker : Component {
    NavMeshAgent* agent = nullptr;
    Targets* targets = nullptr;
    Vec3 last;
    double* walked = nullptr;
    // Adds the distance moved since the last call to the shared total, then looks for work. The
    // pointers are not owned and must be set before the first frame.
    void onEveryFrame() override {
        Vec3 at = transform().position();
        *walked += distance(at, last);
        last = at;
        // Both tests are needed: a walker whose search is still pending has no path yet, and would
        // otherwise ask again and use up another target.
        if (!agent->pathPending() && !agent->hasPath()) agent->setDestination(targets->next());
    }
};

// Builds the world both versions walk on: colliders first, then the surface that bakes them.
Engine* makeCity(Engine& engine, const bench::BlockCity& city) {
    engine.log.echo = false;
    installPhysics(engine);
    NavigationWorld& nav = installNavigation(engine);
    nav.cacheFolder.clear();
    for (const bench::Box& b : city.boxes) {
        SceneObject& o = engine.createObject("Box");
        o.transform().setPosition({b.centre[0], b.centre[1], b.centre[2]});
        o.addComponent<BoxCollider>().size = {b.size[0], b.size[1], b.size[2]};
    }
    SceneObject& s = engine.createObject("Navigation");
    s.transform().setPosition({city.seed[0], city.seed[1], city.seed[2]});
    s.addComponent<NavMeshSurface>();
    // The surface gets its mesh ready in this frame. Both callers dereference mesh() right
    // afterwards, so it cannot be left out.
    engine.runFrame(1.0f / 60);
    return &engine;
}

Result runEngine(const bench::BlockCity& city, int agents, int frames) {
    Engine engine;
    makeCity(engine, city);
    NavigationWorld& nav = *NavigationWorld::of(engine);
    Targets targets{*nav.mesh()};
    double walked = 0;
    for (int i = 0; i < agents; ++i) {
        SceneObject& o = engine.createObject("Walker");
        o.transform().setPosition(targets.next());
        auto& a = o.addComponent<NavMeshAgent>();
        // These values are repeated in runDetour's agent parameters, and the stopping distance in
        // its arrival test; change them in both places or the comparison no longer holds.
        a.speed = 1.4f;
        a.radius = 0.35f;
        a.height = 1.8f;
        a.acceleration = 4;
        a.stoppingDistance = 0.6f;
        auto& w = o.addComponent<Walker>();
        w.agent = &a;
        w.targets = &targets;
        w.walked = &walked;
        // Starting from the walker's own place keeps the first measured distance from being a
        // jump.
        w.last = o.transform().position();
    }
    // One untimed frame gets the walkers started; then the total begins again at zero.
    engine.runFrame(1.0f / 60);
    walked = 0;
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) engine.runFrame(1.0f / 60);
    Result r;
    r.micros = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / frames;
    r.walked = walked;
    return r;
}

// Detour alone: a crowd on the same mesh, the same walkers, the same searches.
Result runDetour(const bench::BlockCity& city, int agents, int frames) {
    // The engine is here only to bake the mesh and runs no frames after that. It has to outlive
    // the crowd and the query, which keep a plain pointer to its mesh.
    Engine engine;
    makeCity(engine, city);
    const NavMesh& mesh = *NavigationWorld::of(engine)->mesh();
    dtNavMesh* nav = mesh.impl().mesh.get();
    dtCrowd* crowd = dtAllocCrowd();
    // Sixteen slots more than walkers, so addAgent finds room for each of them. The 1.0 is the
    // largest agent radius allowed, above the 0.35 used below.
    crowd->init(agents + 16, 1.0f, nav);
    dtObstacleAvoidanceParams p;
    // Starts from the crowd's default avoidance settings, changes four of them and stores the
    // result in slot 1, which the agents pick through obstacleAvoidanceType.
    std::memcpy(&p, crowd->getObstacleAvoidanceParams(0), sizeof(p));
    p.velBias = 0.5f, p.adaptiveDivs = 5, p.adaptiveRings = 2, p.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(1, &p);
    dtQueryFilter* filter = crowd->getEditableFilter(0);
    filter->setIncludeFlags(0xffff);
    // Ground of area 1 costs three times its length, so a path of 25 units round it beats 10 units
    // across it, which count as 30.
    filter->setAreaCost(1, 3);
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    query->init(nav, 16384);
    // Its length must be at least the 256 given to findPath as the limit.
    std::vector<dtPolyRef> path(256);
    Targets targets{mesh};
    struct W {
        int index;
        bool hasTarget = false;
        float last[3];
    };
    std::vector<W> walkers;
    for (int i = 0; i < agents; ++i) {
        Vec3 at = targets.next();
        dtCrowdAgentParams ap{};
        ap.radius = 0.35f, ap.height = 1.8f, ap.maxAcceleration = 4, ap.maxSpeed = 1.4f;
        // With a radius of 0.35 this makes a query range of 4.2 and a path optimization range of
        // 10.5.
        ap.collisionQueryRange = ap.radius * 12, ap.pathOptimizationRange = ap.radius * 30;
        ap.separationWeight = 2;
        ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                         DT_CROWD_SEPARATION | DT_CROWD_OBSTACLE_AVOIDANCE;
        ap.obstacleAvoidanceType = 1;
        W w{crowd->addAgent(&at.x, &ap)};
        dtVcopy(w.last, &at.x);
        walkers.push_back(w);
    }
    double walked = 0;
    const float ext[3] = {1, 2, 1};
    // One frame of the crowd: count the last move, give targets to walkers without one, update,
    // then clear the targets of those that arrived. They get a new one in the next step.
    auto step = [&](bool measure) {
        for (W& w : walkers) {
            dtCrowdAgent* ag = crowd->getEditableAgent(w.index);
            // The move counted is the one made by the previous update, so the first measured step
            // counts the move of the untimed one, and the last update's move is not counted.
            if (measure) walked += dtVdist(ag->npos, w.last);
            dtVcopy(w.last, ag->npos);
            if (w.hasTarget) continue;
            Vec3 t = targets.next();
            dtPolyRef end = 0;
            float endPos[3];
            query->findNearestPoly(&t.x, ext, filter, &end, endPos);
            int n = 0;
            // A point with no polygon near it, or no path to it, is dropped; the walker stays
            // without a target and draws another in the next step.
            if (!end || dtStatusFailed(query->findPath(ag->corridor.getFirstPoly(), end, ag->npos, endPos, filter, path.data(), &n, 256)) || !n) continue;
            // Puts the finished path in the agent by hand, where requestMoveTarget would have the
            // crowd search for itself. The boundary is reset because it was gathered for the old
            // corridor, and the state is set to valid so that the crowd follows the path at once.
            ag->corridor.setCorridor(endPos, path.data(), n);
            ag->boundary.reset();
            ag->targetRef = path[static_cast<size_t>(n - 1)];
            dtVcopy(ag->targetPos, endPos);
            ag->targetState = DT_CROWDAGENT_TARGET_VALID;
            ag->targetReplanTime = 0;
            w.hasTarget = true;
        }
        crowd->update(1.0f / 60, nullptr);
        for (W& w : walkers) {
            const dtCrowdAgent* ag = crowd->getAgent(w.index);
            // What is left of the corridor is compared with 0.6, the stopping distance of the
            // engine's walkers.
            if (w.hasTarget && nav_detail::corridorLength(*ag) <= 0.6f) {
                crowd->resetMoveTarget(w.index);
                w.hasTarget = false;
            }
        }
    };
    // The first searches, one for each walker at once, stay outside the timing.
    step(false);
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) step(true);
    Result r;
    r.micros = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / frames;
    r.walked = walked;
    dtFreeNavMeshQuery(query);
    dtFreeCrowd(crowd);
    return r;
}

// Sets up the same city twice, each time in a new engine: the first pass bakes and fills the cache
// folder, the second finds it filled.
void bakeAndRead(const bench::BlockCity& city) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "cobble-navigation-bench";
    // A folder left by an earlier run would turn the first pass into a read.
    fs::remove_all(folder);
    double ms[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        Engine engine;
        engine.log.echo = false;
        installPhysics(engine);
        NavigationWorld& nav = installNavigation(engine);
        nav.cacheFolder = folder.string();
        for (const bench::Box& b : city.boxes) {
            SceneObject& o = engine.createObject("Box");
            o.transform().setPosition({b.centre[0], b.centre[1], b.centre[2]});
            o.addComponent<BoxCollider>().size = {b.size[0], b.size[1], b.size[2]};
        }
        SceneObject& s = engine.createObject("Navigation");
        s.transform().setPosition({city.seed[0], city.seed[1], city.seed[2]});
        auto& surface = s.addComponent<NavMeshSurface>();
        engine.runFrame(1.0f / 60);
        // The surface's own time, so creating the boxes and the rest of the frame are not in it.
        ms[pass] = surface.milliseconds();
        if (pass == 0)
            std::printf("bake: %zu boxes, %d tiles, %d polygons: %.0f ms\n", city.boxes.size(), nav.mesh()->tileCount(),
                        nav.mesh()->polygonCount(), ms[0]);
        else
            std::printf("read back from the cache (%s): %.1f ms\n", surface.source().c_str(), ms[1]);
    }
    fs::remove_all(folder);
}

// ---- the city ---------------------------------------------------------------------------------

double cityMicros(int pedestrians, int frames) {
    // Each call loads the scene afresh. It returns -1 in place of a time when the setup, the scene
    // or the spawner is missing.
    Engine engine;
    engine.log.echo = false;
    game::SetupOptions options;
    options.dataDir = "-";
    if (!game::setupEngine(engine, options).error.empty() || !engine.loadSceneNow("Map").empty()) return -1;
    auto* spawner = engine.findComponent<game::PedestrianSpawner>();
    if (!spawner) return -1;
    if (pedestrians == 0) {
        spawner->object().setActive(false);
    } else {
        spawner->population = {pedestrians, pedestrians, pedestrians, pedestrians};
        // A thousand need more room than the pavements round the player give a hundred.
        spawner->radius = pedestrians > 200 ? 300 : spawner->radius;
        // The despawn distance stays beyond the spawn radius, 400 against 300, so walkers are not
        // removed where they have just appeared. Up to 200 pedestrians keep the scene's own
        // values.
        spawner->despawnDistance = pedestrians > 200 ? 400 : spawner->despawnDistance;
    }
    for (int f = 0; f < 300; ++f) engine.runFrame(1.0f / 60);   // warm up: everybody out and walking
    // Counted after the warm-up and before the timing, to show how many of those asked for are
    // really out.
    const size_t out = spawner->count();
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) engine.runFrame(1.0f / 60);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / frames;
    if (pedestrians > 0) std::printf("  (%zu pedestrians out)\n", out);
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"navigation benchmark: agents beside Detour alone, the bake, the city's pedestrians"};
    int agents = 100, frames = 1800, repeat = 3, cityFrames = 1200;
    std::vector<int> pedestrians{100, 1000};
    std::string only;
    app.add_option("--agents", agents);
    app.add_option("--frames", frames);
    app.add_option("--repeat", repeat, "runs of each version, alternating; the median is reported");
    app.add_option("--city-frames", cityFrames);
    app.add_option("--pedestrians", pedestrians, "the city's pedestrian counts to measure");
    app.add_option("--only", only)->check(CLI::IsMember({"agents", "city"}));
    CLI11_PARSE(app, argc, argv);
    // At least one run, so that the medians have something to work on.
    repeat = std::max(repeat, 1);

    if (only != "city") {
        const bench::BlockCity city = bench::blockCity();
        bakeAndRead(city);
        std::vector<double> e, d;
        double ew = 0, dw = 0;
        for (int i = 0; i < repeat; ++i) {
            // Taking turns within each repeat spreads a slow spell of the machine over both
            // versions.
            Result rd = runDetour(city, agents, frames);
            Result re = runEngine(city, agents, frames);
            std::printf("run %d: engine %.1f us/frame (walked %.0f), Detour alone %.1f us/frame (walked %.0f)\n", i + 1,
                        re.micros, re.walked, rd.micros, rd.walked);
            e.push_back(re.micros), d.push_back(rd.micros);
            // The distances printed at the end are those of the last run, while the times are
            // medians.
            ew = re.walked, dw = rd.walked;
        }
        std::printf("agents %d, frames %d\n", agents, frames);
        std::printf("engine:       microseconds per frame: %.1f   walked: %.0f\n", median(e), ew);
        std::printf("Detour alone: microseconds per frame: %.1f   walked: %.0f\n", median(d), dw);
        std::printf("engine / Detour alone: %.2f\n", median(d) > 0 ? median(e) / median(d) : 0.0);
    }
    if (only != "agents") {
        std::printf("the city, headless, %d frames of 1/60 s:\n", cityFrames);
        std::vector<double> none;
        for (int i = 0; i < repeat; ++i) none.push_back(cityMicros(0, cityFrames));
        std::printf("city without pedestrians: %.0f us/frame\n", median(none));
        for (int n : pedestrians) {
            std::vector<double> v;
            // With the defaults this makes nine loads of the city: three without pedestrians,
            // three with 100 and three with 1000.
            for (int i = 0; i < repeat; ++i) v.push_back(cityMicros(n, cityFrames));
            std::printf("city with %d pedestrians: %.0f us/frame\n", n, median(v));
        }
    }
    return 0;
}
