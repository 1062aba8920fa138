// A car of the garage at 15 units per second runs into a pedestrian of the city: the pedestrian
// goes limp, its ragdoll falls and comes to rest on the ground in one piece, its death cry plays
// once, and it is gone ten seconds after the hit.
#include <algorithm>
#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/physics/joints.h"
#include "tests/world/pedestrians_fixture.h"

namespace world_testing {
namespace {

TEST_F(StreetTest, ACarAtFifteenKnocksAPedestrianDownAndTheRagdollSettlesOnTheGround) {
    street();
    cm::SceneObject& p = pedestrian({0, 0, 0}, 0);
    p.getComponent<cm::NavMeshAgent>()->speed = 0;   // stands still, waiting to be hit
    frames(30);
    cm::Ref<cm::SceneObject> victim(&p);
    cm::SceneObject* armature = p.findDescendant("Character/Armature");
    ASSERT_TRUE(armature);
    std::vector<cm::RigidBody*> bones;
    std::vector<cm::Collider*> boneColliders;
    std::vector<cm::SceneObject*> stack{armature};
    while (!stack.empty()) {
        cm::SceneObject* o = stack.back();
        stack.pop_back();
        for (auto* rb : o->getComponents<cm::RigidBody>()) bones.push_back(rb);
        for (auto* c : o->getComponents<cm::Collider>()) boneColliders.push_back(c);
        for (auto* ch : o->children()) stack.push_back(ch);
    }
    ASSERT_EQ(bones.size(), 11u);   // pelvis, spine, head, two upper and lower arms and legs
    for (auto* rb : bones) EXPECT_TRUE(rb->isKinematic);
    for (auto* c : boneColliders) EXPECT_FALSE(c->enabled());
    // While walking the bones follow the animation: the head is where the skeleton puts it.
    cm::SceneObject* head = armature->findDescendant("Hips/Spine/Chest/Neck/Head");
    ASSERT_TRUE(head);
    EXPECT_NEAR(head->transform().position().y, 1.58f, 0.1f);

    cm::SceneObject& car = spawn("templates/cars/car1.json", {-8, 0.45f, 0}, 90);
    frames(1);
    car.getComponent<cm::RigidBody>()->setVelocity({15, 0, 0});
    auto* sound = p.getComponent<cm::AudioSource>();
    const cm::Vec3 hitPoint = p.transform().position();
    double hitTime = -1;
    float fastest = 0;
    for (int i = 0; i < 60 * 8; ++i) {
        frames(1);
        if (hitTime < 0 && !p.getComponent<game::AICharacterControl1>()) hitTime = engine.time();
        for (auto* rb : bones) fastest = std::max(fastest, rb->velocity().length());
    }
    ASSERT_GT(hitTime, 0) << "the car never knocked the pedestrian down";
    EXPECT_LT(hitTime, 1.5);
    // Knocked down: the body is out of the way, the bones fall under physics.
    EXPECT_TRUE(p.getComponent<cm::RigidBody>()->isKinematic);
    EXPECT_TRUE(p.getComponent<cm::Collider>()->isTrigger);
    EXPECT_FALSE(p.getComponent<cm::NavMeshAgent>());
    for (auto* rb : bones) EXPECT_FALSE(rb->isKinematic);
    for (auto* c : boneColliders) EXPECT_TRUE(c->enabled());
    EXPECT_EQ(sound->playCount(), 1);
    EXPECT_TRUE(sound->clip == "groan" || sound->clip == "cry") << sound->clip;

    // It fell (the head is down near the ground) and rests; it was thrown, not blown apart:
    // nothing flew off, every bone is still within a body's length of the pelvis, none sank.
    EXPECT_LT(head->transform().position().y, 0.6f);
    EXPECT_LT(fastest, 25);
    const cm::Vec3 pelvis = bones.front()->worldCenterOfMass();
    EXPECT_LT(cm::distance(pelvis, hitPoint), 25);
    for (auto* rb : bones) {
        const cm::Vec3 at = rb->worldCenterOfMass();
        EXPECT_LT(rb->velocity().length(), 0.3f) << rb->object().name;
        EXPECT_GT(at.y, 0.0f) << rb->object().name << " is below the ground";
        EXPECT_LT(at.y, 0.5f) << rb->object().name;
        EXPECT_LT(cm::distance(at, pelvis), 1.1f) << rb->object().name;
    }
    for (auto* c : boneColliders) {
        auto* j = c->object().getComponent<cm::Joint>();
        if (j) { EXPECT_TRUE(j->acting()) << c->object().name; }
    }
    // Ten seconds after the hit it is gone.
    while (engine.time() < hitTime + 9.9) frames(1);
    EXPECT_TRUE(victim);
    seconds(0.3f);
    EXPECT_FALSE(victim);
}

}  // namespace
}  // namespace world_testing
