#pragma once
// Where a scene object is: local position, rotation and scale relative to its parent, and the
// world values derived from the parent chain.

#include "platform/core/math.h"

namespace cm {

class SceneObject;

enum class Space { Self, World };

class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalPosition(Vec3 p) { localPosition_ = p; changed(); }
    void setLocalRotation(Quat q) { localRotation_ = q.normalized(); changed(); }
    void setLocalEulerAngles(Vec3 deg) { localRotation_ = Quat::euler(deg); changed(); }
    void setLocalScale(Vec3 s) { localScale_ = s; changed(); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    // World scale, ignoring skew from rotated parents.
    Vec3 lossyScale() const;
    void setPosition(Vec3 worldPosition);
    void setRotation(Quat worldRotation);
    void setEulerAngles(Vec3 deg) { setRotation(Quat::euler(deg)); }

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    // Rotates by Euler degrees about the object's own axes (Self) or the world axes (World).
    void rotate(Vec3 eulerDeg, Space space = Space::Self);
    void rotateAround(Vec3 axis, float degrees, Space space = Space::Self);
    void translate(Vec3 delta, Space space = Space::Self);
    // Turns the object so its forward points at `target`.
    void lookAt(Vec3 target, Vec3 worldUp = Vec3::up());

    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 inverseTransformDirection(Vec3 world) const { return rotation().inverse() * world; }

    SceneObject& object() const { return owner_; }

private:
    // Every change of the local values goes through here (the physics world follows moves).
    void changed();

    SceneObject& owner_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
};

}  // namespace cm
