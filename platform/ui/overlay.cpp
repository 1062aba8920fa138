/*
 * Keeps overlays in the order they were shown, each under an id counted up from 1; hide and close
 * do nothing for an id that is no longer listed.
 */
#include "platform/ui/overlay.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace cm {

int ScreenOverlays::show(ScreenOverlay overlay) {
    int id = nextId_++;
    entries_.push_back({id, std::move(overlay)});
    return id;
}

void ScreenOverlays::hide(int id) {
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

void ScreenOverlays::close(int id) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return;
    // Moved out before the entry is erased and run last, so the callback can itself show or close
    // overlays.
    auto onClose = std::move(it->overlay.onClose);
    entries_.erase(it);
    if (onClose) onClose();
}

bool ScreenOverlays::isShown(int id) const {
    return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
}

ScreenOverlays& screenOverlays(Engine& engine) {
    if (auto* o = engine.services.get<ScreenOverlays>()) return *o;
    auto made = std::make_shared<ScreenOverlays>();
    engine.services.provide<ScreenOverlays>(made);
    return *made;
}

}  // namespace cm
