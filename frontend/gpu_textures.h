#pragma once
// Textures on the GPU: model images (shared by their content path, so two models naming one
// facade share one texture), pictures the UI names, and a white texture for untextured draws.
// Every texture gets its mipmaps when it is uploaded and is sampled trilinearly.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace cm {

struct ModelImage;

class GpuTextures {
public:
    GpuTextures() = default;
    GpuTextures(const GpuTextures&) = delete;
    GpuTextures& operator=(const GpuTextures&) = delete;

    void init();   // needs a current GL context
    void shutdown();

    unsigned white() const { return white_; }
    unsigned image(const std::shared_ptr<const ModelImage>& image);
    // A PNG under the content folder ("textures/ui/coin.png"); 0 (and one warning) when it cannot
    // be read. `width` and `height` receive its size.
    unsigned file(const std::string& contentRoot, const std::string& path, std::string* warning, int* width = nullptr,
                  int* height = nullptr);
    size_t count() const { return images_.size() + files_.size(); }

private:
    struct FileTexture {
        unsigned id = 0;
        int width = 0, height = 0;
    };
    unsigned upload(const uint8_t* rgba, int width, int height, bool mipmaps);

    unsigned white_ = 0;
    std::unordered_map<std::string, unsigned> images_;
    std::unordered_map<std::string, FileTexture> files_;
    std::unordered_map<std::string, std::shared_ptr<const ModelImage>> keep_;
};

}  // namespace cm
