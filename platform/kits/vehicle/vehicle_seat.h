#pragma once
// A seat in a vehicle for the player on foot: walking up to it shows an enter control; entering
// hides the walker and switches to the vehicle's camera; leaving puts the walker back beside the
// vehicle and switches the cameras back.

#include <string>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/render/render.h"

namespace cm {

class VehicleSeat : public Component {
public:
    Ref<SceneObject> rider;            // the walker
    Ref<Camera> riderCamera;           // the walker's camera, off while seated
    Ref<Camera> vehicleCamera;         // the vehicle's camera, on while seated
    Ref<SceneObject> enterButton;      // shown while the walker stands at the seat
    Ref<SceneObject> exitButton;       // shown while seated
    Vec3 exitOffset{-3, 0, 0};         // where the walker steps out, in the seat's own axes

    void onStart() override;
    void onTriggerEnter(Component& otherVolume) override;
    void onTriggerLeave(Component& otherVolume) override;

    void Enter();
    void Leave();
    bool seated() const { return seated_; }

    static void registerType(TypeRegistration<VehicleSeat>& type);

private:
    void show(const Ref<SceneObject>& o, bool on) { if (auto* p = o.get()) p->setActive(on); }
    bool seated_ = false;
};

}  // namespace cm
