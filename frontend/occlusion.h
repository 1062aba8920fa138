#pragma once
// Occlusion culling on the CPU: the largest solid things in a view (the nearest buildings) are
// drawn into a small depth buffer, and anything whose bounding sphere lies wholly behind what
// that buffer holds is left out of the frame. From a street, the buildings along it hide most of
// the city; a software GL would otherwise transform and set up every hidden triangle of it.
//
// The test never hides what can be seen: an occluder counts only where a pixel's centre is
// inside one of its front faces (which the GPU draws opaque), the rectangle tested around a
// sphere is widened by a pixel on every side, and a sphere must lie a margin behind.

#include <vector>

#include "platform/core/math.h"

namespace cm {

class OcclusionBuffer {
public:
    // The camera: position, axes (unit vectors) and the tangents of half its field of view.
    struct View {
        Vec3 eye, right, up, forward;
        float tanX = 1, tanY = 1, nearPlane = 0.1f;
    };

    // Starts a view: an empty buffer of `width` x `height` pixels.
    void begin(const View& view, int width, int height);
    // One triangle of an occluder, in world space, counter-clockwise seen from its front; seen
    // from behind it is skipped (the GPU culls it too).
    void addTriangle(Vec3 a, Vec3 b, Vec3 c);
    // Whether everything within `radius` of `centre` lies behind the occluders drawn so far.
    bool sphereHidden(Vec3 centre, float radius) const;

    int width() const { return width_; }
    int height() const { return height_; }
    // 1 / depth along the view of the nearest occluder at each pixel, rows from the top; 0 where
    // there is none.
    const std::vector<float>& inverseDepth() const { return inverseDepth_; }

private:
    struct ScreenVertex {
        float x, y, inverseDepth;
    };
    Vec3 toView(Vec3 world) const;
    ScreenVertex project(Vec3 viewPoint) const;
    void rasterise(ScreenVertex a, ScreenVertex b, ScreenVertex c);

    View view_;
    int width_ = 0, height_ = 0;
    std::vector<float> inverseDepth_;
};

}  // namespace cm
