/*
 * Builds view and projection matrices for column vectors, and the frustum used for culling. A view
 * matrix turns forward into -z, and either projection then maps the near plane to depth -1 and the
 * far plane to 1 after division by w. frustumOf expects the product projection * view, in that
 * order, and yields world-space planes for intersectsSphere.
 */
#include "frontend/view_math.h"

#include <cmath>

namespace cm {

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.at(row, k) * b.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

void transformPoint(const Mat4& m, Vec3 p, float out[4]) {
    for (int row = 0; row < 4; ++row)
        out[row] = m.at(row, 0) * p.x + m.at(row, 1) * p.y + m.at(row, 2) * p.z + m.at(row, 3);
}

Mat4 lookAlong(Vec3 eye, Vec3 forward, Vec3 up) {
    Vec3 f = forward.normalized();
    Vec3 r = cross(up, f).normalized();   // with y up and z forward, up x forward points right
    // Looking along `up` leaves no sideways direction, so z takes its place; with y up, a vertical
    // view is never parallel to it.
    if (r.lengthSquared() < 1e-8f) r = cross(Vec3{0, 0, 1}, f).normalized();
    Vec3 u = cross(f, r);
    Mat4 v;
    // The rows are the camera's axes, and the last column moves the eye to the origin.
    v.at(0, 0) = r.x; v.at(0, 1) = r.y; v.at(0, 2) = r.z; v.at(0, 3) = -dot(r, eye);
    v.at(1, 0) = u.x; v.at(1, 1) = u.y; v.at(1, 2) = u.z; v.at(1, 3) = -dot(u, eye);
    v.at(2, 0) = -f.x; v.at(2, 1) = -f.y; v.at(2, 2) = -f.z; v.at(2, 3) = dot(f, eye);
    return v;
}

// Axes come straight from the rotation, so roll is kept and no direction needs a fallback.
Mat4 viewMatrix(Vec3 eye, const Quat& rotation) {
    Vec3 r = rotation * Vec3::right(), u = rotation * Vec3::up(), f = rotation * Vec3::forward();
    Mat4 v;
    v.at(0, 0) = r.x; v.at(0, 1) = r.y; v.at(0, 2) = r.z; v.at(0, 3) = -dot(r, eye);
    v.at(1, 0) = u.x; v.at(1, 1) = u.y; v.at(1, 2) = u.z; v.at(1, 3) = -dot(u, eye);
    v.at(2, 0) = -f.x; v.at(2, 1) = -f.y; v.at(2, 2) = -f.z; v.at(2, 3) = dot(f, eye);
    return v;
}

Mat4 perspective(float fovYDegrees, float aspect, float n, float f) {
    // A field of 90 degrees gives t = 1: a point as high as it is far lands on the top edge.
    float t = 1.0f / std::tan(fovYDegrees * kDegToRad * 0.5f);
    Mat4 p;
    p.at(0, 0) = t / aspect;
    p.at(1, 1) = t;
    p.at(2, 2) = (f + n) / (n - f);
    p.at(2, 3) = 2 * f * n / (n - f);
    // w becomes the distance ahead of the eye.
    p.at(3, 2) = -1;
    p.at(3, 3) = 0;
    return p;
}

Mat4 orthographic(float l, float r, float b, float t, float n, float f) {
    Mat4 p;
    p.at(0, 0) = 2 / (r - l);
    p.at(1, 1) = 2 / (t - b);
    p.at(2, 2) = -2 / (f - n);
    p.at(0, 3) = -(r + l) / (r - l);
    p.at(1, 3) = -(t + b) / (t - b);
    p.at(2, 3) = -(f + n) / (f - n);
    return p;
}

Frustum frustumOf(const Mat4& vp) {
    Frustum fr;
    for (int i = 0; i < 6; ++i) {
        int row = i / 2;
        float sign = (i % 2 == 0) ? 1.0f : -1.0f;
        float len = 0;
        // Inside means -w <= x <= w, and likewise for y and z. i = 0 gives w + x >= 0, i = 1 gives
        // w - x >= 0, and so on by pairs.
        for (int c = 0; c < 4; ++c) fr.planes[i][c] = vp.at(3, c) + sign * vp.at(row, c);
        len = std::sqrt(fr.planes[i][0] * fr.planes[i][0] + fr.planes[i][1] * fr.planes[i][1] +
                        fr.planes[i][2] * fr.planes[i][2]);
        // Unit normals make the plane value a true distance, which the comparison with a radius
        // relies on.
        if (len > 0)
            for (float& v : fr.planes[i]) v /= len;
    }
    return fr;
}

// Conservative: a sphere just outside a corner can pass, but one that touches the frustum is not
// rejected.
bool Frustum::intersectsSphere(Vec3 c, float radius) const {
    for (const auto& p : planes)
        if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
    return true;
}

}  // namespace cm
