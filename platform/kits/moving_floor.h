#pragma once
// A floor that carries whoever stands on it, for things the game moves by setting their place (a
// balloon's basket). Walkers (character controllers) in its trigger volume go along with its
// object every physics step: sideways and up exactly, down as far as the ground lets them, so a
// floor that sinks into the ground leaves its riders standing on it. `Board` puts the player on.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace cm {

class CharacterController;

class MovingFloor : public Component {
public:
    Ref<SceneObject> rider;       // who Board puts on it; empty: the object tagged "Player"
    Vec3 boardAt{0, 0.05f, 0};    // where Board puts the rider's feet, in this object's axes

    void onPhysicsStep() override;
    void onTriggerEnter(Component& otherVolume) override;
    void onTriggerStay(Component& otherVolume) override;
    void onTriggerLeave(Component& otherVolume) override;

    void Board();
    size_t riders() const;

    static void registerType(TypeRegistration<MovingFloor>& type);

private:
    void carry(CharacterController& walker);
    std::vector<Ref<CharacterController>> riders_;
    uint64_t step_ = 0;          // physics steps seen
    uint64_t measuredAt_ = 0;    // the step whose move `delta_` is
    Vec3 lastPosition_;
    Vec3 delta_;
    bool tracking_ = false;
};

}  // namespace cm
