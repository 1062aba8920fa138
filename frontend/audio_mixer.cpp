/*
 * Mixes the game's sound into one stereo stream. update copies the state of the sources into
 * voices, and mix, which SDL calls on its own audio thread, turns those voices into samples. The
 * voices are what the two share, so update changes them only under the device lock. Clips come
 * from a WAV file or else from the generators here, and are cached in clips_, which owns them
 * while voices hold plain pointers.
 */
#include "frontend/audio_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "frontend/stderr_capture.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"

namespace cm {

namespace {

constexpr float kTwoPi = 2 * kPi;

// Rises straight over `attack`, stays at 1, then falls straight over the last `release` seconds,
// so the sound neither starts nor stops with a click. In beep, t = 0.125 gives (0.15 - 0.125) /
// 0.05 = 0.5.
float envelope(float t, float attack, float length, float release) {
    if (t < attack) return t / attack;
    if (t > length - release) return std::max(0.0f, (length - t) / release);
    return 1;
}

// Gives a silent mono clip for a generator to fill: 0.5 seconds at 48000 Hz is 24000 zero samples.
std::unique_ptr<AudioClip> makeClip(int rate, float seconds) {
    auto c = std::make_unique<AudioClip>();
    c->channels = 1;
    c->rate = rate;
    c->samples.assign(static_cast<size_t>(seconds * static_cast<float>(rate)), 0.0f);
    return c;
}

// Short confirm beep.
std::unique_ptr<AudioClip> beep(int rate) {
    auto c = makeClip(rate, 0.15f);
    for (size_t i = 0; i < c->samples.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        float s = std::sin(kTwoPi * 880 * t) + 0.3f * std::sin(kTwoPi * 1760 * t);
        c->samples[i] = 0.4f * s * envelope(t, 0.005f, 0.15f, 0.05f);
    }
    return c;
}

// Two bright bell notes, the second a little later: a coin picked up.
std::unique_ptr<AudioClip> chime(int rate) {
    auto c = makeClip(rate, 0.75f);
    for (size_t i = 0; i < c->samples.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        float s = 0;
        for (auto [f, start] : {std::pair{1318.5f, 0.0f}, std::pair{1975.5f, 0.09f}}) {
            // Each note runs on its own clock, so the second begins at phase 0 when its start time
            // comes.
            float u = t - start;
            if (u < 0) continue;
            // Swells over 3 ms to avoid a click while the decay, a factor of e every 0.16 seconds,
            // is already running.
            float env = std::exp(-u / 0.16f) * std::min(1.0f, u / 0.003f);
            s += env * (std::sin(kTwoPi * f * u) + 0.25f * std::sin(kTwoPi * 2 * f * u));
        }
        c->samples[i] = 0.35f * s;
    }
    return c;
}

// A rotor's hum: a low buzz beating with the blades. One second long, every partial a whole
// number of hertz, so it loops without a seam.
std::unique_ptr<AudioClip> hum(int rate) {
    auto c = makeClip(rate, 1.0f);
    for (size_t i = 0; i < c->samples.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        float s = 0.5f * std::sin(kTwoPi * 100 * t) + 0.25f * std::sin(kTwoPi * 200 * t) +
                  0.12f * std::sin(kTwoPi * 300 * t) + 0.15f * std::sin(kTwoPi * 50 * t);
        // Swings between 0.4 and 1.0 twenty times a second, again a whole number so that the loop
        // closes.
        float blades = 0.7f + 0.3f * std::sin(kTwoPi * 20 * t);
        c->samples[i] = 0.45f * s * blades;
    }
    return c;
}

// Wind: low-passed noise swelling slowly; the end fades into the start so it loops.
std::unique_ptr<AudioClip> wind(int rate) {
    const float length = 3.0f, fade = 0.25f;
    // The extra quarter second carries the noise on past the loop point; it is used for the blend
    // below and then cut off.
    auto c = makeClip(rate, length + fade);
    uint32_t seed = 12345;
    float a = 0, b = 0;
    // Low-pass coefficient for about 450 Hz, derived from the rate so that the wind sounds alike
    // at any rate; at 44100 Hz it is about 0.062. Running the filter twice, into a and then b,
    // makes the cut steeper.
    const float k = 1 - std::exp(-kTwoPi * 450.0f / static_cast<float>(rate));
    for (size_t i = 0; i < c->samples.size(); ++i) {
        // The fixed seed gives the same noise on every run, and unsigned overflow simply wraps.
        // The low 8 bits, the least random in such a generator, are dropped; the other 24 fit a
        // float exactly and scale to -1 up to just under 1.
        seed = seed * 1664525u + 1013904223u;
        float white = static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * 2 - 1;
        a += k * (white - a);
        b += k * (a - b);
        float t = static_cast<float>(i) / static_cast<float>(rate);
        float swell = 0.65f + 0.25f * std::sin(kTwoPi * t / length) + 0.1f * std::sin(kTwoPi * 3 * t / length);
        c->samples[i] = 2.2f * b * swell;
    }
    size_t n = static_cast<size_t>(length * static_cast<float>(rate)), f = c->samples.size() - n;
    // At i = 0 the result is entirely sample n, the natural successor of sample n - 1, so the jump
    // back to the start is smooth. The weight then moves over to the clip's own beginning. The
    // swell repeats after `length` seconds, so both blended samples have the same loudness.
    for (size_t i = 0; i < f; ++i) {
        float w = static_cast<float>(i) / static_cast<float>(f);
        c->samples[i] = c->samples[i] * w + c->samples[n + i] * (1 - w);
    }
    c->samples.resize(n);
    return c;
}

// An engine: a firing pulse at 40 Hz and its harmonics, a little rough. One second long with
// whole-hertz partials, so it loops; the vehicle raises its pitch with the revs.
std::unique_ptr<AudioClip> engine(int rate) {
    auto c = makeClip(rate, 1.0f);
    uint32_t seed = 777;
    float rough = 0;
    for (size_t i = 0; i < c->samples.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        float s = 0;
        // Harmonics from 40 to 240 Hz, each weakened by its number, come close to a sawtooth's
        // buzz.
        for (int h = 1; h <= 6; ++h) s += std::sin(kTwoPi * 40.0f * static_cast<float>(h) * t) / static_cast<float>(h);
        seed = seed * 1664525u + 1013904223u;
        float white = static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * 2 - 1;
        rough += 0.05f * (white - rough);
        float pulse = 0.75f + 0.25f * std::sin(kTwoPi * 20 * t);
        c->samples[i] = 0.32f * (s * pulse + 1.5f * rough);
    }
    return c;
}

// Tyres sliding: a squeal wavering around 900 Hz over hiss; half a second that loops.
std::unique_ptr<AudioClip> skid(int rate) {
    auto c = makeClip(rate, 0.5f);
    uint32_t seed = 4242;
    for (size_t i = 0; i < c->samples.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        seed = seed * 1664525u + 1013904223u;
        float white = static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * 2 - 1;
        // The inner sine bends the pitch by 3 x 8 = 24 Hz either way. Half a second holds 450
        // whole waves and 4 whole wobbles, so the squeal meets itself at the loop.
        float squeal = std::sin(kTwoPi * 900.0f * t + 3.0f * std::sin(kTwoPi * 8 * t));
        c->samples[i] = 0.25f * squeal + 0.08f * white;
    }
    return c;
}

// A hit: a short low thud with a crunch on top.
std::unique_ptr<AudioClip> thump(int rate) {
    auto c = makeClip(rate, 0.35f);
    uint32_t seed = 99;
    for (size_t i = 0; i < c->samples.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        seed = seed * 1664525u + 1013904223u;
        float white = static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) * 2 - 1;
        // The pitch is the slope of the phase, 70 - 80t Hz, so it drops from 70 Hz to 42 Hz over
        // the 0.35 seconds.
        float body = std::sin(kTwoPi * (70.0f * t - 40.0f * t * t)) * std::exp(-t / 0.09f);
        float crunch = white * std::exp(-t / 0.03f);
        c->samples[i] = 0.8f * body + 0.35f * crunch;
    }
    return c;
}

// A voice crying out, falling in pitch: a knocked-down pedestrian. `base` sets how high the
// voice starts; the vowel's buzz comes from a few harmonics under a soft start and a fading end.
std::unique_ptr<AudioClip> cry(int rate, float base, float length) {
    auto c = makeClip(rate, length);
    float phase = 0;
    for (size_t i = 0; i < c->samples.size(); ++i) {
        float t = static_cast<float>(i) / static_cast<float>(rate);
        // Falls to 55% of the base by the end, 420 Hz to 231 Hz, with a 3% tremble six times a
        // second.
        float f = base * (1.0f - 0.45f * t / length) * (1.0f + 0.03f * std::sin(kTwoPi * 6 * t));
        // The phase is summed step by step because the pitch changes with every sample;
        // multiplying the current pitch by t would bend it wrongly.
        phase += kTwoPi * f / static_cast<float>(rate);
        float env = std::min(1.0f, t / 0.03f) * std::exp(-2.2f * t / length);
        float s = std::sin(phase) + 0.5f * std::sin(2 * phase) + 0.3f * std::sin(3 * phase) + 0.12f * std::sin(5 * phase);
        c->samples[i] = 0.3f * env * s;
    }
    return c;
}

// A WAV file turned into float samples at its own rate, mono or stereo.
std::unique_ptr<AudioClip> loadWav(const std::string& path, std::string& error) {
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // On failure the result is null and `error` says why. SDL allocates the buffer, so each return
    // after this one must have freed it first.
    if (!SDL_LoadWAV(path.c_str(), &spec, &buffer, &length)) {
        error = SDL_GetError();
        return nullptr;
    }
    if (spec.freq < 4000 || spec.freq > 192000) {
        error = "a sample rate of " + std::to_string(spec.freq) + " Hz";
        SDL_FreeWAV(buffer);
        return nullptr;
    }
    // Files with more than two channels are mixed down to stereo.
    int channels = spec.channels >= 2 ? 2 : 1;
    // SDL_AudioCVT converts the whole clip at once (an audio stream would hold its tail back);
    // only the sample format and the channels change, never the rate.
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, static_cast<Uint8>(channels),
                          spec.freq) < 0) {
        error = SDL_GetError();
        SDL_FreeWAV(buffer);
        return nullptr;
    }
    // SDL converts in place, so the buffer needs room for the largest stage, length x len_mult
    // bytes. Sixteen-bit samples, for one, double in size as floats.
    std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(std::max(cvt.len_mult, 1)));
    std::copy(buffer, buffer + length, work.begin());
    SDL_FreeWAV(buffer);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (SDL_ConvertAudio(&cvt) < 0) {
        error = SDL_GetError();
        return nullptr;
    }
    auto clip = std::make_unique<AudioClip>();
    clip->channels = channels;
    clip->rate = spec.freq;
    // len_cvt is the size of the result in bytes and can be smaller than the work buffer; the
    // count of samples covers both channels.
    clip->samples.resize(static_cast<size_t>(cvt.len_cvt) / sizeof(float));
    std::memcpy(clip->samples.data(), work.data(), clip->samples.size() * sizeof(float));
    return clip;
}

}  // namespace

