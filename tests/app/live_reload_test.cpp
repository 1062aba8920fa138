// Live reload: a changed scene, fragment, template or asset file is read again while the game
// runs; the player keeps its place and the statics their values; a broken change is reported on
// screen and the running scene stays.
#include <gtest/gtest.h>

#include <thread>

#include "app/live_reload.h"
#include "fixture.h"
#include "platform/animation/animation.h"
#include "platform/render/render.h"
#include "platform/ui/overlay.h"
#include "platform/ui/ui.h"
#include "state/wallet.h"

namespace {

using fixture::Game;
namespace fs = std::filesystem;

// Changes one piece of a content file while a game built from that folder is running, then checks
// what the reload did to the scene, the statics, the log and the notice on screen. Most tests call
// reload() directly; the watching test lets poll() find the change. The edit replaces the first
// match only, and a missing text fails the test at once instead of leaving the file unchanged
// unnoticed. Objects are looked up again after a reload, since a successful one builds the scene
// anew.
void replaceIn(const fs::path& file, const std::string& find, const std::string& replace) {
    std::string text = fixture::readFile(file);
    size_t at = text.find(find);
    ASSERT_NE(at, std::string::npos) << find;
    text.replace(at, find.size(), replace);
    fixture::writeFile(file, text);
}

// Searches on each call, because a label kept from before a reload may belong to the old scene.
std::string label(cm::Engine& e) { return e.find("Canvas/Label")->getComponent<cm::TextLabel>()->text; }

// Gives the first banner at the bottom of the screen, or null when none is shown. The pointer
// leads into the overlay list itself, so ask again after a frame or a reload rather than keep it.
const cm::ScreenOverlay* notice(cm::Engine& e) {
    auto& shown = cm::screenOverlays(e).shown();
    for (const auto& o : shown)
        if (o.overlay.kind == cm::ScreenOverlay::Kind::BannerBottom) return &o.overlay;
    return nullptr;
}

struct Change {
    const char* what;
    const char* file;
    const char* find;
    const char* replace;
    // Checks the reloaded scene.
    bool (*shows)(cm::Engine&);
};

// One case for each kind of file: scene, template and asset. The text to find must stand in the
// fixture's file character for character, and the file names must differ because the tests are
// named after them.
const Change kChanges[] = {
    {"a label's text in the scene file", "scene.json", R"("text": "hello")", R"("text": "changed")",
     [](cm::Engine& e) { return label(e) == "changed"; }},
    {"a template placed in the scene", "coin.json", R"({ "type": "Spin" })", R"({ "type": "Spin", "degreesPerSecond": 7 })",
     [](cm::Engine& e) {
         auto* spin = e.find("Coins/Coin")->getComponent<cm::Spin>();
         return spin && spin->degreesPerSecond == 7;
     }},
    {"an asset the scene names", "anim.json", R"("entry": "Idle")", R"("entry": "Wave")",
     [](cm::Engine& e) {
         auto* p = e.find("Rig")->getComponent<cm::AnimationPlayer>();
         return p && p->set && p->set->entry == "Wave";
     }},
};

class LiveReloadChange : public ::testing::TestWithParam<Change> {};
// GoogleTest picks this up for failure messages; without it a parameter is printed as raw bytes.
void PrintTo(const Change& c, std::ostream* os) { *os << c.what; }

TEST_P(LiveReloadChange, IsReadAgainAndThePlayerAndStaticsStay) {
    const Change& c = GetParam();
    fs::path root = fixture::scratchFolder("content");
    fixture::writeContent(root);
    Game g(root);
    for (int i = 0; i < 5; ++i) g.engine.runFrame(1 / 60.0f);
    // Away from the scene file's own {0, 1.1, 0}, so a player put back at its start would be
    // noticed.
    g.engine.find("Player")->transform().setPosition({4, 1.1f, -2});
    game::Money::money = 777;
    // Kept for comparing addresses only; it must not be followed once the scene has been rebuilt.
    cm::SceneObject* before = g.engine.find("Canvas/Label");

    replaceIn(root / c.file, c.find, c.replace);
    game::LiveReload reload(g.engine, root.string());
    EXPECT_EQ(reload.reload(), "");
    EXPECT_NE(g.engine.find("Canvas/Label"), before) << "the scene was built anew";
    EXPECT_TRUE(c.shows(g.engine)) << c.what;
    EXPECT_LT(cm::distance(g.engine.find("Player")->transform().position(), {4, 1.1f, -2}), 1e-4f);
    EXPECT_EQ(game::Money::money, 777);
    ASSERT_NE(notice(g.engine), nullptr);
    EXPECT_EQ(notice(g.engine)->title, "Reloaded");
    EXPECT_TRUE(g.engine.log.contains("live reload: reloaded scene 'Fixture' from its files"));
    g.engine.runFrame(1 / 60.0f);
    reload.poll();
    // Checked a second time because start calls run after the reload itself and could write to a
    // static.
    EXPECT_EQ(game::Money::money, 777);
    fs::remove_all(root);
}

// Names each test after the file up to its dot, such as "scene" for scene.json, since test names
// may not contain a dot.
INSTANTIATE_TEST_SUITE_P(Files, LiveReloadChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.file).substr(0, std::string(info.param.file).find('.')); });

