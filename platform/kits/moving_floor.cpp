#include "platform/kits/moving_floor.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/physics/character_controller.h"

namespace cm {

// Counts the steps; the move itself is measured in the reports, after the world has taken the
// floor's new place, whichever component moved it and in whatever order.
void MovingFloor::onPhysicsStep() { ++step_; }

void MovingFloor::onTriggerEnter(Component& otherVolume) {
    auto* walker = dynamic_cast<CharacterController*>(&otherVolume);
    if (!walker) return;
    for (auto& r : riders_)
        if (r.get() == walker) return;
    riders_.emplace_back(walker);
}

void MovingFloor::onTriggerLeave(Component& otherVolume) {
    riders_.erase(std::remove_if(riders_.begin(), riders_.end(),
                                 [&](const Ref<CharacterController>& r) { return !r || r.get() == &otherVolume; }),
                  riders_.end());
}

void MovingFloor::onTriggerStay(Component& otherVolume) {
    auto* walker = dynamic_cast<CharacterController*>(&otherVolume);
    if (!walker) return;
    bool known = false;
    for (auto& r : riders_) known = known || r.get() == walker;
    if (!known) return;
    if (measuredAt_ != step_) {
        Vec3 now = transform().position();
        // Moved since the last step it was watched in; a floor not watched then has no move yet.
        delta_ = tracking_ && measuredAt_ + 1 == step_ ? now - lastPosition_ : Vec3{};
        lastPosition_ = now;
        measuredAt_ = step_;
        tracking_ = true;
    }
    carry(*walker);
}

void MovingFloor::carry(CharacterController& walker) {
    if (delta_.lengthSquared() < 1e-12f) return;
    Transform& t = walker.transform();
    Vec3 lift{delta_.x, std::max(delta_.y, 0.0f), delta_.z};
    t.setPosition(t.position() + lift);
    // Down by a sweep: the floor has already gone, the ground stops the walker.
    if (delta_.y < 0 && walker.inWorld()) walker.move({0, delta_.y, 0});
}

void MovingFloor::Board() {
    SceneObject* who = rider.get();
    if (!who) who = engine().findWithTag("Player");
    if (!who) return;
    who->transform().setPosition(transform().transformPoint(boardAt));
}

size_t MovingFloor::riders() const {
    size_t n = 0;
    for (auto& r : riders_) n += r ? 1 : 0;
    return n;
}

void MovingFloor::registerType(TypeRegistration<MovingFloor>& type) {
    type.field("rider", &MovingFloor::rider).field("boardAt", &MovingFloor::boardAt).op("Board", &MovingFloor::Board);
}

}  // namespace cm
