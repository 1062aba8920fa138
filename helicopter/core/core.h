#pragma once
// The helicopter's worker objects, owned by the flight controller: the pilot's input handler,
// the thrust mixer with motor spin-up, and the air drag. Plain classes, not components; they
// reach the engine only through what their owner passes in.

#include <string>

#include "platform/core/math.h"

namespace cm {
class Input;
class Log;
}  // namespace cm

namespace HelicopterController::profiles {
class InputSettingsProfile;
}

namespace HelicopterController::core {

class Core {
public:
    Core() = default;

    // Reads the pilot's four commands every frame from the keyboard or the joystick axes.
    class InputHandler {
    public:
        // A fixed underlying type: a profile may hold any integer here, and unknown sources read nothing.
        enum InputType : int { Keyboard = 0, Joystick = 1 };

        float Throttle = 0;   // smoothed collective, 0..1
        float Pitch = 0;      // -1..1
        float Roll = 0;       // -1..1
        float Yaw = 0;        // -1..1

        InputHandler();
        // Once per frame; `frameTime` is the frame's game time in seconds. The only run-time
        // writer of a profile: the switch key flips the profile's ControlInput.
        void Refresh(profiles::InputSettingsProfile& inputSettingsProfile, const cm::Input& input,
                     float frameTime);
        InputType ControlInput() const { return controlInput; }

    private:
        InputType controlInput = Keyboard;
        int keycodeChangeInput = 112;   // P
        float throttle = 0;
        std::string keyboardAxisNameThrottle = "KeyboardThrottle";
        std::string keyboardAxisNamePitch = "KeyboardPitch";
        std::string keyboardAxisNameRoll = "KeyboardRoll";
        std::string keyboardAxisNameYaw = "KeyboardYaw";
        std::string joystickAxisNameThrottle = "Right_Y";
        std::string joystickAxisNamePitch = "Left_Y";
        std::string joystickAxisNameRoll = "Left_X";
        std::string joystickAxisNameYaw = "Right_X";
    };

    // Spreads the collective and the pitch and roll corrections over the four lift points
    // (ESC values, 0 stopped .. 1 full power) and spins the motors up and down.
    class Mixer {
    public:
        bool Booting = false;
        float ESC_Value_Rear = 0;
        float ESC_Value_Front = 0;
        float ESC_Value_Left = 0;
        float ESC_Value_Right = 0;
        float ShaftValue = 0;   // mean of the four

        // Set by the owner: the fixed physics step and where the booting message goes.
        float fixedDeltaTime = 0.02f;
        cm::Log* log = nullptr;

        // Once per physics step.
        void Refresh(float throttle, float minESCsignal, float maxESCdifference, float controlPitch,
                     float controlRoll, bool armed);
    };

    // Air drag from the velocity (km/h): -(Multiplier^Pow) x mass x |v| x v.
    class WindClass {
    public:
        void Refresh(cm::Vec3 velocity, float m, float p, float ms);
        cm::Vec3 WindForce() const { return windForce; }

    private:
        float multiplier = 0;
        float pow = 0;
        float mass = 0;
        cm::Vec3 windForce{};
    };
};

}  // namespace HelicopterController::core