struct Break {
    const char* what;
    const char* file;
    const char* find;
    // Also used in reverse to mend the file, so its first match in the broken file must be the
    // planted one.
    const char* replace;
    const char* mentions;
};

const Break kBreaks[] = {
    {"bad JSON", "scene.json", R"({ "name": "Ground")", R"({ "name": "Ground" "oops")", "scene.json: bad JSON"},
    {"an unknown field in a template", "coin.json", R"({ "type": "Spin" })", R"({ "type": "Spin", "speed": 7 })",
     "component Spin: unknown field \"speed\""},
    {"a wrong value in an asset", "anim.json", R"("length": 0.5)", R"("length": "short")", "anim.json"},
};

class LiveReloadBreak : public ::testing::TestWithParam<Break> {};
void PrintTo(const Break& c, std::ostream* os) { *os << c.what; }

TEST_P(LiveReloadBreak, IsShownAndTheSceneRunsOn) {
    const Break& c = GetParam();
    fs::path root = fixture::scratchFolder("content");
    fixture::writeContent(root);
    Game g(root);
    g.engine.runFrame(1 / 60.0f);
    // The same address later on means that the scene was not rebuilt.
    cm::SceneObject* label = g.engine.find("Canvas/Label");
    replaceIn(root / c.file, c.find, c.replace);
    game::LiveReload reload(g.engine, root.string());
    std::string error = reload.reload();
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_EQ(g.engine.find("Canvas/Label"), label) << "the running scene stays";
    // A few frames more, so that a replacement put off to a later frame would show as well.
    for (int i = 0; i < 3; ++i) g.engine.runFrame(1 / 60.0f);
    EXPECT_EQ(g.engine.find("Canvas/Label"), label);
    ASSERT_NE(notice(g.engine), nullptr);
    EXPECT_EQ(notice(g.engine)->title, "Reload failed");
    EXPECT_NE(notice(g.engine)->text.find(c.mentions), std::string::npos);
    bool logged = false;
    // rfind from position 0 tests that the line starts with this text. The |= keeps an earlier
    // match when later lines do not fit.
    for (const auto& line : g.engine.log.lines())
        logged |= line.text.rfind("live reload: could not reload 'Fixture': ", 0) == 0 && line.text.find(c.mentions) != std::string::npos;
    EXPECT_TRUE(logged);

    // The loader is back to the assets in use (not left empty, nor holding the broken read),
    // and mending the file lets the next reload through and takes the notice away.
    auto* loader = dynamic_cast<cm::SceneFileLoader*>(g.engine.sceneLoader());
    std::string err;
    // Compares pointers, not contents: the loader must hand out the very set that the running rig
    // is using.
    EXPECT_EQ(loader->loadAsset("anim.json", err), g.engine.find("Rig")->getComponent<cm::AnimationPlayer>()->set) << err;
    // The arguments are swapped, which turns the broken text back into the original.
    replaceIn(root / c.file, c.replace, c.find);
    EXPECT_EQ(reload.reload(), "");
    ASSERT_NE(notice(g.engine), nullptr);
    EXPECT_EQ(notice(g.engine)->title, "Reloaded");
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Files, LiveReloadBreak, ::testing::ValuesIn(kBreaks),
                         [](const auto& info) { return std::string(info.param.file).substr(0, std::string(info.param.file).find('.')); });

