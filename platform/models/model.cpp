/*
 * Looks up parts of a loaded model by name, counts its triangles and evaluates animation channels.
 * The lookups are linear scans that return the first match. Sampling clamps the time to the key
 * range, finds the two keys around it and blends them by the channel's interpolation, and a
 * rotation leaves it as a unit quaternion. Nothing here changes the model.
 */
#include "platform/models/model.h"

#include <algorithm>
#include <cmath>

namespace cm {

int Model::nodeIndex(const std::string& name) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

int Model::meshIndex(const std::string& name) const {
    for (size_t i = 0; i < meshes.size(); ++i)
        if (meshes[i].name == name) return static_cast<int>(i);
    return -1;
}

// The pointer leads into `clips`, so adding or removing clips can leave it dangling.
const ModelClip* Model::clip(const std::string& name) const {
    for (const auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

size_t Model::triangleCount() const {
    size_t n = 0;
    for (const auto& m : meshes)
        for (const auto& p : m.primitives) n += p.indices.size() / 3;
    return n;
}

namespace {

void normalize4(float v[4]) {
    float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    // Too short to divide by: the identity rotation stands in, so no NaN reaches the pose.
    if (l < 1e-12f) {
        v[0] = v[1] = v[2] = 0;
        v[3] = 1;
        return;
    }
    for (int k = 0; k < 4; ++k) v[k] /= l;
}

}  // namespace

// Needs `times` in ascending order for the binary search. For translation and scale only out[0] to
// out[2] are written.
void sampleChannel(const ModelChannel& ch, float time, float out[4]) {
    const int per = ch.path == ModelChannel::Path::Rotation ? 4 : 3;
    const bool cubic = ch.interpolation == ModelChannel::Interpolation::CubicSpline;
    const size_t keys = ch.times.size();
    // The value of key k (for cubic splines the middle of in-tangent, value, out-tangent).
    auto value = [&](size_t k, int c) { return ch.values[(cubic ? k * 3 + 1 : k) * per + c]; };
    // With no keys a rotation gives 0, 0, 0, 1 and the other paths give zeros, scale included.
    if (keys == 0) {
        for (int c = 0; c < per; ++c) out[c] = c == 3 ? 1.0f : 0.0f;
        return;
    }
    if (keys == 1 || time <= ch.times.front()) {
        for (int c = 0; c < per; ++c) out[c] = value(0, c);
        if (per == 4) normalize4(out);
        return;
    }
    if (time >= ch.times.back()) {
        for (int c = 0; c < per; ++c) out[c] = value(keys - 1, c);
        if (per == 4) normalize4(out);
        return;
    }
    // The clamps above leave a time strictly inside the range, so b is at least 1 and at most the
    // last key. With times 0, 1, 2 and time 1, b is 2, a is 1 and s is 0.
    size_t b = static_cast<size_t>(std::upper_bound(ch.times.begin(), ch.times.end(), time) - ch.times.begin());
    size_t a = b - 1;
    float span = ch.times[b] - ch.times[a];
    float s = span > 1e-9f ? (time - ch.times[a]) / span : 0.0f;
    switch (ch.interpolation) {
        case ModelChannel::Interpolation::Step:
            for (int c = 0; c < per; ++c) out[c] = value(a, c);
            break;
        case ModelChannel::Interpolation::CubicSpline: {
            float s2 = s * s, s3 = s2 * s;
            for (int c = 0; c < per; ++c) {
                float p0 = value(a, c), p1 = value(b, c);
                // Tangents are per second, so the span scales them to the 0..1 range of s. For a =
                // 1 and three components the out-tangent starts at float 15, after the value at
                // 12.
                float m0 = ch.values[(a * 3 + 2) * per + c] * span;   // out-tangent of a
                float m1 = ch.values[(b * 3) * per + c] * span;       // in-tangent of b
                out[c] = (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * p1 + (s3 - s2) * m1;
            }
            break;
        }
        case ModelChannel::Interpolation::Linear:
            if (per == 4) {
                Quat qa{value(a, 0), value(a, 1), value(a, 2), value(a, 3)};
                Quat qb{value(b, 0), value(b, 1), value(b, 2), value(b, 3)};
                Quat q = slerp(qa, qb, s);
                out[0] = q.x; out[1] = q.y; out[2] = q.z; out[3] = q.w;
            } else {
                for (int c = 0; c < per; ++c) out[c] = value(a, c) + (value(b, c) - value(a, c)) * s;
            }
            break;
    }
    // Blending components one by one, as the cubic case does, doesn't keep unit length.
    if (per == 4) normalize4(out);
}

// Case matters: "car.GLB" is not a model path.
bool isModelPath(const std::string& path) {
    auto ends = [&](const char* ext) {
        size_t n = std::char_traits<char>::length(ext);
        return path.size() >= n && path.compare(path.size() - n, n, ext) == 0;
    };
    return ends(".glb") || ends(".gltf");
}

}  // namespace cm
