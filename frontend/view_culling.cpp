// What one camera sees: the placed items inside its frustum and draw distance, less those its
// nearest large solid things hide (occlusion.h). The opaque and translucent passes draw from the
// list this leaves.

#include <algorithm>

#include "frontend/renderer.h"
#include "platform/models/model.h"

namespace cm {

namespace {

// How many occluders a view draws into its buffer, and how large one must be: the nearest big
// buildings hide the most, and a few dozen of them cost a fraction of what they save.
constexpr size_t kMaxOccluders = 40;
constexpr float kMinOccluderRadius = 2.5f;
constexpr float kMinOccluderScreenShare = 0.04f;   // radius / depth: about 8 % of the view's height
constexpr int kOcclusionWidth = 256;

Vec3 placeVertex(const float* rotation, const float* position, const float* scale, Vec3 v) {
    Quat q{rotation[0], rotation[1], rotation[2], rotation[3]};
    return Vec3{position[0], position[1], position[2]} + q * Vec3{v.x * scale[0], v.y * scale[1], v.z * scale[2]};
}

}  // namespace

void Renderer::drawOccluder(const DrawItem& d) {
    const Batch& b = batches_[d.batch];
    const float* r = d.data.rotation;
    const float* p = d.data.position;
    const float* s = d.data.scale;
    if (b.primitive) {
        const std::vector<float>& pos = b.primitive->positions;
        const std::vector<uint32_t>& idx = b.primitive->indices;
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            auto at = [&](uint32_t k) { return placeVertex(r, p, s, {pos[k * 3], pos[k * 3 + 1], pos[k * 3 + 2]}); };
            occlusion_.addTriangle(at(idx[i]), at(idx[i + 1]), at(idx[i + 2]));
        }
    } else if (b.builtIn >= 0) {
        const MeshData& m = builtInData_[static_cast<size_t>(b.builtIn)];
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            auto at = [&](uint16_t k) {
                const MeshVertex& v = m.vertices[k];
                return placeVertex(r, p, s, {v.px, v.py, v.pz});
            };
            occlusion_.addTriangle(at(m.indices[i]), at(m.indices[i + 1]), at(m.indices[i + 2]));
        }
    }
}

void Renderer::cullToView(const View& v) {
    Frustum frustum = frustumOf(v.viewProj);
    visible_.clear();
    occluders_.clear();
    occlusionReady_ = false;
    float tanY = std::tan(v.fov * kDegToRad * 0.5f);
    for (uint32_t i = 0; i < items_.size(); ++i) {
        const DrawItem& d = items_[i];
        float depth = dot(d.centre - v.eye, v.forward);
        if (distance(d.centre, v.eye) - d.radius > v.farPlane || !frustum.intersectsSphere(d.centre, d.radius)) {
            ++stats_.culled;
            continue;
        }
        visible_.push_back(i);
        // A solid occluder: opaque, without holes, one-sided (its front faces are what is drawn),
        // not bent by a skin, not mirrored, and large on the screen.
        const Batch& b = batches_[d.batch];
        if (d.translucent || d.jointBase >= 0 || b.doubleSided || b.alphaCutoff > 0 || d.radius < kMinOccluderRadius)
            continue;
        if (d.data.scale[0] * d.data.scale[1] * d.data.scale[2] <= 0 || (!b.primitive && b.builtIn < 0)) continue;
        float share = d.radius / std::max(depth, v.nearPlane);
        if (share >= kMinOccluderScreenShare) occluders_.push_back({share, i});
    }
    if (occluders_.empty() || !occlusionCulling) return;
    if (occluders_.size() > kMaxOccluders) {
        std::nth_element(occluders_.begin(), occluders_.begin() + kMaxOccluders, occluders_.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        occluders_.resize(kMaxOccluders);
    }
    OcclusionBuffer::View ov{v.eye, v.right, v.up, v.forward, tanY * v.aspect, tanY, v.nearPlane};
    occlusion_.begin(ov, kOcclusionWidth, std::max(1, static_cast<int>(std::lround(kOcclusionWidth / v.aspect))));
    for (const auto& o : occluders_) drawOccluder(items_[o.second]);
    occlusionReady_ = true;
    size_t kept = 0;
    for (uint32_t i : visible_) {
        const DrawItem& d = items_[i];
        if (occlusion_.sphereHidden(d.centre, d.radius)) {
            ++stats_.occluded;
            continue;
        }
        visible_[kept++] = i;
    }
    visible_.resize(kept);
}

}  // namespace cm
