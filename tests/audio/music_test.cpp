// The music across scenes and the footstep player.

#include "platform/audio/music.h"

#include <gtest/gtest.h>

#include "platform/audio/audio_source.h"
#include "platform/audio/footsteps.h"
#include "platform/core/engine.h"

namespace cm {
namespace {

// Drives the music through a real engine, with scene changes imitated by swapping one object.
// scene() destroys the last "Sound" object, makes another whose SceneMusic names the wanted tune,
// and runs one frame so the change is noticed. seconds() then lets the fade move on in frames of
// 0.1 s, and the tests read the result from the engine's MusicPlayer and the AudioSource on its
// object. The footstep test stands apart, with its own engine and no frames run: it calls Step
// directly and reads the source after each call.
class Music : public ::testing::Test {
protected:
    Music() {
        engine.log.echo = false;
        registerAudioTypes(engine.types);
    }
    // A scene whose tune is `clip`: the objects of the last one go, as a scene load does.
    void scene(const std::string& clip) {
        if (current) engine.destroy(*current);
        current = &engine.createObject("Sound");
        auto& m = current->addComponent<SceneMusic>();
        m.clip = clip;
        m.volume = 0.5f;
        m.fadeSeconds = 1;
        engine.runFrame(0.1f);
    }
    void seconds(float s) {
        // The small slack absorbs rounding in the summed 0.1f steps, so seconds(0.5f) runs five
        // frames and not a sixth.
        for (float t = 0; t < s - 1e-4f; t += 0.1f) engine.runFrame(0.1f);
    }
    MusicPlayer& player() { return MusicPlayer::of(engine); }
    AudioSource& source() { return *player().object().getComponent<AudioSource>(); }

    Engine engine;
    SceneObject* current = nullptr;
};

TEST_F(Music, TheFirstTuneFadesInAndLoopsOnTheMusicVolume) {
    scene("music_menu");
    EXPECT_EQ(player().playing(), "music_menu");
    EXPECT_TRUE(source().music);
    EXPECT_TRUE(source().loop);
    // One 0.1 s frame of a 1 s fade towards 0.5 is about 0.05, so 0.2 leaves room and still rules
    // out a start at full volume.
    EXPECT_LT(source().volume, 0.2f) << "fading in";
    seconds(1.2f);
    EXPECT_FLOAT_EQ(source().volume, 0.5f);
    EXPECT_TRUE(player().object().survivesLoads());
}

TEST_F(Music, TheSameTunePlaysOnAndAnotherFadesTheOldOneOut) {
    scene("music_menu");
    seconds(2);
    const int plays = source().playCount();
    scene("music_menu");   // the loading screen
    seconds(2);
    EXPECT_EQ(source().playCount(), plays) << "not started again";
    EXPECT_FLOAT_EQ(source().volume, 0.5f);

    scene("music_city");
    EXPECT_EQ(player().playing(), "music_menu") << "the old tune fades out first";
    seconds(0.5f);
    // scene() ran one frame and seconds() five, so 0.6 s of the 1 s fade has gone: 0.5 * (1 - 0.6)
    // = 0.2.
    EXPECT_NEAR(source().volume, 0.2f, 0.06f);
    seconds(0.6f);
    EXPECT_EQ(player().playing(), "music_city");
    EXPECT_EQ(source().playCount(), plays + 1) << "from its beginning";
    seconds(1.2f);
    EXPECT_FLOAT_EQ(source().volume, 0.5f);
    EXPECT_EQ(engine.findComponents<MusicPlayer>().size(), 1u) << "one player for every scene";
}

TEST_F(Music, NoTuneFadesToSilenceAndFadesGoOnWhilePaused) {
    scene("music_city");
    seconds(2);
    // Time stops before the tune is taken away, so a fade that counted scaled time would never
    // end.
    engine.setTimeScale(0);
    scene("");
    seconds(1.2f);
    EXPECT_EQ(player().playing(), "");
    EXPECT_FALSE(source().isPlaying());
}

TEST(Footsteps, EachStepPlaysTheNextClipALittleVaried) {
    Engine engine;
    engine.log.echo = false;
    SceneObject& o = engine.createObject("Character");
    AudioSource& s = o.addComponent<AudioSource>();
    Footsteps& f = o.addComponent<Footsteps>();
    f.source.reset(&s);
    f.clips = {"a", "b", "c"};
    f.volume = 0.5f;
    std::vector<std::string> clips;
    // The starting values lie outside the expected pitches, so the first step replaces both.
    float lowest = 10, highest = 0;
    for (int i = 0; i < 30; ++i) {
        f.Step(1);
        clips.push_back(s.clip);
        lowest = std::min(lowest, s.pitch);
        highest = std::max(highest, s.pitch);
        EXPECT_NEAR(s.volume, 0.5f, 0.5f * f.volumeVariation + 1e-4f);
    }
    EXPECT_EQ(s.playCount(), 30);
    EXPECT_EQ(f.steps(), 30);
    EXPECT_EQ((std::vector<std::string>{clips[0], clips[1], clips[2], clips[3]}),
              (std::vector<std::string>{"a", "b", "c", "a"}));
    EXPECT_GE(lowest, 1 - f.pitchVariation);
    EXPECT_LE(highest, 1 + f.pitchVariation);
    // Pitches may span twice pitchVariation, from 1 - v to 1 + v; the 30 steps must cover more
    // than half of that.
    EXPECT_GT(highest - lowest, f.pitchVariation) << "the pitch varies";

    f.Step(2);
    // Loudness 2 doubles the 0.5 to about 1; the bound of 0.8 leaves room for the variation.
    EXPECT_GT(s.volume, 0.8f) << "a harder step is louder";
    f.Step(0);
    EXPECT_EQ(f.steps(), 31) << "no loudness, no step";
    f.source.reset();
    f.Step(1);
    EXPECT_EQ(s.playCount(), 31) << "no source, no sound, no error";
}

}  // namespace
}  // namespace cm
