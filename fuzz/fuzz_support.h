#pragma once
// What the fuzz targets share: a scratch file to hand bytes to loaders that read files, and an
// engine set up the way the game sets it up (every type registered, the real content folder).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/scenefile/scene_file.h"

namespace fuzz {

// Writes the bytes to this process's scratch file `name` and returns its absolute path.
std::string writeScratch(const std::string& name, const uint8_t* data, size_t size);
std::string writeScratch(const std::string& name, const std::string& text);

// The project's content folder, for fragments and templates that fuzzed scenes name.
std::string contentRoot();

// A quiet engine with every game type registered, preferences in memory and a scene loader on
// the content folder.
struct GameEngine {
    cm::Engine engine;
    std::shared_ptr<cm::SceneFileLoader> loader;
    GameEngine();
};

// Stops the run with a message: the fuzzer records the input as a crash.
[[noreturn]] void failure(const std::string& what, const std::string& detail);

}  // namespace fuzz
