#pragma once
// The vehicle kit's camera for the player: it orbits behind what the player controls (the
// walker, or the vehicle being driven), looks at a focus point above it, turns with the mouse or
// the right stick, and a sphere cast from the focus pulls it in so it never sits inside a wall or
// under the ground.
//
// On foot the focus is the target's position plus `targetOffset`; the game may change the
// offset's height at any time (the swimming zone raises it) and the next update uses it. While
// a vehicle is followed the focus is the vehicle plus `vehicleOffset`, the camera stays further
// back and, after a moment without look input, swings round behind the vehicle's heading.

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace cm {

class PlayerFollowCamera : public Component {
public:
    Ref<SceneObject> target;            // the player on foot
    Vec3 targetOffset{0, 1.7f, 0};      // focus above the player's feet
    float distance = 5;                 // from the focus, on foot
    Vec3 vehicleOffset{0, 1.5f, 0};     // focus above a followed vehicle's origin
    float vehicleDistance = 7.5f;
    float turnSpeed = 120;              // degrees per second at full stick, or per unit of mouse
    float yaw = 0;                      // degrees about the world's up axis
    float pitch = 12;                   // degrees, positive looks down on the focus
    float minPitch = -20;
    float maxPitch = 70;
    float collisionRadius = 0.3f;       // the sphere the camera is: it keeps this far from walls
    float minDistance = 0.6f;           // never closer to the focus than this, but for a wall closer still
    float returnSpeed = 4;              // how fast the camera backs out again once the way is free (units/s)
    float alignDelay = 1.2f;            // seconds without look input before it swings behind a vehicle
    float alignSpeed = 3;               // how quickly it swings (higher is tighter)

    void onStart() override;
    void onAfterFrame() override;

    // Follows a vehicle until FollowPlayer; a null vehicle means the player again.
    void followVehicle(SceneObject* vehicle);
    void followPlayer() { followVehicle(nullptr); }
    SceneObject* followedVehicle() const { return vehicle_.get(); }
    // What the camera follows now: the vehicle when there is one, else the player.
    SceneObject* followed() const;
    Vec3 focus() const;
    // The height of the on-foot target offset.
    void setTargetOffsetHeight(float y) { targetOffset.y = y; }
    float currentDistance() const { return current_; }

    // Scene operations.
    void FollowVehicle(SceneObject* vehicle) { followVehicle(vehicle); }
    void FollowPlayer() { followPlayer(); }
    void SetTargetHeight(float y) { setTargetOffsetHeight(y); }

    static void registerType(TypeRegistration<PlayerFollowCamera>& type);

private:
    void place(bool snap);

    Ref<SceneObject> vehicle_;
    float current_ = -1;          // distance in use; negative: not placed yet
    float sinceLook_ = 0;         // seconds since the last look input
};

}  // namespace cm
