// Bad input never stops the game: each kind gives one clear message naming what and where, and
// play goes on; the executable exits cleanly with one message when nothing can be loaded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>

#include "app/game_setup.h"
#include "app/scenario.h"
#include "platform/physics/physics_world.h"
#include "platform/scenefile/scene_file.h"
#include "platform/services/external_links.h"
#include "services/links.h"
#include "platform/ui/ui.h"
#include "economy/fortune.h"
#include "economy/prize_wheel.h"
#include "missions/direction_missions.h"
#include "player/pickups.h"
#include "state/wallet.h"
#include "tests/support/file_faults.h"

namespace {

using namespace cm;
namespace fs = std::filesystem;

// Builds an empty folder for one purpose of the running test. It asks gtest for the current test,
// which is null outside a running test, so a case table cannot call this while it is being built;
// that is why the cases carry functions that receive the folder later.
fs::path scratchFolder(const std::string& what) {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // A parameterised test has slashes in its names, as in "Content/BadSceneFile" and
    // "IsRefused.../3". Left in, they would split the name into nested folders, and removing one
    // folder at the end would leave its parents behind.
    for (auto& ch : name)
        if (ch == '/') ch = '_';
    // The process id keeps two runs of this executable apart when they share the temporary folder;
    // the test name and `what` keep folders apart within one run.
    fs::path p = fs::temp_directory_path() / ("cobble-bad-" + std::to_string(::getpid()) + "-" + name + "-" + what);
    // Process ids are reused, so a folder left by an earlier run may have the same name. Removing
    // a path that does not exist is no error.
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Replaces the file if it exists. Binary mode keeps the bytes as given, which the case with CRLF
// line ends relies on. The stream is a temporary, closed at the end of its statement, so the text
// is in the file before the caller goes on.
void writeFile(const fs::path& p, const std::string& text) {
    // Lets a case name a file such as "templates/crate.json" without first making "templates".
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// ---- scene, template and asset files ------------------------------------------------------

struct Spawner : Component {
    // A field that refers to a template file. Templates whose Spawner names itself, or another
    // template that leads back, form the cycles in the case table without any child objects.
    Ref<SceneObject> prefab;
    Vec3 offset;
    // The integer field: 18446744073709551615, the largest unsigned 64-bit value, is given to it
    // to see that it is refused instead of being cut down to 32 bits.
    int count = 0;
    static void registerType(TypeRegistration<Spawner>& t) {
        t.field("prefab", &Spawner::prefab).field("offset", &Spawner::offset).field("count", &Spawner::count);
    }
};

// An asset with a link to its own type, so a profile file can name itself through `fallback`.
// `shape` carries the curve whose key at 1e31 must be refused; that message has to name the asset
// file as well as the object using it.
struct Profile : Asset {
    float speed = 0;
    std::shared_ptr<Profile> fallback;
    ResponseCurve shape;
    static void registerType(TypeRegistration<Profile>& t) {
        t.field("speed", &Profile::speed).field("fallback", &Profile::fallback).field("shape", &Profile::shape);
    }
};

// The way from a scene to a Profile. The asset cases need an object with this component, since
// their messages must name both the object and the asset.
struct Tuned : Component {
    std::shared_ptr<Profile> profile;
    static void registerType(TypeRegistration<Tuned>& t) { t.field("profile", &Tuned::profile); }
};

struct FileCase {
    const char* what;
    // Paths relative to the content folder, with their text. The paths are bare pointers, so they
    // must point to literals or to strings that outlive the table; copying a FileCase does not
    // copy the path's characters.
    std::vector<std::pair<const char*, std::string>> files;   // content files besides the scene
    std::string scene;
    // Pieces that must each occur in the one error line, in any order. They are compared as plain
    // text, so quotes and slashes count.
    std::vector<const char*> mustMention;
    // Anything else the case puts in or beside the content folder (links, pipes, big files).
    void (*plant)(const fs::path& root) = nullptr;
    // Normally the file that receives `scene`. The /dev/zero case gives an absolute path instead;
    // test.json is then still written, but the scene "Test" does not point to it.
    const char* sceneFile = "test.json";   // where the scene "Test" is registered
};

// A fragment as a player's scene might include it, `depth` levels of two includes each.
std::vector<std::pair<const char*, std::string>> fanOut(int depth) {
    // Refilled on each call, so pointers from an earlier call no longer hold. One table may use
    // one fan.
    static std::vector<std::string> names;   // the case table keeps pointers to these
    names.clear();
    // All names are made before the first c_str() below is taken. Adding a name later could move
    // the strings, and short ones keep their characters inside the string object, so the pointers
    // already handed out would be left behind.
    for (int i = 0; i < depth; ++i) names.push_back("fan/f" + std::to_string(i) + ".json");
    std::vector<std::pair<const char*, std::string>> files;
    for (int i = 0; i < depth; ++i) {
        // With depth 3, f0 includes f1 twice, f1 includes f2 twice and f2 holds a leaf: 1 + 2 + 4
        // = 7 reads from three files. At depth 30 the same pattern asks for 2^30 - 1 = 1073741823
        // reads from thirty tiny files, so a limit on depth or on file size would not bound the
        // work; a limit on the number of reads does.
        std::string next = i + 1 < depth ? R"({"include": ")" + names[i + 1] + R"("}, {"include": ")" + names[i + 1] + R"("})"
                                         : R"({"name": "Leaf"})";
        files.push_back({names[i].c_str(), R"({"objects": [)" + next + "]}"});
    }
    return files;
}

// Wraps `middle` in `depth` pairs: nested("[", "]", 3) gives [[[0]]]. The text grows linearly with
// the depth, so a hundred thousand levels take about 200 kB and the depth is tested without also
// testing the size limit.
std::string nested(const std::string& open, const std::string& close, int depth, const std::string& middle = "0") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += middle;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

// Adds the chain's files to `files` and returns the scene that starts it. Each link puts one
// object "L" around the next include, so following an include also goes one level deeper in the
// children. The name list is separate from the one in fanOut, so both can serve the same table.
std::string fragmentChain(int depth, std::vector<std::pair<const char*, std::string>>& files) {
    static std::vector<std::string> names;   // the case table keeps pointers to these
    names.clear();
    for (int i = 0; i < depth; ++i) names.push_back("chain/f" + std::to_string(i) + ".json");
    // Runs after the names are complete, for the same reason as in fanOut: the pointers stored
    // here must not be moved by a growing vector. The last file has no include and ends the chain
    // in a leaf.
    for (int i = 0; i < depth; ++i) {
        std::string next = i + 1 < depth ? R"({"include": ")" + names[i + 1] + R"("})" : R"({"name": "Leaf"})";
        files.push_back({names[i].c_str(), R"({"objects": [{"name": "L", "children": [)" + next + "]}]}"});
    }
    return R"({"objects": [{"include": "chain/f0.json"}]})";
}

// Builds the table in three steps: the plain cases, the include chain, and the cases that need
// `longName` or something planted on disk. The `plant` lambdas capture nothing, which is what lets
// them become plain function pointers; whatever they need must come from `root`.
std::vector<FileCase> fileCases() {
    // The numbers test different limits. -1e39 fits a double but not a float, whose largest value
    // is about 3.4e38; 1e400 does not even fit a double, which ends near 1.8e308, so it already
    // goes wrong in the JSON reader. 1e31, 1e35 and -3e38 do fit a float and are still expected to
    // be refused, so the accepted range is narrower than the type's.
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
    // Filled in after the case is made, because the call writes the case's files while it returns
    // the scene.
    chain.scene = fragmentChain(100, chain.files);
    cases.push_back(chain);

    // 1048576 characters. The test limits a message to under 2000, so the name has to be
    // shortened, while the case still looks for its start and its end.
    const std::string longName(1 << 20, 'n');
    const std::vector<FileCase> more = {
        // Paths stay inside the content folder.
        {"an include that climbs out with ../", {}, R"({"objects": [{"include": "../outside.json"}]})",
         {"test.json: include", "\"../outside.json\" leaves the content folder"},
         [](const fs::path& root) { writeFile(root.parent_path() / "outside.json", R"({"objects": [{"name": "Escaped"}]})"); }},
        {"an include that climbs out after going in", {}, R"({"objects": [{"include": "scenes/../../outside.json"}]})",
         {"test.json: include", "leaves the content folder"},
         [](const fs::path& root) { writeFile(root.parent_path() / "outside.json", R"({"objects": [{"name": "Escaped"}]})"); }},
        {"an absolute include", {}, R"({"objects": [{"include": "/etc/hostname"}]})", {"test.json: include", "absolute path"}},
        {"an instance from outside", {}, R"({"objects": [{"instance": "../crate.json"}]})", {"test.json: instance", "leaves the content folder"}},
        {"a template field naming an absolute file", {},
         R"({"objects": [{"name": "Yard", "components": [{"type": "Spawner", "prefab": {"template": "/etc/passwd"}}]}]})",
         {"object 'Yard'", "field 'prefab'", "absolute path"}},
        {"an asset from outside", {},
         R"({"objects": [{"name": "Heli", "components": [{"type": "Tuned", "profile": {"asset": "../../profile.json"}}]}]})",
         {"object 'Heli'", "field 'profile'", "leaves the content folder"}},
        {"a link inside the folder that leads out of it", {}, R"({"objects": [{"include": "linked.json"}]})",
         {"test.json: include", "\"linked.json\" leads out of the content folder through a symbolic link"},
         [](const fs::path& root) {
             // The link's target exists and holds an object named "Escaped". If the link were
             // followed, the load would succeed and the test would find that object, so a refusal
             // cannot be mistaken for a missing file.
             writeFile(root.parent_path() / "outside.json", R"({"objects": [{"name": "Escaped"}]})");
             fs::create_symlink(root.parent_path() / "outside.json", root / "linked.json");
         }},
        // Sizes are checked before anything is read.
        {"a scene that is /dev/zero", {}, "", {"/dev/zero", "not a regular file"}, nullptr, "/dev/zero"},
        {"a fragment that is a pipe", {}, R"({"objects": [{"include": "pipe.json"}]})", {"test.json: include", "pipe.json", "not a regular file"},
         [](const fs::path& root) { ::mkfifo((root / "pipe.json").c_str(), 0644); }},
        {"a fragment larger than 32 MiB", {}, R"({"objects": [{"include": "big.json"}]})", {"test.json: include", "big.json", "more than the 33554432"},
         [](const fs::path& root) {
             // The file has to exist before it can be resized. Its two bytes are valid JSON, so
             // the size is what gets it refused.
             writeFile(root / "big.json", "{}");
             // 33554432 + 1 = 33554433 bytes, the smallest size above the limit that the message
             // must quote.
             fs::resize_file(root / "big.json", (32u << 20) + 1);   // sparse: nothing is written
         }},
        // The total work of one load is bounded.
        {"includes that fan out thirty levels deep, two each", fanOut(30), R"({"objects": [{"include": "fan/f0.json"}]})",
         {"include", "fan/f", "this load reads more than 4096 files"}},
        // Every JSON exception is caught where the fragment is read, naming fragment, object, field.
        {"a name that is a number, in a fragment", {{"frag.json", R"({"objects": [{"name": "Box"}, {"name": 5}]})"}},
         R"({"objects": [{"include": "frag.json"}]})", {"frag.json: ", "field 'name': expected a string, found number"}},
        {"1e400 in a fragment", {{"frag.json", R"({"objects": [{"name": "Crate", "position": [0, 1e400, 0]}]})"}},
         R"({"objects": [{"include": "frag.json"}]})", {"frag.json: object 'Crate': field 'position': number out of range (1e400)"}},
        {"1e400 in a component field", {},
         R"({"objects": [{"name": "Yard", "components": [{"type": "Spawner", "offset": [1e400, 0, 0]}]}]})",
         {"test.json: object 'Yard': field 'offset': number out of range"}},
        {"an integer beyond every int", {},
         R"({"objects": [{"name": "Yard", "components": [{"type": "Spawner", "count": 18446744073709551615}]}]})",
         {"object 'Yard'", "field 'count'", "integer out of range"}},
        {"a call whose component is not a name", {},
         R"({"objects": [{"name": "B", "components": [{"type": "Control", "onPress": [{"op": "x", "component": 7}]}]}]})",
         {"object 'B'", "component must name a type"}},
        // Long names are shortened in messages, keeping their start and end.
        {"a mebibyte-long object name", {}, R"({"objects": [{"name": "start)" + longName + R"(end", "colour": 1}]})",
         {"object 'startnnn", "nnnend'", "unknown key \"colour\""}},
        // Impossible physics values, named by object and field.
        {"a box of zero size", {}, R"({"objects": [{"name": "Crate", "components": [{"type": "BoxCollider", "size": [1, 0, 1]}]}]})",
         {"object 'Crate'", "BoxCollider", "field 'size'", "greater than 0"}},
        {"a zero-size trigger", {},
         R"({"objects": [{"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0, 0, 0]}]}]})",
         {"object 'Zone'", "field 'size'"}},
        {"a sphere of negative radius", {}, R"({"objects": [{"name": "Ball", "components": [{"type": "SphereCollider", "radius": -1}]}]})",
         {"object 'Ball'", "SphereCollider", "field 'radius'"}},
        {"a capsule of no height", {}, R"({"objects": [{"name": "Pill", "components": [{"type": "CapsuleCollider", "height": 0}]}]})",
         {"object 'Pill'", "field 'height'"}},
        {"a walker of no radius", {}, R"({"objects": [{"name": "Walker", "components": [{"type": "CharacterController", "radius": 0}]}]})",
         {"object 'Walker'", "CharacterController", "field 'radius'", "greater than 0"}},
        {"a walker of negative height", {},
         R"({"objects": [{"name": "Walker", "components": [{"type": "CharacterController", "height": -1.8}]}]})",
         {"object 'Walker'", "CharacterController", "field 'height'", "greater than 0"}},
        {"a walker shorter than its two ends", {},
         R"({"objects": [{"name": "Walker", "components": [{"type": "CharacterController", "radius": 0.5, "height": 0.9}]}]})",
         {"object 'Walker'", "CharacterController", "field 'height'", "twice the radius"}},
        {"a moving body without mass", {}, R"({"objects": [{"name": "Cart", "components": [{"type": "RigidBody", "mass": 0}]}]})",
         {"object 'Cart'", "RigidBody", "field 'mass'"}},
        {"a body of negative mass", {}, R"({"objects": [{"name": "Cart", "components": [{"type": "RigidBody", "mass": -5}]}]})",
         {"object 'Cart'", "field 'mass'"}},
        {"a collider on an object of zero scale", {},
         R"({"objects": [{"name": "Flat", "scale": [1, 0, 1], "components": [{"type": "SphereCollider"}]}]})",
         {"object 'Flat'", "SphereCollider", "scale"}},
        {"a collider under a parent of zero scale", {},
         R"({"objects": [{"name": "Flat", "scale": [0, 1, 1], "children": [{"name": "Ball", "components": [{"type": "SphereCollider"}]}]}]})",
         {"object 'Flat/Ball'", "scale"}},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of FileCase.
