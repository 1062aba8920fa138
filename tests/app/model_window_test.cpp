// What a player sees of the models and the UI that moves: in a real window (Xvfb in the test
// command) the city's player swings its legs while it walks and stands still while it stands,
// and the prize wheel turns under its pointer during a spin and stops on the prize it pays.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb_image.h>

namespace {

namespace fs = std::filesystem;

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

Picture readPng(const fs::path& file) {
    Picture p;
    int n = 0;
    unsigned char* px = stbi_load(file.string().c_str(), &p.w, &p.h, &n, 3);
    if (px) {
        p.rgb.assign(px, px + static_cast<size_t>(p.w) * p.h * 3);
        stbi_image_free(px);
    }
    return p;
}

struct GameRun {
    fs::path dir;
    std::string out;
    GameRun(const char* name) {
        dir = fs::temp_directory_path() / ("cm-" + std::string(name) + "-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~GameRun() { fs::remove_all(dir); }
    // Runs the game in a window with `script` (the screenshots go to dir/<name>.png).
    int run(const std::string& script, const std::string& extra = "--quiet") {
        std::ofstream(dir / "run.scn") << script;
        std::string cmd = "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 " + std::string(COBBLE_GAME_BINARY) +
                          " --window --data-dir - " + extra + " --script " + (dir / "run.scn").string() +
                          " > " + (dir / "out.txt").string() + " 2>&1";
        int status = std::system(cmd.c_str());
        std::ifstream f(dir / "out.txt");
        out.assign((std::istreambuf_iterator<char>(f)), {});
        return status;
    }
    std::string shot(const char* name) const { return (dir / (std::string(name) + ".png")).string(); }
};

// The pixels of the player's trousers (character 1's jeans) in the middle of the view.
std::vector<bool> trouserMask(const Picture& p) {
    std::vector<bool> mask;
    for (int y = p.h / 3; y < p.h * 5 / 6; ++y)
        for (int x = p.w * 2 / 5; x < p.w * 3 / 5; ++x) {
            const unsigned char* c = p.at(x, y);
            mask.push_back(c[2] > c[0] + 25 && c[2] > c[1] + 15 && c[2] > 50 && c[0] < 110);
        }
    return mask;
}

int differing(const std::vector<bool>& a, const std::vector<bool>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

int count(const std::vector<bool>& m) {
    int n = 0;
    for (bool b : m) n += b;
    return n;
}

// Without pedestrians: one in jeans walking past behind the player would count as a moving leg.
TEST(ModelWindow, ThePlayersLegsMoveWhileWalkingAndNotWhileStanding) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    GameRun g("walk");
    int status = g.run(R"(
load Map
wait 1
active Pedestrians false
wait 29
click ShopCanvas/FirstAnim/Go
wait 10
active ShopCanvas/StartAnimPanel false
active ShopCanvas/RatePanel false
wait 60
screenshot )" + g.shot("stand1") + R"(
wait 9
screenshot )" + g.shot("stand2") + R"(
axis Vertical 1
wait 45
screenshot )" + g.shot("walk1") + R"(
wait 9
screenshot )" + g.shot("walk2") + R"(
axis Vertical 0
)");
    ASSERT_EQ(status, 0) << g.out;
    auto s1 = trouserMask(readPng(g.shot("stand1"))), s2 = trouserMask(readPng(g.shot("stand2")));
    auto w1 = trouserMask(readPng(g.shot("walk1"))), w2 = trouserMask(readPng(g.shot("walk2")));
    ASSERT_GT(count(s1), 150) << "the player's legs are in view";
    ASSERT_GT(count(w1), 150) << "the player's legs are in view while walking";
    EXPECT_LT(differing(s1, s2), 10) << "standing: the idle clip keeps the legs still";
    EXPECT_GT(differing(w1, w2), 60) << "walking: the walk clip swings the legs";
    std::printf("legs: %d and %d pixels; %d differ standing, %d walking\n", count(s1), count(w1), differing(s1, s2),
                differing(w1, w2));
}

// Segment colours from the wheel's file, and the segment whose colour is nearest to a pixel.
struct Wheel {
    std::vector<std::array<int, 3>> colours;
    Wheel() {
        std::ifstream f(fs::path(COBBLE_SOURCE_DIR) / "content/common/fortune.json");
        auto doc = nlohmann::json::parse(f, nullptr, true, true);
        for (const auto& panel : doc["objects"][0]["children"][0]["children"])
            if (panel["name"] == "Wheel")
                for (const auto& seg : panel["children"])
                    if (std::string(seg["name"]).rfind("Segment", 0) == 0)
                        for (const auto& c : seg["components"])
                            if (c["type"] == "Panel")
                                colours.push_back({static_cast<int>(std::lround(c["color"][0].get<double>() * 255)),
                                                   static_cast<int>(std::lround(c["color"][1].get<double>() * 255)),
                                                   static_cast<int>(std::lround(c["color"][2].get<double>() * 255))});
    }
    // The segment under the pointer: just inside the rim, straight below the pointer's tip. The
    // panel fills the window below the banner's 64-pixel strip; the wheel sits 160 left of its
    // middle and 14 below it, 210 across.
    int underPointer(const Picture& p) const {
        const unsigned char* c = p.at(p.w / 2 - 160, (p.h + 64) / 2 + 14 - 190);
        int best = -1, bestDistance = 1 << 30;
        for (size_t i = 0; i < colours.size(); ++i) {
            int d = 0;
            for (int k = 0; k < 3; ++k) d += (colours[i][k] - c[k]) * (colours[i][k] - c[k]);
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(i);
            }
        }
        return bestDistance < 30 * 30 * 3 ? best : -1;
    }
};

TEST(ModelWindow, ThePrizeWheelTurnsDuringASpinAndStopsOnThePrizePaid) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    Wheel wheel;
    ASSERT_EQ(wheel.colours.size(), 12u);
    GameRun g("wheel");
    int status = g.run(R"(
wait 5
active FortuneCanvas/FortunePanel true
wait 5
screenshot )" + g.shot("rest") + R"(
click FortuneCanvas/FortunePanel/SpinButton
wait 0.5s
screenshot )" + g.shot("early") + R"(
wait 0.4s
screenshot )" + g.shot("later") + R"(
wait 16s
screenshot )" + g.shot("end") + R"(
)", "--seed 7 --verbose");   // the prize line is a diagnostic one
    ASSERT_EQ(status, 0) << g.out;
    int rest = wheel.underPointer(readPng(g.shot("rest")));
    int early = wheel.underPointer(readPng(g.shot("early")));
    int later = wheel.underPointer(readPng(g.shot("later")));
    int end = wheel.underPointer(readPng(g.shot("end")));
    EXPECT_EQ(rest, 0) << "at rest segment 0 is under the pointer";
    ASSERT_GE(early, 0);
    ASSERT_GE(later, 0);
    EXPECT_NE(early, later) << "the wheel turns during the spin";
    // The spin logs the prize it pays: "Prize: N", N being the code of the segment it stops on
    // (the wheel's codes are 1 to 12 in segment order).
    size_t at = g.out.find("Prize: ");
    ASSERT_NE(at, std::string::npos) << g.out;
    int code = std::atoi(g.out.c_str() + at + 7);
    EXPECT_EQ(end + 1, code) << "the wheel stops on the segment whose prize it pays";
}

}  // namespace
