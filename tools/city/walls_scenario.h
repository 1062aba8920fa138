#pragma once
// The scenario that runs the player along every street's walls (tests/scenarios/city_walls.scn),
// made from the road network the layout gives, so it follows the streets when they move.

#include <string>

namespace city {

// The script for the road network `roadsJson` (the text of content/city/roads.json).
std::string wallsScenario(const std::string& roadsJson);

}  // namespace city
