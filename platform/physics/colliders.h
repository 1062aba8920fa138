#pragma once
// Collision volumes. A collider on an object with no rigid body (on it or on a parent) is
// static: scripts may still move its object and the world follows. A collider under a rigid
// body is part of that body. With isTrigger it is a volume that reports enter / stay / leave
// instead of colliding. The object's scale applies to the shape.

#include "platform/core/component.h"

namespace cm {

class RigidBody;
namespace physics_detail { struct WorldImpl; struct ColliderHandle; }

// A pointer that a copy (a spawned clone) does not take over.
template <class T>
struct NotCopied {
    T* p = nullptr;
    NotCopied() = default;
    NotCopied(const NotCopied&) {}
    NotCopied& operator=(const NotCopied&) { return *this; }
};

enum class ColliderShape { Box, Sphere, Capsule, Plane, Controller };

// The shape a collider asks for, before the object's scale.
struct ColliderShapeSpec {
    ColliderShape kind = ColliderShape::Box;
    Vec3 size{1, 1, 1};
    float radius = 0.5f;
    float height = 2;
    int direction = 1;   // capsule axis: 0 x, 1 y, 2 z
    constexpr bool operator==(const ColliderShapeSpec&) const = default;
};

class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center{};           // local offset of the shape, scaled with the object
    float friction = 0.5f;
    float bounciness = 0;

    void onEnabled() override;
    void onDisabled() override;

    virtual ColliderShapeSpec shapeSpec() const = 0;

    // In the physics world now (enabled, on an active object, physics installed).
    bool inWorld() const { return handle_.p != nullptr; }
    // The rigid body this collider is part of (on its object or a parent), or null.
    RigidBody* attachedRigidBody() const;

    // Setters take effect at once. Writing the fields directly works too: a collider under a
    // body or a character controller reads them every step, any other collider when it joins
    // the world (so fields set just after adding it count), when its object moves, or when a
    // setter is called.
    void setTrigger(bool trigger) { isTrigger = trigger; shapeChanged(); }
    void setCenter(Vec3 c) { center = c; shapeChanged(); }
    void setFriction(float f) { friction = f; shapeChanged(); }
    void setBounciness(float b) { bounciness = b; shapeChanged(); }

    static void registerType(TypeRegistration<Collider>& type);

protected:
    // Rebuilds the shape in the world when a parameter changed.
    void shapeChanged();

private:
    friend struct physics_detail::WorldImpl;
    NotCopied<physics_detail::ColliderHandle> handle_;
};

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};
    ColliderShapeSpec shapeSpec() const override { return {ColliderShape::Box, size, 0, 0, 1}; }
    void setSize(Vec3 s) { size = s; shapeChanged(); }
    static void registerType(TypeRegistration<BoxCollider>& type);
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    ColliderShapeSpec shapeSpec() const override { return {ColliderShape::Sphere, {}, radius, 0, 1}; }
    void setRadius(float r) { radius = r; shapeChanged(); }
    static void registerType(TypeRegistration<SphereCollider>& type);
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;     // end to end, caps included
    int direction = 1;    // 0 x, 1 y, 2 z
    ColliderShapeSpec shapeSpec() const override {
        return {ColliderShape::Capsule, {}, radius, height, direction};
    }
    void setRadius(float r) { radius = r; shapeChanged(); }
    void setHeight(float h) { height = h; shapeChanged(); }
    void setDirection(int axis) { direction = axis; shapeChanged(); }
    static void registerType(TypeRegistration<CapsuleCollider>& type);
};

// An endless ground plane through the object's position, facing the object's up. Always static
// (under a rigid body it is left out of the body and stays where it is).
class PlaneCollider : public Collider {
public:
    ColliderShapeSpec shapeSpec() const override { return {ColliderShape::Plane, {}, 0, 0, 1}; }
    static void registerType(TypeRegistration<PlaneCollider>& type);
};

}  // namespace cm
