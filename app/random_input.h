#pragma once
// Seeded random play for soak runs: keys go down and up, named axes and the mouse move, and
// on-screen controls get pressed, all from one seed so that a run can be repeated. Its own
// random numbers leave the game's untouched.

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace game {

class RandomInput {
public:
    RandomInput(cm::Engine& engine, uint64_t seed) : engine_(engine), random_(seed) {
        for (const char* name : {"w", "a", "s", "d", "e", "f", "p", "space", "left shift", "return", "escape", "up",
                                 "down", "left", "right"})
            if (auto code = cm::keyCodeOf(name)) keys_.push_back(*code);
    }

    // Runs before each frame.
    void beforeFrame() {
        for (auto& weak : released_)
            if (auto control = weak.lock()) engine_.queuePointerRelease(*control);
        released_.clear();
        if (chance(0.08) && !keys_.empty()) {
            int code = keys_[random_() % keys_.size()];
            if (engine_.input.key(code)) engine_.input.releaseKey(code);
            else engine_.input.pressKey(code);
        }
        const auto& axes = engine_.input.axisDefinitions();
        if (chance(0.05) && !axes.empty()) {
            const std::string& name = axes[random_() % axes.size()].name;
            if (chance(0.3)) engine_.input.clearOverride(name);
            else engine_.input.overrideAxis(name, uniform(-1, 1));
        }
        if (chance(0.2)) engine_.input.addMouseDelta(uniform(-20, 20), uniform(-20, 20));
        if (chance(0.01)) {
            auto controls = engine_.findComponents<cm::Control>();
            if (!controls.empty()) {
                cm::SceneObject& o = controls[random_() % controls.size()]->object();
                if (o.activeInHierarchy()) {
                    engine_.queuePointerPress(o);
                    released_.push_back(o.weak_from_this());
                }
            }
        }
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }

    cm::Engine& engine_;
    std::mt19937_64 random_;
    std::vector<int> keys_;
    std::vector<std::weak_ptr<cm::SceneObject>> released_;   // pressed this frame, released the next
};

// Resident memory of this process in KiB (0 where /proc is not there).
inline long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace game
