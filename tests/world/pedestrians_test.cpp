// AICharacterControl1: the steering step, MuckAbout's random targets (three draws from the
// game's shared random numbers, a box worked out once per pedestrian), and the knock-down: only a
// "Vehicle" faster than 10 units per second, its steps in order.
#include <cmath>
#include <functional>
#include <limits>

#include "platform/animation/animation.h"
#include "platform/audio/audio_source.h"
#include "platform/kits/third_person_character.h"
#include "tests/world/pedestrians_fixture.h"

namespace world_testing {
namespace {

// A pedestrian made in code: an agent, a motor with no body of its own (so it reports the
// walk it was asked for), and the brain.
struct Walker {
    cm::SceneObject* object;
    cm::NavMeshAgent* agent;
    cm::CharacterMotor* motor;
    game::AICharacterControl1* brain;
};

class PedestrianTest : public StreetTest {
protected:
    Walker walker(cm::Vec3 at, float speed = 1.5f) {
        cm::SceneObject& o = engine.createObject("Walker");
        o.transform().setPosition(at);
        Walker w{&o, &o.addComponent<cm::NavMeshAgent>(), &o.addComponent<cm::CharacterMotor>(), nullptr};
        w.agent->speed = speed;
        w.agent->acceleration = 100;
        w.agent->radius = 0.35f;
        w.agent->stoppingDistance = 0.5f;
        // Speeds read back from the motor: at a move of length 1 it would walk 4.
        w.motor->walkSpeed = 4;
        w.motor->runSpeed = 4;
        w.motor->walkAmount = 1;
        w.brain = &o.addComponent<game::AICharacterControl1>();
        return w;
    }
};

TEST_F(PedestrianTest, TheFirstDestinationIsChosenInTheFirstFrame) {
    street();
    Walker w = walker({5, 0, 5});
    EXPECT_FALSE(w.agent->hasPath());
    EXPECT_LT(w.brain->bounds(), 0);
    frames(1);
    // Its start: the agent no longer turns the object. Its first frame: the box was worked out
    // and the first target asked for (and, on so small a mesh, its path already found).
    EXPECT_FALSE(w.agent->updateRotation);
    EXPECT_TRUE(w.agent->updatePosition);
    EXPECT_GE(w.brain->bounds(), 0);
    EXPECT_TRUE(w.agent->hasPath() || w.agent->pathPending());
    EXPECT_GT(cm::distance(w.agent->destination(), {5, 0, 5}), 0.01f);
}

// The box round the mesh is worked out once; each target then costs exactly three draws, x then
// y then z, and the target is the mesh's nearest point within a hundredth of the box's diagonal.
TEST_F(PedestrianTest, EachTargetIsThreeDrawsInOrderAndTheNearestPointWithinAHundredthOfTheBox) {
    // Two terraces at different heights, so the box has depth on every axis.
    block("Low", {-20, 0, 0}, {40, 2, 40}, 0);
    block("High", {20.5f, 0, 0}, {40, 2, 40}, 0.3f);
    bake({-20, 0, 0});
    Walker w = walker({-20, 0, 0});
    frames(1);   // its start and its first target
    const float size = w.brain->bounds();
    const cm::Vec3 lo = w.brain->boundsMin(), hi = w.brain->boundsMax();
    EXPECT_NEAR(size, cm::distance(lo, hi), 1e-3f);
    EXPECT_LT(lo.y, hi.y);
    // Walk on until it wants a new target, then replay its three draws on a copy of the source.
    int checked = 0;
    for (int i = 0; i < 60 * 120 && checked < 3; ++i) {
        cm::Random copy = engine.random;
        const cm::Vec3 before = w.agent->destination();
        frames(1);
        if (w.agent->destination() == before) continue;
        const float x = copy.range(lo.x, hi.x);
        const float y = copy.range(lo.y, hi.y);
        const float z = copy.range(lo.z, hi.z);
        cm::NavMeshHit hit;
        ASSERT_TRUE(nav->samplePosition({x, y, z}, hit, size / 100, 1));
        EXPECT_NEAR(cm::distance(w.agent->destination(), hit.position), 0, 0.05f);
        // Nothing else was drawn: both sources go on alike.
        EXPECT_EQ(copy.range(0, 1 << 30), engine.random.range(0, 1 << 30));
        EXPECT_EQ(w.brain->bounds(), size);
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

// A mesh of two small squares far apart: most of the box round it lies over nothing, so most
// draws find no mesh within the radius. A pedestrian left without a path stands and draws again
// in the next frame: three draws a frame, not more.
TEST_F(PedestrianTest, WithoutAUsablePathItStandsAndDrawsOncePerFrame) {
    block("Near", {0, 0, 0}, {8, 2, 8}, 0);
    block("Far", {300, 0, 300}, {8, 2, 8}, 20);
    cm::SceneObject& seeds = engine.createObject("Navigation");
    auto& s = seeds.addComponent<cm::NavMeshSurface>();
    s.seeds = {{300, 20, 300}};
    frames(1);
    Walker w = walker({0, 0, 0});
    frames(1);
    int misses = 0, frameCount = 0;
    for (int i = 0; i < 300; ++i) {
        cm::Random copy = engine.random;
        const bool standing = !w.agent->pathPending() && w.agent->desiredVelocity().length() < 0.1f;
        frames(1);
        if (!standing || w.agent->pathPending()) continue;
        ++frameCount;
        // Three draws this frame and no more.
        for (int k = 0; k < 3; ++k) copy.range(0.0f, 1.0f);
        EXPECT_EQ(copy.range(0, 1 << 30), engine.random.range(0, 1 << 30)) << "frame " << i;
        ++misses;
        EXPECT_EQ(w.motor->velocity().length(), 0) << "it stands";
    }
    EXPECT_GT(frameCount, 100);
    EXPECT_GT(misses, 100);
}

TEST_F(PedestrianTest, TheMotorGetsHalfTheDesiredVelocityCutToItsFullWalk) {
    struct Case {
        const char* name;
        float agentSpeed;
        float motorSpeed;   // a move of length 1 walks 4
    } cases[] = {
        {"1 unit/s: a move of 0.5", 1, 2},
        {"2 units/s: a move of 1", 2, 4},
        {"4 units/s: a move of 2, cut to 1", 4, 4},
    };
    street(300);
    std::vector<Walker> walkers;
    for (size_t i = 0; i < std::size(cases); ++i) walkers.push_back(walker({-100.0f + 100 * i, 0, 0}, cases[i].agentSpeed));
    std::vector<float> most(std::size(cases), 0);
    for (int f = 0; f < 600; ++f) {
        frames(1);
        for (size_t i = 0; i < walkers.size(); ++i) most[i] = std::max(most[i], walkers[i].motor->velocity().length());
    }
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_NEAR(most[i], cases[i].motorSpeed, 0.15f) << cases[i].name;
}

TEST_F(PedestrianTest, OnArrivalItStandsAndPicksTheNextDestination) {
    street();
    Walker w = walker({0, 0, 0}, 3);
    frames(1);
    int arrivals = 0, walkingFrames = 0;
    cm::Vec3 lastDestination = w.agent->destination();
    for (int i = 0; i < 60 * 90; ++i) {
        frames(1);
        if (!(w.agent->destination() == lastDestination)) {
            // It got there (within the stopping distance) and, told to stand, chose anew.
            EXPECT_LE(cm::distance(w.object->transform().position(), lastDestination), w.agent->stoppingDistance + 0.1f);
            EXPECT_EQ(w.motor->velocity().length(), 0);
            ++arrivals;
            lastDestination = w.agent->destination();
        } else if (w.motor->velocity().length() > 0) {
            ++walkingFrames;
        }
    }
    EXPECT_GE(arrivals, 3);
    EXPECT_GT(walkingFrames, 60 * 30);
}

// ---- the knock-down -------------------------------------------------------------------------

// What the pedestrian looked like at one moment of its knock-down.
struct Snapshot {
    bool brainGone, bodyKinematic, capsuleTrigger, animationOn, agentGone, motorOn, bonesKinematic, boneCollidersOn;
    int cries;
};

class KnockDownTest : public StreetTest {
protected:
    // Hit by a body tagged `tag` moving at `speed`: a collision report straight to the brain.
    void hit(game::AICharacterControl1& brain, const std::string& tag, float speed, bool withBody = true) {
        cm::SceneObject& car = engine.createObject("Car");
        car.tag = tag;
        car.transform().setPosition({50, 5, 50});
        auto& box = car.addComponent<cm::BoxCollider>();
        if (withBody) {
            auto& rb = car.addComponent<cm::RigidBody>();
            rb.useGravity = false;
            rb.setVelocity({speed * 0.6f, 0, speed * 0.8f});
        }
        cm::Collision c;
        c.other = &car;
        c.otherCollider = &box;
        brain.onCollisionEnter(c);
    }
};

TEST_F(KnockDownTest, OnlyAVehicleFasterThanTenKnocksThePedestrianDown) {
    struct Case {
        const char* name;
        const char* tag;
        float speed;
        bool body;
        bool knocked;
    } cases[] = {
        {"a vehicle at exactly 10 only bumps it", "Vehicle", 10, true, false},
        {"a vehicle just above 10 knocks it down", "Vehicle", 10.01f, true, true},
        {"a fast vehicle knocks it down", "Vehicle", 30, true, true},
        {"a slow vehicle bumps it", "Vehicle", 4, true, false},
        {"a fast body of any other tag never does", "Player", 30, true, false},
        {"case matters in the tag", "vehicle", 30, true, false},
        {"a vehicle collider without a body cannot have a speed", "Vehicle", 30, false, false},
    };
    street();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cm::SceneObject& p = pedestrian({0, 0, 0});
        frames(2);
        auto* brain = p.getComponent<game::AICharacterControl1>();
        ASSERT_TRUE(brain);
        cm::Ref<game::AICharacterControl1> still(brain);
        hit(*brain, c.tag, c.speed, c.body);
        EXPECT_EQ(!still, c.knocked);
        EXPECT_EQ(p.getComponent<cm::AudioSource>()->playCount(), c.knocked ? 1 : 0);
        EXPECT_EQ(p.getComponent<cm::RigidBody>()->isKinematic, c.knocked);
        engine.destroy(p);
        for (auto* o : engine.findAllWithTag(c.tag)) engine.destroy(*o);
        frames(1);
    }
}

// The pedestrian is built of stand-ins for its parts that tell when they are switched, and each
// reads how the others stand at that moment.
std::function<void(const char*)> gRecord;
struct BrainSpy : game::AICharacterControl1 {
    void onDestroyed() override { gRecord("brain removed"); }
};
struct AnimationSpy : cm::AnimationPlayer {
    void onDisabled() override { gRecord("animation off"); }
};
struct AgentSpy : cm::NavMeshAgent {
    void onDestroyed() override {
        gRecord("agent destroyed");
        cm::NavMeshAgent::onDestroyed();
    }
};
struct MotorSpy : cm::CharacterMotor {
    void onDisabled() override { gRecord("motor off"); }
};
struct BoneColliderSpy : cm::BoxCollider {
    void onEnabled() override {
        gRecord("bone collider on");
        cm::BoxCollider::onEnabled();
    }
};

TEST_F(KnockDownTest, TheStepsComeInOrderAndTheObjectGoesTenSecondsLater) {
    street();
    cm::SceneObject& p = engine.createObject("Pedestrian");
    auto& body = p.addComponent<cm::RigidBody>();
    body.useGravity = false;
    auto& capsule = p.addComponent<cm::CapsuleCollider>();
    capsule.center = {0, 1, 0};
    p.addComponent<AgentSpy>();
    auto& motor = p.addComponent<MotorSpy>();
    auto& animation = p.addComponent<AnimationSpy>();
    auto& sound = p.addComponent<cm::AudioSource>();
    cm::SceneObject& bones = engine.createObject("Bones", &p);
    cm::SceneObject& pelvis = engine.createObject("Pelvis", &bones);
    pelvis.transform().setLocalPosition({0, 1, 0});
    auto& pelvisBody = pelvis.addComponent<cm::RigidBody>();
    pelvisBody.setKinematic(true);
    auto& pelvisBox = pelvis.addComponent<BoneColliderSpy>();
    pelvisBox.setEnabled(false);
    auto& brain = p.addComponent<BrainSpy>();
    brain.playerRoot = &bones;
    brain.deathSoundClips = {"groan"};
    frames(2);
    cm::Ref<cm::NavMeshAgent> agent(p.getComponent<cm::NavMeshAgent>());
    ASSERT_TRUE(agent);

    std::vector<std::pair<std::string, Snapshot>> seen;
    gRecord = [&](const char* what) {
        seen.emplace_back(what, Snapshot{brain.isDestroyed(), body.isKinematic, capsule.isTrigger, animation.enabled(),
                                         !agent, motor.enabled(), pelvisBody.isKinematic, pelvisBox.enabled(),
                                         sound.playCount()});
    };
    cm::Ref<cm::SceneObject> victim(&p);
    hit(brain, "Vehicle", 12);
    gRecord = nullptr;

    std::vector<std::string> order;
    for (auto& s : seen) order.push_back(s.first);
    EXPECT_EQ(order, (std::vector<std::string>{"brain removed", "animation off", "agent destroyed", "motor off", "bone collider on"}));
    ASSERT_EQ(seen.size(), 5u);
    const Snapshot& removed = seen[0].second;
    const Snapshot& animationOff = seen[1].second;
    const Snapshot& agentDestroyed = seen[2].second;
    const Snapshot& motorOff = seen[3].second;
    const Snapshot& ragdollOn = seen[4].second;
    EXPECT_FALSE(removed.bodyKinematic);                                  // 3 before 4
    EXPECT_TRUE(animationOff.bodyKinematic && animationOff.capsuleTrigger);   // 4 and 5 before 6
    EXPECT_TRUE(agentDestroyed.motorOn);                                   // 7 before 8
    EXPECT_TRUE(motorOff.bonesKinematic);                                  // 8 before 9
    EXPECT_FALSE(ragdollOn.bonesKinematic);                                // 9: bodies first, then colliders
    EXPECT_EQ(ragdollOn.cries, 0);                                         // 9 before 10
    EXPECT_EQ(sound.playCount(), 1);
    EXPECT_EQ(sound.clip, "groan");
    seconds(9.9f);
    EXPECT_TRUE(victim);
    seconds(0.2f);
    EXPECT_FALSE(victim);
}

TEST_F(KnockDownTest, WithNoDeathSoundsTheRestStillHappens) {
    street();
    cm::SceneObject& p = pedestrian({0, 0, 0});
    frames(2);
    auto* brain = p.getComponent<game::AICharacterControl1>();
    brain->deathSoundClips.clear();
    cm::Ref<cm::SceneObject> victim(&p);
    hit(*brain, "Vehicle", 20);
    EXPECT_EQ(p.getComponent<cm::AudioSource>()->playCount(), 0);
    EXPECT_FALSE(p.findDescendant("Character/Armature/Hips")->getComponent<cm::RigidBody>()->isKinematic);
    seconds(10.1f);
    EXPECT_FALSE(victim);
}

}  // namespace
}  // namespace world_testing
