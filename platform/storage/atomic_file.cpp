/*
 * Reads and writes small files so that a crash, another process or an odd file under the name does
 * the least harm. Writing goes through a temporary in the same folder that is renamed over the
 * target; reading checks the opened file's kind and size before taking its bytes; a file can also
 * be moved or copied aside under a name not yet in use. Writers return an empty string for success
 * and otherwise a message with the failed step. Most work is done relative to an open folder
 * descriptor, which also carries the lock between writers.
 */
#include "platform/storage/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>

namespace cm {

namespace {

std::string why(int error) { return std::strerror(error); }

// write() may take fewer bytes than asked or be interrupted by a signal, so it loops until all are
// out. On failure errno is left for the caller to report.
bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// An open descriptor of a folder, closed when it goes.
struct FolderHandle {
    // Stays -1 when the folder cannot be opened, so users test it before going on. Closing the
    // descriptor also gives up a flock taken on it, which ties the lock to the handle's scope.
    int fd = -1;
    explicit FolderHandle(const std::string& folder) { fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
    ~FolderHandle() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same descriptor twice.
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
};

// Syncs the folder so that a rename or a new name in it survives a power cut. File systems that
// cannot sync a folder (EINVAL) keep their names durable by other means.
std::string syncFolder(int dfd, const std::string& folder) {
    // A read-only file system (EROFS) is not counted as an error either.
    if (::fsync(dfd) != 0 && errno != EINVAL && errno != EROFS) return "sync folder " + folder + ": " + why(errno);
    return {};
}

}  // namespace

// "a/b.json" gives "a", "/b.json" gives "/", and a bare "b.json" gives ".", so the result can be
// opened as a folder.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates missing parents first by calling itself on the parent, and stops at a folder that
// exists, "." or "/". An empty result means the folder is there.
std::string makeFolders(const std::string& folder) {
    if (folder.empty() || folder == "." || folder == "/") return {};
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return "cannot create folder " + folder + ": a file is in its place";
    }
    if (errno != ENOENT) return "cannot create folder " + folder + ": " + why(errno);
    if (std::string parent = makeFolders(folderOf(folder)); !parent.empty()) return parent;
    if (::mkdir(folder.c_str(), 0755) == 0) return {};
    int e = errno;
    // Another process may have made the folder since the first stat, which is as good as making it
    // here. The mkdir error was saved because this stat can overwrite errno.
    if (e == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return "cannot create folder " + folder + ": " + why(e);
}

// The order matters: the bytes are synced before the rename, so the name points to either the old
// content or the complete new one, and the folder is synced last to make the rename itself
// durable. An error from that last step is returned although the new content is already in place.
std::string replaceFileAtomically(const std::string& path, std::string_view bytes) {
    const std::string folder = folderOf(path), name = nameOf(path), temporary = name + ".tmp";
    if (std::string err = makeFolders(folder); !err.empty()) return err;
    FolderHandle dir(folder);
    if (dir.fd < 0) return "cannot open folder " + folder + ": " + why(errno);
    // Another process saving into the same folder waits for this write (and this one for it):
    // otherwise one could remove the other's temporary and rename a half-written file.
    while (::flock(dir.fd, LOCK_EX) != 0 && errno == EINTR) {}

    // A temporary left by a crash, or anything planted under its name, is removed, never used.
    if (::unlinkat(dir.fd, temporary.c_str(), 0) != 0 && errno != ENOENT)
        return "remove stale " + temporary + ": " + why(errno);
    // O_EXCL makes the open fail if the name exists again after the removal, so a file made by
    // someone else is not written to.
    int fd = ::openat(dir.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return "open " + temporary + ": " + why(errno);
    // Has to run straight after the failed call: it saves errno before unlinkat can change it. The
    // target file has not been touched at this point.
    auto abandon = [&](const std::string& step) {
        int e = errno;
        ::unlinkat(dir.fd, temporary.c_str(), 0);
        return step + ": " + why(e);
    };
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        std::string err = abandon("write " + temporary);
        ::close(fd);
        return err;
    }
    // After a failed close the descriptor is not closed again, since its number may already belong
    // to another file.
    if (::close(fd) != 0) return abandon("close " + temporary);
    if (::renameat(dir.fd, temporary.c_str(), dir.fd, name.c_str()) != 0) return abandon("rename " + temporary + " to " + name);
    return syncFolder(dir.fd, folder);
}

// Writes into the existing file itself, with no temporary, lock or sync. The old content is gone
// as soon as the open succeeds, so a failed write leaves a partial file.
std::string overwriteFileInPlace(const std::string& path, std::string_view bytes) {
    if (std::string err = makeFolders(folderOf(path)); !err.empty()) return err;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return "open " + path + ": " + why(errno);
    bool ok = writeAll(fd, bytes);
    int e = errno;
    ::close(fd);
    return ok ? std::string() : "write " + path + ": " + why(e);
}

SmallFile readSmallFile(const std::string& path, size_t maxBytes, bool followLinks) {
    SmallFile out;
    // O_NONBLOCK: a pipe planted under the name must not hang the game at start.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        // ENOTDIR means that part of the path is a file, so the wanted file cannot exist and
        // counts as missing.
        if (errno == ENOENT || errno == ENOTDIR) return out;   // Missing
        out.status = SmallFile::Status::Unreadable;
        out.error = errno == ELOOP ? "it is a symbolic link, which is not followed" : why(errno);
        return out;
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Asks about the open descriptor, not the path, so the checks hold for the very file that is
    // read even if the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.status = SmallFile::Status::Unreadable;
        out.error = why(errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.status = SmallFile::Status::Unreadable;
        out.error = S_ISDIR(st.st_mode) ? "a folder is in its place" : "it is not a regular file";
        return out;
    }
    out.size = static_cast<size_t>(st.st_size);
    if (out.size > maxBytes) {
        out.status = SmallFile::Status::TooLarge;
        out.error = "it holds " + std::to_string(out.size) + " bytes, more than the " + std::to_string(maxBytes) + " a file of its kind may have";
        return out;
    }
    // One byte more than the file should hold notices a file that grows while it is read.
    std::string text(std::min(maxBytes, out.size) + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            out.status = SmallFile::Status::Unreadable;
            out.error = why(errno);
            return out;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        // With a limit of 100 and a file of 10 bytes the buffer starts at 11. Filling it shows
        // that the file has grown, so it is widened to 101; filling that too proves the limit is
        // passed.
        if (got == text.size() && text.size() <= maxBytes) text.resize(maxBytes + 1);
    }
    if (got > maxBytes) {   // it grew while being read
        out.status = SmallFile::Status::TooLarge;
        out.error = "it holds more than the " + std::to_string(maxBytes) + " bytes a file of its kind may have";
        return out;
    }
    text.resize(got);
    out.text = std::move(text);
    out.size = got;
    out.status = SmallFile::Status::Read;
    return out;
}

// Moves the file to the new name, or with keepOriginal leaves it there and writes the given text
// to the new name instead. Returns the new path, or an empty string with the reason in error when
// that is not null.
std::string setFileAside(const std::string& path, const std::string& label, bool keepOriginal,
                         std::string_view text, std::string* error) {
    const std::string folder = folderOf(path), name = nameOf(path);
    // The parameter hides the function why() inside this lambda, so callers turn errno into text
    // before the call.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::string();
    };
    FolderHandle dir(folder);
    if (dir.fd < 0) return fail("cannot open folder " + folder + ": " + why(errno));
    // With the label "broken", notifications.json becomes notifications.json.broken-<seconds since
    // 1970>-1, then -2 and so on while names are taken.
    const std::string base = name + "." + label + "-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "-";
    for (int n = 1; n <= 1000; ++n) {
        const std::string aside = base + std::to_string(n);
        if (keepOriginal) {
            int fd = ::openat(dir.fd, aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return fail("create " + aside + ": " + why(errno));
            }
            bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
            int e = errno;
            ::close(fd);
            if (!ok) {
                ::unlinkat(dir.fd, aside.c_str(), 0);
                return fail("write " + aside + ": " + why(e));
            }
        } else if (::renameat2(dir.fd, name.c_str(), dir.fd, aside.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            // These two codes mean that the no-replace flag or the call itself is not supported,
            // which leads to the link below; other errors end the attempt.
            if (errno != EINVAL && errno != ENOSYS) return fail("rename " + name + " to " + aside + ": " + why(errno));
            // A file system without no-replace renames: a new link never replaces either.
            if (::linkat(dir.fd, name.c_str(), dir.fd, aside.c_str(), 0) != 0) {
                if (errno == EEXIST) continue;
                return fail("link " + name + " as " + aside + ": " + why(errno));
            }
            ::unlinkat(dir.fd, name.c_str(), 0);
        }
        syncFolder(dir.fd, folder);
        return folder == "." ? aside : folder + "/" + aside;
    }
    return fail("every set-aside name of " + name + " for this second is taken");
}

}  // namespace cm
