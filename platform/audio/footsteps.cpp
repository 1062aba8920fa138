/*
 * Each accepted step writes a clip, pitch and volume into the shared source and then plays it, so
 * a new step replaces the one before.
 */
#include "platform/audio/footsteps.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_source.h"

namespace cm {

float Footsteps::vary(float amount) {
    seed_ = seed_ * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^23 give 0 up to just under 2, so an amount of 0.06 yields 0.94
    // to 1.06.
    float unit = static_cast<float>(seed_ >> 8) / static_cast<float>(1u << 23) - 1.0f;   // -1..1
    return 1 + amount * unit;
}

void Footsteps::Step(float loudness) {
    AudioSource* s = source.get();
    if (!s || clips.empty() || !std::isfinite(loudness) || loudness <= 0) return;
    // The modulo here guards against a clip list that shrank since the last step.
    s->clip = clips[next_ % clips.size()];
    next_ = (next_ + 1) % clips.size();
    s->pitch = vary(pitchVariation);
    s->volume = std::clamp(volume * loudness * vary(volumeVariation), 0.0f, 2.0f);
    s->play();
    ++steps_;
}

void Footsteps::registerType(TypeRegistration<Footsteps>& type) {
    type.field("source", &Footsteps::source)
        .field("clips", &Footsteps::clips)
        .field("volume", &Footsteps::volume)
        .field("pitchVariation", &Footsteps::pitchVariation)
        .field("volumeVariation", &Footsteps::volumeVariation)
        .property("steps", &Footsteps::steps)
        .op("Step", &Footsteps::Step);
}

}  // namespace cm
