#pragma once
// The player's hands on a vehicle: the keys (W/S or the arrows for throttle and brake, A/D to
// steer, space for the handbrake), a gamepad (the triggers and the left stick) and the driving
// HUD's on-screen pedals, turned into the controller's throttle, brake, steering and handbrake.
// A seat switches it on while the player sits in the vehicle; it does nothing for a vehicle
// nobody drives.

#include <string>

#include "platform/core/component.h"
#include "platform/kits/vehicle/vehicle_seat.h"
#include "platform/kits/vehicle/wheeled_vehicles.h"

namespace cm {

class WheeledVehicleController;

// What the driver's hands ask of any vehicle: throttle, brake and steering from the named axes
// (keys, gamepad) and from the driving HUD's on-screen pedals, which ease in at `pedalRate`. A
// car's user control and a boat's both read through one.
class DriverInput {
public:
    DriverControls read(Engine& engine, const std::string& throttleAxis, const std::string& brakeAxis,
                        const std::string& steerAxis, float pedalRate);
    // The HUD the last read used (none when the scene has none).
    DrivingHud* hud() const { return hud_.get(); }
    // The on-screen pedals back at rest (the vehicle was left).
    void letGo() { touchThrottle_ = touchBrake_ = touchSteer_ = 0; }

private:
    DrivingHud* findHud(Engine& engine);

    Ref<DrivingHud> hud_;
    uint64_t lookedForHudAt_ = 0;
    float touchThrottle_ = 0, touchBrake_ = 0, touchSteer_ = 0;
};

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
    WheeledVehicleController* controller_ = nullptr;
    DriverInput input_;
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