// Without it a failing case would be printed as a dump of the struct's bytes. The other case types
// have their own for the same reason.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }

class BadSceneFile : public ::testing::TestWithParam<FileCase> {};

// Loads a good scene first, then asks for the bad one and runs a frame. A refusal must leave one
// error line, the good scene still current and its object alive, so a loader that clears the old
// scene before it has read the new one would not pass.
TEST_P(BadSceneFile, IsRefusedWithOneMessageAndTheGameGoesOn) {
    const FileCase& c = GetParam();
    // The content folder lies one level down so that "../outside.json" lands in this case's own
    // scratch folder and goes away with it.
    fs::path root = scratchFolder("case") / "content";   // beside it: this case's own outside files
    fs::create_directories(root);
    Engine engine;
    engine.log.echo = false;
    // These names are the ones the scene texts use under "type". A type that is not registered
    // would bring a different error from the one the case looks for.
    engine.types.add<Spawner>("Spawner");
    engine.types.add<Tuned>("Tuned");
    engine.types.add<Profile>("Profile");
    registerPhysicsTypes(engine.types);
    registerUiTypes(engine.types);
    auto loader = std::make_shared<SceneFileLoader>(engine, root.string());
    engine.setSceneLoader(loader);
    engine.scenes.add("Test", c.sceneFile);
    engine.scenes.add("Good", "good.json");
    // Everything is on disk before the first load. `plant` runs after the plain files, so it can
    // add links, pipes and large files beside them.
    for (const auto& [name, text] : c.files) writeFile(root / name, text);
    writeFile(root / "test.json", c.scene);
    if (c.plant) c.plant(root);
    writeFile(root / "good.json", R"({"objects": [{"name": "Old"}]})");
    // The result is the error text, empty on success. Without a running scene the later checks
    // that it stays would mean nothing, so the test stops here if this fails.
    ASSERT_EQ(engine.loadSceneNow("Good"), "");

    // The request itself is accepted even when the scene's file is bad; what became of it is
    // looked at after the next frame.
    ASSERT_TRUE(engine.requestSceneLoad("Test"));
    engine.runFrame(1 / 60.0f);
    // Exactly one: none would mean a silent failure, two would mean that both the place which
    // found the problem and a caller reported it. It is an ASSERT because the next line takes the
    // last log line, which must exist.
    ASSERT_EQ(engine.log.countLevel(LogLevel::Error), 1) << c.what;
    // Takes the last line as the error, so the error also has to be the last thing logged in that
    // frame.
    const std::string& line = engine.log.lines().back().text;
    for (const char* part : c.mustMention) EXPECT_NE(line.find(part), std::string::npos) << c.what << ": " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one line: " << line;
    EXPECT_EQ(engine.currentScene(), "Good");
    EXPECT_NE(engine.find("Old"), nullptr) << "the running scene stays";
    // "Escaped" is the name of the object in the files planted outside the content folder; finding
    // it would mean one of them was loaded.
    EXPECT_EQ(engine.find("Escaped"), nullptr);
    EXPECT_LT(line.size(), 2000u) << "a message fits a screen";
    // One more frame after the refusal shows that the kept scene still runs and was not left half
    // taken down.
    engine.runFrame(1 / 60.0f);
    // Removes the parent, so the files beside the content folder go too.
    fs::remove_all(root.parent_path());
}

