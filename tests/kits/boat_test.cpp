// The kit's boat on open water (the surface at y = 0): it floats level at rest, neither sinks nor
// lifts off at full throttle, stays upright through a full-lock turn, and pitches and rolls a
// little as it does.
#include <algorithm>
#include <cmath>

#include "platform/kits/vehicle/boat.h"
#include "tests/kits/kit_fixture.h"

namespace cm::testing {
namespace {

class BoatTest : public KitTest {
protected:
    // The city's boat: 900 kg, its hull's box above the water line (a floor just under the
    // surface must not hold it up), the centre of mass low, six float points under the hull.
    BoatController& boat(Vec3 at = {0, 0.5f, 0}, float heading = 0) {
        SceneObject& b = object("Boat", at);
        b.tag = "Ship";
        b.transform().setRotation(Quat::euler(0, heading, 0));
        auto& rb = b.addComponent<RigidBody>();
        rb.mass = 900;
        rb.angularDrag = 1.5f;
        rb.setCenterOfMass({0, -0.1f, 0});
        auto& hull = b.addComponent<BoxCollider>();
        hull.size = {2, 0.75f, 5};
        hull.center = {0, 0.55f, 0.05f};
        auto& boat = b.addComponent<BoatController>();
        boat.waterLevel = 0;
        return boat;
    }
    void drive(BoatController& b, float throttle, float steer = 0) { b.setControls({throttle, 0, steer, false}); }
};

TEST_F(BoatTest, AtRestItFloatsLevelAtItsWaterLine) {
    BoatController& b = boat({0, 0.6f, 0});   // dropped in from a little above
    seconds(8);
    EXPECT_NEAR(b.transform().position().y, 0, 0.05f);
    EXPECT_LT(std::fabs(b.pitch()), 2.0f);
    EXPECT_LT(std::fabs(b.roll()), 2.0f);
    EXPECT_LT(b.body()->velocity().length(), 0.05f);
    EXPECT_EQ(b.submerged, 6);
}

TEST_F(BoatTest, DroppedTiltedItRightsItself) {
    BoatController& b = boat({0, 0.3f, 0});
    b.transform().setRotation(Quat::euler(8, 0, 12));
    seconds(8);
    EXPECT_LT(std::fabs(b.pitch()), 2.0f);
    EXPECT_LT(std::fabs(b.roll()), 2.0f);
}

TEST_F(BoatTest, FullThrottleReachesItsTopSpeedWithoutSinkingOrLifting) {
    BoatController& b = boat();
    seconds(2);
    drive(b, 1);
    float lowest = 1e9f, highest = -1e9f, bowUp = 0;
    for (int i = 0; i < 1000; ++i) {   // 20 s
        frames(1);
        if (i > 50) {
            lowest = std::min(lowest, b.transform().position().y);
            highest = std::max(highest, b.transform().position().y);
            bowUp = std::max(bowUp, b.pitch());
        }
    }
    EXPECT_GT(b.speed, 0.85f * b.topSpeed);
    EXPECT_LT(b.speed, 1.05f * b.topSpeed);
    EXPECT_GT(lowest, -0.35f);   // the float points never go a draft and more under
    EXPECT_LT(highest, 0.35f);   // and never leave the water
    EXPECT_GT(bowUp, 0.3f);      // the propeller's push lifts the bow a little...
    EXPECT_LT(bowUp, 6.0f);      // ...only a little
    EXPECT_LT(std::fabs(b.roll()), 2.0f);
    EXPECT_NEAR(b.transform().position().x, 0, 1.0f);   // straight on
}

TEST_F(BoatTest, AFullLockTurnLeansItALittleAndItStaysUpright) {
    struct Case {
        const char* name;
        float steer;
    } cases[] = {{"to the right", 1}, {"to the left", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoatController& b = boat({c.steer * 100, 0.5f, 0});
        seconds(1);
        drive(b, 1);
        seconds(6);
        drive(b, 1, c.steer);
        float worstRoll = 0, lean = 0, turned = 0, lastHeading = b.transform().eulerAngles().y;
        for (int i = 0; i < 750; ++i) {   // 15 s at full lock
            frames(1);
            float roll = b.roll();
            worstRoll = std::max(worstRoll, std::fabs(roll));
            if (i > 100) lean = std::max(lean, std::fabs(roll));
            float h = b.transform().eulerAngles().y;
            turned += deltaAngle(lastHeading, h);
            lastHeading = h;
            ASSERT_GT(dot(b.transform().up(), Vec3::up()), 0.95f) << "at step " << i;
        }
        EXPECT_GT(std::fabs(turned), 360.0f);   // a full circle and more
        EXPECT_GT(turned * c.steer, 0);         // the way it was steered
        EXPECT_GT(lean, 0.5f);                  // it leans in the turn...
        EXPECT_LT(worstRoll, 12.0f);            // ...but not far
        EXPECT_GT(b.transform().position().y, -0.4f);
        EXPECT_LT(b.transform().position().y, 0.4f);
        EXPECT_GT(b.speed, 5.0f);               // still under way
        b.object().setActive(false);
    }
}

// Right after a script moves it the physics still has the body at its old place: the float
// points' pushes must not turn into a lever that far long.
TEST_F(BoatTest, MovedByAScriptItFloatsOnFromItsNewPlace) {
    struct Case {
        const char* name;
        Vec3 to;
        float heading;
        bool underWay;
    } cases[] = {{"at rest, along the water", {40, 0, 0}, 0, false},
                 {"at rest, far and turned", {-300, 0, 250}, 120, false},
                 {"under way, turned", {200, 0, -200}, 45, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoatController& b = boat();
        seconds(2);
        if (c.underWay) {
            drive(b, 1, 0.5f);
            seconds(3);
            drive(b, 0);
        }
        b.transform().setPosition(c.to);
        b.transform().setRotation(Quat::euler(0, c.heading, 0));
        float highest = -1e9f, lowest = 1e9f, worstRoll = 0;
        for (int i = 0; i < 250; ++i) {
            frames(1);
            highest = std::max(highest, b.transform().position().y);
            lowest = std::min(lowest, b.transform().position().y);
            worstRoll = std::max(worstRoll, std::fabs(b.roll()));
        }
        EXPECT_LT(highest, 0.3f);
        EXPECT_GT(lowest, -0.4f);
        EXPECT_LT(worstRoll, 5.0f);
        if (!c.underWay) { EXPECT_LT(distance(b.transform().position(), c.to), 0.5f); }
        b.object().setActive(false);
    }
}

TEST_F(BoatTest, OutOfTheWaterItFallsAndItsPropellerPushesNothing) {
    ground();   // a quay 0.5 under its float points: it stands on it, dry
    BoatController& b = boat({0, 2, 0});
    b.waterLevel = -5;
    seconds(2);
    drive(b, 1);
    seconds(2);
    EXPECT_EQ(b.submerged, 0);
    EXPECT_LT(std::fabs(b.transform().position().z), 0.2f);
}

TEST_F(BoatTest, ItsDriverSteersItFromTheSeatWithTheDrivingKeys) {
    defineDrivingAxes();
    BoatController& b = boat();
    auto& control = b.object().addComponent<BoatUserControl>();
    control.setEnabled(false);
    SceneObject& seatObject = object("Seat", {}, &b.object());
    seatObject.transform().setLocalPosition({-1.2f, 0.5f, 0});
    auto& trigger = seatObject.addComponent<BoxCollider>();
    trigger.size = {1.6f, 2.5f, 2.4f};
    trigger.isTrigger = true;
    auto& seat = seatObject.addComponent<VehicleSeat>();
    seat.controls.push_back(Ref<Component>(&control));
    SceneObject& player = walker({-3, 5, 0});
    seat.rider.reset(&player);
    seconds(1);
    engine.input.pressKey('w');
    seconds(2);
    EXPECT_LT(b.transform().position().z, 0.5f);   // nobody aboard: the keys do nothing
    seat.Enter();
    EXPECT_TRUE(seat.seated());
    seconds(4);
    EXPECT_GT(b.speed, 5.0f);
    engine.input.releaseKey('w');
    seat.Leave();
    EXPECT_FALSE(seat.seated());
    EXPECT_EQ(b.controls().throttle, 0);
}

}  // namespace
}  // namespace cm::testing
