/*
 * Turns a score into samples, and samples into a WAV file and back. render gives each part its own
 * buffer: renderPart converts beats to seconds, play hands each note to its instrument, then the
 * part is echoed, levelled and summed into the mix. The instruments share writeNote, which calls
 * their per-sample function in time order, so phases, filters and noise can carry state from one
 * sample to the next. Nothing limits the sum while mixing, so samples can pass 1 until normalize
 * scales them; wavBytes clamps whatever is still out of range.
 */
#include "tools/soundgen/synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace soundgen {

namespace {

constexpr double kTwoPi = 6.283185307179586476925;

// The % operator keeps the sign of the left side, so a negative i needs n added back: with n = 10,
// -1 gives -1 and then 9, while 23 gives 3. n must not be 0; Buffer::add returns early for an
// empty buffer.
long long wrapIndex(long long i, long long n) {
    long long r = i % n;
    return r < 0 ? r + n : r;
}

// 0 at a, 1 at b, smooth between.
double smoothstep(double a, double b, double x) {
    if (x <= a) return 0;
    if (x >= b) return 1;
    double t = (x - a) / (b - a);
    return t * t * (3 - 2 * t);
}

// 1 while held, then down to 0 over `release` seconds along a quarter cosine.
double releaseGain(double t, double held, double release) {
    if (t <= held) return 1;
    if (release <= 0 || t >= held + release) return 0;
    return std::cos((t - held) / release * kTwoPi / 4);
}

// A one-pole low-pass filter's step for a corner of `hz`.
struct OnePole {
    // k is the share of the gap to the input closed at each sample, and y is the last output. At
    // 1800 Hz and 24000 samples a second k is about 0.38; a higher corner brings it nearer to 1,
    // which lets the input straight through. The state starts at silence, so each note needs a
    // filter of its own.
    double k = 1, y = 0;
    OnePole(double hz, int rate) : k(1 - std::exp(-kTwoPi * hz / rate)) {}
    double step(double x) { return y += k * (x - y); }
};

// Walks the samples of a note from its start for `seconds`, calling f(t) for the value at t.
template <class F>
void writeNote(Buffer& out, double start, double seconds, F&& f) {
    // Only the note's position is rounded to a sample. t starts at exactly 0 for each note, so the
    // waveform does not depend on where the note falls.
    const long long first = std::llround(start * out.rate);
    const long long count = static_cast<long long>(std::ceil(seconds * out.rate));
    // f is called once per sample, in order. The instruments that add to a phase or step a filter
    // rely on this; skipping or repeating a call would change their pitch or noise.
    for (long long k = 0; k < count; ++k) {
        double t = static_cast<double>(k) / out.rate;
        out.add(first + k, static_cast<float>(f(t)));
    }
}

// How many partials of `step` x f stay under the buffer's Nyquist frequency, at most `most`.
int partialsBelowNyquist(double f, double step, int rate, int most) {
    // The limit is 0.45 of the rate, a little under the half where partials would fold back as
    // false tones. For the lead's odd harmonics (step 2) at 932 Hz and rate 24000, 10800 / 1864
    // gives 5, so the highest is the 9th at about 8390 Hz. The clamp keeps at least the
    // fundamental.
    int n = static_cast<int>(0.45 * rate / (f * step));
    return std::clamp(n, 1, most);
}

void pad(const NoteEvent& n, Buffer& out) {
    const double attack = 0.35, release = 0.9;
    // Counted from the sharper of the two detuned copies, so the other one fits under the limit as
    // well.
    const int partials = partialsBelowNyquist(n.frequency * 1.004, 1, out.rate, 10);
    writeNote(out, n.start, n.length + release, [&](double t) {
        double env = smoothstep(0, attack, t) * releaseGain(t, n.length, release);
        double s = 0;
        // The two copies lie 0.8% apart and drift in and out of phase: at 440 Hz they beat about
        // 3.5 times a second, which gives the pad its slow movement.
        for (double detune : {0.996, 1.004}) {
            double f = n.frequency * detune;
            for (int k = 1; k <= partials; ++k)
                s += std::sin(kTwoPi * f * k * t + 0.7 * k) * std::exp(-0.22 * k) / k;
        }
        return 0.12 * n.velocity * env * s;
    });
}

void bell(const NoteEvent& n, Buffer& out) {
    const double release = 0.25;
    // Each partial has its own decay time in seconds. The one at 7.1 times the pitch is not a
    // harmonic and is nearly gone after 0.2 s, so it is heard only as the strike.
    struct Partial {
        double ratio, level, decay;
    } partials[] = {{1, 1.0, 1.1}, {2, 0.32, 0.55}, {3, 0.1, 0.35}, {7.1, 0.05, 0.05}};
    writeNote(out, n.start, n.length + release, [&](double t) {
        double env = std::min(1.0, t / 0.003) * releaseGain(t, n.length, release);
        double s = 0;
        for (const auto& p : partials)
            if (n.frequency * p.ratio < 0.45 * out.rate)
                s += p.level * std::exp(-t / p.decay) * std::sin(kTwoPi * n.frequency * p.ratio * t);
        return 0.3 * n.velocity * env * s;
    });
}

void marimba(const NoteEvent& n, Buffer& out) {
    struct Partial {
        double ratio, level, decay;
    } partials[] = {{1, 1.0, 0.3}, {3.93, 0.22, 0.07}, {9.2, 0.05, 0.02}};
    // A long note is cut to half a second, because the bar rings out by its own decays; shorter
    // notes keep their length.
    const double held = std::min(n.length, 0.5), release = 0.1;
    writeNote(out, n.start, held + release, [&](double t) {
        double env = std::min(1.0, t / 0.002) * releaseGain(t, held, release);
        double s = 0;
        for (const auto& p : partials)
            if (n.frequency * p.ratio < 0.45 * out.rate)
                s += p.level * std::exp(-t / p.decay) * std::sin(kTwoPi * n.frequency * p.ratio * t);
        return 0.32 * n.velocity * env * s;
    });
}

void flute(const NoteEvent& n, Buffer& out) {
    const double attack = 0.08, release = 0.18;
    Noise noise(n.seed);
    OnePole breath(1800, out.rate);
    double phase = 0;
    writeNote(out, n.start, n.length + release, [&](double t) {
        double vibrato = 0.005 * smoothstep(0.25, 0.6, t) * std::sin(kTwoPi * 5.2 * t);
        // The phase is summed step by step because the vibrato changes the frequency. Putting the
        // changing frequency into sin(2 pi f t) would make the pitch swing grow with t. The swing
        // is 0.5% either way, fading in between 0.25 and 0.6 s.
        phase += kTwoPi * n.frequency * (1 + vibrato) / out.rate;
        double env = smoothstep(0, attack, t) * releaseGain(t, n.length, release);
        double tone = std::sin(phase) + 0.18 * std::sin(2 * phase) + 0.05 * std::sin(3 * phase);
        // Breath noise is strongest at the attack and settles to 0.35 of that within a few tenths
        // of a second.
        double air = breath.step(noise.next()) * (0.35 + 0.65 * std::exp(-t / 0.06));
        return 0.28 * n.velocity * env * (tone + 0.12 * air);
    });
}

void lead(const NoteEvent& n, Buffer& out) {
    const double release = 0.12;
    const int partials = partialsBelowNyquist(n.frequency, 2, out.rate, 6);
    writeNote(out, n.start, n.length + release, [&](double t) {
        double env = std::min(1.0, t / 0.005) * (0.5 + 0.5 * std::exp(-t / 0.18)) * releaseGain(t, n.length, release);
        double s = 0;
        for (int j = 0; j < partials; ++j) {
            int k = 2 * j + 1;   // a square's odd harmonics, the high ones fading first
            // The fade grows with j, so the fundamental (j = 0) has none of its own. After 0.2 s
            // the 3rd harmonic is at 0.61 of its start and the 11th at 0.08.
            s += std::sin(kTwoPi * n.frequency * k * t) / k * std::exp(-t * 2.5 * j);
        }
        return 0.22 * n.velocity * env * s;
    });
}

void bass(const NoteEvent& n, Buffer& out) {
    const double release = 0.06;
    writeNote(out, n.start, n.length + release, [&](double t) {
        // The pluck falls towards 0.6 of its peak and stays there while held; the overtones below
        // die sooner, leaving nearly a pure sine.
        double env = std::min(1.0, t / 0.004) * (0.6 + 0.4 * std::exp(-t / 0.2)) * releaseGain(t, n.length, release);
        double w = kTwoPi * n.frequency * t;
        double s = std::sin(w) + 0.35 * std::exp(-t / 0.15) * std::sin(2 * w) + 0.12 * std::exp(-t / 0.08) * std::sin(3 * w);
        return 0.45 * n.velocity * env * s;
    });
}

void kick(const NoteEvent& n, Buffer& out) {
    Noise noise(n.seed);
    double phase = 0;
    // Drums use a fixed duration and ignore the note's length, so a longer note in the score does
    // not ring longer.
    writeNote(out, n.start, 0.45, [&](double t) {
        // The pitch drops from 130 Hz towards 45 Hz, which again needs a summed phase.
        double f = 45 + 85 * std::exp(-t / 0.035);
        phase += kTwoPi * f / out.rate;
        double body = std::sin(phase) * std::exp(-t / 0.2);
        double click = noise.next() * std::exp(-t / 0.003) * 0.25;
        return 0.8 * n.velocity * (body + click);
    });
}

void snare(const NoteEvent& n, Buffer& out) {
    Noise noise(n.seed);
    OnePole high(4200, out.rate), low(900, out.rate);
    writeNote(out, n.start, 0.3, [&](double t) {
        double white = noise.next();
        // The difference of two low-passes keeps roughly what lies between their corners. Both
        // must be fed the same white sample, or the lows would not cancel.
        double band = high.step(white) - low.step(white);
        double tone = std::sin(kTwoPi * 185 * t) * std::exp(-t / 0.05);
        // A clap: three quick bursts, then the snare's tail.
        double clap = 0;
        for (double at : {0.0, 0.011, 0.022})
            if (t >= at) clap += std::exp(-(t - at) / 0.006);
        double tail = std::exp(-t / 0.11);
        return 0.5 * n.velocity * (0.45 * tone + band * (0.9 * tail + 0.5 * clap));
    });
}

void hat(const NoteEvent& n, Buffer& out) {
    Noise noise(n.seed);
    OnePole low(6000, out.rate);
    writeNote(out, n.start, 0.12, [&](double t) {
        double white = noise.next();
        // What the low-pass removes is the high part, so subtracting its output makes a high-pass.
        double high = white - low.step(white);
        return 0.3 * n.velocity * high * std::exp(-t / 0.03);
    });
}

void shaker(const NoteEvent& n, Buffer& out) {
    Noise noise(n.seed);
    OnePole high(9000, out.rate), low(3000, out.rate);
    writeNote(out, n.start, 0.14, [&](double t) {
        double white = noise.next();
        double band = high.step(white) - low.step(white);
        double env = smoothstep(0, 0.018, t) * std::exp(-t / 0.045);
        return 0.45 * n.velocity * band * env;
    });
}

}  // namespace

