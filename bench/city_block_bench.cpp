// A city block: coin triggers picked up through the game's own trigger path, boxes falling onto
// the ground, walkers crossing the block and a player sweeping rows of coins.
//
//   city_block_bench [--coins N] [--boxes B] [--walkers P] [--frames F]
// prints microseconds per frame and the coins picked up.

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>

#include "app/game_setup.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "player/pickups.h"
#include "state/wallet.h"

namespace {

using namespace cm;

// Walks at 1.5 units per second towards a random point of a 200 x 200 area, and picks a new one
// on arrival.
struct Walker : Component {
    Vec3 goal;
    void pick() { goal = {engine().random.range(0.0f, 200.0f), 1, engine().random.range(0.0f, 200.0f)}; }
    void onStart() override { pick(); }
    void onEveryFrame() override {
        Vec3 p = moveTowards(transform().position(), goal, 1.5f * engine().deltaTime());
        transform().setPosition(p);
        if (distance(p, goal) < 0.5f) pick();
    }
};

// Sweeps the first 20 coin rows, one row per 110 frames, then starts again.
struct Sweeper : Component {
    int frame = 0;
    void onEveryFrame() override {
        int row = (frame / 110) % 20;
        float along = static_cast<float>(frame % 110) / 109.0f;
        transform().setPosition({along * 198.0f, 0.5f, row * 2.0f});
        ++frame;
    }
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"city-block benchmark"};
    int coins = 2000, boxes = 200, walkers = 100, frames = 3000;
    app.add_option("--coins", coins);
    app.add_option("--boxes", boxes);
    app.add_option("--walkers", walkers);
    app.add_option("--frames", frames);
    CLI11_PARSE(app, argc, argv);

    Engine engine;
    engine.log.echo = false;
    game::registerAllTypes(engine.types);
    engine.preferences.openInMemory();
    installPhysics(engine);

    auto& ground = engine.createObject("Ground");
    ground.transform().setPosition({100, -0.5f, 100});
    ground.addComponent<BoxCollider>().size = {400, 1, 400};

    for (int i = 0; i < coins; ++i) {
        auto& c = engine.createObject("Coin");
        c.tag = "Coin";
        c.transform().setPosition({(i % 100) * 2.0f, 1, (i / 100) * 2.0f});
        auto& s = c.addComponent<SphereCollider>();
        s.radius = 0.5f;
        s.isTrigger = true;
    }
    for (int i = 0; i < boxes; ++i) {
        auto& b = engine.createObject("Box");
        b.transform().setPosition({engine.random.range(0.0f, 100.0f), 5 + 0.5f * i, engine.random.range(0.0f, 100.0f)});
        b.addComponent<BoxCollider>().size = {1, 1, 1};
        b.addComponent<RigidBody>().mass = 1;
    }
    for (int i = 0; i < walkers; ++i) {
        auto& w = engine.createObject("Walker");
        w.transform().setPosition({engine.random.range(0.0f, 200.0f), 1, engine.random.range(0.0f, 200.0f)});
        w.addComponent<Walker>();
    }
    auto& player = engine.createObject("Player");
    player.tag = "Player";
    auto& cc = player.addComponent<CharacterController>();
    cc.radius = 0.5f;
    cc.height = 2;
    cc.center = {0, 1, 0};
    auto& sound = engine.createObject("Chime", &player).addComponent<AudioSource>();
    player.addComponent<game::ManCollider>().CeshReg = &sound;
    player.addComponent<Sweeper>();
    engine.createObject("Wallet").addComponent<game::Money>();
    game::Money::money = 0;

    engine.runFrame(1 / 60.0f);
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) engine.runFrame(1 / 60.0f);
    auto t1 = std::chrono::steady_clock::now();
    double us = std::chrono::duration<double, std::micro>(t1 - t0).count() / frames;
    std::printf("coins %d boxes %d walkers %d frames %d\n", coins, boxes, walkers, frames);
    std::printf("microseconds per frame: %.1f\n", us);
    std::printf("coins picked up: %d\n", game::Money::money / 200);
    return 0;
}
