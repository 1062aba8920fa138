// The surface's cache: a second load of the same scene reads the mesh back instead of baking
// it, a changed scene bakes anew, and a damaged or unwritable cache never stops the game.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/navigation/navigation_fixture.h"

namespace cm::testing {
namespace {

namespace fs = std::filesystem;

// Plays several runs of the game against one cache folder and checks which of them bake and which
// read the mesh back. Each Run owns its engine and scene, and its constructor steps the one frame
// in which the surface gets its mesh, so a test can ask for the source, the counters and the log
// as soon as a Run exists. The files in the folder are what carries over from one Run to the next,
// so the first is closed in a block of its own before the next starts.
class CacheTest : public ::testing::Test {
protected:
    CacheTest() {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders. A folder left behind by an earlier process with the same id is cleared
        // next.
        folder = fs::temp_directory_path() / ("cobble-navcache-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(folder);
    }
    ~CacheTest() override { fs::remove_all(folder); }

    // A fresh engine (a new run of the game) with a scene of ground and a wall at `wallX`.
    struct Run {
        Engine engine;
        NavigationWorld* nav = nullptr;
        NavMeshSurface* surface = nullptr;
        explicit Run(const fs::path& cache, float wallX = 0) {
            engine.log.echo = false;
            installPhysics(engine);
            nav = &installNavigation(engine);
            // Must be set before the frame at the end, which is when the surface looks for a
            // cached mesh.
            nav->cacheFolder = cache.string();
            SceneObject& g = engine.createObject("Ground");
            auto& gc = g.addComponent<BoxCollider>();
            gc.size = {60, 2, 60};
            gc.center = {0, -1, 0};
            SceneObject& w = engine.createObject("Wall");
            w.transform().setPosition({wallX, 0, 0});
            auto& wc = w.addComponent<BoxCollider>();
            wc.size = {2, 3, 30};
            // The wall stands 3 tall from y = 0 and covers x from wallX - 1 to wallX + 1.
            wc.center = {0, 1.5f, 0};
            SceneObject& s = engine.createObject("Navigation");
            s.transform().setPosition({-20, 0, -20});
            surface = &s.addComponent<NavMeshSurface>();
            engine.runFrame(1.0f / 30);
        }
        // A log line holding `text`.
        bool logged(const std::string& text) const {
            for (const auto& l : engine.log.lines())
                if (l.text.find(text) != std::string::npos) return true;
            return false;
        }
    };

    size_t filesInCache() const {
        size_t n = 0;
        std::error_code ec;
        // The error code makes a missing folder count as no files instead of throwing.
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }

    fs::path folder;
};

TEST_F(CacheTest, TheSecondLoadReadsTheMeshFromTheCache) {
    std::string file;
    int polygons = 0;
    {
        Run first(folder);
        EXPECT_EQ(first.surface->source(), "baked");
        EXPECT_EQ(first.nav->bakes, 1);
        EXPECT_EQ(first.engine.log.count("navigation mesh baked"), 1);
        file = first.surface->cacheFile();
        EXPECT_TRUE(fs::exists(file));
        polygons = first.nav->mesh()->polygonCount();
    }
    Run second(folder);
    EXPECT_EQ(second.surface->source(), "cache");
    EXPECT_EQ(second.nav->bakes, 0);
    EXPECT_EQ(second.nav->cacheReads, 1);
    EXPECT_TRUE(second.engine.log.contains("navigation mesh read from the cache"));
    EXPECT_EQ(second.engine.log.count("navigation mesh baked"), 0);
    EXPECT_EQ(second.surface->cacheFile(), file);
    EXPECT_EQ(second.nav->mesh()->polygonCount(), polygons);
}

TEST_F(CacheTest, AChangedSceneBakesAnew) {
    std::string before;
    {
        Run first(folder, 0);
        before = first.surface->cacheFile();
    }
    Run moved(folder, 5);
    EXPECT_EQ(moved.surface->source(), "baked");
    EXPECT_EQ(moved.engine.log.count("navigation mesh baked"), 1);
    // Another scene gets another file name, and the old file stays, so two are kept.
    EXPECT_NE(moved.surface->cacheFile(), before);
    EXPECT_EQ(filesInCache(), 2u);
    // The mesh is the new scene's: the ground where the wall was is open now.
    NavMeshHit hit;
    EXPECT_TRUE(moved.nav->samplePosition({0, 0.2f, 0}, hit, 0.5f, kNavAllAreas));
    // The moved wall spans x from 4 to 6, so a reach of 0.5 round x = 5 finds no ground beside it.
    EXPECT_FALSE(moved.nav->samplePosition({5, 0.2f, 0}, hit, 0.5f, kNavAllAreas));
}

TEST_F(CacheTest, ADamagedCacheFileIsBakedOverWithAWarning) {
    std::string file;
    {
        Run first(folder);
        file = first.surface->cacheFile();
    }
    struct Case {
        const char* name;
        std::function<void(const std::string&)> damage;
    } cases[] = {
        {"garbage", [](const std::string& f) { std::ofstream(f, std::ios::binary | std::ios::trunc) << "not a mesh at all"; }},
        {"one byte changed", [](const std::string& f) {
             // Opening for both reading and writing keeps the rest of the file; opening for
             // writing alone would empty it.
             std::fstream s(f, std::ios::binary | std::ios::in | std::ios::out);
             s.seekp(200);
             s.put('\x7f');
         }},
        {"cut short", [](const std::string& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
    };
    // Each round damages the file that the round before repaired: the first Run must bake and
    // write over it, and the second must read back what was written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage(file);
        {
            Run again(folder);
            EXPECT_EQ(again.surface->source(), "baked");
            EXPECT_TRUE(again.logged("baking it anew"));
            EXPECT_TRUE(again.nav->mesh());
        }
        Run after(folder);
        EXPECT_EQ(after.surface->source(), "cache");
    }
}

TEST_F(CacheTest, AnUnwritableCacheStillGivesAMesh) {
    // A file where the folder should be: nothing can be kept there.
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "in the way";
    Run run(folder);
    EXPECT_EQ(run.surface->source(), "baked");
    EXPECT_TRUE(run.logged("cannot keep it in the cache"));
    ASSERT_TRUE(run.nav->mesh());
    fs::remove(folder);
}

TEST_F(CacheTest, WithoutACacheFolderEveryLoadBakes) {
    // Twice, since only a second load could show a mesh kept from the first.
    for (int i = 0; i < 2; ++i) {
        Run run("");
        EXPECT_EQ(run.surface->source(), "baked");
    }
}

}  // namespace
}  // namespace cm::testing
