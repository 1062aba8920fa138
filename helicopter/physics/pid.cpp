/*
 * Advances one rate controller by a time step, keeping its integral, last error and output between
 * calls.
 */
#include "helicopter/physics/pid.h"

namespace HelicopterController::physics {

void PIDSettings::CopyFromOriginal(const PIDSettings& pIDSettings) {
    P = pIDSettings.P;
    I = pIDSettings.I;
    D = pIDSettings.D;
    MinMax = pIDSettings.MinMax;
}

float PIDController::Refresh(float tdt, float target, float current) {
    float e = target - current;
    reset += e * (I * tdt);
    // With P 1, I 0, D 0.5 and a step of 0.02, an error jumping from 0 to 10 adds (10 + 250) *
    // 0.02 = 5.2.
    Output += (reset + e * P + (D / tdt) * (e - lastError)) * tdt;
    Target = target;
    error = e;
    lastError = e;
    if (MinMax.x != 0 || MinMax.y != 0) {
        if (Output < MinMax.x) Output = MinMax.x;
        else if (Output > MinMax.y) Output = MinMax.y;
    }
    return Output;
}

}  // namespace HelicopterController::physics
