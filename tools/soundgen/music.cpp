// The two tunes. Notes are MIDI numbers (60 = middle C); a bar is four beats.

#include <map>

#include "tools/soundgen/sounds.h"

namespace soundgen {

namespace {

using I = Instrument;

// Chord tones by name, rooted in the octave of `root` (a MIDI number).
struct Chord {
    int root;
    std::vector<int> tones;   // semitones above the root
};
Chord major(int root) { return {root, {0, 4, 7}}; }
Chord minor(int root) { return {root, {0, 3, 7}}; }
Chord major7(int root) { return {root, {0, 4, 7, 11}}; }
Chord minor7(int root) { return {root, {0, 3, 7, 10}}; }

// A tune written as "pitch:beats" words, "-" a rest: "A4:1.5 G4:0.5 -:1".
void melody(Score& s, I instrument, double fromBeat, const std::string& text, float velocity) {
    static const std::map<char, int> steps = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    double beat = fromBeat;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end;
        if (word.empty()) continue;
        size_t colon = word.find(':');
        std::string pitch = word.substr(0, colon);
        double beats = std::stod(word.substr(colon + 1));
        if (pitch != "-") {
            int midi = steps.at(pitch[0]);
            size_t k = 1;
            if (pitch[k] == 'b') midi -= 1, ++k;
            else if (pitch[k] == '#') midi += 1, ++k;
            midi += 12 * (std::stoi(pitch.substr(k)) + 1);
            s.notes.push_back({instrument, beat, beats * 0.92, static_cast<double>(midi), velocity});
        }
        beat += beats;
    }
}

}  // namespace

// The menu: an unhurried tune on a breathy flute over bell arpeggios, a warm pad, a round bass
// and a shaker; C major, F G Em Am Dm G C C.
Score menuMusic() {
    Score s;
    s.name = "menu";
    s.beatsPerMinute = 96;
    s.beats = 32;
    s.echoSeconds = 0.46875f;   // a dotted eighth at 96
    s.echoFeedback = 0.3f;
    const Chord bars[8] = {major7(53), major(55), minor7(52), minor7(57), minor7(50), major(55), major7(48), major(48)};
    for (int bar = 0; bar < 8; ++bar) {
        const Chord& c = bars[bar];
        const double b0 = bar * 4.0;
        // The pad holds the chord a little past the bar, into the next one's start.
        for (int t : c.tones) s.notes.push_back({I::Pad, b0, 4.1, static_cast<double>(c.root + 12 + t), 0.8f});
        // Bell arpeggio in eighths: up through the chord and back.
        const int shape[8] = {0, 1, 2, 3, 4, 3, 2, 1};
        for (int k = 0; k < 8; ++k) {
            int i = shape[k];
            int tone = c.tones[static_cast<size_t>(i) % c.tones.size()] + 12 * (i / static_cast<int>(c.tones.size()));
            s.notes.push_back({I::Bell, b0 + 0.5 * k, 0.45, static_cast<double>(c.root + 24 + tone), k % 2 ? 0.4f : 0.55f});
        }
        // Bass: the root on one, the fifth on three, a passing root on four-and.
        s.notes.push_back({I::Bass, b0, 1.8, static_cast<double>(c.root - 12), 0.9f});
        s.notes.push_back({I::Bass, b0 + 2, 1.4, static_cast<double>(c.root - 12 + 7), 0.75f});
        s.notes.push_back({I::Bass, b0 + 3.5, 0.45, static_cast<double>(c.root - 12), 0.6f});
        // Shaker on the eighths, leaning on the off-beats.
        for (int k = 0; k < 8; ++k) s.notes.push_back({I::Shaker, b0 + 0.5 * k, 0.1, 0, k % 2 ? 0.7f : 0.35f});
    }
    melody(s, I::Flute, 0,
           "A4:1.5 G4:0.5 F4:1 C5:1 "   // F
           "B4:2 D5:1 B4:1 "            // G
           "G4:3 E4:1 "                 // Em
           "A4:4 "                      // Am
           "F4:1.5 A4:0.5 D5:2 "        // Dm
           "D5:1 C5:1 B4:2 "            // G
           "E5:2 D5:1 C5:1 "            // C
           "G4:3 -:1",                  // C
           0.7f);
    s.parts = {{I::Pad, 0.9f, 0},      {I::Bell, 0.8f, 0.35f}, {I::Bass, 0.8f, 0},
               {I::Shaker, 0.5f, 0},   {I::Flute, 0.85f, 0.3f}};
    return s;
}

