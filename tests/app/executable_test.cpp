// The executable on bad input: a broken scene file or an unknown scene is refused with a message
// naming what and where, and the process exits cleanly with a non-zero status.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Starts the real game binary through the shell and judges it from outside, by its exit status and
// by what it printed. runGame folds both into a GameRun; the tests write their broken input to the
// temporary folder, run the game on it and look for the message that names the fault.
struct GameRun {
    int status;
    std::string output;
};

GameRun runGame(const std::string& args) {
    // popen reads standard output only, so standard error is joined to it to catch the messages.
    // The arguments pass through the shell as they stand.
    std::string cmd = std::string(COBBLE_GAME_BINARY) + " --headless --quiet --data-dir - " + args + " 2>&1";
    GameRun r{0, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) r.output += buf;
    // Waits for the process to end, so it comes after the output has been read to its end.
    int st = p ? ::pclose(p) : -1;
    // A death by signal becomes 128 plus the signal's number, as shells report it: signal 11 gives
    // 139.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

struct BrokenContent {
    const char* what;
    const char* sceneText;
    const char* mentions;
};

TEST(Executable, BrokenSceneFilesAreRefusedCleanly) {
    const BrokenContent cases[] = {
        {"bad JSON", R"({"objects": [ {"name": )", "scenes/bad.json: bad JSON"},
        {"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "Hoverboard"}]}]})", "Hoverboard"},
        {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Money_kanchox", "Voski": 1}]}]})", "object 'A': component Money_kanchox: unknown field \"Voski\""},
        {"dangling reference", R"({"objects": [{"name": "A", "components": [{"type": "Money_kanchox", "VoskiTxt": "HUD/Coins"}]}]})", "field 'VoskiTxt': no object at \"HUD/Coins\""},
    };
    fs::path root = fs::temp_directory_path() / ("cm-exe-" + std::to_string(::getpid()));
    for (const auto& c : cases) {
        // Each case starts from an empty folder, so nothing of the case before it can be read.
        fs::remove_all(root);
        fs::create_directories(root / "scenes");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the game starts.
        std::ofstream(root / "scenes.json") << R"({"first": "Bad", "scenes": {"Bad": "scenes/bad.json"}})";
        std::ofstream(root / "scenes" / "bad.json") << c.sceneText;
        GameRun r = runGame("--content " + root.string() + " --frames 1");
        EXPECT_NE(r.status, 0) << c.what;
        EXPECT_LT(r.status, 128) << c.what << ": the process must not die from a signal";
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.what << ": " << r.output;
    }
    fs::remove_all(root);
}

TEST(Executable, UnknownSceneNameIsRefused) {
    GameRun r = runGame("--scene Atlantis --frames 1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("Scene 'Atlantis' is not a known scene"), std::string::npos) << r.output;
}

TEST(Executable, FailedExpectationNamesTheLineAndTheValues) {
    fs::path script = fs::temp_directory_path() / ("cm-exe-" + std::to_string(::getpid()) + ".scn");
    // The expectation is the script's third line, hence ":3:" in the message. Money is 0 there, so
    // 5 cannot match.
    std::ofstream(script) << "load Map\nwait 2\nexpect static Money.money == 5\n";
    GameRun r = runGame("--script " + script.string());
    fs::remove(script);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(":3: expect static Money.money == 5"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Money.money is 0"), std::string::npos) << r.output;
}

}  // namespace
