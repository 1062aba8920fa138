/*
 * Loads the settings over a set of defaults and writes them back when they differ from the last
 * recorded copy. `open` fills `values`, the caller edits them freely, and `saveIfChanged` compares
 * them with `saved_` to decide whether to write. An empty `path_` means memory only, and loading
 * falls back to that state when the file cannot be read.
 */
#include "platform/storage/player_settings.h"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/storage/atomic_file.h"

namespace cm {

namespace {

constexpr size_t kMaxSettingsBytes = 64 * 1024;

// Two decimals are kept, so 0.333 is saved as 0.33 and comes back as that on the next start.
std::string number(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

}  // namespace

std::string settingsText(const PlayerSettings& s) {
    return "{\n"
           "  \"quality\": " + std::to_string(s.quality) + ",\n"
           "  \"masterVolume\": " + number(s.masterVolume) + ",\n"
           "  \"musicVolume\": " + number(s.musicVolume) + ",\n"
           "  \"effectsVolume\": " + number(s.effectsVolume) + ",\n"
           "  \"fullScreen\": " + (s.fullScreen ? "true" : "false") + ",\n"
           "  \"windowWidth\": " + std::to_string(s.windowWidth) + ",\n"
           "  \"windowHeight\": " + std::to_string(s.windowHeight) + "\n"
           "}\n";
}

bool parseSettings(const std::string& text, int qualityCount, PlayerSettings& out, std::vector<std::string>& warnings) {
    // The flags turn exceptions off and allow comments in the JSON, so malformed text yields a
    // discarded value to test instead of a throw.
    auto j = nlohmann::json::parse(text, nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) return false;
    // Values are collected in a copy that starts from the caller's, so a field that is absent or
    // refused keeps what `out` held.
    PlayerSettings s = out;
    // The range is checked as `long long` before narrowing, so 4294967297 is refused rather than
    // wrapping to 1. A number written as 2.0 is a JSON float and is refused too.
    auto integer = [&](const char* name, int& field, int lo, int hi) {
        if (!j.contains(name)) return;
        const auto& v = j[name];
        if (v.is_number_integer() && v.get<long long>() >= lo && v.get<long long>() <= hi) field = static_cast<int>(v.get<long long>());
        else warnings.push_back(std::string("\"") + name + "\" must be a whole number from " + std::to_string(lo) + " to " +
                                std::to_string(hi) + "; using " + std::to_string(field));
    };
    // Whole numbers count here as well: 1 and 0.5 are taken, 1.5 and "1" in quotes are refused.
    auto volume = [&](const char* name, float& field) {
        if (!j.contains(name)) return;
        const auto& v = j[name];
        if (v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= 0 && v.get<double>() <= 1) field = v.get<float>();
        else warnings.push_back(std::string("\"") + name + "\" must be a number from 0 to 1; using " + number(field));
    };
    // The quality is an index, so with four presets the accepted values are 0 to 3.
    integer("quality", s.quality, 0, qualityCount - 1);
    volume("masterVolume", s.masterVolume);
    volume("musicVolume", s.musicVolume);
    volume("effectsVolume", s.effectsVolume);
    if (j.contains("fullScreen")) {
        if (j["fullScreen"].is_boolean()) s.fullScreen = j["fullScreen"].get<bool>();
        else warnings.push_back("\"fullScreen\" must be true or false; using false");
    }
    integer("windowWidth", s.windowWidth, 320, 7680);
    integer("windowHeight", s.windowHeight, 240, 4320);
    // An unknown name only adds a warning, with at most 60 bytes of it shown; the known settings
    // are still taken.
    for (auto it = j.begin(); it != j.end(); ++it) {
        static const char* known[] = {"quality", "masterVolume", "musicVolume", "effectsVolume", "fullScreen", "windowWidth", "windowHeight"};
        bool isKnown = false;
        for (const char* k : known) isKnown = isKnown || it.key() == k;
        if (!isKnown) warnings.push_back("\"" + it.key().substr(0, 60) + "\" is not a setting; left alone");
    }
    out = s;
    return true;
}

void PlayerSettingsFile::openInMemory(int qualityCount) {
    path_.clear();
    // At least one preset keeps the range 0 to `qualityCount_ - 1` from being empty.
    qualityCount_ = std::max(1, qualityCount);
    values = PlayerSettings{};
    saved_ = values;
}

void PlayerSettingsFile::open(const std::string& path, int qualityCount) {
    // Resets `values` and `saved_` to the defaults first, so a missing file leaves the two equal
    // and nothing is written until a setting changes.
    openInMemory(qualityCount);
    path_ = path;
    SmallFile file = readSmallFile(path, kMaxSettingsBytes);
    if (file.status == SmallFile::Status::Missing) return;   // a first run: the defaults
    std::vector<std::string> warnings;
    // Text is parsed only after a complete read; when parsing returns false, `values` still holds
    // the defaults.
    bool read = file.status == SmallFile::Status::Read && parseSettings(file.text, qualityCount_, values, warnings);
    if (!read) {
        std::string why = file.status == SmallFile::Status::Read ? "is not a settings file (a JSON object)" : file.error;
        std::string error, aside;
        // A file that is too large or not a JSON object is moved away, which frees its name for
        // the next save. An unreadable one is left where it is.
        if (file.status != SmallFile::Status::Unreadable) aside = setFileAside(path, "bad", false, file.text, &error);
        say("settings: " + path + " " + why + "; playing with the default settings" +
            (aside.empty() ? std::string() : " (the file is kept as " + aside + ")"));
        if (file.status == SmallFile::Status::Unreadable) path_.clear();   // never written over: kept in memory
        saved_ = values;
        return;
    }
    for (const auto& w : warnings) say("settings: " + path + ": " + w);
    // What the file held, as read: a value that fell back is written back only on the next change.
    saved_ = values;
}

bool PlayerSettingsFile::saveIfChanged() {
    if (values == saved_) return true;
    // Recorded before the write, so a failed save is not tried again on each call; the next
    // attempt comes with the next change.
    saved_ = values;
    if (path_.empty()) return true;
    std::string error = replaceFileAtomically(path_, settingsText(values));
    if (!error.empty()) {
        // Once per run: a folder that cannot be written stays so.
        if (!failedOnce_) say("settings: cannot save the settings (" + error + "); they hold for this run");
        failedOnce_ = true;
        return false;
    }
    return true;
}

std::string defaultConfigDir() {
    // A variable that is set but empty counts as unset. With neither variable usable, the result
    // is relative to the working directory.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/cobblemoor";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/cobblemoor";
    return ".cobblemoor-config";
}

}  // namespace cm
