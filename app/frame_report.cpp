/*
 * Times engine frames one by one and prints percentiles of them, with the engine's own statistics.
 * Call frame for each step, then print.
 */
#include "app/frame_report.h"

#include <algorithm>
#include <cstdio>

namespace game {

void FrameReport::frame(float dt) {
    auto t0 = std::chrono::steady_clock::now();
    engine_.runFrame(dt);
    auto t1 = std::chrono::steady_clock::now();
    micros_.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
}

double FrameReport::percentileMicros(double p) const {
    if (micros_.empty()) return 0;
    std::vector<double> sorted = micros_;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank, rounded by adding 0.5 before the cut: with 10 frames, p95 gives 0.95 * 9 + 0.5
    // = 9.05, so index 9, the slowest.
    size_t i = static_cast<size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

void FrameReport::print() const {
    std::printf("frames: %zu\n", micros_.size());
    std::printf("frame time us: p50 %.1f  p95 %.1f  p99 %.1f  max %.1f\n", percentileMicros(50), percentileMicros(95),
                percentileMicros(99), percentileMicros(100));
    const auto& s = engine_.stats();
    // Avoids a division by zero before a frame has run.
    double total = s.frameMicros > 0 ? s.frameMicros : 1;
    std::printf("share in fixed steps: %.1f %%\n", 100.0 * s.fixedStepMicros / total);
    std::printf("objects: %zu  components: %zu\n", engine_.objectCount(), engine_.componentCount());
}

}  // namespace game
