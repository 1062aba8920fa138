#pragma once
// A response curve: keys with time, value and tangents, evaluated as cubic Hermite segments.
// Before the first key and after the last the curve holds the end key's value.

#include <algorithm>
#include <vector>

namespace cm {

enum class KeyWeighting { None, In, Out, Both };

struct CurveKey {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    KeyWeighting weighting = KeyWeighting::None;
    float inWeight = 1.0f / 3.0f;
    float outWeight = 1.0f / 3.0f;
};

struct ResponseCurve {
    std::vector<CurveKey> keys;

    float evaluate(float x) const;
    bool empty() const { return keys.empty(); }

    // A straight line from (t0, v0) to (t1, v1).
    static ResponseCurve linear(float t0, float v0, float t1, float v1);
    // A flat curve.
    static ResponseCurve constant(float t0, float t1, float v);
};

}  // namespace cm
