#pragma once
// Small files the game keeps in its data folder (the preferences, the notification schedule, the
// player's settings), written so that a crash or a power cut leaves the old content or the new,
// never a mix, and read without trusting what lies in the folder.
//
// Every atomic file write in the project goes through `replaceFileAtomically`: the bytes go to a
// temporary file beside the target, created with O_CREAT | O_EXCL | O_NOFOLLOW relative to an
// open descriptor of the folder (a stale temporary, or a symbolic link planted under its name, is
// removed first and never written through), synced, renamed over the target (which replaces a
// link at the target's name rather than following it), and the folder is synced so the rename
// itself survives a power cut.

#include <cstddef>
#include <string>
#include <string_view>

namespace cm {

// Creates `folder` and its parents. Returns an error text ("cannot create folder X: why"), empty
// when the folder exists or was made.
std::string makeFolders(const std::string& folder);

// Replaces the file at `path` (its folder is created when missing) with `bytes`. Returns an
// error text naming the step and the cause, empty on success.
std::string replaceFileAtomically(const std::string& path, std::string_view bytes);

// Writes `bytes` over the file at `path` in place: no temporary, no rename (only the crash trials
// use it, to show that they catch a torn write).
std::string overwriteFileInPlace(const std::string& path, std::string_view bytes);

struct SmallFile {
    enum class Status {
        Read,        // `text` holds the whole file
        Missing,     // no file at that name (a first run)
        TooLarge,    // a regular file larger than the cap; nothing was read
        Unreadable,  // something is there but cannot be read: no permission, an I/O error, a
                     // symbolic link, a folder or a device in the file's place
    };
    Status status = Status::Missing;
    std::string text;
    std::string error;   // why it is unreadable or too large
    size_t size = 0;     // the file's size as the folder reports it
};

// Reads a regular file of at most `maxBytes` without blocking on a pipe or reading a device
// that never ends; the size is checked before anything is read. A symbolic link at the file's
// name is not followed (it reads as Unreadable) unless `followLinks`.
SmallFile readSmallFile(const std::string& path, size_t maxBytes, bool followLinks = false);

// Gives an existing file a second name beside it, "<name>.<label>-<seconds>-<n>", with the
// first n that no other file has: an earlier set-aside file is never replaced. With
// `keepOriginal` the file also stays under its own name (a backup copy of `text`, its content);
// otherwise it is moved. Returns the new path, or empty with `error` set.
std::string setFileAside(const std::string& path, const std::string& label, bool keepOriginal,
                         std::string_view text, std::string* error);

// The folder part and the name part of a path ("a/b/c.txt" -> "a/b", "c.txt").
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

}  // namespace cm
