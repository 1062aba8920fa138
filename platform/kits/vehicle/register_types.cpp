#include "platform/kits/vehicle/follow_camera.h"
#include "platform/kits/vehicle/vehicle_kit.h"
#include "platform/kits/vehicle/vehicle_seat.h"
#include "platform/kits/vehicle/water_reload.h"

namespace cm {

void registerVehicleKitTypes(TypeRegistry& types) {
    types.add<PlayerFollowCamera>("PlayerFollowCamera");
    types.add<WaterReload>("WaterReload");
    types.add<VehicleSeat>("VehicleSeat");
    types.addStatic("VehicleKit.forceExit", &VehicleKit::forceExit);
}

}  // namespace cm
