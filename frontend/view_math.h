#pragma once
// Column-major 4x4 matrices for the renderer, in the GL clip convention. The world is x right,
// y up, z forward; the view matrix turns forward into GL's -z, so the camera's right stays on
// the right of the screen.

#include "platform/core/math.h"

namespace cm {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
};

Mat4 operator*(const Mat4& a, const Mat4& b);
// Clip-space x, y, z and w of a world point.
void transformPoint(const Mat4& m, Vec3 p, float out[4]);

// World to view for an eye at `eye` looking along `rotation`'s forward.
Mat4 viewMatrix(Vec3 eye, const Quat& rotation);
// The same from a forward and an up direction.
Mat4 lookAlong(Vec3 eye, Vec3 forward, Vec3 up);
Mat4 perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);
Mat4 orthographic(float left, float right, float bottom, float top, float nearPlane, float farPlane);

// The six planes of a view-projection's frustum, for sphere tests.
struct Frustum {
    float planes[6][4];
    bool intersectsSphere(Vec3 centre, float radius) const;
};
Frustum frustumOf(const Mat4& viewProjection);

}  // namespace cm
