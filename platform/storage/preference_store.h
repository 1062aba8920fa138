#pragma once
// The preference store: integers under string keys, kept in one small text file.
//
// Flush writes only when a value changed since the last flush, so the wallet's per-frame flush
// costs nothing on quiet frames. A write goes to a temporary file that is synced and renamed
// over the old one (and the folder synced), so a crash leaves the old values or the new ones,
// never a torn file. A missing file is a first run; a corrupt one is set aside with a warning
// and play starts from empty values; an unwritable folder gives a warning and play goes on.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cm {

class PreferenceStore {
public:
    using WarningSink = std::function<void(const std::string&)>;

    PreferenceStore() = default;

    // Points the store at a file and reads it. Values stored before opening are kept on top.
    void open(const std::string& filePath);
    // Keeps values in memory only (tests, benchmarks).
    void openInMemory();

    void setInt(const std::string& key, int value);
    int getInt(const std::string& key, int fallback = 0) const;
    bool hasKey(const std::string& key) const { return values_.count(key) != 0; }
    void deleteKey(const std::string& key);
    // Writes the file if anything changed since the last flush. Returns false on a failed write
    // (warned once per failure streak; values stay in memory and the next flush tries again).
    bool flush();

    const std::map<std::string, int>& values() const { return values_; }
    const std::string& filePath() const { return path_; }
    bool dirty() const { return dirty_; }
    // How many times the file was actually written (benchmarks and tests read this).
    uint64_t writes() const { return writes_; }

    void setWarningSink(WarningSink sink) { warn_ = std::move(sink); }

    // The file format: "key=value" lines after a header line; parse errors name the line.
    static std::string serialize(const std::map<std::string, int>& values);
    static std::optional<std::map<std::string, int>> parse(std::string_view text, std::string* error);

    // Test hook: when set, flush writes the file in place without the temporary file and rename
    // (used only to show that the crash trials catch a torn write).
    bool unsafeInPlaceWrites = false;

private:
    void warn(const std::string& text) const;
    bool writeAtomically(const std::string& text);

    std::map<std::string, int> values_;
    std::string path_;
    bool dirty_ = false;
    bool lastWriteFailed_ = false;
    uint64_t writes_ = 0;
    WarningSink warn_;
};

}  // namespace cm
