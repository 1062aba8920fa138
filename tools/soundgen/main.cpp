// soundgen: builds the game's music and sound effects. One command, no input but this code, the
// same bytes every run:
//
//   build/tools/soundgen/soundgen content        (or scripts/generate-sounds.sh)
//
// writes content/sounds/*.wav (tools/soundgen/sounds.h lists them).

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/soundgen/sounds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundgen CONTENT_FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/sounds";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int written = 0;
    for (const soundgen::SoundFile& f : soundgen::allSounds()) {
        std::string error;
        if (!soundgen::writeWav(folder + "/" + f.name, f.sound, error)) {
            std::fprintf(stderr, "soundgen: %s\n", error.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("soundgen: wrote %d files under %s\n", written, folder.c_str());
    return 0;
}
