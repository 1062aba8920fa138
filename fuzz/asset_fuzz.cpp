// Any bytes as an asset file (settings profiles and whatever other asset types the game
// registers): either an asset of a registered type comes back, with every field readable, or
// the file is refused with a message naming it.
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz::writeScratch("asset.json", data, size);
    fuzz::GameEngine g;
    std::string error;
    auto asset = g.loader->loadAsset(path, error);
    if (!asset) {
        if (error.find(": ") == std::string::npos && error.find("asset.json") == std::string::npos)
            fuzz::failure("a refusal that does not name the file", error);
        return 0;
    }
    const cm::Asset& loaded = *asset;
    const cm::TypeInfo* info = g.engine.types.find(std::type_index(typeid(loaded)));
    if (!info) fuzz::failure("an asset of an unregistered type", path);
    for (const auto& f : info->fields) (void)f.read(*asset).toString();
    return 0;
}
