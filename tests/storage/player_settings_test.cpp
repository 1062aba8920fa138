// The player's settings file: read at start with every value checked (a bad value falls back with
// a warning, a bad file is set aside and play starts from the defaults), written only when a value
// changes, and a folder that cannot be written costs a warning, never the game.
#include "platform/storage/player_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace cm {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, emptied at the start in case a stopped run left files, and
// removed when the object goes out of scope.
struct Folder {
    fs::path dir;
    explicit Folder(const std::string& name) {
        dir = fs::temp_directory_path() / ("cm-settings-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() { fs::remove_all(dir); }
    std::string file() const { return (dir / "settings.json").string(); }
    std::string read() const {
        std::ifstream f(file());
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Counts whatever lies in the folder, so a set-aside copy or a forgotten temporary shows up as
    // an extra entry.
    int entries() const { return static_cast<int>(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
};

struct ReadCase {
    const char* name;
    const char* text;
    PlayerSettings expected;
    int warnings;
    bool setAside;   // the file was no settings file at all
};

// The arguments follow the field order of PlayerSettings, as the braces fill it by position.
PlayerSettings with(int quality, float master, float music, float effects, bool full, int w, int h) {
    return {quality, master, music, effects, full, w, h};
}

class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, TakesWhatIsInRangeAndWarnsOfTheRest) {
    const ReadCase& c = GetParam();
    Folder folder(c.name);
    std::ofstream(folder.file()) << c.text;
    PlayerSettingsFile file;
    std::vector<std::string> warnings;
    file.warn = [&](const std::string& w) { warnings.push_back(w); };
    // With 4 quality levels the valid numbers end at 3: the table takes 3 as it is and turns 9
    // into the default 2.
    file.open(folder.file(), 4);
    EXPECT_EQ(file.values, c.expected);
    EXPECT_EQ(static_cast<int>(warnings.size()), c.warnings) << (warnings.empty() ? "" : warnings[0]);
    for (const auto& w : warnings) EXPECT_NE(w.find(folder.file()), std::string::npos) << "names the file: " << w;
    // A bad file is kept beside, under a name of its own, for the player to look at.
    EXPECT_EQ(folder.entries(), 1);
    // Together with the single entry this shows a move, not a copy: either the settings file is
    // there alone, or the set-aside one is.
    EXPECT_EQ(fs::exists(folder.file()), !c.setAside);
}

// A value out of range falls back to its default, not to the nearest limit: effectsVolume -1
// becomes 1, not 0, and quality 9 becomes 2, not 3. Each bad value or unknown name costs one
// warning, so wrong_kinds expects 3, and good values beside a bad one are kept. Text that is not a
// JSON object costs one warning in all and is set aside. The names serve as folder names and as
// test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsRead, ::testing::Values(
    ReadCase{"all", R"({"quality": 0, "masterVolume": 0.8, "musicVolume": 0.25, "effectsVolume": 1, "fullScreen": true,
                       "windowWidth": 1600, "windowHeight": 900})", with(0, 0.8f, 0.25f, 1, true, 1600, 900), 0, false},
    ReadCase{"some", R"({"quality": 3})", with(3, 1, 1, 1, false, 1280, 720), 0, false},
    ReadCase{"with_comments", "// mine\n{\"masterVolume\": 0.5}", with(2, 0.5f, 1, 1, false, 1280, 720), 0, false},
    ReadCase{"quality_past_the_presets", R"({"quality": 9, "musicVolume": 0.5})", with(2, 1, 0.5f, 1, false, 1280, 720), 1, false},
    ReadCase{"loud_and_negative", R"({"masterVolume": 7, "effectsVolume": -1})", with(2, 1, 1, 1, false, 1280, 720), 2, false},
    ReadCase{"wrong_kinds", R"({"fullScreen": "yes", "windowWidth": 1280.5, "quality": "high"})", with(2, 1, 1, 1, false, 1280, 720), 3, false},
    ReadCase{"a_window_too_small", R"({"windowWidth": 10, "windowHeight": 100000})", with(2, 1, 1, 1, false, 1280, 720), 2, false},
    ReadCase{"an_unknown_name", R"({"gamma": 2, "quality": 1})", with(1, 1, 1, 1, false, 1280, 720), 1, false},
    ReadCase{"not_json", "quality = 3", PlayerSettings{}, 1, true},
    ReadCase{"a_list", "[1, 2]", PlayerSettings{}, 1, true},
    ReadCase{"empty", "", PlayerSettings{}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerSettingsFile, AFirstRunHasTheDefaultsAndWritesOnlyWhatChanges) {
    Folder folder("first");
    PlayerSettingsFile file;
    int warnings = 0;
    file.warn = [&](const std::string&) { ++warnings; };
    file.open(folder.file(), 4);
    EXPECT_EQ(file.values, PlayerSettings{});
    // True does not mean that a file was written, since having nothing to save counts as success
    // too.
    EXPECT_TRUE(file.saveIfChanged());
    EXPECT_FALSE(fs::exists(folder.file())) << "nothing changed: nothing written";
    file.values.masterVolume = 0.3f;
    file.values.quality = 1;
    EXPECT_TRUE(file.saveIfChanged());
    ASSERT_TRUE(fs::exists(folder.file()));
    auto written = fs::last_write_time(folder.file());
    EXPECT_TRUE(file.saveIfChanged());
    // The last call found the values equal to those already saved, so the file kept its time.
    EXPECT_EQ(fs::last_write_time(folder.file()), written);

    PlayerSettingsFile again;
    again.open(folder.file(), 4);
    EXPECT_EQ(again.values.quality, 1);
    EXPECT_FLOAT_EQ(again.values.masterVolume, 0.3f);
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(folder.entries(), 1) << "no temporary left behind";
}

TEST(PlayerSettingsFile, AFolderThatCannotBeWrittenCostsOneWarningAndTheSettingsHoldForTheRun) {
    Folder folder("unwritable");
    // The "config" folder does not exist yet, so open() raises no warning; the obstacle is planted
    // after that and hits the save alone.
    std::string path = (folder.dir / "config" / "settings.json").string();
    PlayerSettingsFile file;
    std::vector<std::string> warnings;
    file.warn = [&](const std::string& w) { warnings.push_back(w); };
    file.open(path, 4);
    // A plain file where the settings' folder should be: no folder can be made there, even as root.
    std::ofstream(folder.dir / "config") << "not a folder";
    file.values.effectsVolume = 0.4f;
    EXPECT_FALSE(file.saveIfChanged());
    // A further change fails to save as well, yet adds no second warning.
    file.values.effectsVolume = 0.5f;
    EXPECT_FALSE(file.saveIfChanged());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("cannot save the settings"), std::string::npos) << warnings[0];
    EXPECT_FLOAT_EQ(file.values.effectsVolume, 0.5f);
}

TEST(PlayerSettingsFile, AFolderInTheFilesPlaceIsReadAsDefaultsAndNeverWrittenOver) {
    Folder folder("dir-in-place");
    fs::create_directories(folder.file());
    PlayerSettingsFile file;
    std::vector<std::string> warnings;
    file.warn = [&](const std::string& w) { warnings.push_back(w); };
    file.open(folder.file(), 4);
    EXPECT_EQ(file.values, PlayerSettings{});
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(file.inMemory());
    file.values.quality = 0;
    // The quality did change, but in memory there is no file to fail on, so this reports success
    // and leaves the folder alone.
    EXPECT_TRUE(file.saveIfChanged());
    EXPECT_TRUE(fs::is_directory(folder.file()));
}

TEST(PlayerSettingsFile, TheTextReadsBackToTheSameSettings) {
    // Each field differs from its default, so one left out of the text or the parser would show in
    // the comparison. 0.7, 0.1 and 0.9 have no exact binary form, so the text must carry enough
    // digits to give back the same floats.
    PlayerSettings s = with(3, 0.7f, 0.1f, 0.9f, true, 1920, 1080);
    PlayerSettings back;
    std::vector<std::string> warnings;
    ASSERT_TRUE(parseSettings(settingsText(s), 4, back, warnings));
    EXPECT_EQ(back, s);
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace cm