// Several names may share a sound, and cry and groan share a generator at different pitch and
// length. An unknown name gives null, which clip() then records as missing.
std::unique_ptr<AudioClip> generateClip(const std::string& name, int rate) {
    if (name == "hum" || name == "rotor") return hum(rate);
    if (name == "chime" || name == "coin") return chime(rate);
    if (name == "beep" || name == "confirm" || name == "click") return beep(rate);
    if (name == "wind") return wind(rate);
    if (name == "engine") return engine(rate);
    if (name == "skid") return skid(rate);
    if (name == "thump") return thump(rate);
    if (name == "cry") return cry(rate, 420, 0.7f);
    if (name == "groan") return cry(rate, 180, 0.9f);
    return nullptr;
}

const char* generatedClipNames() { return "hum, chime, beep, wind, engine, skid, thump"; }

bool isSafeClipName(const std::string& name) {
    // The name becomes part of a file path, so path separators and ".." are refused: "horn-2"
    // passes, "a/b" does not.
    if (name.empty() || name.size() > 96 || name.find("..") != std::string::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // The cast matters because isalnum is undefined for negative char values.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ' || c == '.';
    });
}

// Inverse distance times a factor that reaches 0 at maxDistance, so a sound fades out there
// without a step. With limits 2 and 10, a distance of 6 gives edge 0.5 and a gain of 2/6 x 0.75 =
// 0.25.
float distanceGain(float d, float minDistance, float maxDistance) {
    minDistance = std::max(minDistance, 0.01f);
    if (d <= minDistance) return 1;
    // Also keeps the division below from a zero or negative range.
    if (maxDistance <= minDistance || d >= maxDistance) return 0;
    float edge = (d - minDistance) / (maxDistance - minDistance);
    return (minDistance / d) * (1 - edge * edge);
}