void Buffer::add(long long i, float v) {
    const long long n = static_cast<long long>(samples.size());
    // Guards the remainder in wrapIndex against a zero length.
    if (n == 0) return;
    if (loop) samples[static_cast<size_t>(wrapIndex(i, n))] += v;
    else if (i >= 0 && i < n) samples[static_cast<size_t>(i)] += v;
}

float Noise::next() {
    state_ = state_ * 1664525u + 1013904223u;
    // The multiplication wraps at 32 bits by design. The low 8 bits are dropped because they
    // repeat soonest in such a generator; the remaining 24 fit a float exactly and map to -1 up to
    // just under 1.
    return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 23) - 1.0f;
}

// Twelve semitones double the frequency: 60 gives 440 x 2^(-9/12), about 261.6 Hz.
double noteFrequency(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

void play(Instrument instrument, const NoteEvent& note, Buffer& out) {
    // There is no default case, so a new instrument without a case here would play as silence.
    switch (instrument) {
        case Instrument::Pad: pad(note, out); break;
        case Instrument::Bell: bell(note, out); break;
        case Instrument::Marimba: marimba(note, out); break;
        case Instrument::Flute: flute(note, out); break;
        case Instrument::Lead: lead(note, out); break;
        case Instrument::Bass: bass(note, out); break;
        case Instrument::Kick: kick(note, out); break;
        case Instrument::Snare: snare(note, out); break;
        case Instrument::Hat: hat(note, out); break;
        case Instrument::Shaker: shaker(note, out); break;
    }
}

void echo(Buffer& b, double seconds, float feedback, float mix, float lowpassHz) {
    const size_t n = b.size();
    // The delay line needs at least one slot, since line[at] is read on every sample. At 24000
    // samples a second 0.375 s gives 9000 slots.
    const size_t d = static_cast<size_t>(std::max(1LL, std::llround(seconds * b.rate)));
    if (n == 0) return;
    std::vector<float> line(d, 0.0f);
    const std::vector<float> dry = b.samples;
    OnePole dark(lowpassHz, b.rate);
    // The position runs on across laps and is not reset, because a loop need not be a whole number
    // of delays long: 480000 samples over 11250 is 42 and two thirds.
    size_t at = 0;
    const int laps = b.loop ? 3 : 1;
    for (int lap = 0; lap < laps; ++lap)
        for (size_t i = 0; i < n; ++i) {
            // The slot is read before it is overwritten, so it holds what went in d samples ago.
            // The filter sits inside the feedback path, so each repeat is darker than the last.
            // With mix 0.35 and feedback 0.3 the repeats come at 0.35, 0.105 and 0.0315, before
            // darkening; feedback must stay below 1 for them to die away.
            double wet = dark.step(line[at]);
            line[at] = static_cast<float>(dry[i] + feedback * wet);
            at = at + 1 == d ? 0 : at + 1;
            if (lap == laps - 1) b.samples[i] = static_cast<float>(dry[i] + mix * wet);
        }
}

void lowpass(Buffer& b, float hz) {
    OnePole f(hz, b.rate);
    // A plain buffer has nothing before its start, so its filter begins from silence in a single
    // pass.
    const int laps = b.loop ? 2 : 1;
    const std::vector<float> dry = b.samples;
    for (int lap = 0; lap < laps; ++lap)
        for (size_t i = 0; i < dry.size(); ++i) {
            double y = f.step(dry[i]);
            if (lap == laps - 1) b.samples[i] = static_cast<float>(y);
        }
}

void normalize(Buffer& b, float peak) {
    float most = 0;
    for (float s : b.samples) most = std::max(most, std::fabs(s));
    // A silent or empty buffer is left alone, which also avoids dividing by zero.
    if (most <= 0) return;
    const float k = peak / most;
    for (float& s : b.samples) s *= k;
}

namespace {

// Every note of one part of the score, `laps` times over, into `out`.
void renderPart(const Score& score, Instrument instrument, Buffer& out, int laps) {
    const double spb = score.secondsPerBeat();
    const double lapSeconds = score.beats * spb;
    uint32_t serial = 0;
    for (int lap = 0; lap < laps; ++lap) {
        serial = 0;   // every lap plays the same noise
        for (const ScoreNote& s : score.notes) {
            // Counted before the instrument test, so a note's seed is its place in the whole
            // score. Inserting a note changes the noise of all noisy notes after it.
            ++serial;
            if (s.instrument != instrument) continue;
            NoteEvent e;
            e.start = lap * lapSeconds + s.beat * spb;
            e.length = s.beats * spb;
            e.frequency = noteFrequency(s.midi);
            e.velocity = s.velocity;
            e.seed = serial;
            play(instrument, e, out);
        }
    }
}

Buffer render(const Score& score, int rate, bool loop, int laps) {
    const double lapSeconds = score.beats * score.secondsPerBeat();
    const size_t lapSamples = static_cast<size_t>(std::llround(lapSeconds * rate));
    // A plain buffer keeps every tail: four seconds outlast any note and echo of these scores.
    const size_t length = loop ? lapSamples : lapSamples * static_cast<size_t>(laps) + static_cast<size_t>(4 * rate);
    Buffer mix(rate, length, loop);
    // Only instruments listed in parts are heard; notes for others are skipped. Each part has its
    // own buffer so that its echo does not touch the rest.
    for (const Score::Part& part : score.parts) {
        Buffer b(rate, length, loop);
        renderPart(score, part.instrument, b, loop ? 1 : laps);
        if (part.echoMix > 0) echo(b, score.echoSeconds, score.echoFeedback, part.echoMix, 3500);
        // The level is applied after the echo, so it scales a part's repeats along with its dry
        // sound.
        for (size_t i = 0; i < length; ++i) mix.samples[i] += part.level * b.samples[i];
    }
    return mix;
}

// WAV numbers are little-endian: the low byte goes first, whatever the machine's own order.
void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, x & 0xffff);
    put16(v, x >> 16);
}
void putTag(std::vector<uint8_t>& v, const char* tag) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

