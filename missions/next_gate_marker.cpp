/*
 * Keeps a marker object on the next gate to take. The gate found is held between frames, and the
 * courses are searched again only when `every` has elapsed or the held gate is gone.
 */
#include "missions/next_gate_marker.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace game {

namespace {

// Depth first, parent before children, so hierarchy order decides which gate comes next. An
// inactive or destroyed object rules out its whole subtree.
cm::SceneObject* firstTagged(cm::SceneObject& o, const std::vector<std::string>& tags) {
    if (!o.activeSelf() || o.isDestroyed()) return nullptr;
    if (std::find(tags.begin(), tags.end(), o.tag) != tags.end()) return &o;
    for (cm::SceneObject* child : o.children())
        if (cm::SceneObject* found = firstTagged(*child, tags)) return found;
    return nullptr;
}

}  // namespace

void NextGateMarker::onStart() {
    if (auto* m = marker.get()) m->setActive(false);
}

// Earlier names in `courses` win; a course with no gate left falls through to the next.
cm::SceneObject* NextGateMarker::nextGate() const {
    for (const std::string& name : courses)
        if (cm::SceneObject* course = engine().find(name); course && course->activeInHierarchy())
            if (cm::SceneObject* gate = firstTagged(*course, tags)) return gate;
    return nullptr;
}

void NextGateMarker::onEveryFrame() {
    cm::SceneObject* m = marker.get();
    if (!m) return;
    sinceLook_ += engine().unscaledDeltaTime();
    cm::SceneObject* gate = gate_.get();
    // A gate the player took is destroyed at the end of its frame: look again at once then.
    if (sinceLook_ >= every || (gate && (gate->isDestroyed() || !gate->activeInHierarchy()))) {
        // With no gate held, only the elapsed time leads here.
        sinceLook_ = 0;
        gate_.reset(gate = nextGate());
    }
    m->setActive(gate != nullptr);
    if (gate) m->transform().setPosition(gate->transform().position());
}

}  // namespace game
