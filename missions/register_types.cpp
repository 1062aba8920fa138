/*
 * Enters the mission types in a registry under string names, then binds static members under
 * "Type.member" names by address, so a lookup by name reaches the one variable that all instances
 * share. The strings are separate from the C++ identifiers, and renaming a member in code leaves
 * its registered name as it was.
 */
#include "missions/register_types.h"

#include <string>

#include "missions/boat_mission.h"
#include "missions/direction_missions.h"
#include "missions/find_mission.h"
#include "missions/next_gate_marker.h"
#include "missions/rubbish.h"

namespace game {

void registerMissionsTypes(cm::TypeRegistry& types) {
    types.add<C>("C");
    types.add<Timer>("Timer");
    types.add<trashmanager>("trashmanager");
    types.add<FindGameobject>("FindGameobject");
    types.add<Saq>("Saq");
    types.add<PieceCarrier>("PieceCarrier");
    types.add<RubbishTally>("RubbishTally");
    types.add<boatMission>("boatMission");
    types.add<NextGateMarker>("NextGateMarker");
    types.addStatic("C.Buttondirection0", &C::Buttondirection0);
    types.addStatic("C.ButtonTime1", &C::ButtonTime1);
    types.addStatic("C.Buttonparking2", &C::Buttonparking2);
    types.addStatic("C.direction0", &C::direction0);
    types.addStatic("C.Time1", &C::Time1);
    types.addStatic("C.parking2", &C::parking2);
    types.addStatic("C.Dc", &C::Dc);
    types.addStatic("C.TimerDc", &C::TimerDc);
    types.addStatic("C.boolik", &C::boolik);
    types.addStatic("Timer.tim", &Timer::tim);
    types.addStatic("boatMission.wallNumber", &boatMission::wallNumber);
    types.addStatic("trashmanager.allbools", &trashmanager::allbools);
    int* marks[] = {&trashmanager::m1, &trashmanager::m2, &trashmanager::m3, &trashmanager::m4, &trashmanager::m5,
                    &trashmanager::m6, &trashmanager::m7, &trashmanager::m8, &trashmanager::m9, &trashmanager::m10,
                    &trashmanager::m11, &trashmanager::m12, &trashmanager::m13, &trashmanager::m14, &trashmanager::m15};
    // Binds "trashmanager.m1" to m1 at i = 0 and "trashmanager.m15" to m15 at i = 14. The name
    // comes from the index alone, so marks must stay in number order.
    for (int i = 0; i < 15; ++i) types.addStatic("trashmanager.m" + std::to_string(i + 1), marks[i]);
}

}  // namespace game