// The table is copied here, but its generated paths still point into the static name lists of
// fanOut and fragmentChain, which live until the program ends.
INSTANTIATE_TEST_SUITE_P(Content, BadSceneFile, ::testing::ValuesIn(fileCases()));

// NaN fails every ordered comparison, so a key search built from < and > would fall through to
// whatever branch comes last. The test settles the answer: NaN and minus infinity give the first
// key's value, plus infinity the last one's.
TEST(BadNumbers, NonFiniteInputsToACurveHoldItsEnds) {
    // Two shapes: a single key, which is both first and last so that no segment exists to
    // interpolate in, and a line with two keys, where a mix-up of the ends would show.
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

// Kept at namespace scope because the case stores just a pointer to its text. The key is 300
// characters long.
const std::string kLongKeyLine = "store " + std::string(300, 'k') + " 5";

// The script parses without error; the bad value is met while the script runs. The run must then
// stop with a message that begins with file and line.
TEST_P(BadScriptLine, StopsTheRunWithTheLineAndWhy) {
    const ScriptCase& c = GetParam();
    Engine engine;
    engine.log.echo = false;
    game::registerAllTypes(engine.types);
    engine.preferences.openInMemory();
    // The move and rotate cases need this object: without it they would fail for a missing target
    // and not for their coordinates.
    engine.createObject("Player");
    game::ScenarioScript script;
    std::string error;
    // The script is "wait 1", the case's line, "wait 1". The good first line shows that the
    // reported number is counted and not a constant.
    ASSERT_TRUE(game::parseScenario("bad.scn", std::string("wait 1\n") + c.line + "\nwait 1\n", script, error)) << error;
    game::ScenarioRunner runner(engine, script, 1 / 60.0f);
    EXPECT_FALSE(runner.runAll());
    // rfind with position 0 can match only at the very start, so this is a "starts with" check;
    // text before the file name would fail it.
    EXPECT_EQ(runner.failure().rfind("bad.scn:2: ", 0), 0u) << runner.failure();
    EXPECT_NE(runner.failure().find(c.mustMention), std::string::npos) << runner.failure();
    EXPECT_NE(engine.find("Player"), nullptr);
}

// Values beside the limits: 1e39 is above the largest float, 99999999999 above the largest int,
// 2147483647. The save keeps lines of the form key=value, so the key "money=1" with value 5 would
// become money=1=5, where the key's end can no longer be told.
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
    // Counts warnings whose text contains "preferences"; warnings about other files in the folder
    // are checked too but not counted here.
    int warnings;               // warning lines about the save expected after a few saving frames
    const char* mustMention;    // in the first of them
    // This is also the result demanded of the last flush, and it decides whether the file is read
    // again by a second store.
    bool savedAtTheEnd;         // the file holds the last balance afterwards
    // -1 skips the check. 0 is a real expectation: nothing of the bad file may have been taken
    // over.
    int startMoney = -1;        // the coins the wallet loads, when it matters
    // DiskFull puts a file size limit of 0 on the process during the saving frames and lifts it
    // afterwards.
    enum Fault { None, DiskFull } fault = None;   // while playing
    // What else must hold of the folder afterwards.
    void (*verify)(const fs::path& base, const std::string& dataDir) = nullptr;
};

