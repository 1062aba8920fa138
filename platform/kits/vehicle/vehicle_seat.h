#pragma once
// The one way into and out of every vehicle. A seat is a trigger volume at the vehicle's door:
// while the player on foot stands in it, a prompt offers the seat (the seat's own enter control,
// or the driving HUD's shared one). Getting in hides the walker, enables the vehicle's controls
// and hands the view to the vehicle (its own camera, or the player-follow camera following it).
// Getting out puts the walker on the ground beside the door (never in mid-air, never inside a
// wall), switches the vehicle's controls off again and gives the view back.
//
// A vehicle answers its driving keys only while someone sits in it: the seat switches the
// components listed in `controls` on when the player gets in and off when nobody is in it.
// While the kit's force-exit flag is up the seat puts its driver out and lets nobody in.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/render/render.h"

namespace cm {

class DrivingHud;
class PlayerFollowCamera;
class WheeledVehicleController;

class VehicleSeat : public Component {
public:
    Ref<SceneObject> rider;               // the walker; empty: the object tagged "Player"
    Ref<Camera> riderCamera;              // the walker's camera, off while the vehicle's own is on
    Ref<Camera> vehicleCamera;            // the vehicle's own camera (empty: the follow camera follows it)
    Ref<SceneObject> enterButton;         // this seat's own controls (empty: the driving HUD's)
    Ref<SceneObject> exitButton;
    Vec3 exitOffset{-1.8f, 0, 0};         // the door, where the driver steps out, in the seat's axes
    std::vector<Ref<Component>> controls; // on only while someone is seated
    std::vector<std::string> resetAxes;   // named axes put back to rest on getting in and out
    bool showDrivingPanel = true;         // the HUD's on-screen pedals while seated
    // The highest the vehicle's origin may be above the ground for its driver to get out (a
    // helicopter in the air keeps its pilot; its exit control shows once it is low enough);
    // 0: anywhere. A forced exit (the water, the vehicle taken away) ignores it.
    float maxExitHeight = 0;

    void onCreated() override;
    void onStart() override;
    void onEveryFrame() override;
    void onDisabled() override;
    void onTriggerEnter(Component& otherVolume) override;
    void onTriggerLeave(Component& otherVolume) override;

    void Enter();
    void Leave();
    // Whether the driver may get out now (low enough, see maxExitHeight).
    bool mayLeave();
    bool seated() const { return seated_; }
    // Whether the vehicle has a handbrake (it runs on wheels).
    bool hasHandbrake() const { return driveController() != nullptr; }
    bool riderAtDoor() const { return atDoor_; }
    // The object that moves: the nearest one at or above the seat with a rigid body.
    SceneObject& vehicleObject() const;
    SceneObject* riderObject();
    // Where Leave would put the walker's feet now; false when no free ground was found.
    bool findExitSpot(Vec3& feet);

    static void registerType(TypeRegistration<VehicleSeat>& type);

private:
    // The cameras getting in or out switches: the vehicle's own and the walker's, or the
    // driving HUD's follow camera.
    struct Views {
        Camera* vehicle = nullptr;
        Camera* rider = nullptr;
        PlayerFollowCamera* follow = nullptr;
    };
    // Strict: each through required(), so a camera set in the scene whose object has gone (or
    // the walker's camera missing beside the vehicle's own) stops the change before it starts.
    Views views(DrivingHud* h, bool strict) const;
    void show(const Ref<SceneObject>& o, bool on) { if (auto* p = o.get()) p->setActive(on); }
    void setControls(bool on);
    void leave(bool forced);
    void resetLevers();
    DrivingHud* hud();
    WheeledVehicleController* driveController() const;
    bool isRider(Component& volume);

    bool seated_ = false;
    bool atDoor_ = false;
    Ref<DrivingHud> hud_;
    bool lookedForHud_ = false;
};

// The on-screen side of the seats, once per scene: the shared "get in" prompt for seats without
// their own, the "get out" control and the driving panel while the player drives, the camera
// that follows the player, and the state of the on-screen pedals (held with the pointer, several
// at once).
class DrivingHud : public Component {
public:
    Ref<SceneObject> enterButton;          // calls DrivingHud.EnterOffered
    Ref<SceneObject> exitButton;           // calls DrivingHud.LeaveCurrent
    Ref<SceneObject> drivingPanel;         // the pedals and steering buttons
    Ref<SceneObject> handbrakeControl;     // on the panel, shown only for a vehicle with a handbrake (not a boat)
    Ref<PlayerFollowCamera> followCamera;  // the player's camera; it follows the driven vehicle
    std::vector<Ref<SceneObject>> hideWhileDriving;   // the on-foot controls, out of the way of the pedals

    void onStart() override;
    void onEveryFrame() override;

    void EnterOffered();
    void LeaveCurrent();

    // ---- for the seats ----
    void offer(VehicleSeat& seat);
    void withdraw(VehicleSeat& seat);
    void seatTaken(VehicleSeat* seat);   // null: the player is on foot again
    VehicleSeat* current() const { return current_.get(); }
    VehicleSeat* offered() const;

    // ---- the on-screen pedals ----
    enum class Pedal { Throttle, Brake, Left, Right, Handbrake, Count };
    void hold(Pedal p, bool down);
    bool held(Pedal p) const { return held_[static_cast<int>(p)] > 0; }
    static bool pedalOf(const std::string& name, Pedal& out);

    static DrivingHud* of(Engine& engine);
    static void registerType(TypeRegistration<DrivingHud>& type);

private:
    void refresh();
    std::vector<Ref<VehicleSeat>> offers_;
    std::vector<Ref<SceneObject>> hidden_;   // what this HUD hid, to show again
    Ref<VehicleSeat> current_;
    int held_[static_cast<int>(Pedal::Count)] = {};
};

}  // namespace cm
