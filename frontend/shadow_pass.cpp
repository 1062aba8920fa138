// The sun's shadow map: one orthographic depth map around the part of the view frustum that lies
// within the preset's shadow range. The box holds a sphere around that slice of the frustum, with
// room to spare, and stays put (in whole texels) while the sphere stays inside it, so shadows do
// not crawl and what stands still need not be drawn again.
//
// Drawing the casters is most of what shadows cost a software GL, so each camera keeps two maps:
// one with the casters that have not moved for a while (redrawn only when the box moves or one
// of them moves, appears or goes), and the one the view reads: a copy of the first with the
// casters that move (the player, cars, a turning wheel) drawn over it every frame.

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frontend/render_util.h"
#include "frontend/renderer.h"

namespace cm {

namespace {

// How much larger the box is than the sphere it must hold: the view may move this much before the
// static casters are drawn again. The map grows by as much, so a texel covers what it did.
constexpr float kBoxMargin = 1.25f;
// A caster that has kept its place for this many frames counts as standing still; one that moves
// again after that waits twice as long the next time, up to the longest wait, so that a car
// stopping and going at a junction does not have the static map drawn again each time.
constexpr uint64_t kSettleFrames = 60;
constexpr uint64_t kLongestSettle = 60 * 32;
// Moves smaller than these (world units, and quaternion or scale components) leave the shadow as
// it was drawn: they are far below a texel of the map.
constexpr float kStillDistance = 0.01f;
constexpr float kStillTurn = 0.0005f;

bool samePlace(const float* a, const float* b) {
    // rotation 0-3, position 4-6, pattern 7, scale 8-10
    for (int i = 0; i < 11; ++i) {
        float tolerance = i >= 4 && i <= 6 ? kStillDistance : i == 7 ? 0.0f : kStillTurn;
        if (std::fabs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

uint64_t mix64(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

void makeDepthTarget(unsigned& fbo, unsigned& texture, int size) {
    if (!texture) glGenTextures(1, &texture);
    if (!fbo) glGenFramebuffers(1, &fbo);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void deleteDepthTarget(unsigned& fbo, unsigned& texture) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (texture) glDeleteTextures(1, &texture);
    fbo = texture = 0;
}

}  // namespace

void Renderer::releaseShadowMaps() {
    for (auto& [camera, m] : shadowMaps_) {
        deleteDepthTarget(m.fbo, m.texture);
        deleteDepthTarget(m.staticFbo, m.staticTexture);
    }
    shadowMaps_.clear();
    casters_.clear();
}

Renderer::ShadowMap& Renderer::shadowMapFor(const Camera& camera, int baseSize) {
    // Maps of cameras that no longer draw go (a camera switched off, another scene).
    if (frame_ % 120 == 0)
        for (auto it = shadowMaps_.begin(); it != shadowMaps_.end();) {
            if (frame_ - it->second.lastUsed > 120) {
                deleteDepthTarget(it->second.fbo, it->second.texture);
                deleteDepthTarget(it->second.staticFbo, it->second.staticTexture);
                it = shadowMaps_.erase(it);
            } else {
                ++it;
            }
        }
    ShadowMap& m = shadowMaps_[&camera];
    m.lastUsed = frame_;
    int size = static_cast<int>(std::lround(static_cast<float>(baseSize) * kBoxMargin));
    if (m.size != size) {
        makeDepthTarget(m.fbo, m.texture, size);
        makeDepthTarget(m.staticFbo, m.staticTexture, size);
        m.size = size;
        m.boxValid = false;
    }
    return m;
}

// Whether a caster has moved within its settling time (kSettleFrames, longer for one that has
// settled and moved again). One seen for the first time in the first second of a scene counts as
// standing still (a scene just loaded draws its static map once; if it moves, the static map is
// drawn again without it); one that appears later (a car driving in) has to settle first.
// `stillPose` is where it stands still: the static map is signed with that, not with the pose of
// the frame, so that moves too small to see do not draw the map again.
bool Renderer::isMovingCaster(const DrawItem& d, const float*& stillPose) {
    stillPose = d.data.rotation;
    if (d.jointBase >= 0 || !d.renderer) return true;   // a pose changes under a still object
    const float* pose = d.data.rotation;   // rotation, position, pattern and scale: 11 floats
    auto [it, fresh] = casters_.try_emplace(d.renderer);
    CasterHistory& h = it->second;
    if (fresh) {
        std::memcpy(h.pose, pose, sizeof h.pose);
        h.stillSince = frame_;
        h.settled = frame_ - sceneStartFrame_ < kSettleFrames;
    } else if (h.lastSeen != frame_ && !samePlace(h.pose, pose)) {
        if (h.settled || frame_ - h.stillSince >= h.settleFrames) h.settleFrames = std::min(h.settleFrames * 2, kLongestSettle);
        h.settled = false;
        std::memcpy(h.pose, pose, sizeof h.pose);
        h.stillSince = frame_;
    }
    h.lastSeen = frame_;
    stillPose = h.pose;
    return !h.settled && frame_ - h.stillSince < h.settleFrames;
}

// Whether the shadow a moving caster throws can fall where the view sees it: the caster swept
// along the sunlight down to the lowest thing in the scene, inside the view within the shadow
// range, and not wholly behind the view's nearest buildings. The people in the streets behind
// them are most of what moves, so this spares most of the casters drawn every frame.
bool Renderer::shadowMayBeSeen(const DrawItem& d, const View& view, const Frustum& viewFrustum, float shadowDistance) const {
    const Vec3 sunDir = lighting_.sunDirection;
    float drop = d.centre.y + d.radius - lowestPoint_;
    float length = sunDir.y < -0.05f ? std::min(drop / -sunDir.y, 250.0f) : 250.0f;
    Vec3 centre = d.centre + sunDir * (length * 0.5f);
    float radius = d.radius + length * 0.5f;
    if (distance(centre, view.eye) - radius > shadowDistance || !viewFrustum.intersectsSphere(centre, radius)) return false;
    return !(occlusionReady_ && occlusion_.sphereHidden(centre, radius));
}

Mat4 Renderer::drawShadowMap(const Camera& camera, const View& v, float shadowDistance, int mapSize) {
    ShadowMap& map = shadowMapFor(camera, mapSize);
    currentShadow_ = &map;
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
    float boxRadius = std::ceil(radius * kBoxMargin);
    bool fits = map.boxValid && map.sunDirection == sunDir && map.radius == boxRadius &&
                std::fabs(c[0] - map.centreX) + radius <= boxRadius && std::fabs(c[1] - map.centreY) + radius <= boxRadius &&
                std::fabs(-c[2] - map.depth) + radius <= boxRadius;
    if (!fits) {
        float texel = 2 * boxRadius / static_cast<float>(map.size);
        map.sunDirection = sunDir;
        map.radius = boxRadius;
        map.centreX = std::floor(c[0] / texel) * texel;
        map.centreY = std::floor(c[1] / texel) * texel;
        map.depth = -c[2];
        map.texelWorld = texel;
        // Casters up to 250 units towards the sun still throw their shadow into the box.
        Mat4 proj = orthographic(map.centreX - boxRadius, map.centreX + boxRadius, map.centreY - boxRadius,
                                 map.centreY + boxRadius, map.depth - boxRadius - 250, map.depth + boxRadius);
        map.lightViewProj = proj * view;
        map.boxValid = true;
        map.staticDrawn = false;
    }
    shadowTexelWorld_ = map.texelWorld;
    Frustum frustum = frustumOf(map.lightViewProj);
    Frustum viewFrustum = frustumOf(v.viewProj);

    // The casters in the box, standing still or moving; what stands still signs the static map.
    sorted_.clear();
    movers_.clear();
    uint64_t signature = 0;
    for (uint32_t i = 0; i < items_.size(); ++i) {
        const DrawItem& d = items_[i];
        if (!d.castShadows || !frustum.intersectsSphere(d.centre, d.radius)) continue;
        SortedItem s{(static_cast<uint64_t>(d.batch) << 32) | static_cast<uint32_t>(d.jointBase + 1), i};
        const float* stillPose = nullptr;
        if (isMovingCaster(d, stillPose)) {
            if (shadowMayBeSeen(d, v, viewFrustum, farD)) movers_.push_back(s);
            continue;
        }
        uint64_t h = mix64(reinterpret_cast<uintptr_t>(d.renderer), reinterpret_cast<uintptr_t>(batches_[d.batch].mesh));
        uint32_t words[11];
        std::memcpy(words, stillPose, sizeof words);
        for (uint32_t w : words) h = mix64(h, w);
        signature += h;   // in any order
        sorted_.push_back(s);
    }
    auto byBatch = [](const SortedItem& a, const SortedItem& b) { return a.key < b.key; };
    glEnable(GL_DEPTH_TEST);   // without the test GL writes no depth at all
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    bool redrawn = false;
    if (!map.staticDrawn || signature != map.staticSignature) {
        std::sort(sorted_.begin(), sorted_.end(), byBatch);
        glBindFramebuffer(GL_FRAMEBUFFER, map.staticFbo);
        glViewport(0, 0, map.size, map.size);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (!sorted_.empty()) {
            beginPass(nullptr, map.lightViewProj, map.lightViewProj, false, true);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f, 3.0f);
            drawSorted(sorted_);
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        map.staticDrawn = true;
        map.staticSignature = signature;
        redrawn = true;
        ++stats_.shadowRedraws;
    }
    // The map the view reads: the static one as it is, with the movers over it.
    if (redrawn || !movers_.empty() || map.holdsMovers) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, map.staticFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, map.fbo);
        glBlitFramebuffer(0, 0, map.size, map.size, 0, 0, map.size, map.size, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, map.fbo);
        glViewport(0, 0, map.size, map.size);
        if (!movers_.empty()) {
            std::sort(movers_.begin(), movers_.end(), byBatch);
            beginPass(nullptr, map.lightViewProj, map.lightViewProj, false, true);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f, 3.0f);
            drawSorted(movers_);
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        map.holdsMovers = !movers_.empty();
        stats_.shadowMovers += static_cast<int>(movers_.size());
    }
    if (frame_ % 600 == 0)
        for (auto it = casters_.begin(); it != casters_.end();) {
            if (frame_ - it->second.lastSeen > 600) it = casters_.erase(it);
            else ++it;
        }
    return map.lightViewProj;
}

}  // namespace cm
