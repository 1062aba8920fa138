#include "platform/kits/vehicle/vehicle_seat.h"

#include "platform/core/engine.h"

namespace cm {

void VehicleSeat::onStart() {
    show(enterButton, false);
    show(exitButton, false);
    if (auto* c = vehicleCamera.get()) c->setEnabled(false);
}

void VehicleSeat::onTriggerEnter(Component& otherVolume) {
    if (!seated_ && &otherVolume.object() == rider.get()) show(enterButton, true);
}

void VehicleSeat::onTriggerLeave(Component& otherVolume) {
    if (&otherVolume.object() == rider.get()) show(enterButton, false);
}

void VehicleSeat::Enter() {
    SceneObject* walker = rider.get();
    if (seated_ || !walker) return;
    seated_ = true;
    walker->setActive(false);
    if (auto* c = riderCamera.get()) c->setEnabled(false);
    if (auto* c = vehicleCamera.get()) c->setEnabled(true);
    show(enterButton, false);
    show(exitButton, true);
}

void VehicleSeat::Leave() {
    SceneObject* walker = rider.get();
    if (!seated_ || !walker) return;
    seated_ = false;
    Vec3 out = transform().transformPoint(exitOffset);
    // Step out onto the ground below the door, not into the air beside a flying vehicle.
    Vec3 feet{out.x, transform().position().y, out.z};
    walker->transform().setPosition(feet);
    walker->transform().setRotation(Quat::euler(0, transform().eulerAngles().y, 0));
    walker->setActive(true);
    if (auto* c = vehicleCamera.get()) c->setEnabled(false);
    if (auto* c = riderCamera.get()) c->setEnabled(true);
    show(exitButton, false);
}

void VehicleSeat::registerType(TypeRegistration<VehicleSeat>& type) {
    type.field("rider", &VehicleSeat::rider)
        .field("riderCamera", &VehicleSeat::riderCamera)
        .field("vehicleCamera", &VehicleSeat::vehicleCamera)
        .field("enterButton", &VehicleSeat::enterButton)
        .field("exitButton", &VehicleSeat::exitButton)
        .field("exitOffset", &VehicleSeat::exitOffset)
        .op("Enter", &VehicleSeat::Enter)
        .op("Leave", &VehicleSeat::Leave);
}

}  // namespace cm
