#include "platform/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/bullet_internal.h"

namespace cm {

using namespace physics_detail;

int CharacterController::move(Vec3 delta) {
    if (auto* w = worldOf(*this); w && inWorld()) return w->moveController(*this, delta);
    // Outside the world: a plain move.
    transform().setPosition(transform().position() + delta);
    flags_ = CollidedNone;
    return flags_;
}

bool CharacterController::simpleMove(Vec3 speed) {
    Engine& e = engine();
    float dt = e.inFixedStep() ? e.fixedDeltaTime() : e.deltaTime();
    auto* w = PhysicsWorld::of(e);
    float g = w ? w->gravity().y : -9.81f;
    if (isGrounded() && fallSpeed_ < 0) fallSpeed_ = 0;
    fallSpeed_ += g * dt;
    move({speed.x * dt, fallSpeed_ * dt, speed.z * dt});
    if (isGrounded()) fallSpeed_ = 0;
    return isGrounded();
}

void CharacterController::registerType(TypeRegistration<CharacterController>& type) {
    type.field("center", static_cast<Vec3 CharacterController::*>(&Collider::center))
        .field("radius", &CharacterController::radius)
        .field("height", &CharacterController::height)
        .field("slopeLimit", &CharacterController::slopeLimit)
        .field("stepOffset", &CharacterController::stepOffset)
        .field("skinWidth", &CharacterController::skinWidth)
        .property("velocity", &CharacterController::velocity)
        .property("grounded", &CharacterController::isGrounded);
}

namespace physics_detail {

namespace {

// Finds what the capsule overlaps, to push it out before it moves.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    OverlapCallback(const btCollisionObject* s, const void* o) : self(s), owner(o) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ContactResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        auto* tag = static_cast<const ObjectTag*>(o->getUserPointer());
        return !(tag && tag->owner == owner);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        float d = static_cast<float>(cp.getDistance());
        if (d >= deepest) return 0;
        deepest = d;
        // Bullet's normal points from the second object towards the first.
        push = cp.m_normalWorldOnB * (w0->getCollisionObject() == self ? 1 : -1);
        return 0;
    }
    const btCollisionObject* self;
    const void* owner;
    float deepest = 0;
    btVector3 push{0, 0, 0};
};

}  // namespace

int WorldImpl::moveController(CharacterController& cc, Vec3 delta) {
    ColliderHandle& h = *cc.handle_.p;
    if (!h.shape || !h.object) return cc.flags_ = CollidedNone;
    const btConvexShape& shape = static_cast<const btConvexShape&>(*h.shape);
    btCollisionObject& body = *h.object;
    const Pose startPose = worldPose(cc.object());
    if (!(startPose == h.lastPose)) placeObject(h, startPose);   // a script moved it
    const Vec3 start = toCm(body.getWorldTransform().getOrigin());
    const Vec3 up = Vec3::up();
    const float skin = std::clamp(cc.skinWidth, 0.001f, std::max(0.001f, cc.radius * 0.5f));
    const float walkable = std::cos(std::clamp(cc.slopeLimit, 0.0f, 90.0f) * kDegToRad) - 1e-4f;
    Vec3 p = start;
    int flags = CollidedNone;

    auto setAt = [&](Vec3 at) {
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(at)));
    };
    // Sweeps the capsule from `from` by `by`; returns the distance it may travel.
    auto sweepBy = [&](Vec3 from, Vec3 by, RaycastHit& hit) -> bool {
        float fraction = 1;
        btTransform a(btQuaternion::getIdentity(), toBt(from));
        btTransform b(btQuaternion::getIdentity(), toBt(from + by));
        return sweep(shape, a, b, &cc, false, hit, fraction);
    };

    // Out of anything it was pushed into (a body that moved onto it, a script's teleport).
    for (int i = 0; i < 4; ++i) {
        setAt(p);
        OverlapCallback overlap(&body, &cc);
        world.contactTest(&body, overlap);
        if (overlap.deepest >= 0) break;
        p += toCm(overlap.push) * (-overlap.deepest + 1e-3f);
    }

    const float vertical = dot(delta, up);
    const Vec3 horizontal = delta - up * vertical;
    const bool walking = horizontal.lengthSquared() > 1e-12f;

    // 1. Up: the jump part of the move, and the step height when walking.
    float stepUp = walking && vertical <= 0 ? std::max(cc.stepOffset, 0.0f) : 0.0f;
    float upWanted = stepUp + std::max(vertical, 0.0f);
    float climbed = 0;
    if (upWanted > 0) {
        RaycastHit hit;
        if (sweepBy(p, up * upWanted, hit)) {
            climbed = std::max(0.0f, hit.distance - skin);
            if (vertical > 0) flags |= CollidedAbove;
        } else {
            climbed = upWanted;
        }
        p += up * climbed;
    }
    float stepped = std::min(climbed, stepUp);

    // 2. Across, sliding along what is in the way.
    Vec3 remaining = horizontal;
    for (int i = 0; i < 4 && remaining.lengthSquared() > 1e-10f; ++i) {
        RaycastHit hit;
        if (!sweepBy(p, remaining, hit)) {
            p += remaining;
            break;
        }
        float length = remaining.length();
        Vec3 dir = remaining / length;
        float travel = std::max(0.0f, hit.distance - skin);
        p += dir * travel;
        Vec3 left = dir * (length - travel);
        Vec3 n = hit.normal;
        if (n.y >= walkable) {
            left -= n * dot(left, n);   // up a walkable slope
        } else {
            if (n.y < -0.5f) flags |= CollidedAbove;
            else flags |= CollidedSides;
            Vec3 flat{n.x, 0, n.z};
            flat = flat.normalized();
            if (flat.lengthSquared() > 0) left -= flat * dot(left, flat);
            left -= up * dot(left, up);
        }
        remaining = left;
    }

    // 3. Down: the fall part of the move and the step back down; a short probe below tells
    // whether the capsule stands on walkable ground.
    float downWanted = stepped + std::max(-vertical, 0.0f);
    float probe = skin * 2 + 0.01f;
    {
        RaycastHit hit;
        if (sweepBy(p, up * -(downWanted + probe), hit)) {
            float travel = std::max(0.0f, hit.distance - skin);
            if (travel <= downWanted) p -= up * travel;
            else p -= up * downWanted;
            if (hit.normal.y >= walkable) {
                flags |= CollidedBelow;
            } else {
                flags |= CollidedSides;
                // Too steep to stand on: slide down along it.
                Vec3 left = up * -(downWanted - std::min(travel, downWanted));
                Vec3 n = hit.normal;
                left -= n * dot(left, n);
                RaycastHit slide;
                if (left.lengthSquared() > 1e-10f) {
                    if (sweepBy(p, left, slide)) p += left.normalized() * std::max(0.0f, slide.distance - skin);
                    else p += left;
                }
            }
        } else {
            p -= up * downWanted;
        }
    }

    setAt(p);
    Vec3 moved = p - start;
    cc.transform().setPosition(startPose.position + moved);
    placeObject(h, worldPose(cc.object()));
    Engine& e = engine;
    float dt = e.inFixedStep() ? e.fixedDeltaTime() : e.deltaTime();
    cc.velocity_ = dt > 0 ? moved / dt : Vec3{};
    cc.flags_ = flags;
    return flags;
}

}  // namespace physics_detail
}  // namespace cm
