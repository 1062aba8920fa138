// Scene files: a good file builds the tree it describes; a broken one is refused with a message
// naming file, object and field, and the running scene is left as it was.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/scenefile/scene_file.h"
#include "platform/ui/ui.h"

namespace {

using namespace cm;
namespace fs = std::filesystem;

// Each test writes scene files into a temporary folder of its own and loads them through the
// engine by scene name. A load answers with an empty string when the tree was built and with an
// error message otherwise, so the tests check either the resulting objects or the words of that
// message. Gauge gives the files something to fill in: its registered fields cover numbers, a
// vector, object and component references, a list and a template, and its one operation lets a
// control change it.
struct Gauge : Component {
    int level = 0;
    float speed = 0;
    Vec3 offset;
    Ref<SceneObject> target;
    Ref<TextLabel> label;
    std::vector<Ref<SceneObject>> marks;
    Ref<SceneObject> prefab;
    void Raise() { ++level; }
    static void registerType(TypeRegistration<Gauge>& t) {
        t.field("level", &Gauge::level).field("speed", &Gauge::speed).field("offset", &Gauge::offset)
            .field("target", &Gauge::target).field("label", &Gauge::label).field("marks", &Gauge::marks)
            .field("prefab", &Gauge::prefab).op("Raise", &Gauge::Raise);
    }
};

// Registers the types and the loader before any test body runs, because scene text names
// components and scenes only by string.
struct SceneFiles : ::testing::Test {
    fs::path root;
    Engine engine;
    std::shared_ptr<SceneFileLoader> loader;

    SceneFiles() {
        engine.log.echo = false;
        // The process id and the test name keep test processes running at the same time out of
        // each other's files. A parameterised test has a slash in its name, so its root is a
        // nested folder, which create_directories makes together with its parents.
        root = fs::temp_directory_path() / ("cm-scenes-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "city");
        fs::create_directories(root / "templates");
        registerUiTypes(engine.types);
        engine.types.add<Gauge>("Gauge");
        loader = std::make_shared<SceneFileLoader>(engine, root.string());
        engine.setSceneLoader(loader);
        // Two names for the same file: load() uses the first, and the alias test asks for the
        // second.
        engine.scenes.add("Test", "test.json");
        engine.scenes.add("test", "test.json");
        write("templates/coin.json", R"({"name": "Coin", "tag": "Coin", "components": [{"type": "TextLabel", "text": "c"}]})");
    }
    ~SceneFiles() override { fs::remove_all(root); }

    // The temporary stream closes at the end of the statement, so the text is complete on disk
    // before anything loads it.
    void write(const std::string& name, const std::string& text) { std::ofstream(root / name) << text; }
    // Overwrites test.json on each call, so a second load replaces the file as well as asking for
    // a new scene.
    std::string load(const std::string& text) {
        write("test.json", text);
        return engine.loadSceneNow("Test");
    }
};

// One scene holds every kind of reference, because they depend on each other: Canvas/Coins exists
// only through the included fragment, and Meter refers to it by path, once as an object and once
// as its TextLabel.
TEST_F(SceneFiles, BuildsObjectsFieldsReferencesFragmentsAndInstances) {
    write("city/hud.json", R"({"objects": [{"name": "Coins", "components": [{"type": "TextLabel", "text": "0"}]}]})");
    std::string err = load(R"({
        // comments are allowed
        "objects": [
          {"name": "Canvas", "children": [ {"include": "city/hud.json"} ]},
          {"name": "Meter", "tag": "Gauge", "position": [1, 2, 3], "rotation": [0, 90, 0],
           "components": [{"type": "Gauge", "level": 2, "speed": 1.5, "offset": [0, 1, 0],
                           "target": "Canvas/Coins", "label": {"ref": "Canvas/Coins"},
                           "marks": ["./A", "#b"], "prefab": {"template": "templates/coin.json"}}],
           "children": [{"name": "A"}, {"name": "B", "id": "b", "active": false}]},
          {"instance": "templates/coin.json", "name": "Coin7", "position": [5, 0, 0]},
          {"name": "Button", "components": [{"type": "Control", "onPress": [
              {"target": "Meter", "component": "Gauge", "op": "Raise"},
              {"target": "Meter/B", "op": "SetActive", "arg": true}]}]}
        ]})");
    ASSERT_EQ(err, "");
    SceneObject* meter = engine.find("Meter");
    ASSERT_NE(meter, nullptr);
    auto* g = meter->getComponent<Gauge>();
    EXPECT_EQ(g->level, 2);
    EXPECT_FLOAT_EQ(g->speed, 1.5f);
    EXPECT_EQ(g->target.get(), engine.find("Canvas/Coins"));
    EXPECT_EQ(g->label->text, "0");
    ASSERT_EQ(g->marks.size(), 2u);
    // "#b" goes by id and has to reach the same object as the path Meter/B.
    EXPECT_EQ(g->marks[1].get(), engine.find("Meter/B"));
    ASSERT_TRUE(g->prefab);
    EXPECT_TRUE(g->prefab->isTemplate());
    EXPECT_EQ(g->prefab->tag, "Coin");
    // A turn of 90 degrees about y swings forward from +z to +x, so x is sin 90 = 1.
    EXPECT_NEAR(meter->transform().forward().x, 1, 1e-5f);
    // The instance entry gives only a name and a position, so the tag comes from the template.
    EXPECT_EQ(engine.find("Coin7")->tag, "Coin");

