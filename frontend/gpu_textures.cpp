/*
 * Uploads RGBA pixels as GL textures and caches the ids, by image key for model images and by path
 * for picture files. Both lookups upload on a miss and return the stored id from then on, so later
 * changes to the pixels or the file go unnoticed. Entries stay until shutdown, which, like the
 * uploads, needs the GL context current.
 */
#include "frontend/gpu_textures.h"

#include <epoxy/gl.h>
#include <stb/stb_image.h>

#include "platform/models/model.h"

namespace cm {

unsigned GpuTextures::upload(const uint8_t* rgba, int width, int height, bool mipmaps) {
    unsigned id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (mipmaps) {
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    } else {
        // GL's default minifying filter expects mipmaps; without this a texture with a single
        // level would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

void GpuTextures::init() {
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = upload(white, 1, 1, false);
}

void GpuTextures::shutdown() {
    if (white_) glDeleteTextures(1, &white_);
    white_ = 0;
    for (auto& [k, id] : images_) glDeleteTextures(1, &id);
    for (auto& [k, f] : files_)
        if (f.id) glDeleteTextures(1, &f.id);
    images_.clear();
    files_.clear();
    keep_.clear();
}

unsigned GpuTextures::image(const std::shared_ptr<const ModelImage>& image) {
    // White is returned without being cached, so shutdown does not meet its id again among the
    // images.
    if (!image || image->rgba.empty()) return white_;
    auto it = images_.find(image->key);
    if (it != images_.end()) return it->second;
    unsigned id = upload(image->rgba.data(), image->width, image->height, true);
    images_[image->key] = id;
    keep_[image->key] = image;
    return id;
}

unsigned GpuTextures::file(const std::string& contentRoot, const std::string& path, std::string* warning, int* width,
                           int* height) {
    auto it = files_.find(path);
    // A failed read is cached too, with id 0, so the disk is tried and the warning written only
    // once per path. The key leaves out contentRoot: a different root does not reload a known
    // path.
    if (it == files_.end()) {
        FileTexture t;
        std::string full = contentRoot.empty() ? path : contentRoot + "/" + path;
        int comps = 0;
        // Any ".." in the path refuses it, even inside a name such as "a..b.png". The final 4
        // makes stb_image deliver RGBA whatever the file holds, as upload expects.
        unsigned char* data = path.find("..") == std::string::npos
                                  ? stbi_load(full.c_str(), &t.width, &t.height, &comps, 4) : nullptr;
        if (data) {
            t.id = upload(data, t.width, t.height, true);
            stbi_image_free(data);
        } else if (warning) {
            *warning = "cannot read the picture " + path + " (looked for " + full + ")";
        }
        it = files_.emplace(path, t).first;
    }
    if (width) *width = it->second.width;
    if (height) *height = it->second.height;
    return it->second.id;
}

}  // namespace cm
