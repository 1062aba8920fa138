#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tools/soundgen/sounds.h"

namespace soundgen {
namespace {

const std::string kSounds = std::string(COBBLE_SOURCE_DIR) + "/content/sounds/";

// A short tune whose end rings on into its start: a pad held over the last beat, a bell through
// an echo on the last eighth, a kick on the first beat.
Score tuneThatRingsOver() {
    Score s;
    s.beatsPerMinute = 120;
    s.beats = 8;
    s.notes = {{Instrument::Kick, 0, 0.2, 0, 1},
               {Instrument::Pad, 6, 2.5, 60, 1},
               {Instrument::Bell, 7.5, 0.4, 79, 1},
               {Instrument::Bass, 3, 1, 36, 1}};
    s.parts = {{Instrument::Kick, 1, 0}, {Instrument::Pad, 1, 0}, {Instrument::Bell, 1, 0.5f}, {Instrument::Bass, 1, 0}};
    return s;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b, size_t bOffset) {
    float most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::fabs(a[i] - b[bOffset + i]));
    return most;
}

TEST(MusicLoops, ALoopSoundsLikeTheMusicGoingOnAcrossItsEnd) {
    const Score score = tuneThatRingsOver();
    const int rate = 8000;
    Buffer loop = renderLoop(score, rate);
    Buffer goingOn = renderLaps(score, rate, 3);
    ASSERT_EQ(loop.size(), static_cast<size_t>(4 * rate)) << "8 beats at 120 a minute";
    // The second lap of three, which has the first lap's tails in its start.
    EXPECT_LT(largestDifference(loop.samples, goingOn.samples, loop.size()), 1e-4f);

    // The fixture is one that can tell: a lap rendered on its own, tails cut off at the end and
    // missing from the start, is not the music going on.
    Buffer once = renderLaps(score, rate, 1);
    once.samples.resize(loop.size());
    EXPECT_GT(largestDifference(once.samples, goingOn.samples, loop.size()), 0.02f);
}

TEST(MusicLoops, AnEchoOnALoopCarriesTheEndIntoTheStart) {
    Buffer b(1000, 1000, true);
    b.samples[990] = 1;   // a click near the end
    echo(b, 0.1, 0.5f, 1.0f, 20000);
    float start = 0;
    for (size_t i = 0; i < 200; ++i) start = std::max(start, std::fabs(b.samples[i]));
    EXPECT_GT(start, 0.1f) << "the click's echoes, 0.1 s later, are at the start";
}

TEST(MusicLoops, TheMusicFilesAreWholeLoopsOfTheirTunes) {
    struct Case {
        const char* file;
        Score score;
    } cases[] = {{"music_menu.wav", menuMusic()}, {"music_city.wav", cityMusic()}};
    for (const auto& c : cases) {
        Buffer b;
        std::string error;
        ASSERT_TRUE(readWav(kSounds + c.file, b, error)) << error;
        EXPECT_EQ(b.rate, kMusicRate) << c.file;
        const double samplesPerBeat = c.score.secondsPerBeat() * b.rate;
        EXPECT_EQ(samplesPerBeat, std::floor(samplesPerBeat)) << c.file << ": a beat is a whole number of samples";
        EXPECT_EQ(static_cast<double>(b.size()), c.score.beats * samplesPerBeat) << c.file << ": exactly its bars";
        // The step from the last sample to the first is one the music takes anyway.
        std::vector<float> steps;
        for (size_t i = 0; i + 1 < b.size(); ++i) steps.push_back(std::fabs(b.samples[i + 1] - b.samples[i]));
        std::sort(steps.begin(), steps.end());
        float seam = std::fabs(b.samples.front() - b.samples.back());
        EXPECT_LE(seam, steps[steps.size() * 999 / 1000]) << c.file;
        float peak = 0;
        for (float s : b.samples) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.5f) << c.file;
        EXPECT_LT(peak, 0.99f) << c.file << ": never clipped";
    }
}

TEST(SoundEffects, EveryEffectStartsAndEndsInSilenceAndIsHeard) {
    for (const char* name : {"ui_press.wav", "ui_open.wav", "ui_close.wav", "step_1.wav", "step_2.wav", "step_3.wav",
                             "step_4.wav"}) {
        Buffer b;
        std::string error;
        ASSERT_TRUE(readWav(kSounds + name, b, error)) << error;
        ASSERT_GT(b.size(), 1000u) << name;
        EXPECT_LT(std::fabs(b.samples.back()), 0.002f) << name << " ends on a click";
        EXPECT_LT(std::fabs(b.samples.front()), 0.05f) << name;
        float peak = 0;
        for (float s : b.samples) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.3f) << name;
        EXPECT_LT(peak, 0.99f) << name;
        EXPECT_LT(b.seconds(), 0.3) << name << ": an effect is short";
    }
}

TEST(SoundFiles, AWavFileReadsBackAndOtherFilesAreRefused) {
    auto dir = std::filesystem::path(::testing::TempDir()) / ("soundgen-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Buffer b(22050, 5, false);
    b.samples = {0, 0.5f, -0.5f, 1.5f, -1};
    std::string error;
    ASSERT_TRUE(writeWav((dir / "a.wav").string(), b, error)) << error;
    Buffer back;
    ASSERT_TRUE(readWav((dir / "a.wav").string(), back, error)) << error;
    EXPECT_EQ(back.rate, 22050);
    ASSERT_EQ(back.size(), 5u);
    const float expected[] = {0, 0.5f, -0.5f, 1, -1};   // held to -1..1
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(back.samples[i], expected[i], 1.0f / 32767) << i;

    std::ofstream(dir / "b.wav") << "not a sound at all";
    EXPECT_FALSE(readWav((dir / "b.wav").string(), back, error));
    EXPECT_NE(error.find("not a WAV file"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace soundgen
