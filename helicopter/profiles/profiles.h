#pragma once
// The helicopter's three settings assets: the physics profile (forces, rate limits, ESC limits,
// PID gains), the input profile (source, keys, axis names, response curves) and the wind
// profile (drag). They are shared, live data: the flight controller re-reads them every step.

#include <string>

#include "helicopter/core/core.h"
#include "helicopter/physics/pid.h"
#include "platform/core/curve.h"
#include "platform/core/reflection.h"

namespace HelicopterController::profiles {

using InputType = core::Core::InputHandler::InputType;

// Default asset name "HelicopterData".
class HelicopterPhysicsProfile : public cm::Asset {
public:
    // "Common"
    float MaxYawSpeed = 160;               // deg/s at full yaw input
    float MaxPitchRollSpeed = 50;          // deg/s at full pitch or roll input
    float YawForce = 500;                  // per unit of yaw controller output
    float ThrottleForce = 13734.001f;      // total lift with all four ESC values at 1
    float MainShaftTorqueEffect = 13734.001f;
    float MinEscSigal = 0.2f;              // 0..1: idle ESC value when armed
    float MaxEscDifference = 0.8f;         // 0..1: scale of the differential change
    // "PID Settings". The yaw limits are asymmetric (-5, 4) on purpose.
    physics::PIDSettings PidYaw{1, 0, 0.5f, {-5, 4}};
    physics::PIDSettings PidPitch{1, 0, 0.5f, {-1, 1}};
    physics::PIDSettings PidRoll{0.5f, 0, 0.1f, {-1, 1}};

    static void registerType(cm::TypeRegistration<HelicopterPhysicsProfile>& type);
};

// Default asset name "InputSettingsProfile".
class InputSettingsProfile : public cm::Asset {
public:
    InputType ControlInput = InputType::Keyboard;
    int KeycodeChangeInput = 112;   // P
    std::string KeyboardAxisNameThrottle = "KeyboardThrottle";
    std::string KeyboardAxisNamePitch = "KeyboardPitch";
    std::string KeyboardAxisNameRoll = "KeyboardRoll";
    std::string KeyboardAxisNameYaw = "KeyboardYaw";
    std::string JoystickAxisNameThrottle = "Right_Y";
    std::string JoystickAxisNamePitch = "Left_Y";
    std::string JoystickAxisNameRoll = "Left_X";
    std::string JoystickAxisNameYaw = "Right_X";
    cm::ResponseCurve ThrottleInputCurve = easeCurve({{0, 0}, {1, 1}});
    cm::ResponseCurve PitchInputCurve = easeCurve({{-1, -1}, {0, 0}, {1, 1}});
    cm::ResponseCurve RollInputCurve = easeCurve({{-1, -1}, {0, 0}, {1, 1}});
    cm::ResponseCurve YawInputCurve = easeCurve({{-1, -1}, {0, 0}, {1, 1}});
    int KeyboardArmButton = 32;     // space
    int JoystickArmButton = 334;    // joystick button 4

    // Copies every field; the curves key by key into this profile's own curves.
    void CopyFromOriginal(const InputSettingsProfile& inputSettingsProfile);

    // Keys with flat tangents, no weighting and zero weights.
    static cm::ResponseCurve easeCurve(std::initializer_list<std::pair<float, float>> points);

    static void registerType(cm::TypeRegistration<InputSettingsProfile>& type);
};

// Default asset name "WindData".
class WindPhysicsProfile : public cm::Asset {
public:
    // "Settings"
    float Multiplier = 0.175f;   // drag coefficient is Multiplier ^ Pow
    float Pow = 2;
    // Carried by the profile and its copy; nothing plays it (deliberate).
    std::string WindClip;
    // Carried too; the wind sound uses the sound component's own field (deliberate).
    float SoundVolumeWindMultiplier = 0.006f;

    void CopyFromOriginal(const WindPhysicsProfile& windPhysicsProfile);

    static void registerType(cm::TypeRegistration<WindPhysicsProfile>& type);
};

}  // namespace HelicopterController::profiles

// The input source is stored as its integer (0 keyboard, 1 joystick); a file may also name it.
template <>
struct cm::FieldTraits<HelicopterController::profiles::InputType>
    : cm::ScalarTraits<HelicopterController::profiles::InputType> {
    using E = HelicopterController::profiles::InputType;
    static constexpr ValueKind kind = ValueKind::Int;
    static std::string set(E& m, const Value& v) {
        if (v.is<int>()) { m = static_cast<E>(v.as<int>()); return {}; }
        if (v.is<std::string>()) {
            if (v.as<std::string>() == "Keyboard") { m = E::Keyboard; return {}; }
            if (v.as<std::string>() == "Joystick") { m = E::Joystick; return {}; }
        }
        return "expected 0 (Keyboard) or 1 (Joystick)";
    }
    static Value get(const E& m) { return static_cast<int>(m); }
};
