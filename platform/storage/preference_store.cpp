#include "platform/storage/preference_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace cm {

namespace {

constexpr std::string_view kHeader = "# cobblemoor preferences v1";

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Creates the folder and its parents.
bool makeFolders(const std::string& folder) {
    if (folder.empty() || folder == "." || folder == "/") return true;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (!makeFolders(folderOf(folder))) return false;
    return ::mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

std::string PreferenceStore::serialize(const std::map<std::string, int>& values) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [k, v] : values) {
        out += k;
        out += '=';
        out += std::to_string(v);
        out += '\n';
    }
    out += "# end\n";   // a file without this line was cut short
    return out;
}

std::optional<std::map<std::string, int>> PreferenceStore::parse(std::string_view text, std::string* error) {
    auto fail = [&](size_t line, const std::string& why) -> std::optional<std::map<std::string, int>> {
        if (error) *error = "line " + std::to_string(line) + ": " + why;
        return std::nullopt;
    };
    std::map<std::string, int> out;
    size_t lineNo = 0, pos = 0;
    bool sawHeader = false, sawEnd = false;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return fail(lineNo + 1, "the last line is not finished (torn write)");
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (sawEnd) return fail(lineNo, "text after the end marker");
        if (lineNo == 1) {
            if (line != kHeader) return fail(1, "not a preference file (missing header)");
            sawHeader = true;
            continue;
        }
        if (line == "# end") { sawEnd = true; continue; }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) return fail(lineNo, "expected key=value");
        std::string_view key = line.substr(0, eq), val = line.substr(eq + 1);
        for (char c : key)
            if (static_cast<unsigned char>(c) < 0x20 || c == '=') return fail(lineNo, "bad character in key");
        int v = 0;
        auto [p, ec] = std::from_chars(val.data(), val.data() + val.size(), v);
        if (ec != std::errc() || p != val.data() + val.size()) return fail(lineNo, "value is not an integer");
        out[std::string(key)] = v;
    }
    if (!sawHeader) return fail(0, "the file is empty");
    if (!sawEnd) return fail(lineNo, "the end marker is missing (torn write)");
    return out;
}

void PreferenceStore::warn(const std::string& text) const {
    if (warn_) warn_(text);
    else std::fprintf(stderr, "warning: %s\n", text.c_str());
}

void PreferenceStore::openInMemory() { path_.clear(); }

void PreferenceStore::open(const std::string& filePath) {
    path_ = filePath;
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return;   // first run
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    auto parsed = parse(ss.str(), &error);
    if (!parsed) {
        std::string aside = filePath + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
        bool moved = std::rename(filePath.c_str(), aside.c_str()) == 0;
        warn("preference file " + filePath + " is corrupt (" + error + "); " +
             (moved ? "set aside as " + aside : std::string("could not set it aside")) + "; starting from empty values");
        dirty_ = !values_.empty();
        return;
    }
    for (const auto& [k, v] : *parsed)
        if (!values_.count(k)) values_[k] = v;
    dirty_ = values_.size() != parsed->size();
}

void PreferenceStore::setInt(const std::string& key, int value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    values_[key] = value;
    dirty_ = true;
}

int PreferenceStore::getInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

void PreferenceStore::deleteKey(const std::string& key) {
    if (values_.erase(key)) dirty_ = true;
}

bool PreferenceStore::flush() {
    if (!dirty_ || path_.empty()) return true;
    bool ok = writeAtomically(serialize(values_));
    if (ok) {
        dirty_ = false;
        ++writes_;
        if (lastWriteFailed_) warn("preference file " + path_ + " is writable again; values saved");
    }
    lastWriteFailed_ = !ok;
    return ok;
}

bool PreferenceStore::writeAtomically(const std::string& text) {
    std::string folder = folderOf(path_);
    auto failed = [&](const std::string& what) {
        if (!lastWriteFailed_)
            warn("cannot save preferences to " + path_ + ": " + what + ": " + std::strerror(errno) +
                 "; play goes on and saving is retried");
        return false;
    };
    if (!makeFolders(folder)) return failed("cannot create folder " + folder);
    if (unsafeInPlaceWrites) {
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return failed("open");
        bool ok = writeAll(fd, text);
        ::close(fd);
        return ok || failed("write");
    }
    std::string tmp = path_ + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return failed("open " + tmp);
    if (!writeAll(fd, text) || ::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = e;
        return failed("write " + tmp);
    }
    ::close(fd);
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        return failed("rename");
    }
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace cm
