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
        .property("grounded", &CharacterController::isGrounded)
        .check([](const CharacterController& c) {
            if (!(c.radius > 0)) return "field 'radius': must be greater than 0";
            if (!(c.height > 0)) return "field 'height': must be greater than 0";
            if (c.height < 2 * c.radius) return "field 'height': must be at least twice the radius (the capsule's two ends)";
            return "";
        });
}

namespace physics_detail {

namespace {

// Normals with less rise than this (about 84 degrees from up) are walls, whatever the slope limit.
constexpr float kLeastGroundNormalY = 0.1f;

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
    // A capsule resized or re-centred since the last step is rebuilt before it moves.
    if (!(readParams(cc) == cc.handle_.p->applied)) reattach(cc);
    ColliderHandle& h = *cc.handle_.p;
    if (!h.shape || !h.object) return cc.flags_ = CollidedNone;
    const btConvexShape& shape = static_cast<const btConvexShape&>(*h.shape);
    btCollisionObject& body = *h.object;
    const Pose startPose = worldPose(cc.object());
    if (!(startPose == h.lastPose)) placeObject(h, startPose);   // a script moved it
    const Vec3 start = toCm(body.getWorldTransform().getOrigin());
    const Vec3 up = Vec3::up();
    const float skin = std::clamp(cc.skinWidth, 0.001f, std::max(0.001f, cc.radius * 0.5f));
    const float walkableCos = std::cos(std::clamp(cc.slopeLimit, 0.0f, 90.0f) * kDegToRad) - 1e-4f;
    // Ground the capsule can stand on: no steeper than the slope limit, and never a wall, even
    // with the limit at 90 degrees.
    auto walkable = [&](Vec3 n) { return n.y >= walkableCos && n.y > kLeastGroundNormalY; };
    // Touching counts up to this far beyond the skin, below and above.
    const float contactReach = skin * 2 + 0.01f;
    const bool wasGrounded = (cc.flags_ & CollidedBelow) != 0;

    auto setAt = [&](Vec3 at) {
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(at)));
    };
    CastFilter ownColliders;
    ownColliders.ignoreOwner = &cc;
    // Sweeps the capsule from `from` by `by`.
    auto sweepBy = [&](Vec3 from, Vec3 by, RaycastHit& hit) -> bool {
        float fraction = 1;
        btTransform a(btQuaternion::getIdentity(), toBt(from));
        btTransform b(btQuaternion::getIdentity(), toBt(from + by));
        return sweep(shape, a, b, ownColliders, hit, fraction);
    };

    // Out of anything it was pushed into (a body that moved onto it, a script's teleport).
    Vec3 origin = start;
    for (int i = 0; i < 4; ++i) {
        setAt(origin);
        OverlapCallback overlap(&body, &cc);
        world.contactTest(&body, overlap);
        if (overlap.deepest >= 0) break;
        origin += toCm(overlap.push) * (-overlap.deepest + 1e-3f);
    }

    const float vertical = dot(delta, up);
    const Vec3 horizontal = delta - up * vertical;
    const bool walking = horizontal.lengthSquared() > 1e-12f;

    struct Outcome {
        Vec3 p;
        int flags = CollidedNone;
        bool steepBelow = false;   // ended on ground too steep to stand on
    };
    // One try of the whole move: up (the jump part, and the step lift when walking), across
    // with sliding, then down (the fall part and the step back down).
    auto attempt = [&](float stepUp) {
        Outcome o{origin};
        Vec3& p = o.p;

        // 1. Up.
        float upWanted = stepUp + std::max(vertical, 0.0f);
        float climbed = 0;
        if (upWanted > 0) {
            RaycastHit hit;
            if (sweepBy(p, up * upWanted, hit)) {
                climbed = std::max(0.0f, hit.distance - skin);
                if (vertical > 0) o.flags |= CollidedAbove;
            } else {
                climbed = upWanted;
            }
            p += up * climbed;
        }
        const float stepped = std::min(climbed, stepUp);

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
            if (walkable(n)) {
                left -= n * dot(left, n);   // up a walkable slope
            } else {
                o.flags |= n.y < -kLeastGroundNormalY ? CollidedAbove : CollidedSides;
                Vec3 flat = Vec3{n.x, 0, n.z}.normalized();
                if (flat.lengthSquared() > 0) left -= flat * dot(left, flat);
                left -= up * dot(left, up);
            }
            remaining = left;
        }

        // 3. Down, then a short probe below: it tells whether the capsule stands on ground.
        float downWanted = stepped + std::max(-vertical, 0.0f);
        RaycastHit hit;
        if (sweepBy(p, up * -(downWanted + contactReach), hit)) {
            float travel = std::max(0.0f, hit.distance - skin);
            if (vertical > 0) {
                // On the way up the ground is being left, however near it still is.
            } else if (walkable(hit.normal)) {
                // Ground within reach: settle onto it rather than hover and creep down.
                p -= up * travel;
                o.flags |= CollidedBelow;
            } else {
                p -= up * std::min(travel, downWanted);
                o.flags |= CollidedSides;
                o.steepBelow = true;
                // Too steep to stand on: the rest of the way down slides along it.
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
        return o;
    };

    // Steps are climbed only from the ground, and only onto ground: a lift that ends on a
    // slope too steep to stand on is taken back, so steep slopes are not climbed in steps.
    const float stepUp = walking && vertical <= 0 && wasGrounded ? std::max(cc.stepOffset, 0.0f) : 0.0f;
    Outcome out = attempt(stepUp);
    if (stepUp > 0 && out.steepBelow) out = attempt(0);
    Vec3 p = out.p;
    int flags = out.flags;

    // Something touching the top of the capsule counts as above, as ground within reach counts
    // as below: a head pressed against a ceiling stays reported while the body hangs there.
    {
        RaycastHit hit;
        if (sweepBy(p, up * contactReach, hit) && hit.normal.y < -kLeastGroundNormalY) flags |= CollidedAbove;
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
