// A city block: coin triggers picked up through the game's own trigger path and wallet, boxes
// falling onto the ground, walkers crossing the block and a player sweeping rows of coins
// (city_block_workload.h says exactly what). The same world is also stepped with Bullet alone
// (city_block_raw.cpp), in the same run, so the engine's cost can be read against the library's.
//
//   city_block_bench [--scale K] [--coins N] [--boxes B] [--walkers P] [--frames F] [--repeat R]
//
// --scale multiplies the default counts (2000 coins, 200 boxes, 100 walkers); --repeat runs each
// version R times, alternating, and reports the median of each. Prints microseconds per frame
// and coins picked up for both, and the engine's cost as a multiple of Bullet's.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "bench/city_block_workload.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "player/pickups.h"
#include "state/wallet.h"

namespace {

using namespace cm;

Vec3 toVec(bench::Point p) { return {p.x, p.y, p.z}; }

// A walker with no physics: moves its own transform every frame.
struct Walker : Component {
    bench::WalkerPath path;
    bench::WorkloadRandom* random = nullptr;
    void onEveryFrame() override {
        path.advance(engine().deltaTime(), *random);
        transform().setPosition({path.x, 1, path.z});
    }
};

// Puts the player's capsule on its sweep before every physics step of the frame.
struct SweepPlacer : Component {
    void onPhysicsStep() override {
        int frame = static_cast<int>(engine().frameCount()) - 1;
        transform().setPosition(toVec(bench::playerPosition(frame)));
    }
};

bench::RunResult runWithEngine(const bench::CityBlock& w) {
    Engine engine;
    engine.log.echo = false;
    game::registerAllTypes(engine.types);
    engine.preferences.openInMemory();
    installPhysics(engine);
    bench::WorkloadRandom random;

    auto& ground = engine.createObject("Ground");
    ground.transform().setPosition({0, -1, 0});
    ground.addComponent<BoxCollider>().setSize({2000, 2, 2000});

    for (int i = 0; i < w.coins; ++i) {
        auto& c = engine.createObject("Coin");
        c.tag = "Coin";
        c.transform().setPosition(toVec(bench::coinPosition(i)));
        auto& s = c.addComponent<SphereCollider>();
        s.setRadius(bench::kCoinRadius);
        s.setTrigger(true);
    }
    for (int i = 0; i < w.boxes; ++i) {
        auto& b = engine.createObject("Box");
        b.transform().setPosition(toVec(bench::boxStart(i, random)));
        b.addComponent<BoxCollider>().setSize({1, 1, 1});
        b.addComponent<RigidBody>().setMass(1);
    }
    for (int i = 0; i < w.walkers; ++i) {
        auto& o = engine.createObject("Walker");
        auto& walker = o.addComponent<Walker>();
        walker.random = &random;
        walker.path.start(random);
        o.transform().setPosition({walker.path.x, 1, walker.path.z});
    }
    auto& player = engine.createObject("Player");
    player.tag = "Player";
    player.transform().setPosition(toVec(bench::playerPosition(0)));
    auto& cc = player.addComponent<CharacterController>();
    cc.setRadius(bench::kPlayerRadius);
    cc.setHeight(bench::kPlayerCylinder + 2 * bench::kPlayerRadius);
    auto& sound = engine.createObject("Chime", &player).addComponent<AudioSource>();
    player.addComponent<game::ManCollider>().CeshReg = &sound;
    player.addComponent<SweepPlacer>();
    engine.createObject("Wallet").addComponent<game::Money>();
    game::Money::money = 0;

    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < w.frames; ++f) engine.runFrame(bench::kFrameSeconds);
    auto t1 = std::chrono::steady_clock::now();
    bench::RunResult r;
    r.microsPerFrame = std::chrono::duration<double, std::micro>(t1 - t0).count() / w.frames;
    r.coinsPickedUp = game::Money::money / 200;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"city-block benchmark: the engine and Bullet alone, side by side"};
    int scale = 1, repeat = 1;
    bench::CityBlock w;
    int coins = -1, boxes = -1, walkers = -1;
    app.add_option("--scale", scale, "multiplies the default counts");
    app.add_option("--coins", coins);
    app.add_option("--boxes", boxes);
    app.add_option("--walkers", walkers);
    app.add_option("--frames", w.frames);
    app.add_option("--repeat", repeat, "runs of each version, alternating; the median is reported");
    std::string only;
    app.add_option("--only", only, "run one version alone (for a profiler)")->check(CLI::IsMember({"engine", "bullet"}));
    CLI11_PARSE(app, argc, argv);
    w.coins = coins >= 0 ? coins : w.coins * scale;
    w.boxes = boxes >= 0 ? boxes : w.boxes * scale;
    w.walkers = walkers >= 0 ? walkers : w.walkers * scale;
    repeat = std::max(repeat, 1);

    std::printf("coins %d boxes %d walkers %d frames %d\n", w.coins, w.boxes, w.walkers, w.frames);
    std::vector<double> engineMicros, bulletMicros;
    int engineCoins = 0, bulletCoins = 0;
    for (int i = 0; i < repeat; ++i) {
        bench::RunResult b = only == "engine" ? bench::RunResult{} : bench::runWithBulletAlone(w);
        bench::RunResult e = only == "bullet" ? bench::RunResult{} : runWithEngine(w);
        std::printf("run %d: engine %.1f us/frame (%d coins), bullet alone %.1f us/frame (%d coins)\n", i + 1,
                    e.microsPerFrame, e.coinsPickedUp, b.microsPerFrame, b.coinsPickedUp);
        engineMicros.push_back(e.microsPerFrame);
        bulletMicros.push_back(b.microsPerFrame);
        engineCoins = e.coinsPickedUp;
        bulletCoins = b.coinsPickedUp;
    }
    double em = median(engineMicros), bm = median(bulletMicros);
    std::printf("engine:       microseconds per frame: %.1f   coins picked up: %d\n", em, engineCoins);
    std::printf("bullet alone: microseconds per frame: %.1f   coins picked up: %d\n", bm, bulletCoins);
    std::printf("engine / bullet alone: %.2f\n", bm > 0 ? em / bm : 0.0);
    return 0;
}