// A complete save in these cases is this head, key=value lines and a closing "# end" line. The
// cases are made by leaving out, bending or overfilling one of these parts.
const std::string kSaveHead = "# cobblemoor preferences v1\n";

// Returns the path without making it. Three levels are missing, so creating just the last folder
// would not be enough.
std::string missingFolder(const fs::path& base) { return (base / "not" / "yet" / "here").string(); }
// The folder can be listed and entered but nothing can be created in it. These bits do not stop
// root, which is why the test sets up PermissionBitsApply before it starts the engine.
std::string readOnlyFolder(const fs::path& base) {
    fs::create_directories(base / "ro");
    fs::permissions(base / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    return (base / "ro").string();
}
// The path exists but is a regular file, so it cannot be made into a folder and no file can be
// opened beneath it.
std::string fileInPlaceOfFolder(const fs::path& base) {
    writeFile(base / "data", "not a folder");
    return (base / "data").string();
}
// A normal, writable folder; in this case the trouble comes from the size limit that the test sets
// while playing.
std::string plainFolder(const fs::path& base) {
    fs::create_directories(base / "full");
    return (base / "full").string();
}
// Stops after "money=12" with no line end and no "# end". The 12 could be the start of a longer
// number, so it must not be believed: the wallet has to load 0.
std::string tornSave(const fs::path& base) {
    writeFile(base / "bad" / "preferences.txt", kSaveHead + "money=12");
    return (base / "bad").string();
}
// Three oddities that are still readable: CRLF line ends, a plus sign, and 2147483648, which is
// one more than an int holds. The wallet must load 5, and the one warning is about the clamped
// diamond value, not about the line ends or the sign.
std::string oddLinesSave(const fs::path& base) {
    writeFile(base / "odd" / "preferences.txt", "# cobblemoor preferences v1\r\nmoney=+5\r\ndiamond=2147483648\r\n# end\r\n");
    return (base / "odd").string();
}
// Adds lines until the text passes 1048576 bytes, then closes it properly. Each key contains the
// length so far, so no key repeats and the file is well formed; its size alone is the reason to
// refuse it. The 84000000 must not reach the wallet.
std::string hugeSave(const fs::path& base) {
    std::string text = kSaveHead;
    while (text.size() <= (1u << 20)) text += "padding" + std::to_string(text.size()) + "=0\n";
    writeFile(base / "huge" / "preferences.txt", text + "money=84000000\n# end\n");
    return (base / "huge").string();
}
// The save is valid but has mode 000, while its folder stays writable. Writing a new file and
// renaming it over this one would therefore succeed, so leaving it alone has to be a decision and
// not a side effect of the permissions.
std::string unreadableSave(const fs::path& base) {
    writeFile(base / "locked" / "preferences.txt", kSaveHead + "money=5000\n# end\n");
    fs::permissions(base / "locked" / "preferences.txt", fs::perms::none);
    return (base / "locked").string();
}
// Links stand where temporary files would be written. Opening such a name for writing in the usual
// way follows the link and empties the file outside, so the linked file's text shows whether that
// happened.
std::string linkedTemporaries(const fs::path& base) {
    writeFile(base / "outside.txt", "not the game's");
    fs::create_directories(base / "data");
    fs::create_symlink(base / "outside.txt", base / "data" / "preferences.txt.tmp");
    fs::create_symlink(base / "outside.txt", base / "data" / "notifications.json.tmp");
    return (base / "data").string();
}
// Looks at both ends: the file outside keeps its text, and the save is a real file. If a planted
// link had been renamed into place, the save would itself be a link. is_regular_file follows
// links, so it would accept that, and the is_symlink check is needed as well.
void outsideUntouched(const fs::path& base, const std::string& data) {
    std::ifstream in(base / "outside.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "not the game's");
    EXPECT_FALSE(fs::is_symlink(data + "/preferences.txt"));
    EXPECT_TRUE(fs::is_regular_file(data + "/preferences.txt"));
}
// Runs before the test restores the permissions, so it first gives the owner the right to read.
// Comparing the whole text also catches a save that was rewritten with the same balance in another
// form.
void lockedSaveUntouched(const fs::path&, const std::string& data) {
    fs::permissions(data + "/preferences.txt", fs::perms::owner_read);
    std::ifstream in(data + "/preferences.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, kSaveHead + "money=5000\n# end\n") << "the save that could not be read is not written over";
}
// Exactly one set-aside file: none would mean the big save was lost, more would mean it was put
// aside again on a later save.
void hugeSaveSetAside(const fs::path&, const std::string& data) {
    int aside = 0;
    for (auto& e : fs::directory_iterator(data)) aside += e.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_EQ(aside, 1);
}

// A corrupt save, and set-aside files already holding this second's names (and the next's).
std::string corruptBesideSetAside(const fs::path& base) {
    // The names contain the time in seconds, and the engine starts a little after this runs,
    // perhaps in the next second. Occupying both seconds makes the name clash certain unless more
    // than a second passes in between.
    long long now = static_cast<long long>(std::time(nullptr));
    for (long long t : {now, now + 1})
        writeFile(base / "aside" / ("preferences.txt.corrupt-" + std::to_string(t) + "-1"), "an earlier broken save");
    // The escape ends at the space, which is not a hexadecimal digit, so the file begins with a
    // single byte of value 1.
    writeFile(base / "aside" / "preferences.txt", "\x01 not a save at all");
    return (base / "aside").string();
}
// Tells the files apart by their content, since the name of the new one is for the store to
// choose. Both earlier files and the newest must be there; a rename onto a taken name would leave
// one earlier file fewer.
void everySetAsideFileKept(const fs::path&, const std::string& data) {
    int earlier = 0, latest = 0;
    for (auto& e : fs::directory_iterator(data)) {
        // Skips the files that were not set aside, such as the new save.
        if (e.path().filename().string().find(".corrupt-") == std::string::npos) continue;
        std::ifstream in(e.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        earlier += text == "an earlier broken save";
        latest += text == "\x01 not a save at all";
    }
    EXPECT_EQ(earlier, 2) << "an earlier set-aside file is never replaced";
    EXPECT_EQ(latest, 1);
}

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.what; }

class BadDataFolder : public ::testing::TestWithParam<DataCase> {};

// Prepares the folder, plays a few frames that each change the balance, closes the engine, and
// then judges the log and the folder. Setup must succeed in every case: a bad data folder costs a
// warning, not the game.
TEST_P(BadDataFolder, GivesOneWarningAndPlayGoesOn) {
    const DataCase& c = GetParam();
    fs::path base = scratchFolder("data");
    game::SetupOptions options;
    options.dataDir = c.prepare(base);
    // Declared outside the engine's scope, because the log goes away with the engine and is
    // examined later.
    std::vector<LogLine> lines;
    int expected = 0;
    {
        // Declared before the engine and therefore destroyed after it, so whatever the engine does
        // to the folder while closing meets the same permissions as during play.
        cm::testing::PermissionBitsApply asAPlayer;   // as for a player, even when the tests run as root
        Engine engine;
        engine.log.echo = false;
        game::SetupResult setup = game::setupEngine(engine, options);
        // An error here would stop the game from starting, which the test does not allow for any
        // of these folders.
        ASSERT_EQ(setup.error, "");
        ASSERT_EQ(engine.loadSceneNow("Map"), "");
        // Checked before the first coins are added below, while the balance is still what the save
        // gave.
        if (c.startMoney >= 0) { EXPECT_EQ(game::Money::money, c.startMoney) << "the wallet loads the good lines"; }
        {
            // The optional lets one block serve both kinds of case: empty it does nothing, filled
            // it holds the limit until the block ends.
            std::optional<cm::testing::FileSizeLimit> full;
            // With a limit of 0 no file can grow. The system then reports "File too large", the
            // text this case looks for.
            if (c.fault == DataCase::DiskFull) full.emplace(0);
            // The balance changes in each round, so there is something new to save five times. A
            // store that warned on every failed attempt would repeat itself, and repeats fail the
            // test further down.
            for (int i = 0; i < 5; ++i) {
                game::Money::money += 200;
                engine.runFrame(1 / 60.0f);
            }
            // Waits while the size limit is still in force, so a save that is under way cannot
            // slip past it and succeed. The result depends on the case and is left for the later
            // flush.
            engine.preferences.flushAndWait();
        }
        // The balance changes once more, now without the limit. That gives the store a fresh
        // reason to write, and the flush below must then succeed.
        if (c.fault == DataCase::DiskFull) {   // space comes back
            game::Money::money += 200;
            engine.runFrame(1 / 60.0f);
        }
        // Read after the last frame, so it includes the start value, the added coins and anything
        // the scene itself changed.
        expected = game::Money::money;
        EXPECT_EQ(engine.preferences.flushAndWait(), c.savedAtTheEnd) << engine.preferences.lastError();
        // Holds for the cases that cannot save as well: the player keeps the coins for as long as
        // the game runs.
        EXPECT_EQ(engine.preferences.getInt("money"), expected) << "the balance stays in memory";
        lines = engine.log.lines();
    }
    // Each file kept in the folder (the save, the notification schedule) may warn once, naming
    // its path; the save's warnings are counted.
    std::vector<std::string> saveWarnings;
    // insert reports false for a text already present, so this catches a repeated warning even
    // when other lines lie between the two.
    std::set<std::string> seen;
    int errors = 0;
    for (const auto& l : lines) {
        errors += l.level == LogLevel::Error;
        if (l.level != LogLevel::Warning) continue;
        EXPECT_TRUE(seen.insert(l.text).second) << "repeated: " << l.text;
        EXPECT_NE(l.text.find(options.dataDir), std::string::npos) << "names the folder: " << l.text;
        // The path is part of the warning, so the folder names used by the cases must not contain
        // "preferences"; otherwise a warning about the notification schedule would be counted as
        // one about the save.
        if (l.text.find("preferences") != std::string::npos) saveWarnings.push_back(l.text);
    }
    EXPECT_EQ(saveWarnings.size(), static_cast<size_t>(c.warnings)) << c.what << (saveWarnings.empty() ? "" : ": " + saveWarnings.front());
    EXPECT_EQ(errors, 0) << c.what;
    // The size check above does not stop the test when it fails, so front() needs its own guard
    // against an empty list.
    if (c.warnings > 0 && !saveWarnings.empty()) {
        EXPECT_NE(saveWarnings.front().find(c.mustMention), std::string::npos) << saveWarnings.front();
    }
    // A second store reads the file from disk, where asking the first would just give back what it
    // holds in memory.
    PreferenceStore reread;
    std::vector<std::string> rereadWarnings;
    // Set before open, so that warnings raised while loading are caught.
    reread.setWarningSink([&](const std::string& w) { rereadWarnings.push_back(w); });
    if (c.savedAtTheEnd) {
        reread.open(options.dataDir + "/preferences.txt");
        EXPECT_EQ(reread.getInt("money"), expected);
        // A file that reads back without a warning was written completely. The streamed front() is
        // evaluated only when the check fails, and then the list is not empty.
        EXPECT_TRUE(rereadWarnings.empty()) << rereadWarnings.front();
    }
    // Runs before the permissions are widened and the folder is removed, so it sees what the game
    // left behind.
    if (c.verify) c.verify(base, options.dataDir);
    std::error_code ec;
    // Some cases take permissions away, which could keep the folder from being listed or emptied.
    // The base comes first, then each entry before the walk enters it; nofollow keeps the change
    // away from the targets of links. Errors go into `ec`, so clean-up cannot fail the test.
    fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& p : fs::recursive_directory_iterator(base, ec))
        fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
    fs::remove_all(base, ec);
}

// Three cases expect no save at the end: the read-only folder, the file in the folder's place and
// the unreadable save. For these the balance is checked in memory and the second store is not
// opened. The others must end with a good file, whatever they began with.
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
             DataCase::None, outsideUntouched},
    DataCase{"a corrupt save set aside in the same second as an earlier one", corruptBesideSetAside, 1, "is corrupt", true, 0,
             DataCase::None, everySetAsideFileKept}));

