#pragma once
// The player's settings that are not the game's integer preferences: the graphics quality, the
// volumes, full screen and the window's size. They live in a small JSON file in the user's
// configuration folder ($XDG_CONFIG_HOME/cobblemoor/settings.json), written through
// replaceFileAtomically whenever a value changes, and read at start-up. A file that cannot be
// read as settings is set aside beside itself with a warning and play starts from the defaults;
// a value out of its range falls back to its default with a warning. Nothing here ever stops the
// game.

#include <functional>
#include <string>
#include <vector>

namespace cm {

struct PlayerSettings {
    int quality = 2;            // graphics quality preset, by index
    float masterVolume = 1;     // 0..1, over everything the game plays
    float musicVolume = 1;      // 0..1, music
    float effectsVolume = 1;    // 0..1, every other sound
    bool fullScreen = false;
    int windowWidth = 1280;     // the window's size when not full screen
    int windowHeight = 720;

    bool operator==(const PlayerSettings&) const = default;
};

// The settings as the file holds them.
std::string settingsText(const PlayerSettings& settings);
// Reads settings text over `settings`: every value that is there and in range is taken; the others
// keep their defaults and each gets a line in `warnings`. Returns false when the text is no
// settings file at all (not a JSON object), leaving `settings` as it was.
bool parseSettings(const std::string& text, int qualityCount, PlayerSettings& settings, std::vector<std::string>& warnings);

class PlayerSettingsFile {
public:
    // Reads the file at `path` (a missing one is a first run). `qualityCount` bounds the quality.
    void open(const std::string& path, int qualityCount);
    // Keeps the settings in memory only (tests, --config-dir -).
    void openInMemory(int qualityCount);

    // Writes the file when the values differ from what it holds; true when nothing needed writing
    // or the write succeeded.
    bool saveIfChanged();

    const std::string& path() const { return path_; }
    bool inMemory() const { return path_.empty(); }
    int qualityCount() const { return qualityCount_; }

    PlayerSettings values;
    std::function<void(const std::string&)> warn;   // where the warnings go (the log)

private:
    void say(const std::string& line) const { if (warn) warn(line); }

    std::string path_;
    int qualityCount_ = 4;
    PlayerSettings saved_;
    bool failedOnce_ = false;
};

// The settings file's usual place: $XDG_CONFIG_HOME/cobblemoor, else ~/.config/cobblemoor.
std::string defaultConfigDir();

}  // namespace cm
