/*
 * World position, rotation and scale are worked out by recursing up the parent chain on each call,
 * with nothing cached. World setters convert into the parent's space and store a local value.
 * After a change the owning object is told, so the engine can note the move if something watches
 * it.
 */
#include "platform/core/transform.h"

#include "platform/core/scene_object.h"

namespace cm {

namespace {
const Transform* parentOf(const Transform& t) {
    SceneObject* p = t.object().parent();
    return p ? &p->transform() : nullptr;
}
}  // namespace

void Transform::changed() { owner_.transformChanged(); }

Vec3 Transform::position() const {
    const Transform* p = parentOf(*this);
    return p ? p->transformPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
    const Transform* p = parentOf(*this);
    // Renormalising at each level keeps rounding error from building up along a deep chain.
    return p ? (p->rotation() * localRotation_).normalized() : localRotation_;
}

Vec3 Transform::lossyScale() const {
    const Transform* p = parentOf(*this);
    return p ? scale(p->lossyScale(), localScale_) : localScale_;
}

void Transform::setPosition(Vec3 world) {
    const Transform* p = parentOf(*this);
    // Under an unrotated parent at x = 10 with scale 2, world x 16 is stored as (16 - 10) / 2 = 3.
    localPosition_ = p ? p->inverseTransformPoint(world) : world;
    changed();
}

void Transform::setRotation(Quat world) {
    const Transform* p = parentOf(*this);
    localRotation_ = p ? (p->rotation().inverse() * world).normalized() : world.normalized();
    changed();
}

Vec3 Transform::transformPoint(Vec3 local) const {
    return position() + rotation() * scale(lossyScale(), local);
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    Vec3 d = rotation().inverse() * (world - position());
    Vec3 s = lossyScale();
    // A zero scale cannot be undone, so that axis gives 0 instead of dividing by zero.
    return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0};
}

void Transform::rotate(Vec3 eulerDeg, Space space) {
    Quat q = Quat::euler(eulerDeg);
    if (space == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the World branch multiplies
        // on the left.
        localRotation_ = (localRotation_ * q).normalized();
        changed();
    } else {
        setRotation(q * rotation());
    }
}

void Transform::rotateAround(Vec3 axis, float degrees, Space space) {
    Quat q = Quat::axisAngle(axis, degrees);
    if (space == Space::Self) {
        localRotation_ = (localRotation_ * q).normalized();
        changed();
    } else {
        setRotation(q * rotation());
    }
}

void Transform::translate(Vec3 delta, Space space) {
    setPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
    Vec3 d = target - position();
    // Without distance there is no direction to face, so the rotation stays.
    if (d.lengthSquared() < 1e-12f) return;
    setRotation(Quat::lookRotation(d, worldUp));
}

}  // namespace cm
