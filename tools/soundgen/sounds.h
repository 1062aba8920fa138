#pragma once
// The game's music and sound effects, as the generator writes them into content/sounds:
//
//   music_menu.wav   the menu's tune: 8 bars at 96 beats a minute, 20 s, a loop
//   music_city.wav   the city's tune: 16 bars at 120 beats a minute, 32 s, a loop
//   ui_press.wav     an on-screen control pressed
//   ui_open.wav      a panel opening
//   ui_close.wav     a panel closing
//   step_1.wav .. step_4.wav   footsteps (the footstep player takes them in turn)
//
// The music is at 24 000 samples a second (a beat is a whole number of samples at both tempos),
// the effects at 48 000; all 16-bit mono.

#include <string>
#include <vector>

#include "tools/soundgen/synth.h"

namespace soundgen {

constexpr int kMusicRate = 24000;
constexpr int kEffectsRate = 48000;

Score menuMusic();
Score cityMusic();

struct SoundFile {
    std::string name;   // file name under content/sounds
    Buffer sound;
};
// Every file, in the order above.
std::vector<SoundFile> allSounds();

}  // namespace soundgen
