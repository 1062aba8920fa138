#pragma once
// Casts that look past one thing: the colliders of an object and of everything below it (the car
// whose wheels look for the road, the player the camera follows, the vehicle a driver steps out
// of). Trigger volumes are always passed through.

#include "platform/physics/physics_world.h"

namespace cm {

bool raycastIgnoring(const PhysicsWorld& world, const SceneObject* ignored, Vec3 origin, Vec3 direction,
                     float maxDistance, RaycastHit& hit);
// hit.distance is how far the sphere's centre travelled before it touched.
bool sphereCastIgnoring(const PhysicsWorld& world, const SceneObject* ignored, Vec3 origin, float radius,
                        Vec3 direction, float maxDistance, RaycastHit& hit);
// True when an upright capsule (feet at `feet`, `height` tall) overlaps a solid collider.
bool capsuleBlocked(const PhysicsWorld& world, const SceneObject* ignored, Vec3 feet, float radius, float height);

// Whether `o` is `root` or below it.
bool isSameOrBelow(const SceneObject* o, const SceneObject* root);

}  // namespace cm
