#pragma once
// Street furniture along the road network: when the scene starts, copies of the prop templates
// (lamps, bins, benches, signs) are set out on the pavements of every road, a prop every
// `spacing` units on each side, turned to face the road, clear of the junctions and of anything
// solid already standing there. The props' own components (knocked over by cars and stood up
// again, for instance) are the templates'. Each copy is named after its template and a number
// (StreetLamp1, StreetBin2, ...).

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace cm {

class RoadNetwork;

class RoadsideProps : public Component {
public:
    std::string roads = "city/roads.json";   // the road network file, in the content folder
    std::vector<Ref<SceneObject>> props;     // templates, taken in turn
    float spacing = 60;                      // along a road side, between two props
    float kerbOffset = 0.9f;                 // from the kerb onto the pavement
    float junctionClearance = 14;            // kept free around every node
    int most = 400;                          // the most props set out

    void onStart() override;

    // Sets the props out along `network` (the scene's start does it with the roads file).
    int placeAlong(const RoadNetwork& network);
    int placed() const { return placed_; }

    static void registerType(TypeRegistration<RoadsideProps>& type);

private:
    int placed_ = 0;
};

}  // namespace cm
