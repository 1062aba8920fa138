// The gun and its targets: damage and destruction, the push and the hit effect of a shot (also
// on the shot that destroys), the counter that runs below zero, and reloading.
#include <string>

#include "platform/physics/rigid_body.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "player/shooting.h"
#include "tests/player/fixture.h"

namespace player_test {
namespace {

using cm::Vec3;

// Tests fire a fully wired gun along +z from height 1.6 and read the outcome from the target, the
// log, the counter label, the smoke and the number of hit effects in the scene. Shots are direct
// calls to fire(), so several can fall within one frame; frames are run where time has to pass or
// destroyed objects have to go.
class Shooting : public PlayerWorld {
protected:
    Shooting() {
        cm::SceneObject& eye = object("Eye", {0, 1.6f, 0});   // looking along +z
        camera = &eye.addComponent<cm::Camera>();
        smoke = &object("Smoke").addComponent<cm::ParticleEffect>();
        counter = &object("Counter").addComponent<cm::TextLabel>();
        // The fixture keeps the shared pointer because the gun's field is given only the raw one.
        effect = engine.makeTemplateObject("HitEffect");
        effect->addComponent<cm::ParticleEffect>();
        cm::SceneObject& holder = object("Gun");
        weapon = &holder.addComponent<game::gun>();
        set(*weapon, "smoke", static_cast<cm::Component*>(smoke));
        set(*weapon, "hitdetection", effect.get());
        set(*weapon, "patrontext", static_cast<cm::Component*>(counter));
        set(*weapon, "source", static_cast<cm::Component*>(camera));
        // Comes after the fields are set, since the gun shows its count on the label as it starts.
        frames(1);   // the gun starts
    }
    // A box ahead on the line of fire, with a Target and, when asked, a rigid body.
    cm::SceneObject& target(const std::string& name, float z, bool body) {
        // Centred at the height of the eye, with its near face half a unit before z.
        cm::SceneObject& t = box(name, {0, 1.6f, z}, {1, 1, 1});
        t.addComponent<game::Target>();
        if (body) {
            auto& rb = t.addComponent<cm::RigidBody>();
            rb.mass = 2;
            // With gravity on, the body would sink out of the line of fire between shots.
            rb.useGravity = false;
        }
        return t;
    }
    int effects() const {
        int n = 0;
        // Compares the start of the name only, so spawned copies count whatever follows it. The
        // template is not among the engine's objects: a miss leaves this at 0.
        for (auto* o : engine.objects()) n += o->name.rfind("HitEffect", 0) == 0;
        return n;
    }

