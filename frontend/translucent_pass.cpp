// Translucent meshes (glass, a fading rotor, anything with alpha below 1): what the view's
// culling left, after the opaque ones, from far to near, blended and without writing depth.

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "frontend/render_util.h"
#include "frontend/renderer.h"

namespace cm {

void Renderer::drawTranslucent(const View& v, const Mat4& lightViewProj, bool shadows) {
    sorted_.clear();
    for (uint32_t i : visible_) {
        const DrawItem& d = items_[i];
        if (!d.translucent) continue;
        float dist = distance(d.centre, v.eye);
        // Far first: the key is the distance's bit pattern, inverted (positive floats sort as integers).
        uint32_t bits;
        std::memcpy(&bits, &dist, 4);
        sorted_.push_back({(static_cast<uint64_t>(~bits) << 32) | i, i});
    }
    if (sorted_.empty()) return;
    std::sort(sorted_.begin(), sorted_.end(), [](const SortedItem& a, const SortedItem& b) { return a.key < b.key; });
    beginPass(&v, v.viewProj, lightViewProj, shadows, false);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    drawSorted(sorted_);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace cm
