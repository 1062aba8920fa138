#pragma once
// How failing callbacks reach the log: the first failure of a component's callback is logged in
// full; repeats of it are counted and summed up in one line at most once a second, so a callback
// that fails every frame neither floods the log nor hides the other lines.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/core/log.h"

namespace cm {

class FailureLog {
public:
    // `who` is the component as messages name it, `object` its object's id (a component at a
    // reused address is a new one), `now` seconds of real time.
    void report(Log& log, const void* component, uint64_t object, const std::string& callback, const std::string& who,
                const std::string& message, double now);

private:
    struct Tally {
        uint64_t object = 0;
        double lastLine = 0;   // when a line about it was last written
        int repeats = 0;       // failures since then
    };
    std::map<std::pair<const void*, std::string>, Tally> tallies_;
};

}  // namespace cm
