/*
 * Drives the mixer without a sound device and judges it by the loudness of what it renders. A test
 * changes a source or an engine setting, calls update() to hand that state to the mixer, then
 * pulls frames through rms(), which also moves playback forward. Level changes glide, so a short
 * block is usually rendered and dropped before measuring. Levels are mostly compared with one
 * measured earlier in the same test. The last tests check clip names, generated clips and the
 * distance curve without mixing.
 */
#include "frontend/audio_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"

namespace cm {
namespace {

// A mixer with no device, fed straight from a few sources.
class Mixing : public ::testing::Test {
protected:
    Mixing() { engine.log.echo = false; }

    // The component belongs to an object of the engine, and `sources` keeps a plain pointer to it.
    // That list is what update() passes on, so a source made another way would not be heard.
    AudioSource& source(const std::string& clip, Vec3 at = {}) {
        SceneObject& o = engine.createObject("sound");
        o.transform().setPosition(at);
        AudioSource& s = o.addComponent<AudioSource>();
        s.clip = clip;
        sources.push_back(&s);
        return s;
    }
    void update() { mixer.update(engine, sources, listener, Quat{}); }
    // Left and right RMS over `frames` frames.
    std::pair<float, float> rms(int frames) {
        // The output is interleaved stereo, two floats a frame. At the 48000 frames a second these
        // tests count with, 2400 frames are 0.05 s, so the argument also decides how far the clips
        // move on.
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        mixer.mix(out.data(), frames);
        double l = 0, r = 0;
        for (int i = 0; i < frames; ++i) {
            l += out[2 * i] * out[2 * i];
            r += out[2 * i + 1] * out[2 * i + 1];
        }
        return {static_cast<float>(std::sqrt(l / frames)), static_cast<float>(std::sqrt(r / frames))};
    }

