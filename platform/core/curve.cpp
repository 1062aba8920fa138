#include "platform/core/curve.h"

#include <cmath>

namespace cm {

namespace {

float hermite(const CurveKey& a, const CurveKey& b, float x) {
    float h = b.time - a.time;
    if (h <= 0) return a.value;
    float s = (x - a.time) / h;
    float s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * h * a.outTangent +
           (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * h * b.inTangent;
}

// Weighted segment: a cubic Bezier whose control points sit along the tangents at the given
// fractions of the segment's width; the parameter is found by bisection on the monotonic time
// polynomial (the control times are clamped inside the segment so it is monotonic).
float weighted(const CurveKey& a, const CurveKey& b, float x) {
    float h = b.time - a.time;
    if (h <= 0) return a.value;
    bool outW = a.weighting == KeyWeighting::Out || a.weighting == KeyWeighting::Both;
    bool inW = b.weighting == KeyWeighting::In || b.weighting == KeyWeighting::Both;
    float wa = outW ? std::clamp(a.outWeight, 0.0f, 1.0f) : 1.0f / 3.0f;
    float wb = inW ? std::clamp(b.inWeight, 0.0f, 1.0f) : 1.0f / 3.0f;
    float t0 = a.time, t1 = a.time + wa * h, t2 = b.time - wb * h, t3 = b.time;
    float v0 = a.value, v1 = a.value + a.outTangent * wa * h, v2 = b.value - b.inTangent * wb * h,
          v3 = b.value;
    auto bez = [](float p0, float p1, float p2, float p3, float u) {
        float iu = 1 - u;
        return iu * iu * iu * p0 + 3 * iu * iu * u * p1 + 3 * iu * u * u * p2 + u * u * u * p3;
    };
    float lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        float mid = 0.5f * (lo + hi);
        if (bez(t0, t1, t2, t3, mid) < x) lo = mid; else hi = mid;
    }
    return bez(v0, v1, v2, v3, 0.5f * (lo + hi));
}

}  // namespace

float ResponseCurve::evaluate(float x) const {
    if (keys.empty()) return 0;
    // Written as !(x > t) so that a NaN input holds the first key too, instead of scanning past the end.
    if (!(x > keys.front().time)) return keys.front().value;
    if (x >= keys.back().time) return keys.back().value;
    // Keys are few (2..6); a linear scan beats a binary search here.
    size_t i = 1;
    while (i < keys.size() && keys[i].time < x) ++i;
    const CurveKey& a = keys[i - 1];
    const CurveKey& b = keys[i];
    bool isWeighted = a.weighting == KeyWeighting::Out || a.weighting == KeyWeighting::Both ||
                      b.weighting == KeyWeighting::In || b.weighting == KeyWeighting::Both;
    return isWeighted ? weighted(a, b, x) : hermite(a, b, x);
}

ResponseCurve ResponseCurve::linear(float t0, float v0, float t1, float v1) {
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
    return {{CurveKey{t0, v0, slope, slope}, CurveKey{t1, v1, slope, slope}}};
}

ResponseCurve ResponseCurve::constant(float t0, float t1, float v) {
    return {{CurveKey{t0, v, 0, 0}, CurveKey{t1, v, 0, 0}}};
}

}  // namespace cm
