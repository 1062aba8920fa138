/*
 * Gives the fuzz targets their scratch files, a prepared engine and a way to stop. Bytes written
 * under a name land in one folder per process, and the returned path goes to a loader. A broken
 * expectation ends in failure(), which does not return.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/game_setup.h"

namespace fuzz {

namespace {

const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        // The process id keeps fuzzers running side by side out of each other's files.
        auto p = std::filesystem::temp_directory_path() / ("cobble-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchFolder(), ec);
        });
        return p;
    }();
    return folder;
}

}  // namespace

std::string writeScratch(const std::string& name, const uint8_t* data, size_t size) {
    auto path = scratchFolder() / name;
    // Truncating matters because names are reused: a shorter input must not keep the previous
    // one's tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

std::string writeScratch(const std::string& name, const std::string& text) {
    return writeScratch(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string contentRoot() { return std::string(COBBLE_SOURCE_DIR) + "/content"; }

GameEngine::GameEngine() {
    engine.log.echo = false;
    engine.preferences.openInMemory();
    game::registerAllTypes(engine.types);
    // Kept here for targets that load assets directly, and shared with the engine for scene loads.
    loader = std::make_shared<cm::SceneFileLoader>(engine, contentRoot());
    engine.setSceneLoader(loader);
}

// abort() skips the exit handlers, so the scratch folder stays on disk after a failure.
void failure(const std::string& what, const std::string& detail) {
    std::fprintf(stderr, "fuzz failure: %s\n  %s\n", what.c_str(), detail.c_str());
    std::abort();
}

}  // namespace fuzz