// ---- balances near the int limit -------------------------------------------------------------

struct PaidVolume : Component {};   // stands in for a pickup's trigger volume

struct BalanceCase {
    const char* what;
    // Points to one of the game's static balances, which exist for the whole run, so the table can
    // hold the address before any engine is made.
    int* balance;
    int startsAt;
    // Makes the gain through the game's own code, using an engine with registered types and no
    // scene.
    void (*earn)(Engine& engine);
};

void PrintTo(const BalanceCase& c, std::ostream* os) { *os << c.what; }

// Calls the trigger handler directly, with no physics step. The tag on the pickup is what makes it
// a coin or a diamond; the object's name is set to the same word.
void pickUp(Engine& engine, const char* tag) {
    auto& picker = engine.createObject("Player").addComponent<game::ManCollider>();
    auto& pickup = engine.createObject(tag);
    pickup.tag = tag;
    picker.onTriggerEnter(pickup.addComponent<PaidVolume>());
}

// Sets up a wheel with a single segment, so the prize does not depend on where it stops, and runs
// frames until the spin is over.
void spinTheWheelOnce(Engine& engine) {
    auto& wheel = engine.createObject("Wheel").addComponent<game::SpinWheel>();
    wheel.prize = {3};   // one segment: 20000 coins
    wheel.animationCurves = {ResponseCurve::linear(0, 0, 1, 1)};
    wheel.spinBtn = &engine.createObject("SpinButton");
    engine.runFrame(0.25f);
    game::SpinWheel::spin = 1;
    // Goes on while the request is still standing or the wheel is turning. At most 200 frames of
    // 0.25 s, 50 s of game time, so a wheel that does not stop ends in a failed comparison and not
    // in a hanging test.
    for (int i = 0; i < 200 && (game::SpinWheel::spin == 1 || wheel.isSpinning()); ++i) engine.runFrame(0.25f);
}

