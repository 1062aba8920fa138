/*
 * Thins out failure lines with one tally per component address and callback name; report() finds
 * or makes the tally, then writes a line or only counts.
 */
#include "platform/core/failure_log.h"

#include <cstdio>

namespace cm {

namespace {
constexpr double kSummaryEvery = 1.0;    // seconds between two lines about one callback
constexpr size_t kTalliesKept = 1024;    // past this, callbacks quiet for a while are forgotten
constexpr double kForgetAfter = 10.0;
}  // namespace

void FailureLog::report(Log& log, const void* component, uint64_t object, const std::string& callback,
                        const std::string& who, const std::string& message, double now) {
    // Pruning runs before the lookup, so a forgotten callback that fails again counts as fresh and
    // is logged in full.
    if (tallies_.size() >= kTalliesKept)
        for (auto it = tallies_.begin(); it != tallies_.end();)
            it = now - it->second.lastLine > kForgetAfter ? tallies_.erase(it) : std::next(it);
    auto [it, fresh] = tallies_.try_emplace({component, callback});
    Tally& t = it->second;
    if (fresh || t.object != object) {
        t = Tally{object, now, 0};
        log.error(who + " failed in " + callback + ": " + message);
        return;
    }
    ++t.repeats;
    // Failures at 0, 0.25, 0.5, 0.75 and 1.0 s give the full line at 0 and "4 more times in the
    // last 1.0 s" at 1.0.
    if (now - t.lastLine < kSummaryEvery) return;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", now - t.lastLine);
    log.error(who + " failed in " + callback + " " + std::to_string(t.repeats) + (t.repeats == 1 ? " more time" : " more times") +
              " in the last " + seconds + " s; the last time: " + message);
    t.lastLine = now;
    t.repeats = 0;
}

}  // namespace cm
