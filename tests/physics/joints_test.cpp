// Joints: a hinge and a cone hold a body within their limits, act only while something moves
// under physics, and bodies nested in the object tree (a ragdoll's bones) keep their places.
#include <cmath>

#include "platform/physics/joints.h"
#include "tests/physics/physics_fixture.h"

namespace cm::testing {
namespace {

class JointsTest : public PhysicsTest {
protected:
    // A fixed post at (0, 5, 0) and an arm of length 1 pointing along +z from it, hinged or
    // coned at the post. The arm's own object sits at the joint, its box reaching forward.
    SceneObject& post() {
        SceneObject& p = object("Post", {0, 5, 0});
        p.addComponent<BoxCollider>().size = {0.2f, 0.2f, 0.2f};
        auto& rb = p.addComponent<RigidBody>();
        rb.isKinematic = true;
        return p;
    }
    SceneObject& arm(SceneObject& parent, SceneObject* under = nullptr) {
        SceneObject& a = engine.createObject("Arm", under);
        a.transform().setPosition({0, 5, 0.15f});
        auto& box = a.addComponent<BoxCollider>();
        box.size = {0.1f, 0.1f, 1};
        box.center = {0, 0, 0.55f};
        a.addComponent<RigidBody>().mass = 2;
        (void)parent;
        return a;
    }
    // How far the arm has dropped below the horizontal, degrees (positive: its tip went down).
    static float drop(const SceneObject& a) {
        Vec3 f = a.transform().forward();
        return std::asin(std::clamp(-f.y, -1.0f, 1.0f)) * kRadToDeg;
    }
};

TEST_F(JointsTest, AHingeStopsTheFallingArmAtItsLimit) {
    struct Case {
        const char* name;
        float lower, upper;
        float expectedDrop;
    } cases[] = {
        {"free to fall 30 degrees", 0, 30, 30},
        {"free to fall 60 degrees", -10, 60, 60},
        {"held level: it may only rise", -45, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject& p = post();
        SceneObject& a = arm(p);
        auto& j = a.addComponent<HingeJoint>();
        j.connectedBody = p.getComponent<RigidBody>();
        j.axis = {1, 0, 0};
        j.lowerLimit = c.lower;
        j.upperLimit = c.upper;
        j.captureRestPose();
        frames(150);
        EXPECT_TRUE(j.acting());
        EXPECT_NEAR(drop(a), c.expectedDrop, 4);
        EXPECT_NEAR(distance(a.transform().position(), {0, 5, 0.15f}), 0, 0.05f);   // still on its hinge
        engine.destroy(p);
        engine.destroy(a);
        frames(1);
    }
}

TEST_F(JointsTest, AConeLetsTheArmSwingOnlyAsFarAsItsLimit) {
    SceneObject& p = post();
    SceneObject& a = arm(p);
    auto& j = a.addComponent<ConeTwistJoint>();
    j.connectedBody = p.getComponent<RigidBody>();
    j.axis = {0, 0, 1};
    j.swingLimit1 = j.swingLimit2 = 25;
    j.twistLimit = 10;
    j.captureRestPose();
    frames(150);
    EXPECT_NEAR(drop(a), 25, 4);
}

TEST_F(JointsTest, BetweenTwoKinematicBodiesAJointDoesNothingUntilOneIsLetGo) {
    SceneObject& p = post();
    SceneObject& a = arm(p);
    auto& rb = *a.getComponent<RigidBody>();
    rb.isKinematic = true;
    auto& j = a.addComponent<HingeJoint>();
    j.connectedBody = p.getComponent<RigidBody>();
    j.lowerLimit = 0;
    j.upperLimit = 20;
    j.captureRestPose();
    frames(10);
    EXPECT_FALSE(j.acting());
    EXPECT_NEAR(drop(a), 0, 0.01f);
    rb.setKinematic(false);
    frames(150);
    EXPECT_TRUE(j.acting());
    EXPECT_NEAR(drop(a), 20, 4);
}

// A chain of links, each the child object of the one before, falls onto the ground: every link
// ends where Bullet put it, still joined to the one above, none through the ground.
TEST_F(JointsTest, NestedBodiesFallTogetherAndStayJoined) {
    ground();
    SceneObject* parent = nullptr;
    std::vector<SceneObject*> links;
    for (int i = 0; i < 4; ++i) {
        SceneObject& l = engine.createObject("Link" + std::to_string(i), parent);
        l.transform().setPosition({0, 3, 0.6f * i});
        l.transform().setRotation(Quat::identity());
        auto& box = l.addComponent<BoxCollider>();
        box.size = {0.2f, 0.2f, 0.5f};
        box.center = {0, 0, 0.25f};
        l.addComponent<RigidBody>().mass = 1;
        if (parent) {
            auto& j = l.addComponent<ConeTwistJoint>();
            j.connectedBody = parent->getComponent<RigidBody>();
            j.axis = {0, 0, 1};
            j.swingLimit1 = j.swingLimit2 = 40;
            j.captureRestPose();
        }
        links.push_back(&l);
        parent = &l;
    }
    frames(400);
    for (size_t i = 0; i < links.size(); ++i) {
        const Transform& t = links[i]->transform();
        EXPECT_GT(t.position().y, -0.05f) << "link " << i;
        EXPECT_LT(t.position().y, 0.5f) << "link " << i;
        if (i > 0) {
            // Link i hangs at 0.6 along its parent's forward.
            const Transform& up = links[i - 1]->transform();
            EXPECT_NEAR(distance(up.transformPoint({0, 0, 0.6f}), t.position()), 0, 0.08f) << "link " << i;
        }
        EXPECT_TRUE(links[i]->getComponent<RigidBody>()->velocity().length() < 0.5f);
    }
}

}  // namespace
}  // namespace cm::testing
