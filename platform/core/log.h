#pragma once
// The diagnostic log: every line is kept so tests and scenario scripts can read it back,
// and echoed to stderr unless quieted.

#include <cstdio>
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
    Log() = default;
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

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
    bool echoInfo = true;  // ...the plain diagnostic lines too, not only warnings and errors
    size_t keepAtMost = 100000;  // oldest lines are dropped past this, so a long soak stays flat

    // From now on every line also goes to the file at `path` (its folder is made; a file
    // already there is kept as `path`.1, the previous run's log). The file stops growing at
    // 16 MiB. Returns an error text, empty on success.
    std::string writeToFile(const std::string& path);
    static constexpr size_t kMaxFileBytes = 16u << 20;

private:
    std::vector<LogLine> lines_;
    std::FILE* file_ = nullptr;
    size_t fileBytes_ = 0;
};

}  // namespace cm