// The city: a bright, walking-pace groove; F major, a plucked lead over marimba off-beat chords,
// a bouncing bass, kick, clap and hats.
Score cityMusic() {
    Score s;
    s.name = "city";
    s.beatsPerMinute = 120;
    s.beats = 64;
    s.echoSeconds = 0.375f;   // a dotted eighth at 120
    s.echoFeedback = 0.32f;
    const Chord bars[16] = {major(53), major(48), minor(50), major(46), major(53), major(48), major(46), major(48),
                            minor(50), major(46), major(53), major(48), minor(55), major(46), major(48), major(48)};
    for (int bar = 0; bar < 16; ++bar) {
        const Chord& c = bars[bar];
        const double b0 = bar * 4.0;
        for (int t : c.tones) s.notes.push_back({I::Pad, b0, 4.1, static_cast<double>(c.root + 12 + t), 0.55f});
        // Marimba on every off-beat: the chord, short.
        for (int k = 0; k < 4; ++k)
            for (int t : c.tones)
                s.notes.push_back({I::Marimba, b0 + k + 0.5, 0.3, static_cast<double>(c.root + 12 + t), 0.5f});
        // Bass in eighths: root, root, octave, root, fifth, root, octave, fifth.
        const int line[8] = {0, 0, 12, 0, 7, 0, 12, 7};
        for (int k = 0; k < 8; ++k)
            s.notes.push_back({I::Bass, b0 + 0.5 * k, 0.4, static_cast<double>(c.root - 12 + line[k]), k % 2 ? 0.6f : 0.85f});
        // Drums: kick on one and three (and a push into every fourth bar's end), clap on two
        // and four, hats on the eighths with the off-beats a touch late and louder.
        s.notes.push_back({I::Kick, b0, 0.2, 0, 1.0f});
        s.notes.push_back({I::Kick, b0 + 2, 0.2, 0, 0.9f});
        if (bar % 4 == 3) s.notes.push_back({I::Kick, b0 + 3.5, 0.2, 0, 0.7f});
        s.notes.push_back({I::Snare, b0 + 1, 0.2, 0, 0.8f});
        s.notes.push_back({I::Snare, b0 + 3, 0.2, 0, 0.8f});
        for (int k = 0; k < 8; ++k)
            s.notes.push_back({I::Hat, b0 + 0.5 * k + (k % 2 ? 0.04 : 0), 0.1, 0, k % 2 ? 0.8f : 0.45f});
    }
    melody(s, I::Lead, 0,
           "C5:0.5 A4:0.5 C5:0.5 F5:1 E5:0.5 F5:0.5 G5:0.5 "   // F
           "E5:1.5 C5:0.5 G4:2 "                               // C
           "A4:0.5 C5:0.5 D5:0.5 F5:1 E5:0.5 D5:0.5 C5:0.5 "   // Dm
           "D5:1.5 Bb4:0.5 F4:2 "                              // Bb
           "C5:0.5 A4:0.5 C5:0.5 F5:1 E5:0.5 F5:0.5 A5:0.5 "   // F
           "G5:1.5 E5:0.5 C5:2 "                               // C
           "D5:0.5 F5:0.5 D5:0.5 Bb4:1 C5:0.5 D5:0.5 E5:0.5 "  // Bb
           "C5:3 -:1 "                                         // C
           "F5:2 E5:1 D5:1 "                                   // Dm
           "D5:2 C5:1 Bb4:1 "                                  // Bb
           "A4:1 C5:1 F5:2 "                                   // F
           "E5:3 -:1 "                                         // C
           "D5:1 Bb4:1 G4:1 Bb4:1 "                            // Gm
           "D5:1 F5:1 D5:1 Bb4:1 "                             // Bb
           "C5:1 E5:1 G5:1 Bb5:1 "                             // C
           "G5:2 E5:1 C5:0.5 -:0.5",                           // C
           0.75f);
    s.parts = {{I::Pad, 0.6f, 0},     {I::Marimba, 0.7f, 0.2f}, {I::Bass, 0.85f, 0}, {I::Kick, 0.8f, 0},
               {I::Snare, 0.55f, 0},  {I::Hat, 0.4f, 0},        {I::Lead, 0.75f, 0.35f}};
    return s;
}

}  // namespace soundgen
