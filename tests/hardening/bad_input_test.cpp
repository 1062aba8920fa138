// Bad input never stops the game: each kind gives one clear message naming what and where, and
// play goes on; the executable exits cleanly with one message when nothing can be loaded.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>

#include "app/game_setup.h"
#include "app/scenario.h"
#include "platform/scenefile/scene_file.h"
#include "state/wallet.h"
#include "tests/support/file_faults.h"

namespace {

using namespace cm;
namespace fs = std::filesystem;

fs::path scratchFolder(const std::string& what) {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (auto& ch : name)
        if (ch == '/') ch = '_';
    fs::path p = fs::temp_directory_path() / ("cobble-bad-" + std::to_string(::getpid()) + "-" + name + "-" + what);
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// ---- scene, template and asset files ------------------------------------------------------

struct Spawner : Component {
    Ref<SceneObject> prefab;
    Vec3 offset;
    static void registerType(TypeRegistration<Spawner>& t) { t.field("prefab", &Spawner::prefab).field("offset", &Spawner::offset); }
};

struct Profile : Asset {
    float speed = 0;
    std::shared_ptr<Profile> fallback;
    ResponseCurve shape;
    static void registerType(TypeRegistration<Profile>& t) {
        t.field("speed", &Profile::speed).field("fallback", &Profile::fallback).field("shape", &Profile::shape);
    }
};

struct Tuned : Component {
    std::shared_ptr<Profile> profile;
    static void registerType(TypeRegistration<Tuned>& t) { t.field("profile", &Tuned::profile); }
};

struct FileCase {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;   // content files besides the scene
    std::string scene;
    std::vector<const char*> mustMention;
};

std::string nested(const std::string& open, const std::string& close, int depth, const std::string& middle = "0") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += middle;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

std::string fragmentChain(int depth, std::vector<std::pair<const char*, std::string>>& files) {
    static std::vector<std::string> names;   // the case table keeps pointers to these
    names.clear();
    for (int i = 0; i < depth; ++i) names.push_back("chain/f" + std::to_string(i) + ".json");
    for (int i = 0; i < depth; ++i) {
        std::string next = i + 1 < depth ? R"({"include": ")" + names[i + 1] + R"("})" : R"({"name": "Leaf"})";
        files.push_back({names[i].c_str(), R"({"objects": [{"name": "L", "children": [)" + next + "]}]}"});
    }
    return R"({"objects": [{"include": "chain/f0.json"}]})";
}

std::vector<FileCase> fileCases() {
    std::vector<FileCase> cases = {
        {"a template whose child is an instance of itself",
         {{"templates/crate.json", R"({"name": "Crate", "children": [{"instance": "templates/crate.json"}]})"}},
         R"({"objects": [{"instance": "templates/crate.json"}]})", {"templates/crate.json", "includes itself"}},
        {"a template whose field names itself",
         {{"templates/crate.json", R"({"name": "Crate", "components": [{"type": "Spawner", "prefab": {"template": "templates/crate.json"}}]})"}},
         R"({"objects": [{"name": "Yard", "components": [{"type": "Spawner", "prefab": {"template": "templates/crate.json"}}]}]})",
         {"object 'Yard'", "field 'prefab'", "templates/crate.json", "includes itself"}},
        {"two templates that name each other",
         {{"templates/a.json", R"({"name": "A", "components": [{"type": "Spawner", "prefab": {"template": "templates/b.json"}}]})"},
          {"templates/b.json", R"({"name": "B", "components": [{"type": "Spawner", "prefab": {"template": "templates/a.json"}}]})"}},
         R"({"objects": [{"name": "Yard", "components": [{"type": "Spawner", "prefab": {"template": "templates/a.json"}}]}]})",
         {"object 'Yard'", "templates/a.json", "includes itself"}},
        {"an asset whose field names itself",
         {{"profiles/p.json", R"({"type": "Profile", "fields": {"fallback": {"asset": "profiles/p.json"}}})"}},
         R"({"objects": [{"name": "Heli", "components": [{"type": "Tuned", "profile": {"asset": "profiles/p.json"}}]}]})",
         {"object 'Heli'", "profiles/p.json", "includes itself"}},
        {"a field nested a hundred thousand lists deep", {},
         R"({"objects": [{"name": "A", "components": [{"type": "Spawner", "offset": )" + nested("[", "]", 100000) + "}]}]}",
         {"test.json", "nesting deeper than"}},
        {"children nested deeper than the limit", {},
         R"({"objects": [)" + nested(R"({"name": "n", "children": [)", "]}", 100, R"({"name": "leaf"})") + "]}",
         {"test.json", "deeper than"}},
        {"a huge negative position", {}, R"({"objects": [{"name": "A", "position": [0, -1e39, 0]}]})", {"object 'A'", "position", "out of range"}},
        {"a position beyond double range", {}, R"({"objects": [{"name": "A", "position": [1e400, 0, 0]}]})", {"test.json"}},
        {"a NaN position", {}, R"({"objects": [{"name": "A", "position": [NaN, 0, 0]}]})", {"test.json", "bad JSON"}},
        {"an integer too big for a float", {}, R"({"objects": [{"name": "A", "scale": [1, 1234567890123456789012345678901234567890, 1]}]})",
         {"object 'A'", "scale", "out of range"}},
        {"a huge rotation", {}, R"({"objects": [{"name": "A", "rotation": [0, 1e35, 0]}]})", {"object 'A'", "rotation", "out of range"}},
        {"a huge vector field", {}, R"({"objects": [{"name": "A", "components": [{"type": "Spawner", "offset": [0, 0, -3e38]}]}]})",
         {"object 'A'", "field 'offset'", "out of range"}},
        {"a huge key in a curve",
         {{"profiles/p.json", R"({"type": "Profile", "fields": {"shape": {"keys": [[0, 0], [1e31, 1]]}}})"}},
         R"({"objects": [{"name": "Heli", "components": [{"type": "Tuned", "profile": "profiles/p.json"}]}]})",
         {"object 'Heli'", "profiles/p.json", "field 'shape'", "out of range"}},
    };
    FileCase chain{"fragments that include each other a hundred deep", {}, "", {"nested deeper than"}};
    chain.scene = fragmentChain(100, chain.files);
    cases.push_back(chain);
    return cases;
}

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

class BadSceneFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(BadSceneFile, IsRefusedWithOneMessageAndTheGameGoesOn) {
    const FileCase& c = GetParam();
    fs::path root = scratchFolder("content");
    Engine engine;
    engine.log.echo = false;
    engine.types.add<Spawner>("Spawner");
    engine.types.add<Tuned>("Tuned");
    engine.types.add<Profile>("Profile");
    auto loader = std::make_shared<SceneFileLoader>(engine, root.string());
    engine.setSceneLoader(loader);
    engine.scenes.add("Test", "test.json");
    engine.scenes.add("Good", "good.json");
    for (const auto& [name, text] : c.files) writeFile(root / name, text);
    writeFile(root / "test.json", c.scene);
    writeFile(root / "good.json", R"({"objects": [{"name": "Old"}]})");
    ASSERT_EQ(engine.loadSceneNow("Good"), "");

    ASSERT_TRUE(engine.requestSceneLoad("Test"));
    engine.runFrame(1 / 60.0f);
    ASSERT_EQ(engine.log.countLevel(LogLevel::Error), 1) << c.what;
    const std::string& line = engine.log.lines().back().text;
    for (const char* part : c.mustMention) EXPECT_NE(line.find(part), std::string::npos) << c.what << ": " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one line: " << line;
    EXPECT_EQ(engine.currentScene(), "Good");
    EXPECT_NE(engine.find("Old"), nullptr) << "the running scene stays";
    engine.runFrame(1 / 60.0f);
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Content, BadSceneFile, ::testing::ValuesIn(fileCases()));

TEST(BadNumbers, NonFiniteInputsToACurveHoldItsEnds) {
    for (const ResponseCurve& curve : {ResponseCurve{{CurveKey{0.5f, 2, 0, 0}}}, ResponseCurve::linear(0, 0, 1, 10)}) {
        const float inf = std::numeric_limits<float>::infinity();
        EXPECT_EQ(curve.evaluate(std::numeric_limits<float>::quiet_NaN()), curve.keys.front().value);
        EXPECT_EQ(curve.evaluate(-inf), curve.keys.front().value);
        EXPECT_EQ(curve.evaluate(inf), curve.keys.back().value);
    }
}

// ---- scenario scripts ------------------------------------------------------------------------

struct ScriptCase {
    const char* what;
    const char* line;
    const char* mustMention;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.what; }

class BadScriptLine : public ::testing::TestWithParam<ScriptCase> {};

const std::string kLongKeyLine = "store " + std::string(300, 'k') + " 5";

TEST_P(BadScriptLine, StopsTheRunWithTheLineAndWhy) {
    const ScriptCase& c = GetParam();
    Engine engine;
    engine.log.echo = false;
    game::registerAllTypes(engine.types);
    engine.preferences.openInMemory();
    engine.createObject("Player");
    game::ScenarioScript script;
    std::string error;
    ASSERT_TRUE(game::parseScenario("bad.scn", std::string("wait 1\n") + c.line + "\nwait 1\n", script, error)) << error;
    game::ScenarioRunner runner(engine, script, 1 / 60.0f);
    EXPECT_FALSE(runner.runAll());
    EXPECT_EQ(runner.failure().rfind("bad.scn:2: ", 0), 0u) << runner.failure();
    EXPECT_NE(runner.failure().find(c.mustMention), std::string::npos) << runner.failure();
    EXPECT_NE(engine.find("Player"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Scenario, BadScriptLine, ::testing::Values(
    ScriptCase{"an unknown scene", "load Nowhere", "scene \"Nowhere\" is not known"},
    ScriptCase{"a scene name that looks like a path", "load ../../etc/passwd", "is not known"},
    ScriptCase{"a huge coordinate", "move Player 1e39 0 0", "bad coordinates"},
    ScriptCase{"a NaN coordinate", "move Player nan 0 0", "bad coordinates"},
    ScriptCase{"an infinite coordinate", "rotate Player 0 inf 0", "bad coordinates"},
    ScriptCase{"an integer too big to store", "store money 99999999999", "integers"},
    ScriptCase{"a key the save could not read back", "store money=1 5", "cannot be stored"},
    ScriptCase{"a key longer than the save keeps", kLongKeyLine.c_str(), "cannot be stored"},
    ScriptCase{"a NaN time scale", "timescale nan", "bad time scale"}));

// ---- the data folder -------------------------------------------------------------------------

struct DataCase {
    const char* what;
    // Prepares the folder under `base` and returns the data directory to give the game.
    std::string (*prepare)(const fs::path& base);
    int warnings;               // warning lines about the save expected after a few saving frames
    const char* mustMention;    // in the first of them
    bool savedAtTheEnd;         // the file holds the last balance afterwards
    int startMoney = -1;        // the coins the wallet loads, when it matters
    enum Fault { None, DiskFull } fault = None;   // while playing
    // What else must hold of the folder afterwards.
    void (*verify)(const fs::path& base, const std::string& dataDir) = nullptr;
};

const std::string kSaveHead = "# cobblemoor preferences v1\n";

std::string missingFolder(const fs::path& base) { return (base / "not" / "yet" / "here").string(); }
std::string readOnlyFolder(const fs::path& base) {
    fs::create_directories(base / "ro");
    fs::permissions(base / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    return (base / "ro").string();
}
std::string fileInPlaceOfFolder(const fs::path& base) {
    writeFile(base / "data", "not a folder");
    return (base / "data").string();
}
std::string plainFolder(const fs::path& base) {
    fs::create_directories(base / "full");
    return (base / "full").string();
}
std::string tornSave(const fs::path& base) {
    writeFile(base / "bad" / "preferences.txt", kSaveHead + "money=12");
    return (base / "bad").string();
}
std::string oddLinesSave(const fs::path& base) {
    writeFile(base / "odd" / "preferences.txt", "# cobblemoor preferences v1\r\nmoney=+5\r\ndiamond=2147483648\r\n# end\r\n");
    return (base / "odd").string();
}
std::string hugeSave(const fs::path& base) {
    std::string text = kSaveHead;
    while (text.size() <= (1u << 20)) text += "padding" + std::to_string(text.size()) + "=0\n";
    writeFile(base / "huge" / "preferences.txt", text + "money=84000000\n# end\n");
    return (base / "huge").string();
}
std::string unreadableSave(const fs::path& base) {
    writeFile(base / "locked" / "preferences.txt", kSaveHead + "money=5000\n# end\n");
    fs::permissions(base / "locked" / "preferences.txt", fs::perms::none);
    return (base / "locked").string();
}
std::string linkedTemporaries(const fs::path& base) {
    writeFile(base / "outside.txt", "not the game's");
    fs::create_directories(base / "data");
    fs::create_symlink(base / "outside.txt", base / "data" / "preferences.txt.tmp");
    fs::create_symlink(base / "outside.txt", base / "data" / "notifications.json.tmp");
    return (base / "data").string();
}
void outsideUntouched(const fs::path& base, const std::string& data) {
    std::ifstream in(base / "outside.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "not the game's");
    EXPECT_FALSE(fs::is_symlink(data + "/preferences.txt"));
    EXPECT_TRUE(fs::is_regular_file(data + "/preferences.txt"));
}
void lockedSaveUntouched(const fs::path&, const std::string& data) {
    fs::permissions(data + "/preferences.txt", fs::perms::owner_read);
    std::ifstream in(data + "/preferences.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, kSaveHead + "money=5000\n# end\n") << "the save that could not be read is not written over";
}
void hugeSaveSetAside(const fs::path&, const std::string& data) {
    int aside = 0;
    for (auto& e : fs::directory_iterator(data)) aside += e.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_EQ(aside, 1);
}

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.what; }

class BadDataFolder : public ::testing::TestWithParam<DataCase> {};

TEST_P(BadDataFolder, GivesOneWarningAndPlayGoesOn) {
    const DataCase& c = GetParam();
    fs::path base = scratchFolder("data");
    game::SetupOptions options;
    options.dataDir = c.prepare(base);
    std::vector<LogLine> lines;
    int expected = 0;
    {
        cm::testing::PermissionBitsApply asAPlayer;   // as for a player, even when the tests run as root
        Engine engine;
        engine.log.echo = false;
        game::SetupResult setup = game::setupEngine(engine, options);
        ASSERT_EQ(setup.error, "");
        ASSERT_EQ(engine.loadSceneNow("Map"), "");
        if (c.startMoney >= 0) EXPECT_EQ(game::Money::money, c.startMoney) << "the wallet loads the good lines";
        {
            std::optional<cm::testing::FileSizeLimit> full;
            if (c.fault == DataCase::DiskFull) full.emplace(0);
            for (int i = 0; i < 5; ++i) {
                game::Money::money += 200;
                engine.runFrame(1 / 60.0f);
            }
            engine.preferences.flushAndWait();
        }
        if (c.fault == DataCase::DiskFull) {   // space comes back
            game::Money::money += 200;
            engine.runFrame(1 / 60.0f);
        }
        expected = game::Money::money;
        EXPECT_EQ(engine.preferences.flushAndWait(), c.savedAtTheEnd) << engine.preferences.lastError();
        EXPECT_EQ(engine.preferences.getInt("money"), expected) << "the balance stays in memory";
        lines = engine.log.lines();
    }
    // Each file kept in the folder (the save, the notification schedule) may warn once, naming
    // its path; the save's warnings are counted.
    std::vector<std::string> saveWarnings;
    std::set<std::string> seen;
    int errors = 0;
    for (const auto& l : lines) {
        errors += l.level == LogLevel::Error;
        if (l.level != LogLevel::Warning) continue;
        EXPECT_TRUE(seen.insert(l.text).second) << "repeated: " << l.text;
        EXPECT_NE(l.text.find(options.dataDir), std::string::npos) << "names the folder: " << l.text;
        if (l.text.find("preferences") != std::string::npos) saveWarnings.push_back(l.text);
    }
    EXPECT_EQ(saveWarnings.size(), static_cast<size_t>(c.warnings)) << c.what << (saveWarnings.empty() ? "" : ": " + saveWarnings.front());
    EXPECT_EQ(errors, 0) << c.what;
    if (c.warnings > 0 && !saveWarnings.empty())
        EXPECT_NE(saveWarnings.front().find(c.mustMention), std::string::npos) << saveWarnings.front();
    PreferenceStore reread;
    std::vector<std::string> rereadWarnings;
    reread.setWarningSink([&](const std::string& w) { rereadWarnings.push_back(w); });
    if (c.savedAtTheEnd) {
        reread.open(options.dataDir + "/preferences.txt");
        EXPECT_EQ(reread.getInt("money"), expected);
        EXPECT_TRUE(rereadWarnings.empty()) << rereadWarnings.front();
    }
    if (c.verify) c.verify(base, options.dataDir);
    std::error_code ec;
    fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& p : fs::recursive_directory_iterator(base, ec))
        fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
    fs::remove_all(base, ec);
}

INSTANTIATE_TEST_SUITE_P(Storage, BadDataFolder, ::testing::Values(
    DataCase{"a missing folder is made", missingFolder, 0, "", true},
    DataCase{"a read-only folder", readOnlyFolder, 1, "Permission denied", false},
    DataCase{"a file where the folder should be (named, not 'Success')", fileInPlaceOfFolder, 1,
             "cannot create folder", false},
    // Every write fails while the disk is full; the first one after space comes back saves.
    DataCase{"a full disk", plainFolder, 2, "File too large", true, -1, DataCase::DiskFull},
    DataCase{"a torn save file", tornSave, 1, "not finished", true, 0},
    DataCase{"a save with CRLF, '+5' and an out-of-range value", oddLinesSave, 1, "clamped to 2147483647", true, 5},
    DataCase{"a save larger than 1 MiB is set aside", hugeSave, 1, "is corrupt", true, 0, DataCase::None, hugeSaveSetAside},
    DataCase{"an unreadable save (mode 000) is not written over", unreadableSave, 1, "cannot be read", false, 0,
             DataCase::None, lockedSaveUntouched},
    DataCase{"temporaries planted as links to a file outside the folder", linkedTemporaries, 0, "", true, -1,
             DataCase::None, outsideUntouched}));

// ---- the executable --------------------------------------------------------------------------

struct RunResult {
    int exitCode = -1;
    std::string output;   // stdout and stderr
};

RunResult runGame(const std::string& args, const std::string& shell = "") {
    std::string command = shell + std::string(COBBLE_GAME_EXE) + " --headless --quiet --frames 3 " + args + " 2>&1";
    RunResult r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct RunCase {
    const char* what;
    std::string (*args)(const fs::path& base);
    int exitCode;
    const char* mustMention;
    const char* shell = "";   // shell commands before the game's
    int lines = 1;            // the one message, and the balances when the game ran
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class BadCommandLine : public ::testing::TestWithParam<RunCase> {};

TEST_P(BadCommandLine, ExitsCleanlyWithOneMessage) {
    const RunCase& c = GetParam();
    fs::path base = scratchFolder("run");
    RunResult r = runGame("--data-dir " + (base / "data").string() + " " + c.args(base), c.shell);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.mustMention), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), c.lines) << "one message: " << r.output;
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    fs::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(Executable, BadCommandLine, ::testing::Values(
    RunCase{"an unknown scene", [](const fs::path&) { return std::string("--scene Nowhere"); }, 2, "Scene 'Nowhere' is not a known scene"},
    RunCase{"a missing content folder", [](const fs::path& b) { return "--content " + (b / "none").string(); }, 2, "cannot read the scene list"},
    RunCase{"a broken scene list",
            [](const fs::path& b) {
                writeFile(b / "content" / "scenes.json", R"({"scenes": {"Map": 3}})");
                return "--content " + (b / "content").string();
            }, 2, "scene \"Map\" must name a file"},
    RunCase{"a first scene that cannot be loaded",
            [](const fs::path& b) {
                writeFile(b / "content" / "scenes.json", R"({"first": "Map", "scenes": {"Map": "map.json"}})");
                writeFile(b / "content" / "map.json", R"({"objects": [{"name": "A", "position": [1e39, 0, 0]}]})");
                return "--content " + (b / "content").string();
            }, 2, "map.json: object 'A': position"},
    RunCase{"a missing script", [](const fs::path& b) { return "--script " + (b / "none.scn").string(); }, 2, "cannot read script"},
    // No file can grow: every save fails, the one at the exit too, and the player is told.
    RunCase{"a full disk at the exit", [](const fs::path&) { return std::string(); }, 3,
            "the balances of this run were not saved: cannot save preferences to", "trap '' XFSZ; ulimit -f 0; ", 2}));

}  // namespace
