/*
 * Keeps Bullet shapes and collision objects in step with the collider components in the world.
 * Enabling a collider creates a handle, and buildHandle copies its fields into h.applied, makes
 * the shape and picks a mode: static, part of a rigid body, follower of a body or controller, or
 * the controller's own capsule. Later changes are found by comparing with h.applied and the last
 * pose: new parameters go through clearHandle and buildHandle on the same handle, while a new
 * place usually just moves the object. Bodies and world lists hold raw pointers to handles, so
 * clearHandle must undo those links first.
 */
#include "platform/physics/colliders.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/bullet_internal.h"

namespace cm {

using namespace physics_detail;

void Collider::onEnabled() {
    if (auto* w = worldOf(*this)) w->addCollider(*this);
}

void Collider::onDisabled() {
    if (auto* w = worldOf(*this)) w->removeCollider(*this);
}

void Collider::shapeChanged() {
    // Without a handle there is nothing to rebuild: addCollider reads the fields afresh when the
    // collider joins.
    if (!handle_.p) return;
    if (auto* w = worldOf(*this)) w->reshape(*handle_.p);
}

RigidBody* Collider::attachedRigidBody() const {
    // In the world, the answer is the owner buildHandle settled on, so a plane under a body gives
    // null. Outside it, the parents are searched for the nearest active, enabled body.
    if (handle_.p) return handle_.p->body ? handle_.p->body->component : nullptr;
    if (!attached()) return nullptr;
    for (SceneObject* o = &object(); o; o = o->parent())
        if (auto* rb = o->getComponent<RigidBody>(); rb && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

// Loading refuses shapes that cannot exist: a volume of no size touches nothing, so a zero-size
// trigger is not a trigger, and a zero scale flattens whatever shape the object carries.
void Collider::registerType(TypeRegistration<Collider>& type) {
    type.field("isTrigger", &Collider::isTrigger)
        .field("center", &Collider::center)
        .field("friction", &Collider::friction)
        .field("bounciness", &Collider::bounciness)
        .check([](const Collider& c) {
            Vec3 s = c.object().transform().lossyScale();
            // Only an exact 0 is refused. A negative scale loads, because makeShape works with
            // absolute values.
            return s.x == 0 || s.y == 0 || s.z == 0 ? "scale: the object's scale is 0 on an axis, so the collider has no size"
                                                   : "";
        });
}

void BoxCollider::registerType(TypeRegistration<BoxCollider>& type) {
    TypeRegistry::inherit<Collider>(type);
    type.field("size", &BoxCollider::size).check([](const BoxCollider& c) {
        return c.size.x > 0 && c.size.y > 0 && c.size.z > 0 ? "" : "field 'size': must be greater than 0 on every axis";
    });
}

void SphereCollider::registerType(TypeRegistration<SphereCollider>& type) {
    TypeRegistry::inherit<Collider>(type);
    type.field("radius", &SphereCollider::radius).check([](const SphereCollider& c) {
        return c.radius > 0 ? "" : "field 'radius': must be greater than 0";
    });
}

void CapsuleCollider::registerType(TypeRegistration<CapsuleCollider>& type) {
    TypeRegistry::inherit<Collider>(type);
    type.field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction)
        .check([](const CapsuleCollider& c) {
            // Written as a negated comparison so that NaN is refused too. A height below twice the
            // radius is accepted here; makeShape then leaves out the cylinder and the result is a
            // sphere.
            if (!(c.radius > 0)) return "field 'radius': must be greater than 0";
            if (!(c.height > 0)) return "field 'height': must be greater than 0";
            if (c.direction < 0 || c.direction > 2) return "field 'direction': must be 0 (x), 1 (y) or 2 (z)";
            return "";
        });
}

void PlaneCollider::registerType(TypeRegistration<PlaneCollider>& type) {
    TypeRegistry::inherit<Collider>(type);
}

namespace physics_detail {

ShapeParams WorldImpl::readParams(const Collider& c) const {
    ShapeParams p;
    p.spec = c.shapeSpec();
    p.center = c.center;
    p.scale = c.object().transform().lossyScale();
    // A character controller's capsule is never a trigger.
    p.trigger = c.isTrigger && p.spec.kind != ColliderShape::Controller;
    p.friction = c.friction;
    p.bounciness = c.bounciness;
    return p;
}

// Compares the same fields as readParams except the scale, so a change of scale alone returns
// false here. A new field in ShapeParams has to be added both here and in readParams, and the
// trigger rule must stay the same in both.
bool WorldImpl::fieldsChanged(const ColliderHandle& h) const {
    const Collider& c = *h.collider;
    const ShapeParams& p = h.applied;
    const ColliderShapeSpec spec = c.shapeSpec();
    const bool trigger = c.isTrigger && spec.kind != ColliderShape::Controller;
    return !(spec == p.spec) || !(c.center == p.center) || trigger != p.trigger || c.friction != p.friction ||
           c.bounciness != p.bounciness;
}

// Returns the scaled shape and writes its volume, or returns null with volume untouched for an
// unknown kind. Sizes are clamped to kMin so that a tiny or flattened collider still gives Bullet
// a shape with some thickness.
std::unique_ptr<btCollisionShape> WorldImpl::makeShape(const ShapeParams& p, float& volume) const {
    constexpr float kMin = 1e-3f;
    const Vec3 s{std::fabs(p.scale.x), std::fabs(p.scale.y), std::fabs(p.scale.z)};
    const float pi = kPi;
    switch (p.spec.kind) {
    case ColliderShape::Box: {
        Vec3 half = scale(p.spec.size, s) * 0.5f;
        half = {std::max(std::fabs(half.x), kMin), std::max(std::fabs(half.y), kMin), std::max(std::fabs(half.z), kMin)};
        auto box = std::make_unique<btBoxShape>(toBt(half));
        // The margin shrinks with thin boxes so it cannot swallow them: a half extent of 0.5 gives
        // min(0.04, 0.1) = 0.04, one of 0.05 gives 0.01.
        box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
        volume = 8 * half.x * half.y * half.z;
        return box;
    }
    case ColliderShape::Sphere: {
        // A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 at scale (1, 2,
        // 1) becomes 1.
        float r = std::max(std::fabs(p.spec.radius) * std::max({s.x, s.y, s.z}), kMin);
        volume = 4.0f / 3.0f * pi * r * r * r;
        return std::make_unique<btSphereShape>(r);
    }
    case ColliderShape::Capsule:
    case ColliderShape::Controller: {
        int axis = std::clamp(p.spec.direction, 0, 2);
        float along = axis == 0 ? s.x : axis == 1 ? s.y : s.z;
        float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
        float r = std::max(std::fabs(p.spec.radius) * across, kMin);
        // Bullet wants the length between the cap centres, not end to end. Radius 0.5 and height 2
        // along y at scale (1, 2, 1) give r = 0.5 and a cylinder of 2 * 2 - 1 = 3.
        float cylinder = std::max(0.0f, std::fabs(p.spec.height) * along - 2 * r);
        volume = pi * r * r * cylinder + 4.0f / 3.0f * pi * r * r * r;
        if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
        if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
        return std::make_unique<btCapsuleShape>(r, cylinder);
    }
    case ColliderShape::Plane:
        volume = 0;
        return std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
    }
    return nullptr;
}

btTransform WorldImpl::colliderWorldTransform(const ColliderHandle& h, const Pose& pose) const {
    // The centre offset is scaled, then rotated, with the scale's sign kept: a negative scale
    // mirrors the offset although the shape's size ignores the sign. The controller's offset still
    // turns with the object; only its capsule does not.
    Vec3 origin = pose.position + pose.rotation * scale(pose.scale, h.applied.center);
    // The controller's capsule stays upright whatever the object's heading.
    Quat turn = h.mode == ColliderMode::Controller ? Quat::identity() : pose.rotation;
    return btTransform(toBt(turn), toBt(origin));
}

void WorldImpl::placeObject(ColliderHandle& h, const Pose& pose) {
    h.lastPose = pose;
    if (!h.object) return;
    btTransform t = colliderWorldTransform(h, pose);
    h.object->setWorldTransform(t);
    h.object->setInterpolationWorldTransform(t);
    // buildHandle places the object before adding it to the world, when it has no broadphase entry
    // to refresh. It wakes a new static itself afterwards.
    if (!h.object->getBroadphaseHandle()) return;
    world.updateSingleAabb(h.object.get());
    // A static that moved is awake for the next step, so it meets sleeping bodies too.
    if (h.mode == ColliderMode::Static) {
        h.object->forceActivationState(ACTIVE_TAG);
        wokenStatics.add(h);
    }
}

void WorldImpl::buildHandle(ColliderHandle& h) {
    Collider& c = *h.collider;
    h.applied = readParams(c);
    h.shape = makeShape(h.applied, h.volume);
    h.body = nullptr;
    h.controller = nullptr;
    const bool isController = h.applied.spec.kind == ColliderShape::Controller;
    if (isController) {
        h.mode = ColliderMode::Controller;
        h.controller = static_cast<CharacterController*>(&c);
    } else {
        // The nearest body or controller on this object or above it owns the collider.
        for (SceneObject* o = &c.object(); o && !h.body && !h.controller; o = o->parent()) {
            // On one object the first match in component order wins. A body without state or a
            // controller without a handle is passed over and the search goes on upwards, which is
            // why addCollider and removeCollider reattach the subtree when a controller comes or
            // goes.
            for (const auto& comp : o->components()) {
                if (auto* rb = dynamic_cast<RigidBody*>(comp.get()); rb && rb->state_.p) {
                    h.body = rb->state_.p;
                    break;
                }
                if (auto* cc = dynamic_cast<CharacterController*>(comp.get()); cc && cc != &c && cc->handle_.p) {
                    h.controller = cc;
                    break;
                }
            }
        }
        // A plane is endless and Bullet supports it only as a static shape, so it gives up any
        // owner found above and ends up Static.
        if (h.applied.spec.kind == ColliderShape::Plane) h.body = nullptr, h.controller = nullptr;
        if (h.body) h.mode = h.applied.trigger ? ColliderMode::Follower : ColliderMode::InBody;
        else if (h.controller) h.mode = ColliderMode::Follower;
        else h.mode = ColliderMode::Static;
    }
    // Read the fields again at the next step: a scene or script may set them just after adding.
    markDirty(h);
    if (h.mode == ColliderMode::Follower || h.mode == ColliderMode::Controller) moving.add(h);
    if (h.mode == ColliderMode::Follower && h.body) h.body->followers.push_back(&h);
    // These colliders get no collision object of their own: the body's shape is rebuilt to include
    // theirs, and h.object stays null.
    if (h.mode == ColliderMode::InBody) {
        h.body->colliders.push_back(&h);
        rebuildBody(*h.body);
        return;
    }
    if (!h.shape) return;
    h.object = std::make_unique<btCollisionObject>();
    btCollisionObject& obj = *h.object;
    obj.setCollisionShape(h.shape.get());
    // The owner is the body or controller component, null for a static. Casts and overlap tests
    // compare it to skip a mover's own colliders. The tag lives in the handle, whose address does
    // not change when the colliders vector grows or swaps.
    h.tag = {&h, nullptr, h.body ? static_cast<const void*>(h.body->component) : h.controller};
    obj.setUserPointer(&h.tag);
    forgetListeners(obj);
    obj.setFriction(h.applied.friction);
    obj.setRestitution(h.applied.bounciness);
    int flags = h.mode == ColliderMode::Static ? btCollisionObject::CF_STATIC_OBJECT
                                               : btCollisionObject::CF_KINEMATIC_OBJECT;
    if (h.applied.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj.setCollisionFlags(flags);
    if (h.mode != ColliderMode::Static) obj.forceActivationState(DISABLE_DEACTIVATION);
    placeObject(h, worldPose(c.object()));
    // Statics are paired only with the moving group, so two statics are never tested against each
    // other.
    if (h.mode == ColliderMode::Static) world.addCollisionObject(&obj, kStaticGroup, kMovingGroup);
    else world.addCollisionObject(&obj, kMovingGroup, kAllGroups);
    world.updateSingleAabb(&obj);
    if (h.mode == ColliderMode::Static) {
        // Awake for its first step, then asleep: no bounds refresh and no tests against
        // sleeping bodies until it moves.
        obj.forceActivationState(ACTIVE_TAG);
        wokenStatics.add(h);
    }
}

// Takes the collider out of the simulation but keeps the handle with its index, serial and pairs,
// so a rebuild does not drop the pair records; removeCollider does that itself.
void WorldImpl::clearHandle(ColliderHandle& h) {
    moving.remove(h);
    wokenStatics.remove(h);
    if (h.object) {
        world.removeCollisionObject(h.object.get());
        h.object.reset();
    }
    if (h.mode == ColliderMode::Follower && h.body) {
        auto& list = h.body->followers;
        list.erase(std::remove(list.begin(), list.end(), &h), list.end());
    }
    if (h.mode == ColliderMode::InBody && h.body) {
        auto& list = h.body->colliders;
        list.erase(std::remove(list.begin(), list.end(), &h), list.end());
        // The body's shape points at this one: rebuild before the shape goes.
        rebuildBody(*h.body);
    }
    h.shape.reset();
    h.body = nullptr;
    h.controller = nullptr;
    h.mode = ColliderMode::Static;
}

void WorldImpl::addCollider(Collider& c) {
    if (c.handle_.p || c.object().isTemplate()) return;
    auto h = std::make_unique<ColliderHandle>();
    h->collider = &c;
    h->index = colliders.size();
    // The serial follows join order and survives a reattach, unlike index, which changes when
    // removeCollider fills a gap.
    h->serial = nextJoinSerial++;
    c.handle_.p = h.get();
    ColliderHandle& ref = *h;
    colliders.push_back(std::move(h));
    c.object().addTransformWatcher();
    buildHandle(ref);
    // Colliders below that joined earlier may have been built as Static; now that this controller
    // has a handle, rebuilding lets them find it and become followers.
    if (ref.mode == ColliderMode::Controller) reattachSubtree(c.object());
}

void WorldImpl::removeCollider(Collider& c) {
    ColliderHandle* h = c.handle_.p;
    if (!h) return;
    const bool wasController = h->mode == ColliderMode::Controller;
    // Its pairs end silently: on its own list, and its body's pairs it was the touching part of.
    dropPairs(h->pairs);
    // Must come before clearHandle, which resets both the mode and the body pointer this test
    // needs.
    if (h->mode == ColliderMode::InBody && h->body)
        dropPairsWhere(h->body->pairs, [&](const PairRecord& r) { return r.a.collider == &c || r.b.collider == &c; });
    clearHandle(*h);
    dirty.remove(*h);
    c.handle_.p = nullptr;
    c.object().removeTransformWatcher();
    size_t i = h->index;
    // Fills the gap with the last handle to avoid shifting the rest: removing index 1 of 5 moves
    // handle 4 to slot 1 and sets its index to 1. The pop then destroys h, so it must not be used
    // below.
    if (i + 1 != colliders.size()) {
        std::swap(colliders[i], colliders.back());
        colliders[i]->index = i;
    }
    colliders.pop_back();
    // The handle pointer is already null, so the colliders below no longer find this controller
    // and settle on another owner or become Static.
    if (wasController) reattachSubtree(c.object());
}

void WorldImpl::reattach(Collider& c) {
    ColliderHandle* h = c.handle_.p;
    if (!h) return;
    clearHandle(*h);
    buildHandle(*h);
}

void WorldImpl::reattachSubtree(SceneObject& root) {
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        for (size_t k = 0; k < o->components().size(); ++k) {
            auto* c = dynamic_cast<Collider*>(o->components()[k].get());
            // Controllers are skipped because their mode never depends on what is above them.
            if (c && c->handle_.p && c->handle_.p->mode != ColliderMode::Controller) reattach(*c);
        }
        for (auto* ch : o->children()) stack.push_back(ch);
    }
}

void WorldImpl::reshape(ColliderHandle& h) {
    if (!(readParams(*h.collider) == h.applied)) reattach(*h.collider);
}

// A collider whose object moved, or that was just built: new parameters rebuild it, a new place
// moves it (an InBody collider on a child object rebuilds its body's shape).
void WorldImpl::syncCollider(ColliderHandle& h) {
    Collider& c = *h.collider;
    ShapeParams p = readParams(c);
    if (!(p == h.applied)) {
        // The rebuild also reads the current pose, so no separate move is needed.
        reattach(c);
        return;
    }
    if (h.mode == ColliderMode::InBody) {
        // A collider on the body's own object keeps its place within the body, so only one on
        // another object can need a rebuild here.
        if (h.body && &c.object() != &h.body->component->object() && !(localPose(c.object()) == h.lastLocal))
            rebuildBody(*h.body);
        return;
    }
    if (!h.object) return;
    Pose pose = worldPose(c.object());
    if (!(pose == h.lastPose)) placeObject(h, pose);
}

}  // namespace physics_detail
}  // namespace cm