Buffer renderLoop(const Score& score, int rate) { return render(score, rate, true, 1); }

Buffer renderLaps(const Score& score, int rate, int laps) { return render(score, rate, false, laps); }

std::vector<uint8_t> wavBytes(const Buffer& b) {
    const uint32_t data = static_cast<uint32_t>(b.size() * 2);
    std::vector<uint8_t> v;
    v.reserve(44 + data);
    putTag(v, "RIFF");
    // Counts everything after this field: the other 36 header bytes and the samples. The menu
    // tune's 480000 samples make 960000 bytes of data and 960036 here.
    put32(v, 36 + data);
    putTag(v, "WAVE");
    putTag(v, "fmt ");
    put32(v, 16);
    put16(v, 1);   // PCM
    put16(v, 1);   // mono
    put32(v, static_cast<uint32_t>(b.rate));
    // Bytes a second, then below it bytes per sample frame and bits per sample; all three follow
    // from 16-bit mono and must change together.
    put32(v, static_cast<uint32_t>(b.rate * 2));
    put16(v, 2);
    put16(v, 16);
    putTag(v, "data");
    put32(v, data);
    for (float s : b.samples) {
        // Clamped before scaling so that a loud sample flattens at the limit and does not wrap to
        // the opposite sign in the 16-bit cast. 0.8 becomes 26214.
        long q = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        put16(v, static_cast<uint16_t>(static_cast<int16_t>(q)));
    }
    return v;
}

