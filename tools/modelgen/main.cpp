// modelgen: builds the game's whole model and texture set. One command, no input but this code,
// the same bytes every run:
//
//   build/tools/modelgen/modelgen content        (or scripts/generate-models.sh)
//
// writes content/models/*.glb and content/textures/*.png; content/models/README.md lists them.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/modelgen/models.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: modelgen CONTENT_FOLDER\n");
        return 2;
    }
    std::string content = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(content + "/models", ec);
    std::filesystem::create_directories(content + "/textures/ui", ec);
    gen::Written written;
    std::string error;
    const std::string models = content + "/models", textures = content + "/textures";
    bool ok = gen::writeTextures(textures, written, error) && gen::writeHumanoids(models, written, error) &&
              gen::writeCars(models, written, error) && gen::writeVehicles(models, written, error) &&
              gen::writePickups(models, written, error) && gen::writeProps(models, written, error) &&
              gen::writeBuildings(models, written, error);
    if (!ok) {
        std::fprintf(stderr, "modelgen: %s\n", error.c_str());
        return 1;
    }
    std::printf("modelgen: wrote %zu files under %s\n", written.files.size(), content.c_str());
    return 0;
}
