// Models in scenes: a renderer that names a model gets the model's nodes as child objects, which
// scene references reach by path; spawned copies have their own nodes; a missing or broken model
// stops the scene from loading with a message naming it. Clips move the node objects.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/animation/animation.h"
#include "platform/render/render.h"
#include "platform/scenefile/scene_file.h"
#include "tests/models/gltf_fixture.h"

namespace {

using namespace cm;
namespace fs = std::filesystem;
using testgltf::File;

// Holds references into a model, as a rotor component would.
struct Holder : Component {
    // The scene text gives the same path for both fields: this one takes the object, the other the
    // renderer found on it.
    Ref<SceneObject> shaft;
    Ref<MeshRenderer> shaftRenderer;
    // The names given here are the keys the scene text uses, so the two must be changed together.
    static void registerType(TypeRegistration<Holder>& t) {
        t.field("shaft", &Holder::shaft).field("shaftRenderer", &Holder::shaftRenderer);
    }
};

// Sets up an engine with a scene loader over a temporary content folder, and a clip-bearing model
// at models/mill.gltf. A test writes scene text through load() and then inspects the objects that
// come out.
struct ModelScenes : ::testing::Test {
    fs::path root;
    Engine engine;
    // Shared with the engine, and kept here because the spawning test loads a template from it
    // directly.
    std::shared_ptr<SceneFileLoader> loader;

    ModelScenes() {
        engine.log.echo = false;
        root = fs::temp_directory_path() / ("cm-model-scenes-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "models");
        fs::create_directories(root / "animation");
        // Component types have to be known before a scene is loaded, since scene text names them
        // as strings.
        registerRenderTypes(engine.types);
        registerAnimationTypes(engine.types);
        engine.types.add<Holder>("Holder");
        loader = std::make_shared<SceneFileLoader>(engine, root.string());
        engine.setSceneLoader(loader);
        // Only ties the scene's name to a file name; load() writes that file before the engine is
        // asked for it.
        engine.scenes.add("Test", "test.json");
        File f;
        f.addClip();
        f.write(root / "models/mill.gltf");
    }
    ~ModelScenes() override { fs::remove_all(root); }

    // The target folder must exist. The constructor makes models and animation; the spawning test
    // adds templates itself.
    void write(const std::string& name, const std::string& text) { std::ofstream(root / name) << text; }
    // Replaces the one scene file and loads it at once. Returns the error text, empty when the
    // load succeeded.
    std::string load(const std::string& text) {
        write("test.json", text);
        return engine.loadSceneNow("Test");
    }
};

TEST_F(ModelScenes, TheModelsNodesBecomeChildrenThatReferencesReach) {
    std::string err = load(R"({"objects": [
        {"name": "Mill", "position": [10, 0, 0], "components": [
            {"type": "ModelRenderer", "model": "models/mill.gltf", "color": [1, 0, 0, 1]},
            {"type": "Holder", "shaft": "./Frame/Rotor", "shaftRenderer": "./Frame/Rotor"}]}]})");
    ASSERT_EQ(err, "");
    SceneObject* rotor = engine.find("Mill/Frame/Rotor");
    ASSERT_TRUE(rotor);
    EXPECT_NEAR(rotor->transform().position().x, 9, 1e-5f);   // 10, and the frame 1 to the left
    EXPECT_NEAR(rotor->transform().position().y, 2, 1e-5f);
    auto* holder = engine.find("Mill")->getComponent<Holder>();
    // The reference points at a node that the scene text never lists, so nodes must exist by the
    // time references are resolved.
    EXPECT_EQ(holder->shaft.get(), rotor);
    ASSERT_TRUE(holder->shaftRenderer);
    EXPECT_EQ(holder->shaftRenderer->meshIndex(), 0);
    // The colour is written on the ModelRenderer, yet it has to arrive at the renderer of the node
    // below.
    EXPECT_EQ(holder->shaftRenderer->color, (Color{1, 0, 0, 1}));   // the model's tint
    EXPECT_FALSE(engine.find("Mill/Frame")->getComponent<MeshRenderer>());   // no mesh, no renderer
}

