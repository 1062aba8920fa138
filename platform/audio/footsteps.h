#pragma once
// A figure's footsteps. The walk and run clips call Step at each foot's fall (clip events of the
// humanoid's animation set); each step plays the next of `clips` on `source`, a little higher or
// lower and louder or softer than the last, so a walk never sounds like one sample repeated.
// `loudness` comes from the event (a run treads harder than a walk).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace cm {

class AudioSource;

class Footsteps : public Component {
public:
    Ref<AudioSource> source;   // set in the scene
    std::vector<std::string> clips{"step_1", "step_2", "step_3", "step_4"};
    float volume = 0.5f;
    float pitchVariation = 0.06f;    // each step's pitch within 1 +- this
    float volumeVariation = 0.15f;   // and its volume within 1 +- this, of volume x loudness

    void Step(float loudness);
    int steps() const { return steps_; }

    static void registerType(TypeRegistration<Footsteps>& type);

private:
    float vary(float amount);

    int steps_ = 0;
    size_t next_ = 0;
    uint32_t seed_ = 0x9e3779b9u;   // its own numbers: the engine's shared random sequence stays the game's
};

}  // namespace cm
