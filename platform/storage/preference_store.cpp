/*
 * Keeps the integers in a map and mirrors it to a text file through the writer thread. `open`
 * merges the file into the map, changes set `dirty_`, and `flush` serializes the map, hands it
 * over and clears `dirty_`. The result arrives later: `collectOutcome` picks it up on the caller's
 * thread and sets `dirty_` again if the newest content failed. Outcomes are looked up by `path_`,
 * so the writer must be idle and its outcome collected before the path changes. The store's own
 * fields have no lock, so its methods belong on one thread.
 */
#include "platform/storage/preference_store.h"

#include <climits>
#include <cstdio>

#include "platform/storage/atomic_file.h"

namespace cm {

namespace {

constexpr std::string_view kHeader = "# cobblemoor preferences v1";
constexpr std::string_view kEnd = "# end";
constexpr size_t kProblemsNamed = 5;   // a warning names this many odd lines, then counts the rest

// The carriage return counts as blank, so trimming also turns a CRLF line into a plain one.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A key as a message shows it: control characters as '?', a long one cut in the middle.
std::string shownKey(std::string_view key) {
    std::string s;
    auto add = [&](std::string_view part) {
        // The cast keeps bytes from 0x80 up, such as those of UTF-8 text, from comparing as
        // negative and turning into '?'.
        for (char ch : part) s += static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f ? '?' : ch;
    };
    // A key of 100 bytes shows its first 24, three dots and its last 16, which makes 43
    // characters.
    if (key.size() <= 48) {
        add(key);
    } else {
        add(key.substr(0, 24));
        s += "...";
        add(key.substr(key.size() - 16));
    }
    return "\"" + s + "\"";
}

// An optional sign and decimal digits; a value beyond the int range is clamped (`clamped` set).
bool readInteger(std::string_view text, int& value, bool& clamped) {
    clamped = false;
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    long long magnitude = 0;
    // The negative side reaches one further, 2147483648 against 2147483647, so the magnitude is
    // held in a `long long` and the sign applied last.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Once past the limit the magnitude stops growing, so a very long number cannot overflow
        // it, while the loop goes on checking that the rest are digits. For 99999999999 it stops
        // at 9999999999 and is then clamped to 2147483647.
        if (magnitude <= limit) magnitude = magnitude * 10 + (c - '0');
    }
    if (magnitude > limit) {
        clamped = true;
        magnitude = limit;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

// Seven problems give the first five and then "; and 2 more".
std::string summary(const std::vector<std::string>& problems) {
    std::string s;
    for (size_t i = 0; i < problems.size() && i < kProblemsNamed; ++i) s += (i ? "; " : "") + problems[i];
    if (problems.size() > kProblemsNamed) s += "; and " + std::to_string(problems.size() - kProblemsNamed) + " more";
    return s;
}

}  // namespace

// Waits here, while the store is still whole, so that a failure of the last write is still warned
// about. It does not flush: a change made since the last flush is not written.
PreferenceStore::~PreferenceStore() {
    writer_.waitUntilIdle();
    collectOutcome();
}

// Both `setInt` and `parse` use this test, so a stored key survives the round trip. An '=' would
// split the key early, a leading '#' would make the line a comment, and outer blanks would be
// trimmed away.
bool PreferenceStore::isStorableKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyBytes || key.front() == '#') return false;
    if (isBlank(key.front()) || isBlank(key.back())) return false;
    for (char ch : key) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == '=') return false;
    }
    return true;
}

// The keys are not checked here; they must already have passed `isStorableKey`. The map is sorted,
// so equal values give equal bytes.
std::string PreferenceStore::serialize(const std::map<std::string, int>& values) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [k, v] : values) {
        out += k;
        out += '=';
        out += std::to_string(v);
        out += '\n';
    }
    out += kEnd;
    out += '\n';   // a file without this line was cut short
    return out;
}

