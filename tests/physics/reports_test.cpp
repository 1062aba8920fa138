// Trigger and collision reports: pairing, both sides, static pairs, destroying and deactivating
// during reports, a failing component.

#include <stdexcept>

#include "tests/physics/physics_fixture.h"

namespace cm::testing {
namespace {

// A ball that glides through the world without gravity.
SceneObject& glider(PhysicsTest& t, Engine& e, Vec3 from, Vec3 velocity) {
    SceneObject& o = e.createObject("Ball");
    o.transform().setPosition(from);
    o.addComponent<SphereCollider>().radius = 0.5f;
    auto& rb = o.addComponent<RigidBody>();
    // With gravity off, the ball keeps its starting velocity, so its place follows from the frame
    // count. A frame is 0.02 s, so at 5 units/s it moves 0.1 per frame.
    rb.useGravity = false;
    rb.setVelocity(velocity);
    return o;
}

TEST_F(PhysicsTest, MovingBodyThroughATriggerEntersOnceStaysAndLeavesOnceOnBothSides) {
    SceneObject& z = zone("Zone", {0, 0, 0}, 1);
    auto& zoneLog = z.addComponent<Recorder>();
    SceneObject& b = glider(*this, engine, {-4, 0, 0}, {5, 0, 0});
    auto& ballLog = b.addComponent<Recorder>();
    // Two seconds take the ball from x = -4 to about 6. It touches the zone while its centre is
    // within 1 + 0.5 = 1.5 of the origin, which is roughly 30 frames of stays.
    frames(100);
    // Stops the test here on an empty log, because front() and back() below need at least one
    // event.
    ASSERT_FALSE(zoneLog.events.empty());
    EXPECT_EQ(zoneLog.count("enter:Ball"), 1);
    EXPECT_EQ(zoneLog.count("leave:Ball"), 1);
    EXPECT_GT(zoneLog.count("stay:Ball"), 5);
    EXPECT_EQ(zoneLog.events.front(), "enter:Ball");
    EXPECT_EQ(zoneLog.events.back(), "leave:Ball");
    EXPECT_EQ(ballLog.count("enter:Zone"), 1);
    EXPECT_EQ(ballLog.count("leave:Zone"), 1);
    // Every report to one side has its counterpart on the other, so the totals match as well as
    // the enters and leaves.
    EXPECT_EQ(ballLog.events.size(), zoneLog.events.size());
    // The other volume handed over is the other side's collider.
    EXPECT_EQ(zoneLog.volumes.front(), b.getComponent<SphereCollider>());
    EXPECT_EQ(ballLog.volumes.front(), z.getComponent<SphereCollider>());
    // A trigger does not stop the body.
    EXPECT_GT(b.transform().position().x, 4);
    EXPECT_EQ(world->pairCount(), 0u);
}

// None of the three objects has a RigidBody, which is what makes them static here, however often
// their transforms are set.
TEST_F(PhysicsTest, TwoStaticVolumesNeverReportEachOtherEvenWhenAScriptMovesOne) {
    SceneObject& a = zone("A", {0, 0, 0}, 1);
    SceneObject& b = zone("B", {5, 0, 0}, 1);
    SceneObject& wall = object("Wall", {0, 0, 3});
    wall.addComponent<BoxCollider>();
    auto& la = a.addComponent<Recorder>();
    auto& lb = b.addComponent<Recorder>();
    for (int i = 0; i < 60; ++i) {
        // B slides from x = 5 to -6.8 in steps of 0.2 and sits exactly on A at i = 25, so the
        // overlap really happens.
        b.transform().setPosition({5 - i * 0.2f, 0, 0});
        frames(1);
    }
    a.transform().setPosition({0, 0, 3});   // into the static wall
    frames(5);
    EXPECT_TRUE(la.events.empty());
    EXPECT_TRUE(lb.events.empty());
    EXPECT_EQ(world->pairCount(), 0u);
}

TEST_F(PhysicsTest, KinematicBodyTriggersAStaticVolume) {
    SceneObject& z = zone("Zone", {0, 0, 0}, 1);
    auto& log = z.addComponent<Recorder>();
    SceneObject& door = object("Door", {0, 5, 0});
    door.addComponent<BoxCollider>();
    door.addComponent<RigidBody>().isKinematic = true;
    frames(2);
    // At y = 5 the unit box ends at 4.5, clear of the zone's top at 1. At y = 0.5 it spans 0 to 1
    // and overlaps. The body is moved only through its transform, yet being a body is enough for
    // the static zone to report it.
    door.transform().setPosition({0, 0.5f, 0});
    frames(2);
    door.transform().setPosition({0, 5, 0});
    frames(2);
    EXPECT_EQ(log.count("enter:Door"), 1);
    EXPECT_EQ(log.count("leave:Door"), 1);
}

// Destroys whatever enters, and checks it can still be read for the rest of the frame.
struct Shredder : Component {
    // These refs don't keep the object alive: they read as empty once the engine has removed it,
    // which the test checks.
    Ref<SceneObject> victim;
    Ref<RigidBody> victimBody;
    int enters = 0, leaves = 0;
    bool readableLater = false, markedLater = false;
    Vec3 seenVelocity;
    void onTriggerEnter(Component& other) override {
        ++enters;
        victim.reset(&other.object());
        victimBody.reset(other.object().getComponent<RigidBody>());
        // Destroying only marks the object during the report. It stays in place until the frame
        // ends, so the refs taken above can still be followed.
        engine().destroy(other.object());
    }
    void onTriggerLeave(Component&) override { ++leaves; }
    void onEveryFrame() override {
        // Skips frames before anything has entered, and latches after the first successful read so
        // later frames don't touch the victim again.
        if (!victim || readableLater) return;
        readableLater = victim->transform().position().x > -5;
        markedLater = victim->isDestroyed();
        seenVelocity = victimBody->velocity();
    }
};

TEST_F(PhysicsTest, BodyDestroyedInATriggerReportIsReadableThatFrameAndGoneAfter) {
    SceneObject& z = zone("Pit", {0, 0, 0}, 1);
    auto& shredder = z.addComponent<Shredder>();
    glider(*this, engine, {-2, 0, 0}, {5, 0, 0});
    // Stops right after the frame with the enter, so the checks below see what onEveryFrame read
    // in that same frame. Contact comes after about 5 frames (x = -2 to -1.5); 30 is only a bound.
    for (int i = 0; i < 30 && shredder.enters == 0; ++i) frames(1);
    ASSERT_EQ(shredder.enters, 1);
    EXPECT_TRUE(shredder.readableLater);
    EXPECT_TRUE(shredder.markedLater);
    EXPECT_NEAR(shredder.seenVelocity.x, 5, 1e-3f);
    EXPECT_FALSE(shredder.victim);   // removed at the end of that frame
    EXPECT_EQ(world->bodyCount(), 0u);
    // The one collider left is the pit's own.
    EXPECT_EQ(world->colliderCount(), 1u);
    frames(20);
    EXPECT_EQ(shredder.leaves, 0);   // removal ends the pair silently
    EXPECT_EQ(world->pairCount(), 0u);
}

TEST_F(PhysicsTest, DeactivatedVolumeEndsThePairSilentlyAndReactivatingEntersAgain) {
    SceneObject& z = zone("Zone", {0, 0, 0}, 2);
    // The ball rests at the zone's centre, so only switching the zone off and on can change the
    // pair.
    SceneObject& b = glider(*this, engine, {0, 0, 0}, {});
    auto& ballLog = b.addComponent<Recorder>();
    frames(3);
    ASSERT_EQ(ballLog.count("enter:Zone"), 1);
    z.setActive(false);
    frames(3);
    EXPECT_EQ(ballLog.count("leave:Zone"), 0);
    int staysBefore = ballLog.count("stay:Zone");
    frames(3);
    EXPECT_EQ(ballLog.count("stay:Zone"), staysBefore);
    z.setActive(true);
    frames(3);
    // The count is cumulative: the first enter plus the one after reactivation.
    EXPECT_EQ(ballLog.count("enter:Zone"), 2);
}

struct Thrower : Component {
    void onTriggerEnter(Component&) override { throw std::runtime_error("broken handler"); }
};

TEST_F(PhysicsTest, AThrowingHandlerDoesNotStopTheOtherReports) {
    SceneObject& z = zone("Zone", {0, 0, 0}, 1);
    // The thrower shares the zone's object with the recorder, so the test covers both a sibling
    // component and the other side of the pair.
    z.addComponent<Thrower>();
    auto& zoneLog = z.addComponent<Recorder>();
    SceneObject& b = glider(*this, engine, {-2, 0, 0}, {5, 0, 0});
    auto& ballLog = b.addComponent<Recorder>();
    // 40 frames carry the ball from x = -2 to about 2, past the leave at 1.5.
    frames(40);
    EXPECT_EQ(zoneLog.count("enter:Ball"), 1);
    EXPECT_EQ(ballLog.count("enter:Zone"), 1);
    EXPECT_EQ(zoneLog.count("leave:Ball"), 1);
    // One enter gives one throw and so one error. The checks below read the last log line, so
    // nothing may be logged after it; it must carry the exception's text and the object's name.
    ASSERT_EQ(engine.log.countLevel(LogLevel::Error), 1);
    EXPECT_NE(engine.log.lines().back().text.find("broken handler"), std::string::npos);
    EXPECT_NE(engine.log.lines().back().text.find("Zone"), std::string::npos);
}

TEST_F(PhysicsTest, LandingReportsACollisionToBothSidesWithPointNormalSpeedAndImpulse) {
    SceneObject& g = ground();
    auto& groundLog = g.addComponent<Recorder>();
    SceneObject& b = ball("Ball", {0, 3, 0});
    auto& ballLog = b.addComponent<Recorder>();
    // The fall takes about 0.7 s, some 36 frames, which leaves plenty for touch reports.
    frames(100);
    ASSERT_EQ(ballLog.count("hit:Ground"), 1);
    ASSERT_EQ(groundLog.count("hit:Ball"), 1);
    EXPECT_GT(ballLog.count("touch:Ground"), 10);
    // Refers into the recorder's own list, so it is read before the next frames() call can add to
    // that list.
    const Collision& hit = ballLog.collisions.front();
    EXPECT_EQ(hit.otherCollider, g.getComponent<PlaneCollider>());
    EXPECT_NEAR(hit.normal.y, 1, 1e-3f);              // from the ground towards the ball
    EXPECT_LT(hit.relativeVelocity.y, -5);            // it came down at about 7 units/s
    EXPECT_GT(hit.impulse, 1);
    EXPECT_NEAR(hit.point.y, 0, 0.1f);
    const Collision& seenByGround = groundLog.collisions.front();
    // Normal and relative velocity are given from the receiver's side, so both change sign for the
    // ground.
    EXPECT_NEAR(seenByGround.normal.y, -1, 1e-3f);
    EXPECT_GT(seenByGround.relativeVelocity.y, 5);
    EXPECT_EQ(seenByGround.other, &b);

    // Lifting the ball off ends the contact with a report to both sides, unlike a removed or
    // deactivated volume, whose pair ends silently.
    b.transform().setPosition({0, 5, 0});
    frames(2);
    EXPECT_EQ(ballLog.count("part:Ground"), 1);
    EXPECT_EQ(groundLog.count("part:Ball"), 1);
}

TEST_F(PhysicsTest, TriggerOnABodyMovesWithItAndReportsToTheBodysObject) {
    SceneObject& z = zone("Zone", {6, 0, 0}, 1);
    auto& zoneLog = z.addComponent<Recorder>();
    SceneObject& b = glider(*this, engine, {0, 0, 0}, {5, 0, 0});
    auto& bodyLog = b.addComponent<Recorder>();
    // The sensor has no RigidBody of its own; as a child of the ball it belongs to the ball's
    // body.
    SceneObject& sensor = engine.createObject("Sensor", &b);
    sensor.transform().setLocalPosition({0, 3, 0});
    auto& s = sensor.addComponent<SphereCollider>();
    s.isTrigger = true;
    s.radius = 0.5f;
    SceneObject& marker = zone("Marker", {6, 3, 0}, 0.5f);   // only the raised sensor reaches it
    auto& markerLog = marker.addComponent<Recorder>();
    // The ball reaches x = 6, touching the zone from 4.5 and the sensor touching the marker from
    // 5. The 3 units of height keep the other pairings apart: sensor to zone needs 1.5, ball to
    // marker needs 1.
    frames(60);
    EXPECT_EQ(zoneLog.count("enter:Ball"), 1);
    // The marker is told the sensor's name, not the body's: the other side is named after the
    // collider's own object.
    EXPECT_EQ(markerLog.count("enter:Sensor"), 1);
    EXPECT_EQ(bodyLog.count("enter:Marker"), 1);   // the body's object hears its sensor
    EXPECT_EQ(zoneLog.count("enter:Sensor"), 0);
}

}  // namespace
}  // namespace cm::testing
