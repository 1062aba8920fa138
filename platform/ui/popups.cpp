/*
 * Decides which popups show and which wait. Popups report to the engine's PopupStack as they are
 * enabled and disabled: opened puts a popup in the shown or the waiting list, and closed takes it
 * out and lets the next one up. Both lists hold references that can go stale, so they are pruned
 * on these calls and the readers front, shown and waiting skip inactive entries.
 */
#include "platform/ui/popups.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui_sounds.h"

namespace cm {

// The control being pressed at this moment tells the stack whether the popup was opened from the
// one in front.
void Popup::onEnabled() { popupStack(engine()).opened(*this, engine().pressing()); }

void Popup::onDisabled() { popupStack(engine()).closed(*this); }

void Popup::registerType(TypeRegistration<Popup>& type) {
    type.field("priority", &Popup::priority).field("modal", &Popup::modal);
}

namespace {

bool holds(const std::vector<Ref<Popup>>& list, const Popup& p) {
    return std::any_of(list.begin(), list.end(), [&](const Ref<Popup>& r) { return r.get() == &p; });
}

void drop(std::vector<Ref<Popup>>& list, const Popup& p) {
    std::erase_if(list, [&](const Ref<Popup>& r) { return r.get() == &p; });
}

// The walk starts at the object itself, so the popup's own object counts as inside it; null is
// inside nothing.
bool inside(const SceneObject* o, const SceneObject& ancestor) {
    for (; o; o = o->parent())
        if (o == &ancestor) return true;
    return false;
}

}  // namespace

void PopupStack::prune() {
    auto gone = [](const Ref<Popup>& r) { return !r.get() || !r->isActiveAndEnabled(); };
    std::erase_if(shown_, gone);
    std::erase_if(waiting_, gone);
}

void PopupStack::opened(Popup& popup, const SceneObject* openedBy) {
    prune();
    // A popup already in either list keeps its place.
    if (holds(shown_, popup) || holds(waiting_, popup)) return;
    Popup* top = front();
    if (!top || (openedBy && inside(openedBy, top->object()))) {
        shown_.emplace_back(&popup);
        UiSounds::popupShown(popup, true);
        return;
    }
    // Strictly higher, so an equal priority waits. With A showing and B waiting, both at 0, a
    // popup of priority 5 leaves A, B waiting, and A returns first once it closes.
    if (popup.priority > top->priority) {
        // What showed waits again, ahead of the others.
        waiting_.insert(waiting_.begin(), shown_.begin(), shown_.end());
        shown_.clear();
        shown_.emplace_back(&popup);
        UiSounds::popupShown(popup, true);
        return;
    }
    waiting_.emplace_back(&popup);
}

void PopupStack::closed(Popup& popup) {
    // Asked before the popup is dropped, while the list can still tell a shown one from one that
    // only waited, which closes without a sound.
    if (holds(shown_, popup)) UiSounds::popupShown(popup, false);
    drop(waiting_, popup);
    drop(shown_, popup);
    prune();
    promote();
}

// With nothing shown, the waiting popup of the highest priority (the earliest among equals) shows.
void PopupStack::promote() {
    // A popup still open underneath keeps the waiting ones back. The caller prunes first, so the
    // references read below are live.
    if (!shown_.empty() || waiting_.empty()) return;
    auto best = waiting_.begin();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if ((*it)->priority > (*best)->priority) best = it;
    // Copied before the erase, which invalidates the iterator.
    shown_.push_back(*best);
    waiting_.erase(best);
    if (Popup* p = shown_.back().get()) UiSounds::popupShown(*p, true);
}

bool PopupStack::isShown(const Popup& popup) const { return holds(shown_, popup) && popup.isActiveAndEnabled(); }
bool PopupStack::isWaiting(const Popup& popup) const { return holds(waiting_, popup); }

std::vector<Popup*> PopupStack::shown() const {
    std::vector<Popup*> out;
    for (const auto& r : shown_)
        if (Popup* p = r.get(); p && p->isActiveAndEnabled()) out.push_back(p);
    return out;
}

std::vector<Popup*> PopupStack::waiting() const {
    std::vector<Popup*> out;
    for (const auto& r : waiting_)
        if (Popup* p = r.get(); p && p->isActiveAndEnabled()) out.push_back(p);
    return out;
}

// Searches from the end, where the newest popup lies.
Popup* PopupStack::front() const {
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
        if (Popup* p = it->get(); p && p->isActiveAndEnabled()) return p;
    return nullptr;
}

PopupStack& popupStack(Engine& engine) {
    if (auto* s = engine.services.get<PopupStack>()) return *s;
    auto made = std::make_shared<PopupStack>();
    engine.services.provide<PopupStack>(made);
    return *made;
}

// A disabled Popup component is passed over and the search goes on to the parents.
Popup* popupOf(const SceneObject& object) {
    for (const SceneObject* o = &object; o; o = o->parent())
        if (auto* p = o->getComponent<Popup>(); p && p->enabled()) return p;
    return nullptr;
}

}  // namespace cm
