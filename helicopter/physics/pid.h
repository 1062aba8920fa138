#pragma once
// The helicopter's rate controllers: the gains record kept in the physics profile, and the
// incremental PID controller the flight controller runs for yaw, pitch and roll.

#include "platform/core/reflection.h"

namespace HelicopterController::physics {

// A pair of floats (x, y) as the profiles store it: a controller's output limits.
struct Vector2 : cm::Struct {
    float x = 0;
    float y = 0;

    Vector2() = default;
    Vector2(float x_, float y_) : x(x_), y(y_) {}

    static void registerType(cm::TypeRegistration<Vector2>& type) {
        type.field("x", &Vector2::x).field("y", &Vector2::y);
    }
};

// One controller's gains and output limits. MinMax (0, 0) means the output is not limited.
class PIDSettings : public cm::Struct {
public:
    float P = 0;
    float I = 0;
    float D = 0;
    Vector2 MinMax;   // x lower bound, y upper bound

    PIDSettings() = default;
    PIDSettings(float p, float i, float d) : P(p), I(i), D(d) {}
    PIDSettings(float p, float i, float d, Vector2 minMax) : P(p), I(i), D(d), MinMax(minMax) {}

    void CopyFromOriginal(const PIDSettings& pIDSettings);

    static void registerType(cm::TypeRegistration<PIDSettings>& type) {
        type.field("P", &PIDSettings::P)
            .field("I", &PIDSettings::I)
            .field("D", &PIDSettings::D)
            .field("MinMax", &PIDSettings::MinMax);
    }
};

// Incremental controller: every call adds the PID sum times the step to the last output, and
// only the output is limited. The integral keeps growing against a limit (no anti-windup) and
// nothing ever resets the state: a disarmed helicopter resumes from where it stopped.
class PIDController : public PIDSettings {
public:
    float Output = 0;
    float Target = 0;

    void UpdateSettings(const PIDSettings& pIDSettings) { CopyFromOriginal(pIDSettings); }
    // One step of tdt seconds (always the positive fixed step); returns the new Output.
    float Refresh(float tdt, float target, float current);

    // For watching the flight and for tests; the controller itself never reads these back.
    float integral() const { return reset; }
    float lastErrorValue() const { return lastError; }

private:
    float error = 0;
    float lastError = 0;
    float reset = 0;
};

}  // namespace HelicopterController::physics