class BalanceNearTheLimit : public ::testing::TestWithParam<BalanceCase> {};

// Starts a balance just below the largest int, earns once and expects exactly that largest value.
// Signed overflow is undefined in C++ and commonly shows as a large negative number, so a player
// would lose everything by earning.
TEST_P(BalanceNearTheLimit, StopsAtTheIntMaximum) {
    const BalanceCase& c = GetParam();
    Engine engine;
    engine.log.echo = false;
    game::registerAllTypes(engine.types);
    engine.preferences.openInMemory();
    // The balances are static and shared by the tests of this process. They are cleared before the
    // start value is set, because `c.balance` points to one of them.
    game::Money::money = game::Money::diamond = game::Money::stars = 0;
    game::fortune::addCoin = game::fortune::addDiamond = 0;
    // spinTheWheelOnce treats 1 as a spin still to be done, so a value left by another test must
    // not remain.
    game::SpinWheel::spin = 0;
    game::SpinWheel::b = false;
    *c.balance = c.startsAt;
    c.earn(engine);
    EXPECT_EQ(*c.balance, std::numeric_limits<int>::max()) << c.what;
    // Leaves no huge balance behind for tests that run later in the same process.
    game::Money::money = game::Money::diamond = game::Money::stars = 0;
    game::fortune::addCoin = game::fortune::addDiamond = 0;
}

// 2147483642. A gain of 6 or more goes past the limit; a single star would not, so the star case
// starts at the maximum itself.
constexpr int kNearTheLimit = std::numeric_limits<int>::max() - 5;   // the smallest gain (a star) is 1

INSTANTIATE_TEST_SUITE_P(Balances, BalanceNearTheLimit, ::testing::Values(
    BalanceCase{"a coin pickup", &game::Money::money, kNearTheLimit, [](Engine& e) { pickUp(e, "Coin"); }},
    BalanceCase{"a diamond pickup", &game::Money::diamond, kNearTheLimit, [](Engine& e) { pickUp(e, "Diamond"); }},
    BalanceCase{"the direction mission's coins", &game::Money::money, kNearTheLimit,
                [](Engine& e) { e.createObject("Missions").addComponent<game::C>().claim(); }},
    BalanceCase{"the direction mission's diamonds", &game::Money::diamond, kNearTheLimit,
                [](Engine& e) { e.createObject("Missions").addComponent<game::C>().claim(); }},
    BalanceCase{"the time trial's stars", &game::Money::stars, std::numeric_limits<int>::max(),
                [](Engine& e) { e.createObject("Missions").addComponent<game::C>().claimtIME(); }},
    BalanceCase{"a prize claim", &game::Money::money, kNearTheLimit,
                [](Engine& e) {
                    // 2147483642 + 20000 = 2147503642, which is 19995 more than an int holds.
                    game::fortune::addCoin = 20000;
                    e.createObject("Fortune").addComponent<game::fortune>().Claim();
                }},
    BalanceCase{"a triple prize claim whose product passes the int range", &game::Money::money, 5,
                [](Engine& e) {
                    // Here the product overflows before anything is added: 3 x 1000000000 =
                    // 3000000000. Wrapped to 32 bits that is -1294967296, and with the starting 5
                    // the balance would be negative. Limiting just the sum would come too late.
                    game::fortune::addCoin = 1000000000;
                    e.createObject("Fortune").addComponent<game::fortune>().Claim3x();
                }},
    BalanceCase{"a triple diamond claim", &game::Money::diamond, kNearTheLimit,
                [](Engine& e) {
                    // 3 x 250 = 750 fits an int with ease, so in this case it is the sum that
                    // passes the limit.
                    game::fortune::addDiamond = 250;
                    e.createObject("Fortune").addComponent<game::fortune>().Claim3x();
                }},
    BalanceCase{"the wheel's pending prize", &game::fortune::addCoin, kNearTheLimit, spinTheWheelOnce}));