    Engine engine;
    AudioMixer mixer;
    std::vector<AudioSource*> sources;
    Vec3 listener{};
};

TEST_F(Mixing, APlayingSourceIsHeardAndAStoppedOneIsNot) {
    AudioSource& s = source("hum");
    update();
    EXPECT_EQ(rms(2400).first, 0) << "not playing yet";
    s.play();
    // The mixer learns of play() and stop() at the next update(), so each change is followed by
    // one before anything is measured.
    update();
    float playing = rms(4800).first;
    EXPECT_GT(playing, 0.05f);
    s.stop();
    update();
    rms(256);   // the fade out
    EXPECT_LT(rms(2400).first, 1e-4f);
}

TEST_F(Mixing, VolumeAndTheGlobalVolumeScaleTheLevel) {
    AudioSource& s = source("hum");
    s.loop = true;
    s.play();
    update();
    float full = rms(4800).first;
    s.volume = 0.5f;
    update();
    // About 11 ms are thrown away while the gain glides to its new value; measuring them would mix
    // the old level into the result.
    rms(512);
    EXPECT_NEAR(rms(4800).first, full * 0.5f, full * 0.05f);
    engine.audioVolume = 0;
    update();
    rms(512);
    EXPECT_LT(rms(4800).first, 1e-4f);
}

// Under a full-screen advert (the engine suspended) nothing is heard; after it, all is as it was.
TEST_F(Mixing, AFullScreenAdvertSilencesEverything) {
    AudioSource& s = source("hum");
    s.loop = true;
    s.play();
    update();
    rms(512);
    const float full = rms(4800).first;
    ASSERT_GT(full, 0.05f);
    bool advertUp = true;
    // The suspender holds a reference to advertUp, so flipping the variable suspends or resumes
    // the engine with no further call, though the mixer sees it at the next update().
    engine.addSuspender([&] { return advertUp; });
    update();
    rms(512);
    EXPECT_LT(rms(4800).first, 1e-4f);
    advertUp = false;
    update();
    rms(512);
    EXPECT_NEAR(rms(4800).first, full, full * 0.05f);
}

TEST_F(Mixing, AOneShotClipEndsAndAHigherPitchEndsSooner) {
    AudioSource& s = source("beep");   // 0.15 s
    s.play();
    update();
    EXPECT_GT(rms(2400).first, 0.01f);              // 0.05 s in
    EXPECT_GT(rms(2400).first, 0.01f);              // 0.10 s in
    // With this block 9600 frames have passed, which is 0.2 s and beyond the clip's 0.15 s, so its
    // voice must be gone.
    rms(4800);
    EXPECT_EQ(mixer.activeVoices(), 0) << "a one-shot stops at its end";
    EXPECT_LT(rms(2400).first, 1e-6f);

    s.pitch = 2;
    s.play();   // plays again from the start
    update();
    EXPECT_EQ(mixer.activeVoices(), 1);
    // At double pitch 0.15 s of clip last 0.075 s, or 3600 frames. 3700 frames go just past that,
    // but would fall well short at normal pitch.
    rms(3700);  // 0.077 s: past the end at double speed
    EXPECT_EQ(mixer.activeVoices(), 0);
}

TEST_F(Mixing, ALoopingClipKeepsPlaying) {
    AudioSource& s = source("beep");
    s.loop = true;
    s.play();
    update();
    for (int i = 0; i < 10; ++i) rms(4800);   // a whole second, far past the clip's length
    EXPECT_EQ(mixer.activeVoices(), 1);
    // 7200 frames are 0.15 s, one full length of the clip, so a quiet stretch of the beep can't
    // decide the result.
    EXPECT_GT(rms(7200).first, 0.01f);
}

TEST_F(Mixing, ThreeDSourcesFadeWithDistanceAndPanToTheirSide) {
    // The listener sits at the origin with no rotation, so +x is its right. A spatialBlend of 1
    // lets the position decide the level and the side.
    AudioSource& near = source("hum", {2, 0, 0});
    near.spatialBlend = 1;
    near.loop = true;
    near.minDistance = 1;
    near.maxDistance = 50;
    near.play();
    update();
    auto [l, r] = rms(9600);
    EXPECT_GT(r, l * 2) << "a source on the right is louder on the right";

    near.transform().setPosition({20, 0, 0});
    update();
    rms(1024);
    auto [l2, r2] = rms(9600);
    EXPECT_LT(r2, r * 0.5f) << "farther is quieter";

    // Straight ahead the sound favours neither side, and a distance of 80 lies beyond the
    // maxDistance of 50, so both channels must fall silent.
    near.transform().setPosition({0, 0, 80});
    update();
    rms(1024);
    auto [l3, r3] = rms(9600);
    EXPECT_LT(l3 + r3, 1e-4f) << "past maxDistance nothing is heard";
}

TEST_F(Mixing, AnUnknownClipIsSilentAndWarnedAboutOnce) {
    AudioSource& s = source("no-such-clip");
    s.play();
    update();
    // The second update meets the same unknown clip again; the warning must still be logged just
    // once.
    update();
    EXPECT_EQ(rms(2400).first, 0);
    int warnings = 0;
    for (const auto& line : engine.log.lines())
        if (line.text.find("no clip 'no-such-clip'") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
}

TEST_F(Mixing, AClipFileInContentBeatsTheGeneratedOne) {
    auto dir = std::filesystem::path(::testing::TempDir()) / "cobble-sounds";
    std::filesystem::create_directories(dir / "sounds");
    // A 16-bit mono WAV holding a constant level: 0.1 s at 8 kHz.
    std::ofstream f(dir / "sounds" / "hum.wav", std::ios::binary);
    // These helpers write the bytes as they lie in memory, which matches the WAV format on a
    // little-endian machine.
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t n = 800;
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus 800 x 2
    // bytes of samples, 1636 in all.
    f.write("RIFF", 4); u32(36 + n * 2); f.write("WAVE", 4);
    // The fields are the chunk size, PCM, one channel, the rate, bytes a second (8000 x 2), bytes
    // a frame and bits a sample. The byte rate and frame size must agree with the others.
    f.write("fmt ", 4); u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    f.write("data", 4); u32(n * 2);
    // The sign flips at each sample while the size stays at 8000, about a quarter of full scale,
    // so the level is steady.
    for (uint32_t i = 0; i < n; ++i) u16(static_cast<uint16_t>(i % 2 ? 8000 : -8000));
    // Closing flushes the stream; the mixer opens the file itself and could otherwise find it
    // incomplete.
    f.close();
    mixer.setContentDir(dir.string());
    const AudioClip* c = mixer.clip("hum");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->frames(), n) << "kept at its own rate";
    EXPECT_EQ(c->rate, 8000);

    // It lasts its 0.1 s at the mixer's rate: heard 0.09 s in, over by 0.11 s.
    AudioSource& s = source("hum");
    s.play();
    update();
    EXPECT_GT(rms(4320).first, 0.1f);
    rms(960);
    EXPECT_EQ(mixer.activeVoices(), 0);
}

// A loop at half the mixer's rate (as the music is written) plays on across its end with no
// step: the last sample leads into the first, as anywhere else in the clip.
TEST_F(Mixing, ALoopAtItsOwnRatePlaysAcrossItsEndWithoutAStep) {
    // The process id keeps test runs going on at the same time out of each other's folder, which
    // is removed at the end.
    auto dir = std::filesystem::path(::testing::TempDir()) / ("cobble-loop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sounds");
    // 30 whole periods of 400 Hz at 24 kHz, starting away from zero so a gap or a jump would show.
    const uint32_t n = 1800, rate = 24000;
    std::ofstream f(dir / "sounds" / "tone.wav", std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4); u32(36 + n * 2); f.write("WAVE", 4);
    f.write("fmt ", 4); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    f.write("data", 4); u32(n * 2);
    for (uint32_t i = 0; i < n; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(16000 * std::cos(2 * kPi * 400 * i / rate)))));
    f.close();
    mixer.setContentDir(dir.string());
    AudioSource& s = source("tone");
    s.loop = true;
    s.play();
    update();
    std::vector<float> out(2 * 48000);
    mixer.mix(out.data(), 48000);   // a second: 13 times round the clip
    float steepest = 0;
    // Index i + 2 is the next sample of the left channel; i + 1 would compare left with right.
    for (size_t i = 2; i + 2 < out.size(); i += 2) steepest = std::max(steepest, std::fabs(out[i + 2] - out[i]));
    // A sine's steepest step is its angle per output frame times its amplitude: 0.0524 x 0.488,
    // about 0.0256. Dropping to zero at the loop point, where the cosine peaks, would be a step of
    // about 0.49.
    const float smooth = static_cast<float>(2 * kPi * 400 / 48000 * 16000 / 32767.0);   // the tone's own steepest step
    EXPECT_LT(steepest, smooth * 1.05f);
    // The lower bound catches silence or a tone played too slowly, which would pass the upper
    // bound.
    EXPECT_GT(steepest, smooth * 0.9f);
    std::filesystem::remove_all(dir);
}

