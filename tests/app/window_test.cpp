// What a player sees: under a display (Xvfb in the test command) the game walks from the menu to
// the city in a real window, and the screenshot shows the world and the balance labels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <stb_image.h>

namespace {

namespace fs = std::filesystem;

TEST(Window, MenuToCityScreenshotShowsTheWorld) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    fs::path dir = fs::temp_directory_path() / ("cm-window-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path script = dir / "to_city.scn", shot = dir / "city.png";
    std::ofstream(script) << R"(
wait 2
expect scene Menu
click MenuCanvas/Play
wait 2
click Canvas2/Modes/FreeDrive
wait 2
expect scene loadingmap
wait 9.5s
expect scene Map
wait 30
click ShopCanvas/FirstAnim/Go
wait 7s
axis Vertical 1
wait 1s
axis Vertical 0
wait 30
expect static Money.money >= 200
)";
    // The desktop's GL and D-Bus libraries leak at exit; memory errors are still caught.
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 " + std::string(COBBLE_GAME_BINARY) + " --window --quiet --data-dir - --script " + script.string() +
                      " --screenshot " + shot.string() + " > " + (dir / "out.txt").string() + " 2>&1";
    int status = std::system(cmd.c_str());
    std::ifstream outFile(dir / "out.txt");
    std::string out((std::istreambuf_iterator<char>(outFile)), {});
    ASSERT_EQ(status, 0) << out;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.string().c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << out;
    // Many distinct colours (sky, ground, buildings, the player, coins, labels), not a blank frame.
    std::set<int> colours;
    long bright = 0;
    for (int i = 0; i < w * h; i += 7) {
        int r = px[i * 3], g = px[i * 3 + 1], b = px[i * 3 + 2];
        colours.insert((r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
        bright += r + g + b > 60;
    }
    // The coin label in the top left is gold on a dark strip: look for gold pixels there.
    int gold = 0;
    for (int y = 0; y < h / 6; ++y)
        for (int x = 0; x < w / 5; ++x) {
            const unsigned char* p = px + (y * w + x) * 3;
            gold += p[0] > 200 && p[1] > 150 && p[2] < 110;
        }
    stbi_image_free(px);
    EXPECT_GT(colours.size(), 60u);
    EXPECT_GT(bright, w * h / 7 / 2);
    EXPECT_GT(gold, 20) << "the coin balance label is drawn";
    fs::remove_all(dir);
}

}  // namespace
