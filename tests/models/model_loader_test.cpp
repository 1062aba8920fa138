// The model loader: a good glTF file becomes the node tree, meshes, skins and clips in the game's
// axes; a broken one is refused with a message that names the file and what is wrong.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/models/model.h"
#include "tests/models/gltf_fixture.h"

namespace {

using namespace cm;
namespace fs = std::filesystem;
using testgltf::File;

// Gives each test an empty content folder of its own, with models and textures side by side, and
// removes it afterwards.
struct ModelFiles : ::testing::Test {
    fs::path root;
    ModelFiles() {
        // The process id separates test runs going on at the same time, and the test's name
        // separates the tests within one process.
        root = fs::temp_directory_path() / ("cm-models-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left under the same name.
        fs::remove_all(root);
        fs::create_directories(root / "models");
        fs::create_directories(root / "textures");
    }
    ~ModelFiles() override { fs::remove_all(root); }

    // Writes the model, then loads it at once. The full path says where to read; `name` is the
    // path within the content folder and is what the messages begin with. On failure the result is
    // null and `error` holds the reason.
    std::shared_ptr<Model> load(const File& f, std::string& error, const std::string& name = "models/thing.gltf") {
        f.write(root / name);
        return loadModelFile((root / name).string(), name, error);
    }
};

TEST_F(ModelFiles, AGoodFileGivesItsNodesMeshAndBoundsInTheGamesAxes) {
    std::string error;
    auto m = load(File{}, error);
    // Stops the test here on failure, since the lines below dereference the model.
    ASSERT_TRUE(m) << error;
    ASSERT_EQ(m->nodes.size(), 2u);
    EXPECT_EQ(m->nodes[0].name, "Frame");
    EXPECT_EQ(m->nodes[1].parent, 0);
    ASSERT_EQ(m->roots, std::vector<int>{0});
    // glTF's +x is the model's left: x = 1 there is x = -1 here.
    EXPECT_FLOAT_EQ(m->nodes[0].translation.x, -1);
    EXPECT_FLOAT_EQ(m->nodes[1].translation.y, 2);
    ASSERT_EQ(m->meshes.size(), 1u);
    const ModelPrimitive& p = m->meshes[0].primitives[0];
    // The corners lie at x = 0 and x = 1 in the file, so after the mirror the range is -1 to 0 and
    // the minimum and maximum have changed places.
    EXPECT_FLOAT_EQ(p.boundsMin.x, -1);
    EXPECT_FLOAT_EQ(p.boundsMax.x, 0);
    // The mirror turns the triangle over, so its corners are swapped to keep it facing out, and
    // the normals the file lacked face the same way as the winding.
    EXPECT_EQ(p.indices, (std::vector<uint32_t>{0, 2, 1}));
    ASSERT_EQ(p.normals.size(), 9u);
    // The z of the first corner's normal. Taken in the order 0, 2, 1 the edges are (0, 1, 0) and
    // (-1, 0, 0), whose cross product is (0, 0, 1).
    EXPECT_FLOAT_EQ(p.normals[2], 1);
    EXPECT_EQ(m->nodeIndex("Rotor"), 1);
    EXPECT_EQ(m->meshIndex("Blade"), 0);
}

TEST_F(ModelFiles, ARotationClipIsMirroredAndSampledBetweenKeys) {
    File f;
    f.addClip();
    std::string error;
    auto m = load(f, error);
    ASSERT_TRUE(m) << error;
    const ModelClip* clip = m->clip("spin");
    ASSERT_TRUE(clip);
    EXPECT_FLOAT_EQ(clip->length, 2);
    float q[4];
    // The keys are at 0 s and 2 s, so time 1 falls midway between no turn and the full 90 degrees.
    sampleChannel(clip->channels[0], 1, q);
    // Half way: 45 degrees, about y turned round by the mirror.
    Quat half{q[0], q[1], q[2], q[3]};
    EXPECT_NEAR(angleBetween(half, Quat::axisAngle({0, 1, 0}, -45)), 0, 0.1f);
    sampleChannel(clip->channels[0], 5, q);   // past the end: the last key
    EXPECT_NEAR(angleBetween(Quat{q[0], q[1], q[2], q[3]}, Quat::axisAngle({0, 1, 0}, -90)), 0, 0.1f);
}

TEST_F(ModelFiles, ASkinAndATextureLoad) {
    File f;
    // The largest number of joints accepted; the table of broken files below tries 65.
    f.addSkin(64);
    // The address is relative to the model's own folder, whereas the image's key further down is
    // relative to the content folder.
    f.addTexture("../textures/red.png");
    // Has to be on disk before the load, which reads the picture's size and pixels.
    testgltf::writeTinyPng(root / "textures/red.png");
    std::string error;
    auto m = load(f, error);
    ASSERT_TRUE(m) << error;
    ASSERT_EQ(m->skins.size(), 1u);
    EXPECT_EQ(m->skins[0].joints.size(), 64u);
    ASSERT_EQ(m->images.size(), 1u);
    EXPECT_EQ(m->images[0]->key, "textures/red.png");
    EXPECT_EQ(m->images[0]->width, 1);
    EXPECT_EQ(m->images[0]->rgba[0], 255);
    EXPECT_EQ(m->materials[0].baseColorImage, 0);
}

// One way to break a good model. `spoil` changes a fresh File before it is written, `name` only
// labels a failure, and `message` is searched for as a substring, so the wording around it is free
// to change.
struct BadCase {
    const char* name;
    std::function<void(File&)> spoil;
    const char* message;   // a part of the error after the file's name
};

// Each row breaks one thing. Four positions of 12 bytes need 48 where the view has 36. Byte 36 is
// the low byte of the first index, so setting it to 7 points past vertex 2. Node 1 already hangs
// under node 0, so listing itself as a child gives it a second parent. The last row replaces the
// whole description, and there only the file's name is expected in the message.
const BadCase kBadCases[] = {
    {"an accessor reaching past its buffer view", [](File& f) { f.doc["accessors"][0]["count"] = 4; },
     "accessor 0 reaches past the end of its buffer view"},
    {"an accessor naming a buffer view that is not there", [](File& f) { f.doc["accessors"][1]["bufferView"] = 9; },
     "bufferView"},
    {"an index past the vertices", [](File& f) { f.bin[36] = 7; }, "index 7 is past the 3 vertices"},
    {"a missing texture", [](File& f) { f.addTexture("../textures/nowhere.png"); }, "nowhere.png"},
    {"a texture outside the content folder", [](File& f) { f.addTexture("../../../../etc/hostname"); },
     "'../../../../etc/hostname' leaves the content folder"},
    {"a texture by an absolute path", [](File& f) { f.addTexture("/etc/hostname"); },
     "'/etc/hostname' is an absolute path"},
    {"a buffer outside the content folder", [](File& f) { f.bufferUri = "../../thing.bin"; },
     "'../../thing.bin' leaves the content folder"},
    {"65 joints", [](File& f) { f.addSkin(65); }, "65 joints; at most 64"},
    {"a node that is its own child", [](File& f) { f.doc["nodes"][1]["children"] = {1}; }, "more than one parent"},
    {"two nodes of one name", [](File& f) { f.doc["nodes"][1]["name"] = "Frame"; }, "two nodes have this name"},
    {"a mesh that is not there", [](File& f) { f.doc["nodes"][1]["mesh"] = 3; }, "mesh 3, which does not exist"},
    {"a clip whose keys run backwards",
     [](File& f) {
         // addClip() appends 8 bytes of times and then 32 of rotations, so the times begin 40
         // bytes before the end. Swapping them leaves the rest of the clip valid.
         f.addClip();
         float times[2] = {2, 0};
         std::memcpy(&f.bin[f.bin.size() - 40], times, 8);
     },
     "key times are not in order"},
    {"not glTF at all", [](File& f) { f.doc = {{"hello", 1}}; }, "models/thing.gltf: "},
};

TEST_F(ModelFiles, BrokenFilesAreRefusedNamingTheFileAndTheFault) {
    // Checks inside the loop are EXPECTs labelled with the case's name, so one failure does not
    // hide the cases after it.
    for (const BadCase& c : kBadCases) {
        File f;
        c.spoil(f);
        std::string error;
        auto m = load(f, error);
        EXPECT_FALSE(m) << c.name;
        // rfind with start position 0 can match only at the very beginning, so this asks that the
        // message starts with the file's name and not merely that it contains it.
        EXPECT_EQ(error.rfind("models/thing.gltf: ", 0), 0u) << c.name << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        // Setting this environment variable prints the full messages, so their wording can be read
        // while the test passes.
        if (std::getenv("COBBLE_SHOW_ERRORS")) std::printf("%s: %s\n", c.name, error.c_str());
    }
}

TEST_F(ModelFiles, ABufferFileBesideTheModelLoads) {
    File f;
    // A bare file name is looked up beside the model, hence the copy in models/ below. The bytes
    // there are the ones that would otherwise be inlined, so the stated length still fits.
    f.bufferUri = "thing.bin";
    std::ofstream(root / "models/thing.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bin.data()), static_cast<std::streamsize>(f.bin.size()));
    std::string error;
    auto m = load(f, error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->meshes[0].primitives[0].vertexCount(), 3u);
}

TEST_F(ModelFiles, AFileReachedThroughALinkThatLeadsOutIsRefused) {
    // textures/outside is a link to a folder beside the content folder, holding a good picture.
    fs::path outside = root.string() + "-outside";
    fs::create_directories(outside);
    testgltf::writeTinyPng(outside / "red.png");
    // The link's own path lies inside the content folder, so checking the text of the address is
    // not enough; only following the link shows where it leads.
    fs::create_directory_symlink(outside, root / "textures/outside");
    File f;
    f.addTexture("../textures/outside/red.png");
    std::string error;
    auto m = load(f, error);
    // Done before the checks because the fixture removes only `root`. Removing `root` later
    // deletes the link itself and does not follow it.
    fs::remove_all(outside);
    EXPECT_FALSE(m);
    EXPECT_EQ(error, "models/thing.gltf: '../textures/outside/red.png' leads out of the content folder through a symbolic link");
}

TEST_F(ModelFiles, AMissingFileIsAnErrorNamingIt) {
    std::string error;
    // The folder exists and only the file is absent, so the whole message can be compared.
    EXPECT_FALSE(loadModelFile((root / "models/none.glb").string(), "models/none.glb", error));
    EXPECT_EQ(error, "models/none.glb: cannot read the model file");
}

// Needs no fixture since nothing is written. The buffer is inline in the text, which leaves the
// picture as the one thing that would need a folder.
TEST(ModelBytes, ImagesMustBeEmbeddedWhenThereIsNoFolder) {
    File f;
    f.addTexture("red.png");
    std::string error;
    EXPECT_FALSE(loadModelBytes(f.text(), "memory.gltf", error));
    EXPECT_NE(error.find("memory.gltf: "), std::string::npos) << error;
}

TEST(ModelFilesOfTheGame, EveryGeneratedModelLoads) {
    int count = 0;
    for (const auto& e : fs::directory_iterator(fs::path(COBBLE_SOURCE_DIR) / "content/models")) {
        // Other kinds of file in the folder are skipped and not counted.
        if (!isModelPath(e.path().string())) continue;
        std::string name = "models/" + e.path().filename().string(), error;
        auto m = loadModelFile(e.path().string(), name, error);
        EXPECT_TRUE(m) << error;
        ++count;
    }
    // Without this the test would pass on an empty folder, or if the filter turned every file
    // away.
    EXPECT_GT(count, 10);
}

}  // namespace
