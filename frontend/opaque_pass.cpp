// Opaque meshes: culled to the view and the draw distance, sorted by mesh and material, one
// instanced draw per run (a skinned mesh is one draw with its joint palette).

#include <epoxy/gl.h>

#include <algorithm>

#include "frontend/render_util.h"
#include "frontend/renderer.h"

namespace cm {

void Renderer::drawOpaque(const View& v, const Mat4& lightViewProj, bool shadows) {
    Frustum frustum = frustumOf(v.viewProj);
    sorted_.clear();
    for (uint32_t i = 0; i < items_.size(); ++i) {
        const DrawItem& d = items_[i];
        if (d.translucent) continue;
        if (distance(d.centre, v.eye) - d.radius > v.farPlane || !frustum.intersectsSphere(d.centre, d.radius)) {
            ++stats_.culled;
            continue;
        }
        sorted_.push_back({0, i});
    }
    if (sorted_.empty()) return;
    sortNearFirst(v.eye);
    beginPass(&v, v.viewProj, lightViewProj, shadows, false);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    drawSorted(sorted_);
}

}  // namespace cm