    cm::Camera* camera = nullptr;
    cm::ParticleEffect* smoke = nullptr;
    cm::TextLabel* counter = nullptr;
    std::shared_ptr<cm::SceneObject> effect;
    game::gun* weapon = nullptr;
};

TEST_F(Shooting, TheGunStartsWithThirtyFiveShown) {
    EXPECT_EQ(weapon->patron, 35);
    EXPECT_EQ(counter->text, "35");
}

TEST_F(Shooting, ATargetOfTwentyGoesAtTheSecondShotWhichStillPushesAndMarksIt) {
    cm::SceneObject& t = target("Target1", 10, true);
    auto* rb = t.getComponent<cm::RigidBody>();
    frames(1);
    struct Shot {
        float healthAfter;
        bool destroyed;
    };
    // Each shot takes 10: 20 - 10 leaves 10, and 10 - 10 leaves 0, which destroys.
    const Shot shots[] = {{10, false}, {0, true}};
    int shot = 0;
    for (const Shot& s : shots) {
        ++shot;
        // Clears the push of the shot before, so that each reading is one impulse alone; otherwise
        // the second would add up to 5.
        rb->setVelocity({});
        weapon->fire();
        EXPECT_EQ(t.getComponent<game::Target>()->health, s.healthAfter) << shot;
        EXPECT_EQ(t.isDestroyed(), s.destroyed) << shot;
        // An impulse of 5 along the view on a body of 2: 2.5 units per second, at once.
        EXPECT_NEAR(rb->velocity().z, 2.5f, 1e-3f) << shot;
        EXPECT_EQ(effects(), shot) << shot;
        EXPECT_EQ(logCount("Target1"), shot);
        // No frame after the destroying shot: the object is only marked by then, and the next
        // frame removes it while t and rb still refer to it.
        if (!s.destroyed) frames(1);
    }
    frames(1);
    EXPECT_EQ(engine.find("Target1"), nullptr);
}

TEST_F(Shooting, TheHitEffectFacesAlongTheSurfaceAndGoesAfterTwoSeconds) {
    cm::SceneObject& wall = box("Wall", {0, 1.6f, 8}, {10, 10, 1});   // face at z = 7.5
    wall.transform().setEulerAngles({0, 0, 0});
    frames(1);
    weapon->fire();
    cm::SceneObject* hit = nullptr;
    for (auto* o : engine.objects())
        if (o->name.rfind("HitEffect", 0) == 0) hit = o;
    ASSERT_NE(hit, nullptr);
    EXPECT_NEAR(distance(hit->transform().position(), {0, 1.6f, 7.5f}), 0, 0.05f);
    EXPECT_NEAR(dot(hit->transform().forward(), {0, 0, -1}), 1, 1e-4f);   // back towards the gun
    EXPECT_EQ(logCount("Wall"), 1);
    // Together with the two frames below this brackets the lifetime: 99 x 0.02 = 1.98 s, 101 x
    // 0.02 = 2.02 s.
    frames(99);   // 1.98 s later it is still there
    EXPECT_EQ(effects(), 1);
    frames(2);
    EXPECT_EQ(effects(), 0);
}

TEST_F(Shooting, TheCounterRunsBelowZeroAndTheGunStillFires) {
    cm::SceneObject& t = target("Far", 50, false);
    // Enough to outlast 37 shots of 10; the usual 20 would be gone after two.
    t.getComponent<game::Target>()->health = 1000;
    frames(1);
    for (int i = 0; i < 37; ++i) weapon->fire();
    EXPECT_EQ(weapon->patron, -2);
    EXPECT_EQ(counter->text, "-2");
    EXPECT_EQ(logCount("Far"), 37);   // every one of them a shot
    EXPECT_EQ(t.getComponent<game::Target>()->health, 1000 - 370);
    EXPECT_EQ(smoke->plays(), 37);
    weapon->Reload();
    EXPECT_EQ(weapon->patron, 35);
    EXPECT_EQ(counter->text, "35");
}

TEST_F(Shooting, AMissStillSmokesAndCounts) {
    // Compares the size of the whole log, so a line with any text would show up.
    int lines = static_cast<int>(engine.log.lines().size());
    weapon->fire();
    EXPECT_EQ(weapon->patron, 34);
    EXPECT_EQ(counter->text, "34");
    EXPECT_EQ(smoke->plays(), 1);
    EXPECT_EQ(effects(), 0);
    EXPECT_EQ(static_cast<int>(engine.log.lines().size()), lines);   // nothing logged
}

TEST_F(Shooting, BeyondTheRangeIsAMiss) {
    target("Distant", 120, false);
    frames(1);
    weapon->fire();
    EXPECT_EQ(logCount("Distant"), 0);
    set(*weapon, "range", 150.0f);
    // The same target at the same distance, its face at 119.5, so only the range can turn the miss
    // into a hit.
    weapon->fire();
    EXPECT_EQ(logCount("Distant"), 1);
}

TEST_F(Shooting, TargetAndBodyCountOnlyOnTheObjectTheRayHit) {
    // The Target and the body sit on a parent; the ray hits its child's collider.
    cm::SceneObject& stand = object("Stand", {0, 1.6f, 10});
    stand.addComponent<game::Target>();
    auto& rb = stand.addComponent<cm::RigidBody>();
    rb.useGravity = false;
    cm::SceneObject& plate = object("Plate");
    // With false the plate keeps its local position of zero and so lands on the stand, in the line
    // of fire.
    plate.setParent(&stand, false);
    plate.addComponent<cm::BoxCollider>().size = {1, 1, 1};
    frames(1);
    weapon->fire();
    // Two shots would have destroyed the stand had the damage reached the parent.
    weapon->fire();
    EXPECT_EQ(logCount("Plate"), 2);
    EXPECT_EQ(stand.getComponent<game::Target>()->health, 20);
    EXPECT_NEAR(rb.velocity().length(), 0, 1e-4f);
    EXPECT_FALSE(stand.isDestroyed());
}

TEST_F(Shooting, TakeDamageCountsZeroAsDead) {
    struct Case {
        float health, damage;
        bool destroyed;
    };
    // What is left is 0.5, 0, -2 and 25: zero or less destroys, and negative damage adds health.
    const Case cases[] = {{20, 19.5f, false}, {20, 20, true}, {5, 7, true}, {20, -5, false}};
    int i = 0;
    for (const Case& c : cases) {
        cm::SceneObject& o = object("T" + std::to_string(i++));
        auto& t = o.addComponent<game::Target>();
        t.health = c.health;
        t.TakeDamage(c.damage);
        // Read with no frame in between, so the mark has to be set within TakeDamage itself.
        EXPECT_EQ(o.isDestroyed(), c.destroyed) << c.health << " - " << c.damage;
    }
}

}  // namespace
}  // namespace player_test
