// Opaque meshes: what the view's culling left, sorted by mesh and material, one instanced draw
// per run (a skinned mesh is one draw with its joint palette).

#include <epoxy/gl.h>

#include <algorithm>

#include "frontend/render_util.h"
#include "frontend/renderer.h"

namespace cm {

void Renderer::drawOpaque(const View& v, const Mat4& lightViewProj, bool shadows) {
    sorted_.clear();
    for (uint32_t i : visible_)
        if (!items_[i].translucent) sorted_.push_back({0, i});
    if (sorted_.empty()) return;
    sortNearFirst(v.eye);
    beginPass(&v, v.viewProj, lightViewProj, shadows, false);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    drawSorted(sorted_);
    glFlush();   // the opaque part rasterises while the sky and the translucent things are handed over
    drawsSinceFlush_ = 0;
}

}  // namespace cm
