/*
 * Reads named links from JSON, decides which links may be opened, and starts an outside program to
 * open them. LinkOpener::open checks a link and passes it to launch; the desktop launch spawns the
 * opener command and returns without waiting. Each started process stays in children_ until poll
 * or waitForAll collects its exit status and logs the outcome, so one of them has to run for a
 * result to be seen.
 */
#include "platform/services/external_links.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"

extern char** environ;

namespace cm {

namespace {

// Only the link's characters are lowered, so the prefix itself must be given in lower case.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// A link as it may appear in a log line: control characters shown as '?', long ones cut.
std::string printable(const std::string& link) {
    std::string out;
    for (char ch : link.substr(0, 200)) {
        auto c = static_cast<unsigned char>(ch);
        out += (c < 0x20 || c == 0x7f) ? '?' : ch;
    }
    if (link.size() > 200) out += "...";
    return out;
}

}  // namespace

// ---- settings ---------------------------------------------------------------------------------

bool LinkSettings::loadFile(const std::string& path, Log* log, bool required) {
    // A missing file is a failure only when required; an optional one returns true and changes
    // nothing. An existence check that itself fails counts as missing, since the error code is not
    // looked at.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (required && log) log->error("link settings: " + path + " is missing; links stay unset");
        return !required;
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The arguments after the text mean no callback, no exceptions and comments allowed: broken
    // JSON comes back as a discarded value, tested next.
    auto j = nlohmann::json::parse(text.str(), nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) {
        if (log) log->error("link settings: " + path + " is not a JSON object of names to addresses; ignored");
        return false;
    }
    // Entries are gathered here first so that one non-text value rejects the whole file and leaves
    // values_ untouched. On success they overwrite entries of the same name, so a file loaded
    // later wins.
    std::map<std::string, std::string> read;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it.value().is_string()) {
            if (log) log->error("link settings: " + path + ": \"" + it.key() + "\" is not a text; file ignored");
            return false;
        }
        read[it.key()] = it.value().get<std::string>();
    }
    for (auto& [k, v] : read) values_[k] = v;
    return true;
}

std::string LinkSettings::get(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::string() : it->second;
}

// ---- the check ------------------------------------------------------------------------------

bool isOpenableLink(const std::string& link) {
    if (link.empty() || link.size() > 2048) return false;
    for (char ch : link) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f) return false;   // no spaces, control or non-ASCII bytes
    }
    if (startsWithNoCase(link, "https://")) {
        // The prefix is 8 characters long, and the host runs from there to the first slash,
        // question mark or hash. If one of those follows at once, hostEnd is also 8, the host is
        // empty and the link is refused. An @ is refused only within the host part; later in the
        // link it is allowed.
        size_t hostStart = 8;
        size_t hostEnd = link.find_first_of("/?#", hostStart);
        std::string host = link.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
        return !host.empty() && host.find('@') == std::string::npos;
    }
    // The prefix is 9 characters, so at least one more must follow it.
    if (startsWithNoCase(link, "market://")) return link.size() > 9;
    return false;
}

bool LinkOpener::open(const std::string& link, const std::string& setting) {
    // Runs before the check, so refused links are noted too.
    noteRequest(link);
    if (!isOpenableLink(link)) {
        if (log_) log_->warning("link refused (only https: and store addresses are opened): " + printable(link));
        return false;
    }
    return launch(link, setting);
}

// ---- desktop ----------------------------------------------------------------------------------

DesktopLinkOpener::DesktopLinkOpener(std::vector<std::string> command, Log* log)
    : LinkOpener(log), command_(std::move(command)) {}

// Collects openers that have already ended, without blocking on those still running.
DesktopLinkOpener::~DesktopLinkOpener() { poll(); }

bool DesktopLinkOpener::launch(const std::string& link, const std::string& setting) {
    if (command_.empty()) {
        if (log_) log_->warning("link not opened: no opener program is set: " + link);
        return false;
    }
    // argv points into these strings, so args must be complete before argv is filled and must
    // outlive the spawn call.
    std::vector<std::string> args = command_;
    args.push_back(link);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The program is looked up on PATH and started without a shell, so the link arrives as one
    // argument whatever characters it holds. The error number is the return value, not errno.
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        if (log_) log_->warning("link not opened: cannot start " + command_[0] + ": " + std::strerror(rc));
        return false;
    }
    // Whether it opened is known only when the opener ends (poll).
    children_.push_back({pid, link, setting});
    return true;
}

// Needs a status that waitpid filled in for this child. Exit status 0 counts as opened; any other
// status, or death by a signal, is logged as a warning.
void DesktopLinkOpener::finished(const Child& child, int status) {
    if (!log_) return;
    std::string which = child.setting.empty() ? std::string("link") : "link " + child.setting;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        log_->info("link opened: " + printable(child.link));
    } else if (WIFEXITED(status)) {
        log_->warning(which + " (" + printable(child.link) + ") was not opened: " + command_[0] + " exited with status " +
                      std::to_string(WEXITSTATUS(status)));
    } else if (WIFSIGNALED(status)) {
        log_->warning(which + " (" + printable(child.link) + ") was not opened: " + command_[0] + " ended by signal " +
                      std::to_string(WTERMSIG(status)));
    }
}

// With WNOHANG, waitpid gives 0 for a running child, which is kept for the next poll. A child the
// system no longer knows (ECHILD) is dropped without a log line, as its status can't be had. The
// index moves on only when nothing was erased, because erasing shifts the next child into the same
// place.
void DesktopLinkOpener::poll() {
    for (size_t i = 0; i < children_.size();) {
        int status = 0;
        pid_t r = waitpid(children_[i].pid, &status, WNOHANG);
        if (r == children_[i].pid) finished(children_[i], status);
        if (r == children_[i].pid || (r < 0 && errno == ECHILD)) children_.erase(children_.begin() + static_cast<long>(i));
        else ++i;
    }
}

// Blocks until each child has ended; a wait interrupted by a signal is started again, so the
// child's status isn't lost.
void DesktopLinkOpener::waitForAll() {
    for (const Child& child : children_) {
        int status = 0;
        pid_t r;
        while ((r = waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {}
        if (r == child.pid) finished(child, status);
    }
    children_.clear();
}

}  // namespace cm
