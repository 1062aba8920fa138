/*
 * Turns pilot input into smoothed commands, commands into four motor values, and velocity into a
 * drag force. The three workers do not call each other; their owner carries values between them.
 * The input handler and the mixer keep state from one call to the next, so their results depend on
 * being called at the intended rate, while the drag follows from its arguments alone.
 */
#include "helicopter/core/core.h"

#include <algorithm>
#include <cmath>

#include "helicopter/profiles/profiles.h"
#include "platform/core/log.h"
#include "platform/input/input.h"

namespace HelicopterController::core {

namespace {

// Closes the share f of the remaining gap. The clamp keeps a long step from overshooting: at f = 1
// or more, x lands on the goal.
void approach(float& x, float goal, float f) { x += (goal - x) * std::clamp(f, 0.0f, 1.0f); }

}  // namespace

// ---- InputHandler -----------------------------------------------------------------------------

Core::InputHandler::InputHandler() = default;

// The switch key tested first is the one stored by the last full refresh, so a new key in the
// profile works one frame later.
void Core::InputHandler::Refresh(profiles::InputSettingsProfile& profile, const cm::Input& input,
                                 float frameTime) {
    // The switch frame does nothing else: the commands keep last frame's values.
    if (input.keyDown(keycodeChangeInput)) {
        if (profile.ControlInput == Keyboard) profile.ControlInput = Joystick;
        else if (profile.ControlInput == Joystick) profile.ControlInput = Keyboard;
        return;
    }

    // Copied again every frame, so edits to the profile take effect while running.
    controlInput = profile.ControlInput;
    keycodeChangeInput = profile.KeycodeChangeInput;
    keyboardAxisNameThrottle = profile.KeyboardAxisNameThrottle;
    keyboardAxisNamePitch = profile.KeyboardAxisNamePitch;
    keyboardAxisNameRoll = profile.KeyboardAxisNameRoll;
    keyboardAxisNameYaw = profile.KeyboardAxisNameYaw;
    joystickAxisNameThrottle = profile.JoystickAxisNameThrottle;
    joystickAxisNamePitch = profile.JoystickAxisNamePitch;
    joystickAxisNameRoll = profile.JoystickAxisNameRoll;
    joystickAxisNameYaw = profile.JoystickAxisNameYaw;

    switch (controlInput) {
    case Keyboard:
        throttle = input.axis(keyboardAxisNameThrottle);
        Pitch = input.axis(keyboardAxisNamePitch);
        Roll = input.axis(keyboardAxisNameRoll);
        Yaw = input.axis(keyboardAxisNameYaw);
        break;
    case Joystick:
        // The throttle stick reads negative when pushed up.
        throttle = profile.ThrottleInputCurve.evaluate(-input.axis(joystickAxisNameThrottle));
        Pitch = profile.PitchInputCurve.evaluate(input.axis(joystickAxisNamePitch));
        Roll = profile.RollInputCurve.evaluate(input.axis(joystickAxisNameRoll));
        Yaw = profile.YawInputCurve.evaluate(input.axis(joystickAxisNameYaw));
        break;
    // An unknown source leaves the commands and the throttle goal at their last values.
    default:
        break;
    }

    // Only the throttle is smoothed. At 1/60 s a frame closes 1/30 of the gap; from half a second
    // up it closes all of it. The goal may be negative, which the clamp below turns into a
    // throttle resting at 0.
    approach(Throttle, throttle, 2 * frameTime);
    Throttle = std::clamp(Throttle, 0.0f, 1.0f);
    Pitch = std::clamp(Pitch, -1.0f, 1.0f);
    Roll = std::clamp(Roll, -1.0f, 1.0f);
    Yaw = std::clamp(Yaw, -1.0f, 1.0f);
}

// ---- Mixer ------------------------------------------------------------------------------------

void Core::Mixer::Refresh(float throttle, float minESCsignal, float maxESCdifference,
                          float controlPitch, float controlRoll, bool armed) {
    const float dt = fixedDeltaTime;
    if (!armed) {
        // With a 0.02 s step each motor loses 1.8 % of its value per step, a gradual run-down
        // instead of a stop.
        approach(ESC_Value_Rear, 0, dt * 0.9f);
        approach(ESC_Value_Front, 0, dt * 0.9f);
        approach(ESC_Value_Left, 0, dt * 0.9f);
        approach(ESC_Value_Right, 0, dt * 0.9f);
    } else if (ShaftValue < minESCsignal * 0.8f) {
        // The test reads the shaft value of the previous step. The approach closes 1 % of the gap
        // per 0.02 s step and slows near the minimum, so the boot ends at 80 % of it: from rest,
        // about 161 steps or 3.2 s.
        Booting = true;
        if (log) log->info("Enginge booting...");
        approach(ESC_Value_Rear, minESCsignal, dt * 0.5f);
        approach(ESC_Value_Front, minESCsignal, dt * 0.5f);
        approach(ESC_Value_Left, minESCsignal, dt * 0.5f);
        approach(ESC_Value_Right, minESCsignal, dt * 0.5f);
    } else {
        Booting = false;
        // Zero throttle idles at the minimum and full throttle gives 1; with a minimum of 0.2,
        // half throttle gives 0.6.
        float base = minESCsignal + (1 - minESCsignal) * throttle;

        // Each correction moves both members of a pair by the same amount, so the moment stays
        // and the collective gives way. The order of the tests differs between the pairs on
        // purpose; each bound is corrected once, so a difference beyond both margins stays out
        // of range.
        float dp = maxESCdifference * controlPitch * 0.5f;
        // For base 0.9, difference 0.4 and full pitch, dp is 0.2: rear 1.1 and front 0.7 become 1
        // and 0.6, still 0.4 apart.
        float rear = base + dp, front = base - dp;
        if (front < 0) {
            rear += std::fabs(front);
            front = 0;
        } else if (rear < 0) {
            front += std::fabs(rear);
            rear = 0;
        }
        if (rear > 1) {
            front -= std::fabs(rear - 1);
            rear = 1;
        } else if (front > 1) {
            rear -= std::fabs(front - 1);
            front = 1;
        }

        float dr = maxESCdifference * controlRoll * 0.5f;
        float left = base + dr, right = base - dr;
        if (left < 0) {
            right += std::fabs(left);
            left = 0;
        } else if (right < 0) {
            left += std::fabs(right);
            right = 0;
        }
        if (right > 1) {
            left -= std::fabs(right - 1);
            right = 1;
        } else if (left > 1) {
            right -= std::fabs(left - 1);
            left = 1;
        }

        ESC_Value_Rear = rear;
        ESC_Value_Front = front;
        ESC_Value_Left = left;
        ESC_Value_Right = right;
    }
    // Taken last, because the next step decides from it whether the motors are still booting.
    // Without a bound correction the pairs cancel out and it equals the base.
    ShaftValue = (ESC_Value_Front + ESC_Value_Rear + ESC_Value_Left + ESC_Value_Right) * 0.25f;
}

// ---- WindClass --------------------------------------------------------------------------------

void Core::WindClass::Refresh(cm::Vec3 velocity, float m, float p, float ms) {
    multiplier = m;
    pow = p;
    mass = ms;
    // The std:: is needed: the member pow hides the function here.
    float k = std::pow(m, p);
    // Multiplying the vector by its own length makes drag grow with the square of speed. For speed
    // 10, m 0.5, p 2 and ms 2 the factor is 0.25 x 10 x 2 = 5, giving a force of 50 against the
    // motion.
    windForce = -(velocity * (k * velocity.length() * ms));
}

}  // namespace HelicopterController::core
