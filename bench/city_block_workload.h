#pragma once
// The city-block workload, shared by the engine's version and the Bullet-only version so both
// build the same world and drive it the same way:
//  - flat ground: a static box of half extents 1000 x 1 x 1000 at y = -1;
//  - N coin triggers, spheres of radius 0.5 at ((i mod 100) * 2, 1, (i div 100) * 2);
//  - B boxes 1 x 1 x 1 of mass 1, box i dropped from (u * 50, 5 + 0.5 i, u' * 50), u and u'
//    uniform in -1..1 from a seeded generator;
//  - P walkers (no physics) moving at 1.5 units per second towards a random point of
//    -100..100 x -100..100, picking a new one when within 0.5;
//  - the player, a kinematic capsule of radius 0.4 and cylinder height 1.0, placed before every
//    physics step of frame f at (2 (f mod 110) - 2, 1, 2 ((f div 110) mod 20));
//  - fixed steps of 0.02 s, frames of 1/60 s, 3000 frames.

#include <cmath>
#include <cstdint>

namespace bench {

struct CityBlock {
    int coins = 2000;
    int boxes = 200;
    int walkers = 100;
    int frames = 3000;
};

constexpr float kFrameSeconds = 1 / 60.0f;
constexpr float kFixedStep = 0.02f;
constexpr float kCoinRadius = 0.5f;
constexpr float kPlayerRadius = 0.4f;
constexpr float kPlayerCylinder = 1.0f;   // between the centres of the end caps
constexpr float kWalkerSpeed = 1.5f;

struct Point {
    float x = 0, y = 0, z = 0;
};

inline Point coinPosition(int i) { return {(i % 100) * 2.0f, 1, (i / 100) * 2.0f}; }

inline Point playerPosition(int frame) {
    return {2.0f * (frame % 110) - 2, 1, 2.0f * ((frame / 110) % 20)};
}

// A small seeded generator (xorshift64*), so both versions draw the same numbers in the same order.
class WorkloadRandom {
public:
    explicit WorkloadRandom(uint64_t seed = 20240613) : state_(seed ? seed : 1) {}
    // Uniform in [lo, hi].
    float range(float lo, float hi) {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        uint64_t r = state_ * 0x2545F4914F6CDD1DULL;
        double unit = static_cast<double>(r >> 11) * (1.0 / 9007199254740991.0);
        return static_cast<float>(lo + (hi - lo) * unit);
    }

private:
    uint64_t state_;
};

inline Point boxStart(int i, WorkloadRandom& random) {
    float x = random.range(-1, 1) * 50;
    float z = random.range(-1, 1) * 50;
    return {x, 5 + 0.5f * i, z};
}

// A walker's place and goal on the ground plane.
struct WalkerPath {
    float x = 0, z = 0, goalX = 0, goalZ = 0;

    void pickGoal(WorkloadRandom& random) {
        goalX = random.range(-100, 100);
        goalZ = random.range(-100, 100);
    }
    void start(WorkloadRandom& random) {
        x = random.range(-100, 100);
        z = random.range(-100, 100);
        pickGoal(random);
    }
    void advance(float dt, WorkloadRandom& random) {
        float dx = goalX - x, dz = goalZ - z;
        float d = std::sqrt(dx * dx + dz * dz);
        float reach = kWalkerSpeed * dt;
        if (d <= reach || d == 0) {
            x = goalX;
            z = goalZ;
        } else {
            x += dx / d * reach;
            z += dz / d * reach;
        }
        dx = goalX - x;
        dz = goalZ - z;
        if (dx * dx + dz * dz < 0.25f) pickGoal(random);
    }
};

struct RunResult {
    double microsPerFrame = 0;
    int coinsPickedUp = 0;
};

// The same world stepped with Bullet directly, nothing around it (city_block_raw.cpp).
RunResult runWithBulletAlone(const CityBlock& w);

}  // namespace bench
