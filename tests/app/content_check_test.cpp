// The content check: the game's own content has no problem; a copy with faults planted in it
// reports every one of them (not only the first), each with its file, object and field, and the
// executable's exit says so.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdio>

#include "app/content_check.h"
#include "fixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kContent = fs::path(COBBLE_SOURCE_DIR) / "content";

std::string all(const game::ContentReport& r) {
    std::string s;
    for (const auto& p : r.problems) s += p + "\n";
    return s;
}

TEST(ContentCheck, TheGamesContentHasNoProblem) {
    game::ContentReport r = game::checkContent(kContent.string());
    EXPECT_TRUE(r.problems.empty()) << all(r);
    EXPECT_GE(r.scenes, 5);
    EXPECT_GE(r.templates, 5);
    EXPECT_GE(r.animationSets, 1);
    EXPECT_GE(r.settings, 2);
}

// A fault planted by replacing text in a copy of the content, and what the report must say.
struct Fault {
    const char* what;
    const char* file;
    const char* find;
    const char* replace;   // nullptr: the file is written with `find` as its whole text
    const char* mentions;
};

const Fault kFaults[] = {
    {"an unknown field in a fragment", "city/shop.json", R"("label": "CAR SHOP")", R"("labl": "CAR SHOP")",
     "city/shop.json: object 'ShopCanvas/CarShopButton': component Control: unknown field \"labl\""},
    {"a wrong kind of value in a template placed many times", "templates/coin.json", R"("degreesPerSecond": 120)",
     R"("degreesPerSecond": "fast")", "templates/coin.json: object 'Pickups/Coin1' (and 12 more objects): component Spin: field 'degreesPerSecond': expected a number"},
    {"an animation set whose entry names no state", "animation/home_wake.json", R"("entry": "Sleep")", R"("entry": "Slep")",
     "animation/home_wake.json: AnimationSet: field 'entry': no state \"Slep\""},
    {"a dangling reference in a scene", "scenes/menu.json", R"("MenuCanvas)", R"("MenuCanvasGone)", "menu.json"},
    {"an unknown component type", "city/hud.json", R"("type": "TextLabel")", R"("type": "TextLable")", "unknown component type \"TextLable\""},
    {"bad JSON in a file no scene reads", "stray.json", "{ \"objects\": [ ", nullptr, "stray.json: bad JSON"},
    {"a script with an unknown command", "demo/tour.scn", "wait 30", "stroll 30", "demo/tour.scn:4: unknown command \"stroll\""},
    {"a model file that is not glTF", "models/coin.glb", "not a model at all", nullptr, "models/coin.glb"},
    {"a road that names no node", "city/roads.json", R"({"from":"n1")", R"({"from":"nowhere")", "city/roads.json: roads[0]: \"from\" names no node: \"nowhere\""},
    {"an axis with an unknown key", "input/axes.json", R"("positive": "d")", R"("positive": "dee")", "input/axes.json"},
};

void plant(const fs::path& root, const Fault& f) {
    fs::path p = root / f.file;
    if (!f.replace) {
        fixture::writeFile(p, f.find);
        return;
    }
    std::string text = fixture::readFile(p);
    size_t at = text.find(f.find);
    ASSERT_NE(at, std::string::npos) << f.what << ": \"" << f.find << "\" is no longer in " << f.file;
    text.replace(at, std::string(f.find).size(), f.replace);
    fixture::writeFile(p, text);
}

TEST(ContentCheck, EveryPlantedFaultIsReportedWithItsPlace) {
    fs::path root = fixture::scratchFolder("content");
    fs::copy(kContent, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& f : kFaults) plant(root, f);
    game::ContentReport r = game::checkContent(root.string());
    std::string report = all(r);
    for (const auto& f : kFaults) EXPECT_NE(report.find(f.mentions), std::string::npos) << f.what << " is not reported:\n" << report;
    EXPECT_GE(r.problems.size(), std::size(kFaults)) << report;

    // The executable lists them and exits non-zero; on the game's own content it exits 0.
    auto run = [](const std::string& dir, std::string& out) {
        std::string cmd = std::string(COBBLE_GAME_BINARY) + " --check-content " + dir + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        char buf[1024];
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        int st = p ? ::pclose(p) : -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    };
    std::string out;
    EXPECT_EQ(run(root.string(), out), 1) << out;
    EXPECT_NE(out.find(kFaults[0].mentions), std::string::npos) << out;
    EXPECT_NE(out.find(std::to_string(r.problems.size()) + " problems"), std::string::npos) << out;
    out.clear();
    EXPECT_EQ(run(kContent.string(), out), 0) << out;
    fs::remove_all(root);
}

TEST(ContentCheck, ACopyOfABrokenTemplateIsOneLine) {
    // Twelve coins from one broken template: one problem, saying how many more objects share it.
    fs::path root = fixture::scratchFolder("content");
    fs::copy(kContent, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    plant(root, kFaults[1]);
    game::ContentReport r = game::checkContent(root.string());
    EXPECT_EQ(r.problems.size(), 1u) << all(r);
    fs::remove_all(root);
}

// Faults only the loaded scenes show, each planted alone (a scene with a fault of its own is
// not loaded): a clip the model lacks, an event no component of its object receives, a house
// in the street.
const Fault kLoadedFaults[] = {
    {"a state blending a clip the model lacks", "animation/humanoid.json", R"({ "clip": "walk", "speed": 1.8 })",
     R"({ "clip": "wlak", "speed": 1.8 })", ": AnimationPlayer: state 'Locomotion': the model has no clip \"wlak\""},
    {"an event for a component the object lacks", "animation/menu_play.json", R"("op": "Play", "component": "AnimationPlayer")",
     R"("op": "Toggle", "component": "FirstPersonSwitch")",
     "TimelinePlay': AnimationPlayer: state 'Rise': event 'Toggle' reaches no component of the object (it names FirstPersonSwitch)"},
    {"a house in the street", "city/buildings.json", R"("position":[1828.1,50,1288.75])", R"("position":[1300,50,1547])",
     "scenes/map.json: Buildings/"},
};

class LoadedSceneFault : public ::testing::TestWithParam<Fault> {};

TEST_P(LoadedSceneFault, IsReported) {
    const Fault& f = GetParam();
    fs::path root = fixture::scratchFolder("content");
    fs::copy(kContent, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    plant(root, f);
    game::ContentReport r = game::checkContent(root.string());
    EXPECT_NE(all(r).find(f.mentions), std::string::npos) << f.what << " is not reported:\n" << all(r);
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(, LoadedSceneFault, ::testing::ValuesIn(kLoadedFaults), [](const auto& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

TEST(ContentCheck, AFolderThatIsNotThereIsAProblem) {
    game::ContentReport r = game::checkContent("/nonexistent/cobblemoor-content");
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_NE(r.problems[0].find("not a folder"), std::string::npos);
}

}  // namespace
