#pragma once
// Small helpers the renderer's files share.

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/core/math.h"

namespace cm {

inline Vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }
inline void setVec3(int loc, Vec3 v) {
    if (loc >= 0) glUniform3f(loc, v.x, v.y, v.z);
}
inline float maxAbs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }
// The shader divides normals by the scale; a flat object keeps a tiny thickness instead of 0.
inline float nonZero(float v) { return std::fabs(v) < 1e-4f ? (v < 0 ? -1e-4f : 1e-4f) : v; }

}  // namespace cm
