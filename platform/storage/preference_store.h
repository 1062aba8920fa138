#pragma once
// The preference store: integers under string keys, kept in one small text file.
//
// Flush hands the changed values to the store's writer thread only when a value changed since
// the last flush, so the wallet's per-frame flush costs nothing on quiet frames and only the copy
// of a few lines on the others; the disk never holds up a frame. Each write goes to a temporary
// file that is synced and renamed over the old one, and the folder is synced (see atomic_file.h),
// so a crash or a power cut leaves the old values or the new ones, never a torn or older file.
// The exit waits for the last write.
//
// Reading is liberal and loses nothing: CRLF line ends and blanks around keys and values are
// accepted, a value beyond the int range is clamped with a warning, a line that still cannot be
// read is skipped and named while every good line is kept, and the original file is then kept
// beside the save as a backup. A file that is not a preference file at all (or is larger than
// 1 MiB) is set aside under a name no other file has and play starts from empty values. A file
// that exists but cannot be read (no permission, an I/O error, a link) is never written over:
// play goes on in memory. A missing file is a first run; an unwritable folder gives a warning
// and play goes on.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/background_writer.h"

namespace cm {

class PreferenceStore {
public:
    using WarningSink = std::function<void(const std::string&)>;

    static constexpr size_t kMaxFileBytes = 1u << 20;
    static constexpr size_t kMaxKeyBytes = 256;

    PreferenceStore() = default;
    ~PreferenceStore();   // waits for the last write
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Points the store at a file and reads it. Values stored before opening are kept on top.
    void open(const std::string& filePath);
    // Keeps values in memory only (tests, benchmarks).
    void openInMemory();

    // Stores a value. A key the file could not read back (empty, with blanks around it, with
    // '=', a line break or another control character, starting with '#', or longer than 256
    // bytes) is refused with a warning: false, and nothing is stored.
    bool setInt(const std::string& key, int value);
    int getInt(const std::string& key, int fallback = 0) const;
    bool hasKey(const std::string& key) const { return values_.count(key) != 0; }
    void deleteKey(const std::string& key);
    static bool isStorableKey(std::string_view key);

    // Hands the values to the writer thread if anything changed since the last flush. A failed
    // write is warned once per failure streak; the values stay in memory and the next flush
    // tries again.
    void flush();
    // Flushes and waits until the file holds the values. False when they could not be saved;
    // `lastError` says why.
    bool flushAndWait();
    // Waits until the writer has finished what earlier flushes handed it (no new flush).
    void waitForWrites();
    const std::string& lastError() const { return lastError_; }

    const std::map<std::string, int>& values() const { return values_; }
    const std::string& filePath() const { return path_; }
    bool dirty() const { return dirty_; }
    // The file exists but could not be read at start, so it is never written over.
    bool savingRefused() const { return savingRefused_; }
    // How many times the file was actually written (benchmarks and tests read this).
    uint64_t writes() const;
    // Contents handed to the writer so far, and the newest of them the file is known to hold:
    // flushes number their contents 1, 2, ...; the writer may skip a content a newer one replaced.
    uint64_t contentsHandedOver() const { return handedOver_; }
    uint64_t contentsWritten() const;

    void setWarningSink(WarningSink sink) { warn_ = std::move(sink); }
    BackgroundFileWriter& writer() { return writer_; }

    // The file format: a header line, "key=value" lines, an end line.
    static std::string serialize(const std::map<std::string, int>& values);
    struct Parsed {
        bool usable = true;                  // false: not a preference file at all
        std::string error;                   // why it is not usable
        std::map<std::string, int> values;   // every line that could be read
        std::vector<std::string> problems;   // "line N: ..." for each line skipped, clamped or repeated
    };
    static Parsed parse(std::string_view text);

    // Test hook: when set, flush writes the file in place without the temporary file and rename
    // (used only to show that the crash trials catch a torn write).
    bool unsafeInPlaceWrites = false;

private:
    void warn(const std::string& text) const;
    // Reads what the writer thread has finished since the last look: failures warn and mark
    // the values for another try.
    void collectOutcome();

    std::map<std::string, int> values_;
    std::string path_;
    bool dirty_ = false;
    bool savingRefused_ = false;
    bool oversizeWarned_ = false;
    bool lastWriteFailed_ = false;
    uint64_t handedOver_ = 0;      // numbered content handed to the writer last
    uint64_t writerNumber_ = 0;    // the writer's number of that content
    uint64_t seenOutcome_ = 0;     // the writer's number of the last outcome read
    std::string lastError_;
    WarningSink warn_;
    BackgroundFileWriter writer_;  // last: destroyed first, after the last write
};

}  // namespace cm
