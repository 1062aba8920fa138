#pragma once
// Marks the next gate of a course under way in the world: a column of light (and its marker on
// the maps) stands on the first gate of the course that is still there, in the course's own order,
// and goes when no course is out.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace game {

class NextGateMarker : public cm::Component {
public:
    std::vector<std::string> courses;   // the spawned courses' names, looked for in this order
    std::vector<std::string> tags;      // what a gate is tagged ("darpas", "direction")
    cm::Ref<cm::SceneObject> marker;    // the column of light, moved onto the gate
    float every = 0.2f;                 // seconds between looks for the next gate

    void onStart() override;
    void onEveryFrame() override;

    // The first gate of the first course out, or null.
    cm::SceneObject* nextGate() const;

    static void registerType(cm::TypeRegistration<NextGateMarker>& type) {
        type.field("courses", &NextGateMarker::courses)
            .field("tags", &NextGateMarker::tags)
            .field("marker", &NextGateMarker::marker)
            .field("every", &NextGateMarker::every);
    }

private:
    cm::Ref<cm::SceneObject> gate_;
    float sinceLook_ = 1e9f;
};

}  // namespace game
