// The sun's shadow map: one orthographic depth map around the part of the view frustum that lies
// within the preset's shadow range. The box is a sphere around that slice of the frustum, so
// it keeps its size as the camera turns, and it moves in whole texels, so shadows do not crawl.

#include <epoxy/gl.h>

#include <algorithm>

#include "frontend/render_util.h"
#include "frontend/renderer.h"

namespace cm {

Mat4 Renderer::drawShadowMap(const View& v, float shadowDistance) {
    const Vec3 sunDir = lighting_.sunDirection;
    float farD = std::max(shadowDistance, v.nearPlane + 1.0f);
    float tanY = std::tan(v.fov * kDegToRad * 0.5f), tanX = tanY * v.aspect;
    // The slice's corners, and the sphere around them.
    Vec3 corners[8];
    int k = 0;
    for (float d : {v.nearPlane, farD})
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f})
                corners[k++] = v.eye + v.forward * d + v.right * (sx * tanX * d) + v.up * (sy * tanY * d);
    Vec3 centre;
    for (const Vec3& c : corners) centre += c;
    centre = centre / 8.0f;
    float radius = 0;
    for (const Vec3& c : corners) radius = std::max(radius, distance(c, centre));
    radius = std::ceil(radius);

    Vec3 up = std::fabs(sunDir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    Mat4 view = lookAlong(Vec3{}, sunDir, up);
    float c[4];
    transformPoint(view, centre, c);
    float texel = 2 * radius / static_cast<float>(shadowSize_);
    shadowTexelWorld_ = texel;
    float cx = std::floor(c[0] / texel) * texel, cy = std::floor(c[1] / texel) * texel;
    float depth = -c[2];
    // Casters up to 250 units towards the sun still throw their shadow into the box.
    Mat4 proj = orthographic(cx - radius, cx + radius, cy - radius, cy + radius, depth - radius - 250, depth + radius);
    Mat4 lightViewProj = proj * view;
    Frustum frustum = frustumOf(lightViewProj);

    sorted_.clear();
    for (uint32_t i = 0; i < items_.size(); ++i) {
        const DrawItem& d = items_[i];
        if (!d.castShadows || !frustum.intersectsSphere(d.centre, d.radius)) continue;
        sorted_.push_back({(static_cast<uint64_t>(d.batch) << 32) | static_cast<uint32_t>(d.skinSlot + 1), i});
    }
    std::sort(sorted_.begin(), sorted_.end(), [](const SortedItem& a, const SortedItem& b) { return a.key < b.key; });

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glEnable(GL_DEPTH_TEST);   // without the test GL writes no depth at all
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (sorted_.empty()) return lightViewProj;
    beginPass(nullptr, lightViewProj, lightViewProj, false, true);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    drawSorted(sorted_);
    glDisable(GL_POLYGON_OFFSET_FILL);
    return lightViewProj;
}

}  // namespace cm
