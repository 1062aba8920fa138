// The city-block workload stepped with Bullet directly: the same shapes, margins, sleep and
// sweep settings the engine gives these objects, the coins as static trigger objects, the player
// as a kinematic capsule placed before each step, and pickups read from the contact manifolds.
// Nothing of the engine is involved; this is what the engine's version is measured against.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/city_block_workload.h"

namespace bench {

namespace {

constexpr int kNotACoin = -1;

struct BulletWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<btCollisionObject>> objects;

    BulletWorld() {
        world.setGravity(btVector3(0, -9.81f, 0));
        // Static objects sleep and keep their bounds until moved.
        world.setForceUpdateAllAabbs(false);
    }
    ~BulletWorld() {
        for (auto& o : objects)
            if (o->getBroadphaseHandle()) world.removeCollisionObject(o.get());
    }

    // A static object (the ground, a coin): asleep, so its bounds are never refreshed.
    btCollisionObject& addStatic(btCollisionShape& shape, btVector3 at, bool trigger, int coin) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(&shape);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        o->setCollisionFlags(flags);
        o->setUserIndex(coin);
        world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        o->forceActivationState(ISLAND_SLEEPING);
        objects.push_back(std::move(o));
        return *objects.back();
    }
};

}  // namespace

RunResult runWithBulletAlone(const CityBlock& w) {
    // Shapes first: they outlive the world that points at them.
    btBoxShape groundShape(btVector3(1000, 1, 1000));
    groundShape.setMargin(0.04f);
    btSphereShape coinShape(kCoinRadius);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    boxShape.setMargin(0.04f);
    btCapsuleShape playerShape(kPlayerRadius, kPlayerCylinder);

    BulletWorld b;
    WorkloadRandom random;
    b.addStatic(groundShape, btVector3(0, -1, 0), false, kNotACoin);
    for (int i = 0; i < w.coins; ++i) {
        Point p = coinPosition(i);
        b.addStatic(coinShape, btVector3(p.x, p.y, p.z), true, i);
    }

    // Boxes: unit cubes of mass 1, Bullet's own sleep thresholds, a swept sphere against
    // tunnelling and the engine's default angular drag (velocity * 1 / (1 + dt * 0.05) a step).
    btVector3 inertia;
    boxShape.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    const float angularDrag = 0.05f;
    const float angularDamping = 1 - std::pow(1 / (1 + kFixedStep * angularDrag), 1 / kFixedStep);
    for (int i = 0; i < w.boxes; ++i) {
        Point p = boxStart(i, random);
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
        auto body = std::make_unique<btRigidBody>(info);
        body->setUserIndex(kNotACoin);
        body->setDamping(0, angularDamping);
        body->setCcdMotionThreshold(0.5f);
        body->setCcdSweptSphereRadius(0.2f);
        b.world.addRigidBody(body.get());
        boxes.push_back(std::move(body));
    }

    std::vector<WalkerPath> walkers(w.walkers);
    for (auto& walker : walkers) walker.start(random);

    btCollisionObject player;
    player.setCollisionShape(&playerShape);
    player.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
    player.setUserIndex(kNotACoin);
    Point start = playerPosition(0);
    player.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(start.x, start.y, start.z)));
    player.forceActivationState(DISABLE_DEACTIVATION);
    b.world.addCollisionObject(&player, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);

    int picked = 0;
    std::vector<btCollisionObject*> pickedNow;
    double accumulator = 0;
    const double step = kFixedStep;
    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < w.frames; ++f) {
        accumulator += kFrameSeconds;
        while (accumulator + 1e-9 >= step) {
            accumulator -= step;
            Point p = playerPosition(f);
            player.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            b.world.stepSimulation(static_cast<btScalar>(step), 0, static_cast<btScalar>(step));
            // A coin is picked up when the capsule overlaps it.
            for (int i = 0; i < b.dispatcher.getNumManifolds(); ++i) {
                btPersistentManifold* m = b.dispatcher.getManifoldByIndexInternal(i);
                const btCollisionObject* other = nullptr;
                if (m->getBody0() == &player) other = m->getBody1();
                else if (m->getBody1() == &player) other = m->getBody0();
                if (!other || other->getUserIndex() == kNotACoin) continue;
                for (int k = 0; k < m->getNumContacts(); ++k)
                    if (m->getContactPoint(k).getDistance() <= 0) {
                        pickedNow.push_back(const_cast<btCollisionObject*>(other));
                        break;
                    }
            }
            for (btCollisionObject* coin : pickedNow) {
                b.world.removeCollisionObject(coin);
                ++picked;
            }
            pickedNow.clear();
        }
        for (auto& walker : walkers) walker.advance(kFrameSeconds, random);
    }
    auto t1 = std::chrono::steady_clock::now();

    for (auto& body : boxes) b.world.removeRigidBody(body.get());
    b.world.removeCollisionObject(&player);
    RunResult r;
    r.microsPerFrame = std::chrono::duration<double, std::micro>(t1 - t0).count() / w.frames;
    r.coinsPickedUp = picked;
    return r;
}

}  // namespace bench