TEST(LiveReload, WatchingReloadsOnceTheFileIsWrittenAndHidesTheNoticeLater) {
    fs::path root = fixture::scratchFolder("content");
    fixture::writeContent(root);
    Game g(root);
    game::LiveReload reload(g.engine, root.string());
    reload.setWatching(true);
    // The first look records the files as they are, so it has to come before the edit; it must not
    // count as a change.
    reload.poll();
    EXPECT_EQ(reload.reloads(), 0);
    // A later modification time than the first look, whatever the file system's resolution.
    replaceIn(root / "scene.json", R"("text": "hello")", R"("text": "watched")");
    fs::last_write_time(root / "scene.json", fs::last_write_time(root / "scene.json") + std::chrono::seconds(2));
    // Keeps to real time: each turn polls, plays a 1/60 s frame and sleeps 20 ms, so 800 ms is 40
    // turns at most.
    auto pollFor = [&](std::chrono::milliseconds span) {
        auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            reload.poll();
            g.engine.runFrame(1 / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    pollFor(std::chrono::milliseconds(800));
    EXPECT_EQ(reload.reloads(), 1);
    EXPECT_EQ(label(g.engine), "watched");
    pollFor(std::chrono::milliseconds(2300));
    EXPECT_EQ(reload.reloads(), 1) << "no change, no more reloads";
    EXPECT_EQ(notice(g.engine), nullptr) << "the notice goes after a while";
    fs::remove_all(root);
}

}  // namespace

namespace {

TEST(LiveReload, TheCityKeepsItsStaticsThroughCreationAndStartCalls) {
    // The city's wallet reads the stored balance when it is created and the mission component
    // clears its counter when it starts: after a reload both hold what they held before.
    Game g(fs::path(COBBLE_SOURCE_DIR) / "content", "Map");
    // Lets the first start calls finish before the test sets its values, so only the reload could
    // disturb them.
    for (int i = 0; i < 3; ++i) g.engine.runFrame(1 / 60.0f);
    const cm::StaticInfo* dc = g.engine.types.findStatic("C.Dc");
    ASSERT_NE(dc, nullptr);
    game::Money::money = 777;
    // Written through the type registry by name, since the test does not reach this static
    // directly as it does the money.
    dc->write(5);
    game::LiveReload reload(g.engine, (fs::path(COBBLE_SOURCE_DIR) / "content").string());
    ASSERT_EQ(reload.reload(), "");
    // Read straight after the reload, when the new wallet has been created but no frame has run.
    EXPECT_EQ(game::Money::money, 777);
    g.engine.runFrame(1 / 60.0f);
    // The counter is read only after a frame and this poll, because the start call that clears it
    // comes after the reload returns. One more frame then shows that the value stays.
    reload.poll();
    EXPECT_EQ(game::Money::money, 777);
    EXPECT_EQ(dc->read().as<int>(), 5);
    g.engine.runFrame(1 / 60.0f);
    EXPECT_EQ(dc->read().as<int>(), 5);
}

}  // namespace
