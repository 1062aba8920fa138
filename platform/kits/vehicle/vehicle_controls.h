#pragma once
// The player's hands on a vehicle: the keys (W/S or the arrows for throttle and brake, A/D to
// steer, space for the handbrake), a gamepad (the triggers and the left stick) and the driving
// HUD's on-screen pedals, turned into the controller's throttle, brake, steering and handbrake.
// A seat switches it on while the player sits in the vehicle; it does nothing for a vehicle
// nobody drives.

#include <string>

#include "platform/core/component.h"
#include "platform/kits/vehicle/vehicle_seat.h"

namespace cm {

class WheeledVehicleController;

class VehicleUserControl : public Component {
public:
    std::string throttleAxis = "DriveThrottle";
    std::string brakeAxis = "DriveBrake";
    std::string steerAxis = "DriveSteer";
    std::string handbrakeKey = "space";
    std::string handbrakeButton = "joystick button 1";
    float pedalRate = 4;   // how fast an on-screen pedal or steering button goes full on (per second)

    void onCreated() override;
    void onEveryFrame() override;
    void onDisabled() override;

    static void registerType(TypeRegistration<VehicleUserControl>& type);

private:
    DrivingHud* hud();

    WheeledVehicleController* controller_ = nullptr;
    Ref<DrivingHud> hud_;
    uint64_t lookedForHudAt_ = 0;
    float touchThrottle_ = 0, touchBrake_ = 0, touchSteer_ = 0;
};

// An on-screen pedal or steering button: held with the pointer, it holds its pedal in the
// driving HUD ("throttle", "brake", "left", "right" or "handbrake"); several may be held at once.
class VehicleTouchControl : public Component {
public:
    std::string pedal = "throttle";

    void onPointerPress() override;
    void onPointerRelease() override;
    void onDisabled() override;
    bool held() const { return held_; }

    static void registerType(TypeRegistration<VehicleTouchControl>& type);

private:
    void set(bool down);
    bool held_ = false;
};

}  // namespace cm