    // The press is only queued here and is handled in the next frame. Both operations must run, in
    // one press: level goes from 2 to 3, and B, inactive in the file, is switched on.
    engine.queuePointerPress(*engine.find("Button"));
    engine.runFrame(0.02f);
    EXPECT_EQ(g->level, 3);
    EXPECT_TRUE(engine.find("Meter/B")->activeSelf());
}

// Both fragments must appear in the message; between them they usually give the place and the
// cause.
struct BrokenCase {
    const char* what;
    const char* text;
    const char* mustMention;   // parts of the message
    const char* alsoMention;
};

class BrokenScene : public SceneFiles, public ::testing::WithParamInterface<BrokenCase> {};

// Old is loaded first so that there is a running scene to lose. Finding it after the refused load
// shows that the failure came before the scene was replaced.
TEST_P(BrokenScene, IsRefusedWithAClearMessageAndTheOldSceneStays) {
    ASSERT_EQ(load(R"({"objects": [{"name": "Old"}]})"), "");
    const BrokenCase& c = GetParam();
    std::string err = load(c.text);
    ASSERT_NE(err, "") << c.what;
    EXPECT_NE(err.find(c.mustMention), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find(c.alsoMention), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(engine.find("Old"), nullptr) << "the running scene is untouched";
}

// 1e39 is a valid JSON number but exceeds the float maximum of about 3.4e38, so it has no finite
// float value. The self-including case works because load() always writes its text to test.json,
// the very file it includes.
INSTANTIATE_TEST_SUITE_P(SceneFile, BrokenScene, ::testing::Values(
    BrokenCase{"bad JSON", R"({"objects": [ {"name": "A",, } ]})", "test.json", "bad JSON"},
    BrokenCase{"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "Rocket"}]}]})", "object 'A'", "Rocket"},
    BrokenCase{"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Gauge", "levle": 1}]}]})", "object 'A'", "levle"},
    BrokenCase{"dangling reference", R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Gauge", "target": "A/Nope"}]}]}]})", "object 'A/B'", "field 'target'"},
    BrokenCase{"wrong value type", R"({"objects": [{"name": "A", "components": [{"type": "Gauge", "level": "high"}]}]})", "field 'level'", "integer"},
    BrokenCase{"non-finite number", R"({"objects": [{"name": "A", "position": [1e39, 0, 0]}]})", "object 'A'", "position"},
    BrokenCase{"component of the wrong type", R"({"objects": [{"name": "A", "components": [{"type": "Gauge", "label": "A"}]}]})", "field 'label'", "no component"},
    BrokenCase{"unknown operation on a control", R"({"objects": [{"name": "A", "components": [{"type": "Gauge"}, {"type": "Control", "onPress": [{"target": "A", "component": "Gauge", "op": "Fly"}]}]}]})", "field 'onPress'", "Fly"},
    BrokenCase{"fragment that includes itself", R"({"objects": [{"include": "test.json"}]})", "test.json", "includes itself"},
    BrokenCase{"missing fragment", R"({"objects": [{"include": "city/none.json"}]})", "test.json", "city/none.json"},
    BrokenCase{"object without a name", R"({"objects": [{"tag": "x"}]})", "test.json", "name"},
    BrokenCase{"duplicate id", R"({"objects": [{"name": "A", "id": "x"}, {"name": "B", "id": "x"}]})", "object 'B'", "twice"}));

// The text is well formed, with every bracket closed, so only its depth can be refused. Each of
// the 5000 levels opens an object and an array, enough to threaten the stack of a parser that
// recurses without a limit.
TEST_F(SceneFiles, VeryDeepNestingIsRefused) {
    std::string deep = "{\"objects\": [";
    for (int i = 0; i < 5000; ++i) deep += "{\"name\": \"n\", \"children\": [";
    for (int i = 0; i < 5000; ++i) deep += "]}";
    deep += "]}";
    std::string err = load(deep);
    EXPECT_NE(err.find("nesting"), std::string::npos) << err;
}

// Takes the requested path, where the load happens during the next frame, unlike loadSceneNow. The
// current scene must be the name asked for, not the file or the other alias.
TEST_F(SceneFiles, SceneNamesAreAliasesOfOneFile) {
    write("test.json", R"({"objects": [{"name": "Only"}]})");
    ASSERT_TRUE(engine.requestSceneLoad("test"));
    engine.runFrame(0.02f);
    EXPECT_EQ(engine.currentScene(), "test");
    EXPECT_NE(engine.find("Only"), nullptr);
}

}  // namespace
