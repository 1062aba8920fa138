#pragma once
// The water and the street props, as the player and the vehicles meet them.
//
// `Animator_switch` sits on a water volume: the player on foot who enters it swims (the swimming
// animations, put at the water line, no jump (button or key), a higher camera, a much faster motor) and
// walks again on leaving; a vehicle entering it raises the vehicle kit's force-exit flag, which
// puts its driver out, and a vehicle leaving lowers it.
//
// `AddRig` sits on a street prop (a lamp, a bin, a bench, a sign): a vehicle driving into it
// makes it a free body for 5 seconds, so it is knocked over; once no camera sees it, it stands
// at its place again.

#include <memory>

#include "platform/animation/animation.h"
#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/kits/vehicle/follow_camera.h"

namespace cm {
class RigidBody;
}

namespace game {

class Animator_switch : public cm::Component {
public:
    std::shared_ptr<cm::AnimationSet> General;    // the walking animation set
    std::shared_ptr<cm::AnimationSet> Swimming;   // the swimming one
    cm::Ref<cm::SceneObject> Player;
    cm::Ref<cm::SceneObject> Jump_button;
    cm::Ref<cm::PlayerFollowCamera> Main_camera;
    bool havasar = false;   // copy of the kit's force-exit flag; deliberately read by nothing

    void onTriggerEnter(cm::Component& otherVolume) override;
    void onTriggerLeave(cm::Component& otherVolume) override;
    void onEveryFrame() override;

    void GetCar();
    void offParticle() {}

    static void registerType(cm::TypeRegistration<Animator_switch>& type);

private:
    void setUp(const std::shared_ptr<cm::AnimationSet>& set, bool audio, bool jump, float cameraHeight,
               float moveSpeedMultiplier);
};

class AddRig : public cm::Component {
public:
    void onStart() override;
    void onTriggerEnter(cm::Component& otherVolume) override;
    void onEveryFrame() override;
    // The delayed call that takes the body away again.
    void removeRigidBody();

    bool waiting() const { return trig; }
    cm::RigidBody* body() const;

    static void registerType(cm::TypeRegistration<AddRig>& type);

private:
    bool rendererSeen() const;

    cm::Vec3 pos;
    cm::Quat rot;
    cm::Ref<cm::Component> rend;   // the prop's own renderer (a mesh or a model)
    bool trig = false;
};

}  // namespace game