// The repro as a player meets it: a save near the limit, then one coin.
TEST(BalanceNearTheLimit, ASavedBalanceNearTheLimitPlusOneCoinIsStoredAtTheMaximum) {
    fs::path base = scratchFolder("data");
    // 47 below the maximum, so the expected result also needs the coin to be worth at least 47.
    writeFile(base / "preferences.txt", "# cobblemoor preferences v1\nmoney=2147483600\n# end\n");
    Engine engine;
    engine.log.echo = false;
    game::SetupOptions options;
    options.dataDir = base.string();
    ASSERT_EQ(game::setupEngine(engine, options).error, "");
    ASSERT_EQ(engine.loadSceneNow("Map"), "");
    // The balance must come through loading unchanged; if it were already clamped or reset, the
    // coin would prove nothing.
    ASSERT_EQ(game::Money::money, 2147483600);
    pickUp(engine, "Coin");
    // Money::money is a plain int, so adding to it notifies nobody. The frame gives the game its
    // turn to pass the new balance on before the flush.
    engine.runFrame(1 / 60.0f);
    ASSERT_TRUE(engine.preferences.flushAndWait());
    EXPECT_EQ(game::Money::money, std::numeric_limits<int>::max());
    // Reads the file anew: the maximum must survive being written and parsed, not just being held
    // in memory.
    PreferenceStore reread;
    reread.open((base / "preferences.txt").string());
    EXPECT_EQ(reread.getInt("money"), std::numeric_limits<int>::max());
    game::Money::money = 0;
    fs::remove_all(base);
}

// ---- the link opener --------------------------------------------------------------------------

struct OpenerCase {
    const char* what;
    // The program and its first arguments, one word each. Harmless commands stand in for a
    // browser, so nothing opens on the screen.
    std::vector<std::string> opener;
    LogLevel level;            // of the line about the outcome
    const char* mustMention;
};

void PrintTo(const OpenerCase& c, std::ostream* os) { *os << c.what; }

class LinkOutcome : public ::testing::TestWithParam<OpenerCase> {};

// What is logged is what happened: said once the opener has exited, and a failure names the
// link's setting.
TEST_P(LinkOutcome, IsLoggedWhenTheOpenerExits) {
    const OpenerCase& c = GetParam();
    Engine engine;
    engine.log.echo = false;
    // Kept in a variable as well as given to the engine, because the test needs it to wait for the
    // child process.
    auto opener = std::make_shared<DesktopLinkOpener>(c.opener, &engine.log);
    engine.services.provide<LinkOpener>(opener);
    game::Links::set("LinkPrivacyPolicy", "https://example.com/cobblemoor/privacy");
    game::Links::open(engine, game::Links::LinkPrivacyPolicy());
    // Checked before waiting, so a message written as soon as the process is started would fail
    // here. For the openers that fail it must not appear either.
    EXPECT_FALSE(engine.log.contains("link opened: https://example.com/cobblemoor/privacy")) << "not before the opener ran";
    opener->waitForAll();
    // Guards the back() below, which needs at least one line.
    ASSERT_FALSE(engine.log.lines().empty());
    const LogLine& line = engine.log.lines().back();
    EXPECT_EQ(line.level, c.level) << line.text;
    EXPECT_NE(line.text.find(c.mustMention), std::string::npos) << line.text;
    // The outcome is the single line: nothing is logged at the start, and a failure is not
    // reported twice.
    EXPECT_EQ(engine.log.lines().size(), 1u);
}

// `true` exits with 0 and `false` with 1. In the third case $$ is the shell's own process id, so
// the shell kills itself; the word "opener" after the command text becomes $0, and words added
// after it are ordinary arguments.
INSTANTIATE_TEST_SUITE_P(Links, LinkOutcome, ::testing::Values(
    OpenerCase{"an opener that succeeds", {"true"}, LogLevel::Info, "link opened: https://example.com/cobblemoor/privacy"},
    OpenerCase{"an opener that fails", {"false"}, LogLevel::Warning,
               "link LinkPrivacyPolicy (https://example.com/cobblemoor/privacy) was not opened: false exited with status 1"},
    OpenerCase{"an opener killed by a signal", {"sh", "-c", "kill -9 $$", "opener"}, LogLevel::Warning, "ended by signal 9"}));

// ---- the executable --------------------------------------------------------------------------

struct RunResult {
    // Stays -1 when the command could not be started or did not exit normally. No case expects -1,
    // so both show up as failures.
    int exitCode = -1;
    std::string output;   // stdout and stderr
};

// Runs the game through the shell and collects what it prints. `shell` is placed directly before
// the program, so it can hold settings for `env` or commands such as ulimit that the game
// inherits. `mode` comes before `args`, so the case that tests --frames brings a mode without that
// option.
RunResult runGame(const std::string& args, const std::string& shell = "", const std::string& mode = "--headless --quiet --frames 3") {
    std::string command = shell + std::string(COBBLE_GAME_EXE) + " " + mode + " " + args + " 2>&1";
    RunResult r;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    // The output is read to its end before pclose, which closes the pipe: a game still writing at
    // that moment would be ended by SIGPIPE and its last message lost.
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int status = ::pclose(p);
    // The status belongs to the shell. If the shell survives a game killed by a signal, it usually
    // reports 128 plus the signal's number, such as 139 for signal 11, which matches no case
    // either.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct RunCase {
    const char* what;
    // Gets the scratch folder when the test runs, so it can write the files its arguments refer
    // to.
    std::string (*args)(const fs::path& base);
    // In the table 0 means that the game ran, 2 that it could not start, and 3 that it ran but its
    // balances were not saved.
    int exitCode;
    const char* mustMention;
    // Must end in a space or "; ", because the program's path is joined to it directly.
    const char* shell = "";   // shell commands before the game's
    int lines = 1;            // the one message, and the balances when the game ran
    const char* mode = "--headless --quiet --frames 3";
    void (*verify)(const fs::path& base) = nullptr;   // what else must hold afterwards
};

