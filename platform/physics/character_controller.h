#pragma once
// The capsule that walking characters move with: move() sweeps the capsule through the world,
// slides along walls, climbs steps up to stepOffset and keeps skinWidth away from surfaces. It
// is not pushed by the world; it is a moving body for trigger reports (its object's trigger
// colliders and the capsule itself fire volumes they move into). The capsule stays upright
// whatever the object's rotation.
//
// Ground steeper than slopeLimit is a wall: walking into it slides along it, standing on it
// slides down it. Steps are climbed only from the ground and only onto walkable ground. A
// surface rising less than about 6 degrees from vertical is a wall even with the limit at 90.
//
// The collision flags of a move say where the capsule touched something: below (walkable
// ground under it, within a short reach after the move: that is isGrounded), at its sides (a
// wall, or ground too steep to stand on), above (a ceiling hit on the way up, or touching the
// top of the capsule after the move).

#include "platform/physics/colliders.h"

namespace cm {

namespace physics_detail { struct WorldImpl; }

enum CollisionFlags : int {
    CollidedNone = 0,
    CollidedSides = 1,
    CollidedAbove = 2,
    CollidedBelow = 4,
};

class CharacterController : public Collider {
public:
    float radius = 0.5f;
    float height = 2;          // end to end, caps included
    float slopeLimit = 45;     // degrees; steeper ground is a wall
    float stepOffset = 0.3f;   // highest step climbed without jumping
    float skinWidth = 0.08f;

    ColliderShapeSpec shapeSpec() const override {
        return {ColliderShape::Controller, {}, radius, height, 1};
    }
    void setRadius(float r) { radius = r; shapeChanged(); }
    void setHeight(float h) { height = h; shapeChanged(); }

    // Moves by `delta` (world units), stopping at and sliding along what is in the way.
    // Returns the CollisionFlags of this move.
    int move(Vec3 delta);
    // Walks at `speed` (units per second; its vertical part is ignored) for this frame's time
    // (the fixed step inside physics steps), falling under the world's gravity: the fall speed
    // grows while in the air and starts again from 0 on the ground. Returns isGrounded().
    bool simpleMove(Vec3 speed);

    bool isGrounded() const { return (flags_ & CollidedBelow) != 0; }
    int collisionFlags() const { return flags_; }
    // The movement of the last move, per second.
    Vec3 velocity() const { return velocity_; }

    static void registerType(TypeRegistration<CharacterController>& type);

private:
    friend struct physics_detail::WorldImpl;
    int flags_ = CollidedNone;
    Vec3 velocity_{};
    float fallSpeed_ = 0;
};

}  // namespace cm
