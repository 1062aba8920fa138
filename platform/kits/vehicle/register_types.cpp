/*
 * Enters the vehicle kit's component types, and one free-standing operation, into the registry it
 * is given. Callers run registerVehicleKitTypes once per registry they want the kit in.
 */
#include "platform/kits/vehicle/boat.h"
#include "platform/kits/vehicle/follow_camera.h"
#include "platform/kits/vehicle/roadside_props.h"
#include "platform/kits/vehicle/traffic.h"
#include "platform/kits/vehicle/vehicle_controls.h"
#include "platform/kits/vehicle/vehicle_sound.h"
#include "platform/kits/vehicle/vehicle_kit.h"
#include "platform/kits/vehicle/vehicle_seat.h"
#include "platform/kits/vehicle/water_reload.h"
#include "platform/kits/vehicle/wheeled_vehicles.h"

namespace cm {

// The quoted names are separate from the C++ class names, so renaming a class does not change the
// name it is registered under.
void registerVehicleKitTypes(TypeRegistry& types) {
    types.add<PlayerFollowCamera>("PlayerFollowCamera");
    types.add<WaterReload>("WaterReload");
    types.add<VehicleSeat>("VehicleSeat");
    types.add<CarController>("CarController");
    types.add<BikeController>("BikeController");
    types.add<BoatController>("BoatController");
    types.add<BoatUserControl>("BoatUserControl");
    types.add<DrivingHud>("DrivingHud");
    types.add<VehicleUserControl>("VehicleUserControl");
    types.add<VehicleTouchControl>("VehicleTouchControl");
    types.add<VehicleSound>("VehicleSound");
    types.add<TrafficSpawner>("TrafficSpawner");
    types.add<TrafficDriver>("TrafficDriver");
    types.add<RoadsideProps>("RoadsideProps");
    // Registered by function address under a dotted name instead of through add, so no component
    // type is involved.
    types.addStatic("VehicleKit.forceExit", &VehicleKit::forceExit);
}

}  // namespace cm
