/*
 * Makes the helicopter's settings assets and components known to a type registry, each under a
 * text name.
 */
#include "helicopter/register_types.h"

#include "helicopter/game/camera_follow.h"
#include "helicopter/game/flight_display.h"
#include "helicopter/physics/helicopter_controller.h"
#include "helicopter/physics/propeller_rotation.h"
#include "helicopter/profiles/profiles.h"
#include "helicopter/sound/helicopter_sound.h"

void registerHelicopterTypes(cm::TypeRegistry& types) {
    using namespace HelicopterController;
    types.add<profiles::HelicopterPhysicsProfile>("HelicopterPhysicsProfile");
    types.add<profiles::InputSettingsProfile>("InputSettingsProfile");
    types.add<profiles::WindPhysicsProfile>("WindPhysicsProfile");
    types.add<physics::HelicopterController>("HelicopterController");
    // The two rotors are registered separately, each with the shared fields; their base class is
    // abstract and cannot be created, so it has no entry.
    types.add<physics::PropellerTopRotation>("PropellerTopRotation");
    types.add<physics::PropellerRearRotation>("PropellerRearRotation");
    types.add<game::CameraFollow>("CameraFollow");
    types.add<game::FlightDisplay>("FlightDisplay");
    // A new component or asset needs its own line here to be known by name.
    types.add<sound::HelicopterSound>("HelicopterSound");
}
