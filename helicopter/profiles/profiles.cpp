/*
 * Lists the settings assets' fields for the type system, builds the default response curves and
 * copies one profile's values into another. The copy functions and the registrations are separate
 * hand-written lists, so a new field has to be added to each list that should carry it. No value
 * is checked or converted here; the flight controller and the input handler take the numbers as
 * they stand.
 */
#include "helicopter/profiles/profiles.h"

namespace HelicopterController::profiles {

// The quoted names are what the type system knows the fields by. They do not follow a renamed
// member, so data that uses a name depends on its string staying the same. The three PID entries
// are whole records with their own registered fields.
void HelicopterPhysicsProfile::registerType(cm::TypeRegistration<HelicopterPhysicsProfile>& type) {
    type.field("MaxYawSpeed", &HelicopterPhysicsProfile::MaxYawSpeed)
        .field("MaxPitchRollSpeed", &HelicopterPhysicsProfile::MaxPitchRollSpeed)
        .field("YawForce", &HelicopterPhysicsProfile::YawForce)
        .field("ThrottleForce", &HelicopterPhysicsProfile::ThrottleForce)
        .field("MainShaftTorqueEffect", &HelicopterPhysicsProfile::MainShaftTorqueEffect)
        .field("MinEscSigal", &HelicopterPhysicsProfile::MinEscSigal)
        .field("MaxEscDifference", &HelicopterPhysicsProfile::MaxEscDifference)
        .field("PidYaw", &HelicopterPhysicsProfile::PidYaw)
        .field("PidPitch", &HelicopterPhysicsProfile::PidPitch)
        .field("PidRoll", &HelicopterPhysicsProfile::PidRoll);
}

// Each pair is (time, value), input first and response second. Keys are appended in the order
// given without sorting, so callers list them by rising time, as the defaults do with -1, 0, 1. An
// empty list gives a curve with no keys.
cm::ResponseCurve InputSettingsProfile::easeCurve(std::initializer_list<std::pair<float, float>> points) {
    cm::ResponseCurve c;
    for (auto [t, v] : points) {
        cm::CurveKey k;
        k.time = t;
        k.value = v;
        // Only time, value and the two weights are set; everything else in the key keeps the
        // defaults of CurveKey.
        k.inWeight = k.outWeight = 0;
        c.keys.push_back(k);
    }
    return c;
}

// Overwrites this profile in place, so those who share it see the new values without being handed
// another object.
void InputSettingsProfile::CopyFromOriginal(const InputSettingsProfile& o) {
    ControlInput = o.ControlInput;
    KeycodeChangeInput = o.KeycodeChangeInput;
    KeyboardAxisNameThrottle = o.KeyboardAxisNameThrottle;
    KeyboardAxisNamePitch = o.KeyboardAxisNamePitch;
    KeyboardAxisNameRoll = o.KeyboardAxisNameRoll;
    KeyboardAxisNameYaw = o.KeyboardAxisNameYaw;
    JoystickAxisNameThrottle = o.JoystickAxisNameThrottle;
    JoystickAxisNamePitch = o.JoystickAxisNamePitch;
    JoystickAxisNameRoll = o.JoystickAxisNameRoll;
    JoystickAxisNameYaw = o.JoystickAxisNameYaw;
    // Whole copies of every key into this profile's own curves: the two never share keys.
    auto copyKeys = [](cm::ResponseCurve& to, const cm::ResponseCurve& from) {
        // The new keys are built in a separate vector and then moved in, replacing the old ones
        // whatever their number. Copying a profile onto itself therefore leaves its keys intact.
        // Only the keys are carried over; nothing else in the target curve is touched.
        std::vector<cm::CurveKey> keys(from.keys.size());
        for (size_t i = 0; i < keys.size(); ++i) keys[i] = from.keys[i];
        to.keys = std::move(keys);
    };
    copyKeys(ThrottleInputCurve, o.ThrottleInputCurve);
    copyKeys(PitchInputCurve, o.PitchInputCurve);
    copyKeys(RollInputCurve, o.RollInputCurve);
    copyKeys(YawInputCurve, o.YawInputCurve);
    KeyboardArmButton = o.KeyboardArmButton;
    JoystickArmButton = o.JoystickArmButton;
}

void InputSettingsProfile::registerType(cm::TypeRegistration<InputSettingsProfile>& type) {
    type.field("ControlInput", &InputSettingsProfile::ControlInput)
        .field("KeycodeChangeInput", &InputSettingsProfile::KeycodeChangeInput)
        .field("KeyboardAxisNameThrottle", &InputSettingsProfile::KeyboardAxisNameThrottle)
        .field("KeyboardAxisNamePitch", &InputSettingsProfile::KeyboardAxisNamePitch)
        .field("KeyboardAxisNameRoll", &InputSettingsProfile::KeyboardAxisNameRoll)
        .field("KeyboardAxisNameYaw", &InputSettingsProfile::KeyboardAxisNameYaw)
        .field("JoystickAxisNameThrottle", &InputSettingsProfile::JoystickAxisNameThrottle)
        .field("JoystickAxisNamePitch", &InputSettingsProfile::JoystickAxisNamePitch)
        .field("JoystickAxisNameRoll", &InputSettingsProfile::JoystickAxisNameRoll)
        .field("JoystickAxisNameYaw", &InputSettingsProfile::JoystickAxisNameYaw)
        .field("ThrottleInputCurve", &InputSettingsProfile::ThrottleInputCurve)
        .field("PitchInputCurve", &InputSettingsProfile::PitchInputCurve)
        .field("RollInputCurve", &InputSettingsProfile::RollInputCurve)
        .field("YawInputCurve", &InputSettingsProfile::YawInputCurve)
        .field("KeyboardArmButton", &InputSettingsProfile::KeyboardArmButton)
        .field("JoystickArmButton", &InputSettingsProfile::JoystickArmButton);
}

// Multiplier and Pow are copied as two separate numbers; the flight controller hands both to the
// wind calculation every step.
void WindPhysicsProfile::CopyFromOriginal(const WindPhysicsProfile& o) {
    Multiplier = o.Multiplier;
    Pow = o.Pow;
    WindClip = o.WindClip;
    SoundVolumeWindMultiplier = o.SoundVolumeWindMultiplier;
}

void WindPhysicsProfile::registerType(cm::TypeRegistration<WindPhysicsProfile>& type) {
    type.field("Multiplier", &WindPhysicsProfile::Multiplier)
        .field("Pow", &WindPhysicsProfile::Pow)
        .field("WindClip", &WindPhysicsProfile::WindClip)
        .field("SoundVolumeWindMultiplier", &WindPhysicsProfile::SoundVolumeWindMultiplier);
}

}  // namespace HelicopterController::profiles