PreferenceStore::Parsed PreferenceStore::parse(std::string_view text) {
    Parsed out;
    if (text.empty()) {
        out.usable = false;
        out.error = "the file is empty";
        return out;
    }
    // Left in place, the mark would make the first line differ from the header and the whole file
    // would be rejected.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);   // an editor's byte-order mark
    size_t pos = 0, lineNo = 0;
    bool sawEnd = false, junkAfterEnd = false;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        bool finished = nl != std::string_view::npos;
        // The views point into `text`, and a last line without a newline takes everything that
        // remains.
        std::string_view raw = text.substr(pos, finished ? nl - pos : std::string_view::npos);
        pos = finished ? nl + 1 : text.size();
        ++lineNo;
        std::string_view line = trimmed(raw);
        auto problem = [&](const std::string& why) { out.problems.push_back("line " + std::to_string(lineNo) + ": " + why); };
        if (lineNo == 1) {
            if (line != kHeader) {
                out.usable = false;
                out.error = "line 1: not a preference file (missing header)";
                return out;
            }
            continue;
        }
        // Blank lines are passed over before the check for text after the end marker, so extra
        // newlines at the end are no problem.
        if (line.empty()) continue;
        if (sawEnd) {
            if (!junkAfterEnd) problem("text after the end marker, skipped");
            junkAfterEnd = true;
            continue;
        }
        // Tested before the unfinished-line and comment checks, so an end marker without its
        // newline still counts and is not taken for a comment.
        if (line == kEnd) {
            sawEnd = true;
            continue;
        }
        // A cut value can still look valid: "coins=12" may be the start of "coins=1250", so the
        // line is dropped rather than believed.
        if (!finished) {
            problem("the last line is not finished (a torn write), skipped");
            continue;
        }
        if (line.front() == '#') continue;   // a comment
        // The first '=' splits the line, as a key cannot contain one. "a=b=3" gives the key "a"
        // and the value "b=3", which is then refused as no integer.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            problem("expected key=value, skipped");
            continue;
        }
        std::string_view key = trimmed(line.substr(0, eq)), val = trimmed(line.substr(eq + 1));
        if (!isStorableKey(key)) {
            problem("the key " + shownKey(key) + " cannot be stored, skipped");
            continue;
        }
        int v = 0;
        bool clamped = false;
        if (!readInteger(val, v, clamped)) {
            problem("the value of " + shownKey(key) + " is not an integer, skipped");
            continue;
        }
        if (clamped) problem("the value of " + shownKey(key) + " is beyond the int range, clamped to " + std::to_string(v));
        std::string k(key);
        if (out.values.count(k)) problem(shownKey(key) + " appears again, the last value is kept");
        out.values[k] = v;
    }
    if (!sawEnd) out.problems.push_back("line " + std::to_string(lineNo) + ": the end marker is missing (the file was cut short)");
    return out;
}

void PreferenceStore::warn(const std::string& text) const {
    if (warn_) warn_(text);
    else std::fprintf(stderr, "warning: %s\n", text.c_str());
}

void PreferenceStore::openInMemory() {
    // The last outcome is collected while `path_` still names its file. The values in memory are
    // kept.
    writer_.waitUntilIdle();
    collectOutcome();
    path_.clear();
    savingRefused_ = false;
}

void PreferenceStore::open(const std::string& filePath) {
    writer_.waitUntilIdle();
    collectOutcome();
    path_ = filePath;
    savingRefused_ = false;
    lastWriteFailed_ = false;
    lastError_.clear();
    SmallFile file = readSmallFile(filePath, kMaxFileBytes);
    if (file.status == SmallFile::Status::Missing) {   // a first run
        // With nothing stored before opening, a first run stays clean and no file is created until
        // a value is set.
        dirty_ = !values_.empty();
        return;
    }
    if (file.status == SmallFile::Status::Unreadable) {
        // Something is there that may hold the player's values: it is never replaced.
        savingRefused_ = true;
        lastError_ = "preference file " + filePath + " could not be read at start (" + file.error + "), so it is not written over";
        warn("preference file " + filePath + " cannot be read (" + file.error +
             "); play goes on with the values in memory, and the file is not written over");
        return;
    }
    Parsed parsed;
    // Nothing was read from a file over the cap, so it skips the parser and joins the unusable
    // files below.
    if (file.status == SmallFile::Status::TooLarge) {
        parsed.usable = false;
        parsed.error = file.error;
    } else {
        parsed = parse(file.text);
    }
    if (!parsed.usable) {
        std::string error;
        // The file is moved, not copied, which leaves its name free for the next save.
        std::string aside = setFileAside(filePath, "corrupt", false, {}, &error);
        warn("preference file " + filePath + " is corrupt (" + parsed.error + "); " +
             (aside.empty() ? "could not set it aside (" + error + ")" : "set aside as " + aside) +
             "; starting from empty values");
        dirty_ = !values_.empty();
        return;
    }
    size_t kept = 0;
    // `emplace` does not touch a key that is already there, so a value set before opening wins:
    // a=5 in memory stays 5 when the file says a=1.
    for (const auto& [k, v] : parsed.values)
        if (values_.emplace(k, v).second) ++kept;
    dirty_ = kept != parsed.values.size();
    if (!parsed.problems.empty()) {
        // The good lines are kept; the next save writes them cleanly, the original stays as a backup.
        std::string error;
        // The backup is made before any flush can replace the file, and it gets the text that was
        // parsed.
        std::string backup = setFileAside(filePath, "corrupt", true, file.text, &error);
        warn("preference file " + filePath + " has lines that could not be read as they are (" + summary(parsed.problems) +
             "); every other line is kept; " +
             (backup.empty() ? "no backup could be made (" + error + ")" : "the original is kept as " + backup));
        dirty_ = true;
    }
}