bool writeWav(const std::string& path, const Buffer& b, std::string& error) {
    std::vector<uint8_t> bytes = wavBytes(b);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and the write then does nothing, so this
    // one test covers both.
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool readWav(const std::string& path, Buffer& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> v((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Neither helper checks bounds; the size tests below must come before each use.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(v[at] | v[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (v.size() < 12 || std::memcmp(v.data(), "RIFF", 4) != 0 || std::memcmp(v.data() + 8, "WAVE", 4) != 0) {
        error = path + ": not a WAV file";
        return false;
    }
    bool haveFormat = false;
    // Walks the chunks by their own sizes, skipping unknown ones. A data chunk is taken only once
    // the format has been accepted.
    for (size_t at = 12; at + 8 <= v.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        // A chunk that claims more bytes than the file holds ends the search, and the call fails
        // with the message at the end.
        if (body + size > v.size()) break;
        if (std::memcmp(v.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (u16(body) != 1 || u16(body + 2) != 1 || u16(body + 14) != 16) {
                error = path + ": not 16-bit PCM mono";
                return false;
            }
            out.rate = static_cast<int>(u32(body + 4));
            haveFormat = true;
        } else if (std::memcmp(v.data() + at, "data", 4) == 0 && haveFormat) {
            // Two bytes a sample; the division by 32767 undoes the scaling in wavBytes. out.loop
            // is not stored in the file and keeps the caller's value.
            out.samples.resize(size / 2);
            for (size_t i = 0; i < out.samples.size(); ++i)
                out.samples[i] = static_cast<float>(static_cast<int16_t>(u16(body + 2 * i))) / 32767.0f;
            return true;
        }
        // Chunks start on even offsets, so an odd size is followed by one padding byte that the
        // size does not count.
        at = body + size + (size & 1);
    }
    error = path + ": no sound data";
    return false;
}

}  // namespace soundgen
