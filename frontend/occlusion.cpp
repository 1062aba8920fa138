/*
 * Rasterises occluder triangles on the CPU into a grid of inverse depths and tells whether a
 * sphere lies wholly behind them. begin sets the view and empties the grid, addTriangle clips and
 * projects a triangle and hands the pieces to rasterise, and sphereHidden only reads the result.
 * They share the view and size kept by begin, so it must run before the triangles, and the
 * triangles before the queries they should affect. A larger stored value means nearer, and 0 means
 * nothing covers that pixel.
 */
#include "frontend/occlusion.h"

#include <algorithm>
#include <cmath>

namespace cm {

void OcclusionBuffer::begin(const View& view, int width, int height) {
    view_ = view;
    // A size below 1 becomes 1, so a width_ of 0 marks a buffer that was never begun.
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    inverseDepth_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0.0f);
}

Vec3 OcclusionBuffer::toView(Vec3 p) const {
    Vec3 d = p - view_.eye;
    return {dot(d, view_.right), dot(d, view_.up), dot(d, view_.forward)};
}

OcclusionBuffer::ScreenVertex OcclusionBuffer::project(Vec3 v) const {
    float w = static_cast<float>(width_), h = static_cast<float>(height_);
    return {(v.x / (v.z * view_.tanX) * 0.5f + 0.5f) * w, (0.5f - v.y / (v.z * view_.tanY) * 0.5f) * h, 1.0f / v.z};
}

void OcclusionBuffer::addTriangle(Vec3 a, Vec3 b, Vec3 c) {
    if (dot(cross(b - a, c - a), view_.eye - a) <= 0) return;   // seen from behind
    Vec3 in[3] = {toView(a), toView(b), toView(c)};
    // Clipped at the near plane: what lies behind the eye has no place on the screen.
    const float n = view_.nearPlane;
    // One plane cuts a triangle into at most four corners: with one corner behind it, the two kept
    // ones and two crossings.
    Vec3 out[4];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        Vec3 p = in[i], q = in[(i + 1) % 3];
        bool pIn = p.z >= n, qIn = q.z >= n;
        if (pIn) out[count++] = p;
        // The ends lie on different sides, so the divisor is not 0. With depths 0.05 and 0.25 and
        // the plane at 0.1, the crossing is a quarter of the way along.
        if (pIn != qIn) out[count++] = p + (q - p) * ((n - p.z) / (q.z - p.z));
    }
    if (count < 3) return;
    ScreenVertex s[4];
    for (int i = 0; i < count; ++i) s[i] = project(out[i]);
    for (int i = 1; i + 1 < count; ++i) rasterise(s[0], s[i], s[i + 1]);
}

void OcclusionBuffer::rasterise(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
    auto edge = [](const ScreenVertex& p, const ScreenVertex& q, float x, float y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    float area = edge(a, b, c.x, c.y);
    if (area == 0 || !std::isfinite(area)) return;
    // Swapping two corners turns the winding, so that inside points have three edge values of 0 or
    // more.
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    if (x0 > x1 || y0 > y1) return;
    float inv = 1.0f / area;
    for (int y = y0; y <= y1; ++y) {
        float py = static_cast<float>(y) + 0.5f;
        float* row = &inverseDepth_[static_cast<size_t>(y) * static_cast<size_t>(width_)];
        for (int x = x0; x <= x1; ++x) {
            float px = static_cast<float>(x) + 0.5f;
            float w0 = edge(b, c, px, py), w1 = edge(c, a, px, py), w2 = edge(a, b, px, py);
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            // 1 / depth is linear on the screen.
            float iz = (w0 * a.inverseDepth + w1 * b.inverseDepth + w2 * c.inverseDepth) * inv;
            row[x] = std::max(row[x], iz);
        }
    }
}

bool OcclusionBuffer::sphereHidden(Vec3 centre, float radius) const {
    if (width_ == 0) return false;
    Vec3 v = toView(centre);
    float nearest = v.z - radius;
    // A sphere must lie this far behind the occluders, for the depth read at a pixel's centre.
    float margin = 0.3f + 0.01f * nearest;
    // Past this test the whole box lies in front of the near plane, so project divides by positive
    // depths. At depth 50 with radius 2, nearest is 48, the margin 0.78 and the depth to beat
    // 47.22.
    if (nearest - margin <= view_.nearPlane) return false;
    // The rectangle the sphere's box covers on the screen, a pixel wider on every side.
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (float dz : {-radius, radius})
        for (float dy : {-radius, radius})
            for (float dx : {-radius, radius}) {
                ScreenVertex s = project({v.x + dx, v.y + dy, v.z + dz});
                minX = std::min(minX, s.x), maxX = std::max(maxX, s.x);
                minY = std::min(minY, s.y), maxY = std::max(maxY, s.y);
            }
    int x0 = std::max(0, static_cast<int>(std::floor(minX)) - 1);
    int x1 = std::min(width_ - 1, static_cast<int>(std::floor(maxX)) + 1);
    int y0 = std::max(0, static_cast<int>(std::floor(minY)) - 1);
    int y1 = std::min(height_ - 1, static_cast<int>(std::floor(maxY)) + 1);
    // A sphere off the screen counts as not hidden; this test answers for occluders alone.
    if (x0 > x1 || y0 > y1) return false;
    float threshold = 1.0f / (nearest - margin);
    for (int y = y0; y <= y1; ++y) {
        const float* row = &inverseDepth_[static_cast<size_t>(y) * static_cast<size_t>(width_)];
        for (int x = x0; x <= x1; ++x)
            if (row[x] <= threshold) return false;
    }
    return true;
}

}  // namespace cm