// Counts lines that equal `text` as a whole; a longer line containing it does not count. A missing
// file gives 0.
int linesOfLog(const fs::path& file, const std::string& text) {
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line == text;
    return n;
}

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class BadCommandLine : public ::testing::TestWithParam<RunCase> {};

TEST_P(BadCommandLine, ExitsCleanlyWithOneMessage) {
    const RunCase& c = GetParam();
    fs::path base = scratchFolder("run");
    // The data folder lies in the scratch folder, so a run cannot touch a player's real save. The
    // paths go into the command without quotes and so must hold no spaces or shell characters.
    RunResult r = runGame("--data-dir " + (base / "data").string() + " " + c.args(base), c.shell, c.mode);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.mustMention), std::string::npos) << r.output;
    // Counts line ends, so a message broken over two lines is caught as well as a second message.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), c.lines) << "one message: " << r.output;
    // The reports of AddressSanitizer and its relatives contain this word. In a build that uses
    // them, a memory error fails the case even if the exit code and the message are as expected.
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    if (c.verify) c.verify(base);
    fs::remove_all(base);
}

// The full disk case ignores SIGXFSZ because that signal by default ends a process that writes
// past its file size limit. An ignored signal stays ignored in the program the shell starts, so
// the game gets an ordinary write error and can report it. Its messages still arrive, since the
// limit applies to files and not to the pipe that carries the output.
INSTANTIATE_TEST_SUITE_P(Executable, BadCommandLine, ::testing::Values(
    RunCase{"an unknown scene", [](const fs::path&) { return std::string("--scene Nowhere"); }, 2, "Scene 'Nowhere' is not a known scene"},
    RunCase{"an unknown scene lists the known ones", [](const fs::path&) { return std::string("--scene Nowhere"); }, 2,
            "(the known scenes: Home, Map"},
    RunCase{"a missing content folder gives its cause first and alone", [](const fs::path& b) { return "--content " + (b / "none").string(); },
            2, "cobblemoor: the content folder", "", 1, "--headless --frames 3"},
    RunCase{"a folder as the script", [](const fs::path& b) { return "--script " + b.string(); }, 2, "a folder is in its place"},
    RunCase{"an empty script",
            [](const fs::path& b) {
                // A comment and an empty line: the file can be read and holds nothing wrong, but
                // there is nothing to run.
                writeFile(b / "empty.scn", "# nothing to do\n\n");
                return "--script " + (b / "empty.scn").string();
            }, 2, "has no commands"},
    RunCase{"a negative frame count", [](const fs::path&) { return std::string("--frames -5"); }, 2, "--frames", "", 1,
            "--headless --quiet"},
    RunCase{"a frame time of no length", [](const fs::path&) { return std::string("--dt 0"); }, 2, "--dt"},
    RunCase{"a screenshot asked of a headless run", [](const fs::path& b) { return "--screenshot " + (b / "shot.png").string(); }, 2,
            "--screenshot needs a window"},
    // SDL would fall back to its offscreen driver and draw a window nobody sees, until killed.
    RunCase{"a display that does not answer", [](const fs::path&) { return std::string(); }, 0,
            "DISPLAY=:7777 names no display that answers",
            // (SDL's own D-Bus connection is never freed: the window tests ignore that leak too)
            "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=:7777 ASAN_OPTIONS=detect_leaks=0 ", 2, "--quiet --frames 3"},
    // The player's terminal shows what matters; the diagnostic lines go to the log file.
    RunCase{"the headless tour prints no diagnostic lines", [](const fs::path&) { return std::string("--script " COBBLE_SOURCE_DIR "/content/demo/tour.scn"); },
            0, "scenario passed", "", 2, "--headless",
            [](const fs::path& b) { EXPECT_EQ(linesOfLog(b / "data" / "cobblemoor.log", "scenario: the tour is over"), 1); }},
    RunCase{"a missing content folder", [](const fs::path& b) { return "--content " + (b / "none").string(); }, 2,
            "cobblemoor: the content folder"},
    RunCase{"a broken scene list",
            [](const fs::path& b) {
                // The JSON is valid, but a number stands where a file name belongs.
                writeFile(b / "content" / "scenes.json", R"({"scenes": {"Map": 3}})");
                return "--content " + (b / "content").string();
            }, 2, "scene \"Map\" must name a file"},
    RunCase{"a scene list naming a file outside the content folder",
            [](const fs::path& b) {
                writeFile(b / "content" / "scenes.json", R"({"first": "Map", "scenes": {"Map": "../map.json"}})");
                // The file outside really exists, so the message about leaving the folder cannot
                // be a plain "not found".
                writeFile(b / "map.json", R"({"objects": [{"name": "Escaped"}]})");
                return "--content " + (b / "content").string();
            }, 2, "scenes.json: scene \"Map\": \"../map.json\" leaves the content folder"},
    RunCase{"a first scene that cannot be loaded",
            [](const fs::path& b) {
                writeFile(b / "content" / "scenes.json", R"({"first": "Map", "scenes": {"Map": "map.json"}})");
                // The scene list is good here and the scene is bad: 1e39 is more than a float
                // holds. With no earlier scene to stay in, the same kind of problem that is just
                // logged during play ends the program.
                writeFile(b / "content" / "map.json", R"({"objects": [{"name": "A", "position": [1e39, 0, 0]}]})");
                return "--content " + (b / "content").string();
            }, 2, "map.json: object 'A': position"},
    RunCase{"a missing script", [](const fs::path& b) { return "--script " + (b / "none.scn").string(); }, 2, "cannot read script"},
    // No file can grow: every save fails, the one at the exit too, and the player is told.
    RunCase{"a full disk at the exit", [](const fs::path&) { return std::string(); }, 3,
            "the balances of this run were not saved: cannot save preferences to", "trap '' XFSZ; ulimit -f 0; ", 2}));

}  // namespace
