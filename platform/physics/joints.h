#pragma once
// Joints between two rigid bodies (the bones of a ragdoll): the body on the joint's object hangs
// from `connectedBody` at `anchor`, in the pose the two had when the joint was created (its rest
// pose), and may turn away from that pose only within the joint's limits. A joint acts while both
// bodies are in the physics world and at least one of them moves under physics; between two
// kinematic bodies (a ragdoll following its animation) it does nothing and costs nothing.
//
// Axes are the joint object's own; angles are degrees.

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/physics/colliders.h"

namespace cm {

class RigidBody;
namespace physics_detail { struct WorldImpl; struct JointHandle; }

class Joint : public Component {
public:
    Ref<RigidBody> connectedBody;   // the body this one hangs from; none: a fixed point in the world
    Vec3 anchor{};                  // where the two meet, in this object's axes
    Vec3 axis{1, 0, 0};             // a cone's twist axis, a hinge's axis (this object's axes)
    bool enableCollision = false;   // whether the two joined bodies collide with each other

    void onCreated() override;
    void onEnabled() override;
    // Takes the pose the two bodies have now as the rest pose (done when the joint is created;
    // code that sets connectedBody after adding the joint calls it again).
    void captureRestPose();
    void onDisabled() override;

    // The joint holds its bodies now.
    bool acting() const;
    // The connected body's object seen from this object at rest (position and rotation).
    Vec3 restOffset() const { return restPosition_; }
    Quat restTurn() const { return restRotation_; }

    static void registerType(TypeRegistration<Joint>& type);

private:
    friend struct physics_detail::WorldImpl;
    Vec3 restPosition_{};   // this object's place in the connected body's object, at rest
    Quat restRotation_{};
    Vec3 worldAnchor_{};    // with no connected body: the fixed point
    Quat worldTurn_{};
    NotCopied<physics_detail::JointHandle> handle_;
};

// A ball joint with a cone: the body may swing its twist axis up to swingLimit1 and swingLimit2
// away from rest (about the two axes across it) and twist about it by up to twistLimit.
class ConeTwistJoint : public Joint {
public:
    float swingLimit1 = 45;
    float swingLimit2 = 45;
    float twistLimit = 20;

    static void registerType(TypeRegistration<ConeTwistJoint>& type);
};

// A hinge about `axis`: the body turns from lowerLimit to upperLimit degrees away from rest
// (positive by the game's rule: about x, y turns towards z).
class HingeJoint : public Joint {
public:
    float lowerLimit = -90;
    float upperLimit = 90;

    static void registerType(TypeRegistration<HingeJoint>& type);
};

}  // namespace cm