TEST_F(Mixing, MusicAndEffectsFollowTheirOwnVolumesAndTheMaster) {
    // Each expected level is the master times the source's own group, both first held to 0..1. In
    // the last row 3 x -1 becomes 1 x 0 = 0 for the music, and 3 x 2 becomes 1 x 1 = 1 for the
    // effects.
    struct Case {
        const char* shows;
        float master, music, effects;
        float musicLevel, effectsLevel;   // of the full level
    } cases[] = {
        {"all at full", 1, 1, 1, 1, 1},
        {"music down leaves the effects", 1, 0.5f, 1, 0.5f, 1},
        {"effects off leaves the music", 1, 1, 0, 1, 0},
        {"the master scales both", 0.5f, 1, 0.5f, 0.5f, 0.25f},
        {"master off silences all", 0, 1, 1, 0, 0},
        {"out of range is held to 0..1", 3, -1, 2, 0, 1},
    };
    AudioSource& tune = source("hum");
    tune.music = true;
    tune.loop = true;
    tune.play();
    AudioSource& effect = source("hum");
    effect.loop = true;
    effect.play();
    update();
    // Both sources loop the same clip, so one full level serves for both. The other source is
    // muted by its own volume, leaving the group levels under test untouched. The update() in here
    // also picks up new soundLevels.
    auto levelOf = [&](AudioSource& on, AudioSource& off) {
        off.volume = 0;
        on.volume = 1;
        update();
        rms(1024);   // the glide
        return rms(4800).first;
    };
    const float full = levelOf(tune, effect);
    ASSERT_GT(full, 0.05f);
    for (const auto& c : cases) {
        engine.soundLevels = {c.master, c.music, c.effects};
        EXPECT_NEAR(levelOf(tune, effect), full * c.musicLevel, full * 0.03f) << c.shows;
        EXPECT_NEAR(levelOf(effect, tune), full * c.effectsLevel, full * 0.03f) << c.shows;
    }
}

// A slash or a double dot rules a name out, even inside a word as in "x..y", and so does an empty
// name. Spaces and a single dot are accepted.
TEST(AudioClips, NamesThatCouldLeaveTheSoundsFolderAreNotFiles) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"hum", true},          {"coin pickup.wav", true}, {"../secret", false}, {"a/b", false},
                 {"/etc/passwd", false}, {"", false},               {"x..y", false}};
    for (const auto& c : cases) EXPECT_EQ(isSafeClipName(c.name), c.safe) << c.name;
}

TEST(AudioClips, GeneratedClipsExist) {
    for (const char* name : {"hum", "chime", "beep", "wind"}) {
        auto c = generateClip(name, AudioMixer::kRate);
        // This has to stop the test, because the lines below read through the result.
        ASSERT_TRUE(c) << name;
        EXPECT_GT(c->frames(), 1000u) << name;
        float peak = 0;
        for (float s : c->samples) peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.1f) << name;
        // The peak must be loud enough to hear and still within full scale, since a sample above 1
        // would clip.
        EXPECT_LE(peak, 1.0f) << name;
    }
    EXPECT_FALSE(generateClip("nothing", AudioMixer::kRate));
}

// The gain is 1 up to the minimum distance and 0 from the maximum on. At 2, between 1 and 100, it
// is 1/2 times 1 - (1/99) squared: the second factor takes the curve down to zero at the maximum.
TEST(AudioClips, DistanceGain) {
    struct Case {
        float d, expected;
    } cases[] = {{0, 1}, {1, 1}, {2, 0.5f * (1 - (1.0f / 99) * (1.0f / 99))}, {100, 0}, {150, 0}};
    for (const auto& c : cases) EXPECT_NEAR(distanceGain(c.d, 1, 100), c.expected, 1e-4f) << c.d;
}

}  // namespace
}  // namespace cm
