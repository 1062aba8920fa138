/*
 * Keeps play state as a flag, a count and a start time, and moves no sound itself. Starting
 * overwrites all three, while stopping clears only the flag, so the count and time of the last
 * play stay readable.
 */
#include "platform/audio/audio_source.h"

#include "platform/audio/footsteps.h"
#include "platform/audio/music.h"
#include "platform/core/engine.h"

namespace cm {

void AudioSource::onStart() {
    if (playOnStart) play();
}

void AudioSource::play() {
    playing_ = true;
    ++playCount_;
    // engine() needs an owner, so an unattached source records 0 instead; -1 still means it was
    // never played.
    lastPlayTime_ = attached() ? engine().time() : 0;
}

void AudioSource::stop() { playing_ = false; }

void AudioSource::registerType(TypeRegistration<AudioSource>& type) {
    type.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnStart", &AudioSource::playOnStart)
        .field("playOnEnable", &AudioSource::playOnEnable)
        .field("spatialBlend", &AudioSource::spatialBlend)
        .field("minDistance", &AudioSource::minDistance)
        .field("maxDistance", &AudioSource::maxDistance)
        .field("music", &AudioSource::music)
        .property("plays", &AudioSource::playCount)
        .property("playing", &AudioSource::isPlaying)
        .op("Play", &AudioSource::play)
        .op("Stop", &AudioSource::stop);
}

// Registers the types of the whole audio folder, not just the source.
void registerAudioTypes(TypeRegistry& types) {
    types.add<AudioSource>("AudioSource");
    types.add<SceneMusic>("SceneMusic");
    types.add<MusicPlayer>("MusicPlayer");
    types.add<Footsteps>("Footsteps");
}

}  // namespace cm
