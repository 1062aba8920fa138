/*
 * Scenes hand their tune to one shared player, which stores the request and works towards it frame
 * by frame. A single source carries the sound, so tunes never overlap: the old one fades to zero
 * before the new one starts. The fade level is kept apart from the requested volume, and the two
 * are multiplied at the end of each frame.
 */
#include "platform/audio/music.h"

#include <algorithm>

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"

namespace cm {

void SceneMusic::onStart() { MusicPlayer::of(engine()).request(clip, volume, fadeSeconds); }

void SceneMusic::registerType(TypeRegistration<SceneMusic>& type) {
    type.field("clip", &SceneMusic::clip).field("volume", &SceneMusic::volume).field("fadeSeconds", &SceneMusic::fadeSeconds);
}

MusicPlayer& MusicPlayer::of(Engine& engine) {
    if (auto* p = engine.findComponent<MusicPlayer>()) return *p;
    SceneObject& o = engine.createObject("Music");
    engine.keepAcrossLoads(o);
    AudioSource& s = o.addComponent<AudioSource>();
    s.loop = true;
    s.music = true;
    s.volume = 0;
    return o.addComponent<MusicPlayer>();
}

AudioSource& MusicPlayer::source() {
    AudioSource* s = object().getComponent<AudioSource>();
    if (!s) s = &object().addComponent<AudioSource>();
    s->loop = true;
    s->music = true;
    return *s;
}

// During a fade-out this still names the old tune. The static empty string keeps the returned
// reference valid when nothing plays.
const std::string& MusicPlayer::playing() const {
    static const std::string none;
    const AudioSource* s = object().getComponent<AudioSource>();
    return s && s->isPlaying() ? s->clip : none;
}

void MusicPlayer::request(const std::string& clip, float volume, float fadeSeconds) {
    wanted_ = clip;
    wantedVolume_ = std::clamp(volume, 0.0f, 1.0f);
    fadeSeconds_ = std::max(fadeSeconds, 0.0f);
    AudioSource& s = source();
    // Nothing playing yet: the new tune starts now and fades in.
    if (!s.isPlaying() && !clip.empty()) {
        s.clip = clip;
        level_ = 0;
        s.volume = 0;
        s.play();
    }
}

void MusicPlayer::onEveryFrame() {
    AudioSource& s = source();
    // With a fade of 0.8 and a frame of 0.016 seconds the level moves 0.02, so a full fade takes
    // 50 frames; a zero fade finishes in one.
    const float step = fadeSeconds_ > 0 ? engine().unscaledDeltaTime() / fadeSeconds_ : 1.0f;
    const bool right = s.isPlaying() && s.clip == wanted_;
    if (right) {
        // Asking again for a tune that is fading out lands here, and it rises from its current
        // level without restarting.
        level_ = std::min(1.0f, level_ + step);
    } else if (s.isPlaying()) {
        level_ = std::max(0.0f, level_ - step);
        if (level_ <= 0) {
            s.stop();
            if (!wanted_.empty()) {
                s.clip = wanted_;
                s.play();
            }
        }
    } else if (!wanted_.empty()) {
        s.clip = wanted_;
        level_ = 0;
        s.play();
    }
    s.volume = level_ * wantedVolume_;
}

void MusicPlayer::registerType(TypeRegistration<MusicPlayer>& type) {
    type.property("playing", &MusicPlayer::playing).property("wanted", &MusicPlayer::wanted).property("level", &MusicPlayer::level);
}

}  // namespace cm
