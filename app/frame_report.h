#pragma once
// Runs frames and measures them: frame time percentiles, the share spent in fixed steps, and
// object and component counts.

#include <chrono>
#include <vector>

#include "platform/core/engine.h"

namespace game {

class FrameReport {
public:
    explicit FrameReport(cm::Engine& engine) : engine_(engine) {}

    // Runs one engine frame of `dt` seconds and records how long it took.
    void frame(float dt);
    void print() const;

    double percentileMicros(double p) const;
    size_t frames() const { return micros_.size(); }

private:
    cm::Engine& engine_;
    std::vector<double> micros_;
};

}  // namespace game
