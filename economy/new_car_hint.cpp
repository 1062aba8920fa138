/*
 * Compares the garage's huga with the car seen last on every frame and, on a new one, shows the
 * hint and starts a timer.
 */
#include "economy/new_car_hint.h"

#include "economy/garage.h"
#include "platform/core/engine.h"

namespace game {

void NewCarHint::onStart() {
    if (auto* h = hint.get()) h->setActive(false);
    // A car already present at the start counts as seen and raises no hint.
    if (auto* g = garage.get()) lastCar_ = g->huga.get();
}

void NewCarHint::onEveryFrame() {
    cm::SceneObject* h = hint.get();
    CarInstatiate* g = garage.get();
    if (!h || !g) return;
    const cm::SceneObject* car = g->huga.get();
    if (car && car != lastCar_) {
        h->setActive(true);
        // A further car restarts the full time; a negative value means no hint is running.
        shownFor_ = 0;
    }
    lastCar_ = car;
    if (shownFor_ < 0) return;
    shownFor_ += engine().deltaTime();
    const cm::SceneObject* walker = player.get();
    if (shownFor_ >= seconds || (walker && !walker->activeSelf())) {
        h->setActive(false);
        shownFor_ = -1;
    }
}

}  // namespace game
