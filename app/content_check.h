#pragma once
// `cobblemoor --check-content [DIR]`: reads every file of a content folder as the game would and
// reports every problem, not only the first, each with its file, object and field; nothing is
// run (no frame, no component callback). Checked: the scene list and every scene it names (with
// the fragments, templates and assets they pull in), every template, every model (glTF), every
// asset (settings profiles, animation sets, with the animation sets' own rules), the input axes,
// the link settings, the road network, every scenario script, and that every other JSON file
// parses. Then each scene that reads without a problem is loaded (its objects made, no frame
// run) and what its objects say to each other is checked: every clip an animation player's
// states name is a clip of its model, every event reaches a component on its object, and the
// city's layout (cityLayoutCheck below) holds.

#include <string>
#include <vector>

#include "world/city_layout_check.h"

namespace game {

struct ContentReport {
    std::vector<std::string> problems;   // each names its file (and object and field where it can)
    std::vector<std::string> notes;      // worth knowing, not wrong (a fragment no scene includes)
    int scenes = 0, templates = 0, models = 0, assets = 0, animationSets = 0, settings = 0, scripts = 0, otherFiles = 0;
    std::string summary() const;
};

ContentReport checkContent(const std::string& contentDir);

// The city's layout check as the game places things in the loaded city: its roads, the garage's
// car spawn, the motorbike reward, the mission courses and the direction finish, and the boat
// course and its finish on the water.
LayoutCheck cityLayoutCheck(cm::Engine& city, const cm::RoadNetwork& roads);

}  // namespace game
