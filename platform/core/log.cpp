#include "platform/core/log.h"

#include <cstdio>

namespace cm {

std::string shownName(std::string_view name, size_t keep) {
    if (name.size() <= keep + 3) return std::string(name);
    size_t head = keep * 2 / 3, tail = keep - head;
    return std::string(name.substr(0, head)) + "..." + std::string(name.substr(name.size() - tail));
}

void Log::write(LogLevel level, std::string_view text) {
    if (echo) {
        const char* prefix = level == LogLevel::Warning ? "warning: " : level == LogLevel::Error ? "error: " : "";
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
    }
    if (lines_.size() >= keepAtMost) lines_.erase(lines_.begin(), lines_.begin() + keepAtMost / 2);
    lines_.push_back({level, std::string(text)});
}

bool Log::contains(std::string_view text) const {
    for (const auto& l : lines_)
        if (l.text == text) return true;
    return false;
}

int Log::count(std::string_view text) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.text == text) ++n;
    return n;
}

int Log::countLevel(LogLevel level) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.level == level) ++n;
    return n;
}

}  // namespace cm