TEST_F(ModelScenes, AChildWrittenUnderANodesNameIsThatNode) {
    std::string err = load(R"({"objects": [
        {"name": "Mill", "components": [{"type": "ModelRenderer", "model": "models/mill.gltf"}],
         "children": [{"name": "Frame", "position": [5, 5, 5], "tag": "Kept", "children": [{"name": "Extra"}]}]}]})");
    ASSERT_EQ(err, "");
    SceneObject* mill = engine.find("Mill");
    // One child and not two: the written "Frame" and the model's node of that name have become a
    // single object.
    ASSERT_EQ(mill->children().size(), 1u);
    SceneObject* frame = mill->children()[0];
    // What the model has no say in, such as the tag and the extra child, is kept from the scene
    // text; the written position (5, 5, 5) gives way to the node's own.
    EXPECT_EQ(frame->tag, "Kept");
    EXPECT_EQ(frame->transform().localPosition(), (Vec3{-1, 0, 0}));   // the node's transform wins
    EXPECT_TRUE(engine.find("Mill/Frame/Extra"));
    EXPECT_TRUE(engine.find("Mill/Frame/Rotor"));
}

TEST_F(ModelScenes, MissingAndBrokenModelsStopTheLoadNamingTheFile) {
    // The JSON itself is readable, but its node asks for mesh 4 in a file that has no meshes, so
    // this fails later than a missing file does.
    write("models/broken.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [{\"mesh\": 4}]}");
    struct Case {
        const char* model;
        const char* message;
    } cases[] = {
        {"models/none.glb", "models/none.glb: cannot read the model file"},
        {"models/broken.gltf", "models/broken.gltf: "},
    };
    for (const Case& c : cases) {
        std::string err = load(std::string(R"({"objects": [{"name": "M", "components": [{"type": "ModelRenderer", "model": ")") +
                               c.model + "\"}]}]}");
        // The message has to name both ends: the scene file with the object that asked for the
        // model, and then the model with its fault.
        EXPECT_NE(err.find("test.json: object 'M'"), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // A failed load must not leave the half-built object behind.
        EXPECT_FALSE(engine.find("M"));
    }
}

TEST_F(ModelScenes, ASpawnedCopyHasItsOwnNodesAndSkin) {
    File f;
    f.addSkin(3);
    f.write(root / "models/skinned.gltf");
    // A scene is loaded first so that the copies have somewhere to go.
    std::string err = load(R"({"objects": [{"name": "Spawner"}]})");
    ASSERT_EQ(err, "");
    std::string error;
    fs::create_directories(root / "templates");
    write("templates/man.json", R"({"name": "Man", "components": [{"type": "ModelRenderer", "model": "models/skinned.gltf"}]})");
    auto tpl = loader->loadTemplate("templates/man.json", error);
    ASSERT_TRUE(tpl) << error;
    // Both copies come from one template, so anything shared between them by mistake would show in
    // the comparisons below.
    SceneObject& a = engine.spawn(*tpl, {0, 0, 0}, {});
    SceneObject& b = engine.spawn(*tpl, {5, 0, 0}, {});
    auto* ra = a.findDescendant("Frame/Rotor")->getComponent<MeshRenderer>();
    auto* rb = b.findDescendant("Frame/Rotor")->getComponent<MeshRenderer>();
    ASSERT_EQ(ra->joints.size(), 3u);
    // Each skin must point at the joints of its own copy. If b's renderer kept a's joints, its
    // mesh would follow the first figure.
    EXPECT_EQ(ra->joints[1].get(), a.findDescendant("Frame/Joint1"));
    EXPECT_EQ(rb->joints[1].get(), b.findDescendant("Frame/Joint1"));
    auto* mb = b.getComponent<ModelRenderer>();
    EXPECT_EQ(mb->node("Rotor"), b.findDescendant("Frame/Rotor"));
    EXPECT_EQ(b.children().size(), 1u);   // not built a second time
}

// ---- clips ----------------------------------------------------------------------------------

struct ClipScenes : ModelScenes {
    AnimationPlayer* player = nullptr;
    SceneObject* rotor = nullptr;

    // Runs after the base constructor and overwrites its mill.gltf before any scene is loaded. It
    // is SetUp and not a constructor because ASSERT_EQ returns on failure.
    void SetUp() override {
        File f;
        f.addClip();
        // A second clip "still" that holds the rotor at its rest rotation.
        auto clip = f.doc["animations"][0];
        // The copied clip still shares its key times and target node with "spin", so both last two
        // seconds; only the rotations are exchanged.
        clip["name"] = "still";
        f.doc["animations"].push_back(clip);
        float rest[8] = {0, 0, 0, 1, 0, 0, 0, 1};
        f.append(rest, sizeof rest);
        // The 32 bytes are already in the buffer, so they start at size - 32: byte 84 of 116 in
        // this model.
        f.doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", f.bin.size() - 32}, {"byteLength", 32}});
        // The view is added first, so the last view is the one this accessor needs; the sampler
        // below picks the last accessor in the same way.
        f.doc["accessors"].push_back({{"bufferView", f.doc["bufferViews"].size() - 1}, {"componentType", 5126}, {"count", 2}, {"type", "VEC4"}});
        f.doc["animations"][1]["samplers"][0]["output"] = f.doc["accessors"].size() - 1;
        f.write(root / "models/mill.gltf");
        // The zero fades make a state show its own pose at once, the one-second fade of "Still" is
        // what the cross-fade test measures, and the blend points at speeds 0 and 4 set the
        // weights in the speed test.
        write("animation/mill.json", R"({"type": "AnimationSet", "fields": {"entry": "Spin", "states": [
            {"name": "Spin", "clip": "spin", "fade": 0},
            {"name": "Still", "clip": "still", "fade": 1},
            {"name": "Blend", "loop": true, "blend": [{"clip": "still", "speed": 0}, {"clip": "spin", "speed": 4}]},
            {"name": "Marked", "clip": "spin", "fade": 0, "events": [{"time": 1.5, "op": "Play", "arg": "Still"}]}]}})");
        std::string err = load(R"({"objects": [{"name": "Mill", "components": [
            {"type": "ModelRenderer", "model": "models/mill.gltf"},
            {"type": "AnimationPlayer", "set": "animation/mill.json"}]}]})");
        ASSERT_EQ(err, "");
        player = engine.find("Mill")->getComponent<AnimationPlayer>();
        rotor = engine.find("Mill/Frame/Rotor");
        engine.runFrame(0);   // start calls: the entry state plays
    }
    // The angle has no sign, so the mirrored clip's -90 degrees about y reads as 90.
    float turn() const { return angleBetween(rotor->transform().localRotation(), Quat{}); }
};

