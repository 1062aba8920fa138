/*
 * Sends lines to stderr, to an optional file and to a list in memory, which contains(), count()
 * and countLevel() search. Each place has its own filter, so a line kept off stderr or past the
 * file's limit still reaches the list. writeToFile() affects only lines written after it.
 */
#include "platform/core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/storage/atomic_file.h"

namespace cm {

std::string shownName(std::string_view name, size_t keep) {
    // With keep at 64, a 100-character name becomes 42 + 3 + 22 characters; up to 67 it stays
    // whole, as cutting would not shorten it.
    if (name.size() <= keep + 3) return std::string(name);
    size_t head = keep * 2 / 3, tail = keep - head;
    return std::string(name.substr(0, head)) + "..." + std::string(name.substr(name.size() - tail));
}

Log::~Log() {
    if (file_) std::fclose(file_);
}

std::string Log::writeToFile(const std::string& path) {
    if (std::string err = makeFolders(folderOf(path)); !err.empty()) return "log file " + path + ": " + err;
    std::rename(path.c_str(), (path + ".1").c_str());   // the previous run's log, for a bug report
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return "log file " + path + ": " + std::strerror(errno);
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        return "log file " + path + ": " + std::strerror(errno);
    }
    std::setvbuf(f, nullptr, _IOLBF, 0);   // a line is on disk when the game dies after it
    // The old file is closed only once the new one is open, so a failed open leaves file_ usable.
    if (file_) std::fclose(file_);
    file_ = f;
    fileBytes_ = 0;
    return {};
}

void Log::write(LogLevel level, std::string_view text) {
    const char* prefix = level == LogLevel::Warning ? "warning: " : level == LogLevel::Error ? "error: " : "";
    if (echo && (echoInfo || level != LogLevel::Info))
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
    if (file_ && fileBytes_ < kMaxFileBytes) {
        // Counted before the test, so the line that would reach the limit gives way to the notice,
        // which the raised count then keeps from repeating.
        fileBytes_ += text.size() + std::strlen(prefix) + 1;
        if (fileBytes_ >= kMaxFileBytes) std::fputs("log: the file reached 16 MiB; later lines are not written to it\n", file_);
        else std::fprintf(file_, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
    }
    // Dropping half at once saves shifting the whole list for every later line.
    if (lines_.size() >= keepAtMost) lines_.erase(lines_.begin(), lines_.begin() + keepAtMost / 2);
    lines_.push_back({level, std::string(text)});
}

// Matches a whole line without its prefix, not a part of one.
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