bool PreferenceStore::setInt(const std::string& key, int value) {
    if (!isStorableKey(key)) {
        warn("preference key " + shownKey(key) +
             " refused: a key must be 1 to 256 bytes without '=', line breaks or control characters, blanks at "
             "either end or a leading '#'");
        return false;
    }
    auto it = values_.find(key);
    // Storing the same value again does not set `dirty_`, so it causes no write.
    if (it != values_.end() && it->second == value) return true;
    values_[key] = value;
    dirty_ = true;
    return true;
}

int PreferenceStore::getInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

void PreferenceStore::deleteKey(const std::string& key) {
    if (values_.erase(key)) dirty_ = true;
}

uint64_t PreferenceStore::writes() const { return path_.empty() ? 0 : writer_.lastOutcome(path_).writes; }

uint64_t PreferenceStore::contentsWritten() const { return path_.empty() ? 0 : writer_.lastOutcome(path_).written; }

void PreferenceStore::collectOutcome() {
    if (path_.empty()) return;
    BackgroundFileWriter::Outcome o = writer_.lastOutcome(path_);
    // The same number means no write has finished since the last look, so one failure is not
    // reported twice. Before the first write both are 0.
    if (o.number == seenOutcome_) return;
    seenOutcome_ = o.number;
    if (!o.ok) {
        lastError_ = "cannot save preferences to " + path_ + ": " + o.error;
        // Only the first failure of a streak is warned about, while `lastError_` follows the
        // latest one.
        if (!lastWriteFailed_) warn(lastError_ + "; play goes on and saving is retried");
        lastWriteFailed_ = true;
        // The newest content failed: the next flush writes the values again.
        if (o.number == writerNumber_) dirty_ = true;
        return;
    }
    if (lastWriteFailed_) warn("preference file " + path_ + " is writable again; values saved");
    lastWriteFailed_ = false;
    lastError_.clear();
}

void PreferenceStore::flush() {
    // Done first, because a failed earlier write sets `dirty_` again and this flush can then retry
    // it.
    collectOutcome();
    if (!dirty_ || path_.empty() || savingRefused_) return;
    std::string text = serialize(values_);
    // The cap is the one `open` reads with. `dirty_` stays set, so each later flush checks the
    // size again, and `oversizeWarned_` keeps the warning from repeating.
    if (text.size() > kMaxFileBytes) {
        // It could not be read back; nothing is written until keys are removed.
        lastError_ = "cannot save preferences to " + path_ + ": the values would take " + std::to_string(text.size()) +
                     " bytes, more than the " + std::to_string(kMaxFileBytes) + " a preference file may hold";
        if (!oversizeWarned_) warn(lastError_);
        oversizeWarned_ = true;
        return;
    }
    oversizeWarned_ = false;
    // The number tells `collectOutcome` whether a failure concerns the newest content. If content
    // 3 fails while 4 is waiting, no retry is needed, since 4 carries the newer values.
    writerNumber_ = writer_.submit(path_, std::move(text),
                                   unsafeInPlaceWrites ? BackgroundFileWriter::Mode::InPlace : BackgroundFileWriter::Mode::Atomic);
    ++handedOver_;
    // Cleared on handing over, not on success, so a clean store may still have a write under way.
    dirty_ = false;
}

void PreferenceStore::waitForWrites() {
    writer_.waitUntilIdle();
    collectOutcome();
}

bool PreferenceStore::flushAndWait() {
    flush();
    writer_.waitUntilIdle();
    // The outcome must be collected after the wait; before it, `dirty_` would be clear even for a
    // write about to fail.
    collectOutcome();
    if (path_.empty()) return true;
    if (savingRefused_) return !dirty_;   // nothing changed, nothing is lost
    // The flags cover a change not handed over, a failed write and a map too large to save.
    return !dirty_ && !lastWriteFailed_ && !oversizeWarned_;
}

}  // namespace cm