TEST_F(ClipScenes, AClipStateTurnsTheNodeObject) {
    // One second into a two-second clip is half of its 90-degree turn.
    player->advance(1);
    EXPECT_NEAR(turn(), 45, 0.2f);
    player->advance(5);   // not looping: holds the last key
    EXPECT_NEAR(turn(), 90, 0.2f);
}

TEST_F(ClipScenes, ACrossFadeStartsFromThePoseShown) {
    player->advance(2);
    ASSERT_NEAR(turn(), 90, 0.2f);
    player->play("Still");
    // With a quarter of the fade done, three quarters of the old pose remain: 0.75 * 90 = 67.5
    // degrees. Starting from anything but the shown pose would give another angle.
    player->advance(0.25f);
    EXPECT_NEAR(turn(), 67.5f, 0.5f);   // a quarter of the way back over the one-second fade
    // The total of 1.25 s is past the end of the fade, so only "Still" is left.
    player->advance(1);
    EXPECT_NEAR(turn(), 0, 0.2f);
}

TEST_F(ClipScenes, ABlendFollowsTheSpeedParameter) {
    struct Case {
        float speed;
        float turn;
    } cases[] = {{0, 0}, {2, 22.5f}, {4, 45}, {8, 45}};
    // The weight of "spin" is speed / 4: at 2 it is one half, giving 22.5 of its 45 degrees, and
    // above 4 it stays at one. At 8 half a second is enough to reach 45 degrees, so beyond the
    // last blend point the clip plays faster instead, here at twice the rate.
    for (const Case& c : cases) {
        player->SetSpeed(c.speed);
        // Played again for each case so that the clip time starts from zero; carried on from the
        // case before, it would have looped back to the start.
        player->play("Blend");
        // Half of a two-second clip: the spin clip alone is at 45 degrees there.
        player->advance(c.speed > 4 ? 0.5f : 1.0f);
        EXPECT_NEAR(turn(), c.turn, 0.5f) << "speed " << c.speed;
    }
}

TEST_F(ClipScenes, AnEventAtAClipTimeFires) {
    player->play("Marked");
    // Stops short of the event at 1.5 s; the next step of 0.2 s jumps over that time without
    // landing on it, and the event must fire all the same.
    player->advance(1.4f);
    EXPECT_EQ(player->currentState(), "Marked");
    player->advance(0.2f);
    EXPECT_EQ(player->currentState(), "Still");
}

}  // namespace