AudioMixer::AudioMixer() = default;

// The audio thread calls into this object, so the device must be closed before the members go.
AudioMixer::~AudioMixer() { closeDevice(); }

bool AudioMixer::openDevice(std::string& error, std::vector<std::string>* noise) {
    if (device_) return true;
    StderrCapture quiet;
    // Every return from here on passes through done, so the captured lines reach the caller on
    // success and failure alike.
    auto done = [&](bool ok) {
        std::vector<std::string> lines = quiet.finish();
        if (noise) noise->insert(noise->end(), lines.begin(), lines.end());
        return ok;
    };
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = std::string("sound: ") + SDL_GetError();
            return done(false);
        }
        // Remembers that the audio subsystem was started here; one that was already running is
        // left running by closeDevice.
        initedAudio_ = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioMixer::callback;
    want.userdata = this;
    // The final 0 allows no deviation from `want`, so SDL converts for the hardware and mix can
    // rely on stereo floats at kRate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        error = std::string("sound: ") + SDL_GetError();
        // Nothing of the sound library stays running (it would look for devices again).
        closeDevice();
        return done(false);
    }
    // SDL opens a device paused; the callback starts with this call.
    SDL_PauseAudioDevice(device_, 0);
    return done(true);
}

void AudioMixer::closeDevice() {
    // The device goes before the subsystem it depends on. Both marks are cleared, so a second call
    // does nothing.
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (initedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    initedAudio_ = false;
}

void AudioMixer::callback(void* self, uint8_t* stream, int bytes) {
    // A frame is two floats, so 8192 bytes make 1024 frames.
    static_cast<AudioMixer*>(self)->mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

// Looks in the cache, then among the names known to be missing, then for a file, then for a
// generator. Both outcomes are remembered, so the disk is tried once per name. A file takes
// precedence over a generated sound of the same name, and an unreadable one falls back to it while
// its error waits for update to log.
const AudioClip* AudioMixer::clip(const std::string& name) {
    if (auto it = clips_.find(name); it != clips_.end()) return it->second.get();
    for (const auto& m : missingClips_)
        if (m == name) return nullptr;
    std::unique_ptr<AudioClip> made;
    if (isSafeClipName(name)) {
        std::string file = name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0 ? name : name + ".wav";
        std::filesystem::path path = std::filesystem::path(contentDir_) / "sounds" / file;
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
            std::string error;
            made = loadWav(path.string(), error);
            if (!made) loadErrors_.push_back("sounds/" + file + ": " + error);
        }
    }
    if (!made) made = generateClip(name, kRate);
    if (!made) {
        missingClips_.push_back(name);
        return nullptr;
    }
    return (clips_[name] = std::move(made)).get();
}

AudioMixer::Voice* AudioMixer::voiceFor(const AudioSource* source, uint64_t objectId) {
    Voice* free = nullptr;
    for (Voice& v : voices_) {
        // The object id is compared as well, because a new source may get the address of a deleted
        // one.
        if (v.source == source && v.objectId == objectId) return &v;
        if (!v.source && !free) free = &v;
    }
    // The first free voice is wiped before it is handed out; with none free the result is null.
    if (free) {
        *free = Voice{};
        free->source = source;
        free->objectId = objectId;
    }
    return free;
}

void AudioMixer::update(Engine& engine, const std::vector<AudioSource*>& sources, Vec3 listener,
                        const Quat& listenerRotation) {
    // Clips are found (and loaded on first use) before the mixing thread is held up.
    for (AudioSource* s : sources) {
        if (s->clip.empty()) continue;
        // The list grows only when a name is first found missing, so each name is warned about
        // once.
        size_t missing = missingClips_.size();
        if (!clip(s->clip) && missingClips_.size() > missing)
            engine.log.warning("sound: no clip '" + s->clip + "' (no file sounds/" + s->clip +
                               ".wav under " + contentDir_ + ", and not one of " + generatedClipNames() + ")");
    }
    for (const std::string& e : loadErrors_) engine.log.warning("sound: cannot read " + e);
    loadErrors_.clear();

    Vec3 right = listenerRotation * Vec3::right();
    // A value that is not finite counts as silence; clamp alone would let NaN through into the
    // mix.
    auto level = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    // Under a full-screen advert the game is silent, as a phone pauses it under the advert.
    const float global = engine.suspended() ? 0.0f : level(engine.audioVolume) * level(engine.soundLevels.master);
    const float music = global * level(engine.soundLevels.music);
    const float effects = global * level(engine.soundLevels.effects);
    // The callback cannot run until the unlock, so mix sees the voices either before or after this
    // update, never half changed.
    if (device_) SDL_LockAudioDevice(device_);
    for (Voice& v : voices_) v.seen = false;
    for (AudioSource* s : sources) {
        // The first loop has settled every name, so this finds its answer in memory and reads no
        // file under the lock.
        const AudioClip* c = s->clip.empty() ? nullptr : clip(s->clip);
        Voice* v = nullptr;
        for (Voice& candidate : voices_)
            if (candidate.source == s && candidate.objectId == s->object().id()) v = &candidate;
        if (!v) {
            if (!s->isPlaying() || !c) continue;
            v = voiceFor(s, s->object().id());
            if (!v) continue;   // every voice busy: this one stays silent
        }
        v->seen = true;
        if (!c || !s->isPlaying()) {
            v->playing = false;
            continue;
        }
        // A changed serial means a new start, so the voice rewinds. With the same serial `playing`
        // is left alone, so a sound that mix has run to its end does not start again.
        if (s->playSerial() != v->serial) {
            v->serial = s->playSerial();
            v->position = 0;
            v->playing = true;
            v->clip = c;
            v->fresh = true;
        }
        v->loop = s->loop;
        // Clip frames per output frame: a clip at half of kRate advances 0.5 at pitch 1. Pitch 0
        // gives step 0, which mix skips, holding the position.
        v->step = std::clamp(s->pitch, 0.0f, 4.0f) * static_cast<float>(c->rate) / static_cast<float>(kRate);
        float volume = std::clamp(s->volume, 0.0f, 2.0f) * (s->music ? music : effects);
        float blend = std::clamp(s->spatialBlend, 0.0f, 1.0f);
        float l = 1, r = 1;
        if (blend > 0) {
            Vec3 d = s->transform().position() - listener;
            float dist = d.length();
            float att = distanceGain(dist, s->minDistance, s->maxDistance);
            // At almost no distance there is no usable direction, so the sound sits in the middle.
            float pan = dist > 1e-4f ? std::clamp(dot(d / dist, right), -1.0f, 1.0f) : 0.0f;
            // Pan -1, 0 and 1 become 0, 45 and 90 degrees. The factor of root 2 brings the middle
            // to 1 in both ears, and the cap keeps a sound at the side from exceeding 1.
            float angle = (pan + 1) * kPi / 4;
            float pl = std::min(1.0f, std::cos(angle) * 1.41421356f);
            float pr = std::min(1.0f, std::sin(angle) * 1.41421356f);
            // Mixes the flat and the placed sound: blend 0.5 with attenuation 0.4 in the middle
            // gives 0.5 + 0.5 x 0.4 = 0.7.
            l = (1 - blend) + blend * att * pl;
            r = (1 - blend) + blend * att * pr;
        }
        v->gainL = volume * l;
        v->gainR = volume * r;
        if (v->fresh) {
            // A sound that starts now starts at its level; only later changes glide.
            v->currentL = v->gainL;
            v->currentR = v->gainR;
            v->fresh = false;
        }
    }
    // Frees the voices whose source was not in this list. Such a source may be gone already, so
    // its pointer is only tested, never followed.
    for (Voice& v : voices_)
        if (!v.seen && v.source) v = Voice{};
    if (device_) SDL_UnlockAudioDevice(device_);
}

void AudioMixer::mix(float* out, int frames) {
    // Voices add to the buffer, so it must start silent.
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    const float glide = 0.0155f;   // about 1.3 ms to follow a gain change, so changes do not click
    for (Voice& v : voices_) {
        if (!v.source || !v.playing || !v.clip || v.step <= 0) continue;
        const AudioClip& c = *v.clip;
        const size_t n = c.frames();
        if (n == 0) {
            v.playing = false;
            continue;
        }
        // A double keeps the fraction between frames precise far into a long clip, where a float
        // would run out of digits.
        double pos = v.position;
        float cl = v.currentL, cr = v.currentR;
        const float* data = c.samples.data();
        for (int i = 0; i < frames; ++i) {
            if (pos >= static_cast<double>(n)) {
                if (!v.loop) {
                    v.playing = false;
                    break;
                }
                // Keeps the overshoot so that the loop holds its time: with 100 frames, 101.5
                // continues at 1.5.
                pos = std::fmod(pos, static_cast<double>(n));
            }
            size_t i0 = static_cast<size_t>(pos);
            // After the last frame a loop blends towards frame 0, while a single play holds the
            // last frame instead of reading past the end.
            size_t i1 = i0 + 1 < n ? i0 + 1 : (v.loop ? 0 : i0);
            float frac = static_cast<float>(pos - static_cast<double>(i0));
            float sl, sr;
            if (c.channels == 1) {
                // Position 10.25 takes three quarters of frame 10 and one quarter of frame 11.
                sl = sr = data[i0] + (data[i1] - data[i0]) * frac;
            } else {
                sl = data[2 * i0] + (data[2 * i1] - data[2 * i0]) * frac;
                sr = data[2 * i0 + 1] + (data[2 * i1 + 1] - data[2 * i0 + 1]) * frac;
            }
            cl += (v.gainL - cl) * glide;
            cr += (v.gainR - cr) * glide;
            out[2 * i] += sl * cl;
            out[2 * i + 1] += sr * cr;
            pos += v.step;
        }
        v.position = pos;
        v.currentL = cl;
        v.currentR = cr;
    }
    // Voices can add up to more than full scale, such as 0.7 + 0.6, and are cut to 1 here.
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int AudioMixer::activeVoices() const {
    int n = 0;
    for (const Voice& v : voices_)
        if (v.source && v.playing) ++n;
    return n;
}

}  // namespace cm
