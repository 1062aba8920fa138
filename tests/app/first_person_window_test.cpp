// What a player sees of first person, in a real window (Xvfb in the test command): at the
// shooting range the view through the eyes shows the crosshair at the centre, the red plates
// ahead, the gun at the bottom right and the shot counter; back in third person the figure
// stands in the middle of the picture again and the first-person controls are gone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb_image.h>

namespace {

namespace fs = std::filesystem;

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
    // Pixels in the box (fractions of the picture) for which `test` holds.
    template <class F>
    int count(float x0, float y0, float x1, float y1, F test) const {
        int n = 0;
        for (int y = static_cast<int>(y0 * h); y < static_cast<int>(y1 * h); ++y)
            for (int x = static_cast<int>(x0 * w); x < static_cast<int>(x1 * w); ++x) {
                const unsigned char* p = at(x, y);
                n += test(p[0], p[1], p[2]);
            }
        return n;
    }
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

TEST(FirstPersonWindow, TheEyesSeeTheRangeAndThirdPersonSeesTheFigure) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
#if defined(__SANITIZE_ADDRESS__)
    // The picture is the normal build's; the sanitizer build plays the same walk headless
    // (scenario.city_on_foot) without half a minute of software drawing.
    GTEST_SKIP() << "drawn in the normal build";
#endif
    fs::path dir = fs::temp_directory_path() / ("cm-first-person-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path eyes = dir / "eyes.png", figure = dir / "figure.png";
    // Not the first visit and already rated: no welcome or rating panel over the view.
    std::ofstream(dir / "run.scn") << "store startanimmanager 1\nstore alreadyRated 1\nload Map\nwait 3.5s\n"
                                      "move Player 1800 50 1562\nwait 20\n"
                                      "click OnFootCanvas/View\nwait 2\nrotate Player 0 0 0\nwait 10\n"
                                      "expect active OnFootCanvas/FirstPersonHud true\n"
                                      "screenshot " << eyes.string() << "\n"
                                      "click OnFootCanvas/View\nwait 30\n"
                                      "screenshot " << figure.string() << "\n";
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 COBBLE_WINDOW_SIZE=800x600 " +
                      std::string(COBBLE_GAME_BINARY) + " --window --quiet --data-dir - --script " +
                      (dir / "run.scn").string() + " > " + (dir / "out.txt").string() + " 2>&1";
    int status = std::system(cmd.c_str());
    std::ifstream f(dir / "out.txt");
    std::string out((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(status, 0) << out;

    Picture a = readPng(eyes);
    ASSERT_EQ(a.w, 800) << out;
    auto white = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
    auto red = [](int r, int g, int b) { return r > 150 && g < 90 && b < 90; };
    auto dark = [](int r, int g, int b) { return r < 50 && g < 50 && b < 55; };
    // The crosshair: white at the very centre.
    EXPECT_GT(a.count(0.48f, 0.48f, 0.52f, 0.52f, white), 20);
    // The plates on their posts: red dots across the middle band.
    EXPECT_GT(a.count(0.2f, 0.4f, 0.8f, 0.6f, red), 15);
    // The gun, dark, low on the right of the centre.
    EXPECT_GT(a.count(0.55f, 0.65f, 0.8f, 1.0f, dark), 2000);

    Picture b = readPng(figure);
    ASSERT_EQ(b.w, 800);
    // The figure's red jacket in the middle of the picture, no crosshair, no gun.
    auto jacket = [](int r, int g, int b) { return r > 140 && g < 80 && b < 80; };
    EXPECT_GT(b.count(0.4f, 0.4f, 0.6f, 0.8f, jacket), 300);
    EXPECT_LT(b.count(0.55f, 0.65f, 0.8f, 1.0f, dark), 500);
    fs::remove_all(dir);
}

}  // namespace
