// Any bytes as a scene file: either the scene loads (and runs a frame) or the load is refused
// with a message saying where ("file: ..."), and the running scene stays. Fragments, templates
// and assets the bytes name come from the real content folder.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz::writeScratch("scene.json", data, size);
    fuzz::GameEngine g;
    cm::Engine& engine = g.engine;
    engine.scenes.add("Fuzzed", path);
    engine.createObject("Before");
    std::string error = engine.loadSceneNow("Fuzzed");
    if (!error.empty()) {
        if (error.find(": ") == std::string::npos) fuzz::failure("a refusal that does not say where", error);
        if (error.size() > 2000) fuzz::failure("a refusal longer than a screen", error.substr(0, 300));
        if (!engine.find("Before")) fuzz::failure("a refused scene replaced the running one", error);
        return 0;
    }
    if (engine.currentScene() != "Fuzzed") fuzz::failure("a loaded scene is not current", engine.currentScene());
    engine.runFrame(1.0f / 60.0f);
    return 0;
}
