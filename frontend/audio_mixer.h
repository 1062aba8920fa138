#pragma once
// Sound: every playing AudioSource of the scene mixed into one stereo stream. A source's clip is
// a WAV file, content/sounds/<clip>.wav (the music, the buttons' and panels' sounds and the
// footsteps, made by tools/soundgen), or one of the clips made at start: "hum" (a rotor's hum),
// "chime" (a coin), "beep" (a confirm), "wind" (wind noise), "engine", "skid" and "thump" (a
// vehicle's engine, sliding tyres and a hit). Volume, pitch, looping, the 3D falloff and pan from
// the listener, the engine's global volume and the player's master, music and effects volumes
// (Engine::soundLevels) apply. A clip keeps its own sample rate and is read at the rate it needs,
// so a loop stays a loop (no resampler pads its ends). Without a sound device the mixer still
// runs and simply outputs nowhere.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"

namespace cm {

class Engine;
class AudioSource;

struct AudioClip {
    std::vector<float> samples;   // interleaved
    int channels = 1;
    int rate = 48000;             // samples a second
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// A clip made at start by name, or nullptr; `rate` is the sample rate.
std::unique_ptr<AudioClip> generateClip(const std::string& name, int rate);
// The clips generateClip knows, for messages.
const char* generatedClipNames();
// A clip name that may become a file name: letters, digits, '_', '-', ' ' and '.', no "..".
bool isSafeClipName(const std::string& name);

// How loud a 3D source is at `distance`: 1 up to minDistance, falling off as minDistance /
// distance, and reaching 0 at maxDistance.
float distanceGain(float distance, float minDistance, float maxDistance);

class AudioMixer {
public:
    static constexpr int kRate = 48000;
    static constexpr int kMaxVoices = 64;

    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Opens the sound device. Failure is not fatal: `error` says why and mixing goes on unheard.
    // What the sound library writes on the standard error meanwhile (without a sound card, a
    // screenful) is kept from the terminal and handed back in `noise`.
    bool openDevice(std::string& error, std::vector<std::string>* noise = nullptr);
    void closeDevice();
    bool hasDevice() const { return device_ != 0; }

    // Where content/sounds lives.
    void setContentDir(std::string dir) { contentDir_ = std::move(dir); }

    // Follows the scene's sources; the listener is the camera the player looks through.
    void update(Engine& engine, const std::vector<AudioSource*>& sources, Vec3 listenerPosition,
                const Quat& listenerRotation);

    // Mixes `frames` stereo frames into `out` (the device calls this; tests call it directly).
    void mix(float* out, int frames);

    int activeVoices() const;
    const AudioClip* clip(const std::string& name);

private:
    struct Voice {
        const AudioSource* source = nullptr;
        uint64_t objectId = 0;
        const AudioClip* clip = nullptr;
        double position = 0;
        float step = 1;
        float gainL = 0, gainR = 0;          // targets
        float currentL = 0, currentR = 0;    // ramped towards the targets
        int serial = -1;
        bool loop = false;
        bool playing = false;
        bool seen = false;
        bool fresh = true;
    };

    static void callback(void* self, uint8_t* stream, int bytes);
    Voice* voiceFor(const AudioSource* source, uint64_t objectId);

    uint32_t device_ = 0;
    bool initedAudio_ = false;   // this mixer started SDL's audio and stops it again
    std::string contentDir_ = "content";
    std::unordered_map<std::string, std::unique_ptr<AudioClip>> clips_;
    std::vector<std::string> missingClips_;
    std::vector<std::string> loadErrors_;   // files that exist but could not be read, said at the next update
    Voice voices_[kMaxVoices];
};

}  // namespace cm
