#pragma once
// The small synthesizer behind the game's music and sound effects: instruments that add one
// note into a buffer, effects that run over a whole buffer, and scores (notes on beats) rendered
// through them. Everything is plain arithmetic and a seeded noise source, so the same code gives
// the same samples on every run.
//
// A buffer may be a loop: then whatever rings past its end (a note's release, an echo) comes
// round to its start, exactly as it would sound if the music went on, so the loop has no seam.

#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

struct Buffer {
    int rate = 24000;
    bool loop = false;            // what passes the end comes round to the start
    std::vector<float> samples;   // mono

    Buffer() = default;
    Buffer(int rate, size_t length, bool loop) : rate(rate), loop(loop), samples(length, 0.0f) {}
    size_t size() const { return samples.size(); }
    double seconds() const { return static_cast<double>(samples.size()) / rate; }
    // Adds v at sample i (i may be past the end or before the start: a loop wraps, a plain
    // buffer drops what falls outside).
    void add(long long i, float v);
};

// A seeded white-noise source, -1..1.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    float next();

private:
    uint32_t state_;
};

// The frequency of a MIDI note number (69 = A4 = 440 Hz).
double noteFrequency(double midi);

// A note for an instrument: when, how long it is held, how high and how loud.
struct NoteEvent {
    double start = 0;      // seconds
    double length = 0;     // seconds held (the release comes after)
    double frequency = 0;  // Hz
    float velocity = 1;
    uint32_t seed = 1;     // for the instruments with noise in them
};

// Each instrument adds one note into `out`.
enum class Instrument {
    Pad,       // soft detuned saws, slow in and out: chords held under everything
    Bell,      // an electric-piano bell: arpeggios
    Marimba,   // a wooden mallet: short chord stabs
    Flute,     // a breathy sine with vibrato: the menu's tune
    Lead,      // a bright plucked square: the city's tune
    Bass,      // a round plucked bass
    Kick,      // a bass drum
    Snare,     // a snare with a clap in it
    Hat,       // a closed hi-hat
    Shaker,    // a soft shaker
};
void play(Instrument instrument, const NoteEvent& note, Buffer& out);

// A feedback echo: `seconds` apart, each `feedback` times the last, darkened above `lowpassHz`,
// mixed in at `mix`. On a loop it runs round three times, so the echoes of the end are in the start.
void echo(Buffer& b, double seconds, float feedback, float mix, float lowpassHz);
// A one-pole low-pass filter (on a loop, settled over a lap first).
void lowpass(Buffer& b, float hz);
// Scales the buffer so its largest sample is `peak`.
void normalize(Buffer& b, float peak);

// ---- scores ----

// One note of a score, in beats.
struct ScoreNote {
    Instrument instrument;
    double beat;      // start
    double beats;     // held
    double midi;      // pitch (drums ignore it)
    float velocity;
};

// A tune: a tempo, a length in beats and its notes; each instrument has a level and may go
// through an echo.
struct Score {
    std::string name;
    double beatsPerMinute = 120;
    int beats = 16;
    std::vector<ScoreNote> notes;
    struct Part {
        Instrument instrument;
        float level = 1;
        float echoMix = 0;   // 0: dry
    };
    std::vector<Part> parts;
    float echoSeconds = 0.375f, echoFeedback = 0.35f;
    double secondsPerBeat() const { return 60.0 / beatsPerMinute; }
};

// The score as a loop of exactly its length at `rate` (the length in samples is rounded to a
// whole number; choose tempo and rate so that a beat is a whole number of samples).
Buffer renderLoop(const Score& score, int rate);
// The score played `laps` times one after another into a plain buffer, with every tail kept to
// the end (what renderLoop must sound like in the middle of the music).
Buffer renderLaps(const Score& score, int rate, int laps);

// A 16-bit PCM mono WAV file of the buffer.
std::vector<uint8_t> wavBytes(const Buffer& b);
bool writeWav(const std::string& path, const Buffer& b, std::string& error);
// Reads a 16-bit PCM mono WAV (what writeWav writes); false with `error` otherwise.
bool readWav(const std::string& path, Buffer& out, std::string& error);

}  // namespace soundgen
