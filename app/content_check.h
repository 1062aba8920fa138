#pragma once
// `cobblemoor --check-content [DIR]`: reads every file of a content folder as the game would and
// reports every problem, not only the first, each with its file, object and field; nothing is
// run (no frame, no component callback). Checked: the scene list and every scene it names (with
// the fragments, templates and assets they pull in), every template, every model (glTF), every
// asset (settings profiles, animation sets, with the animation sets' own rules), the input axes,
// the link settings, the road network, every scenario script, and that every other JSON file
// parses.

#include <string>
#include <vector>

namespace game {

struct ContentReport {
    std::vector<std::string> problems;   // each names its file (and object and field where it can)
    std::vector<std::string> notes;      // worth knowing, not wrong (a fragment no scene includes)
    int scenes = 0, templates = 0, models = 0, assets = 0, animationSets = 0, settings = 0, scripts = 0, otherFiles = 0;
    std::string summary() const;
};

ContentReport checkContent(const std::string& contentDir);

}  // namespace game
