#pragma once
// The diagnostic log: every line is kept so tests and scenario scripts can read it back,
// and echoed to stderr unless quieted.

#include <string>
#include <string_view>
#include <vector>

namespace cm {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

// A name, path or key as a message shows it: a long one keeps its start and its end.
std::string shownName(std::string_view name, size_t keep = 64);

class Log {
public:
    void info(std::string_view text) { write(LogLevel::Info, text); }
    void warning(std::string_view text) { write(LogLevel::Warning, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }
    void write(LogLevel level, std::string_view text);

    const std::vector<LogLine>& lines() const { return lines_; }
    bool contains(std::string_view text) const;
    int count(std::string_view text) const;
    int countLevel(LogLevel level) const;
    void clear() { lines_.clear(); }

    bool echo = true;      // copy lines to stderr
    size_t keepAtMost = 100000;  // oldest lines are dropped past this, so a long soak stays flat

private:
    std::vector<LogLine> lines_;
};

}  // namespace cm
