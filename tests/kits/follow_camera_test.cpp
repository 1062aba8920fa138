// The player-follow camera: it orbits the player or a driven vehicle, takes a new target height
// from the next update, and a sphere cast keeps it out of walls and the ground.
#include "platform/kits/vehicle/follow_camera.h"

#include "tests/kits/kit_fixture.h"

namespace cm::testing {
namespace {

class FollowCameraTest : public KitTest {
protected:
    FollowCameraTest() {
        ground();
        player = &walker({0, 0.05f, 0});
        SceneObject& c = object("Camera", {0, 3, -6});
        cam = &c.addComponent<PlayerFollowCamera>();
        cam->target.reset(player);
    }
    Vec3 eye() const { return cam->transform().position(); }
    float reach() const { return distance(eye(), cam->focus()); }

    SceneObject* player = nullptr;
    PlayerFollowCamera* cam = nullptr;
};

TEST_F(FollowCameraTest, InTheOpenItSitsBehindAndAboveAtItsDistance) {
    frames(2);
    EXPECT_NEAR(reach(), 5, 1e-3);
    EXPECT_LT(eye().z, -4.5f);   // yaw 0: behind is -z
    EXPECT_GT(eye().y, cam->focus().y);
    // It looks at the focus.
    Vec3 look = cam->transform().forward();
    EXPECT_NEAR(dot(look, (cam->focus() - eye()).normalized()), 1, 1e-3);
}

TEST_F(FollowCameraTest, AWallBehindThePlayerPullsItIn) {
    wall("Wall", {0, 2, -2.5f}, {10, 6, 1});   // its face is 2 m behind the player
    frames(2);
    EXPECT_GT(eye().z, -2 + cam->collisionRadius * 0.5f);
    EXPECT_LT(reach(), 2.5f);
    EXPECT_GE(reach(), cam->minDistance - 1e-3f);
}

TEST_F(FollowCameraTest, AWallRightBehindThePlayerKeepsItOutEvenNearerThanItsLeast) {
    // The face 0.1 m behind the player's back: nearer than minDistance allows.
    wall("Wall", {0, 2, -0.4f - 0.1f - 0.5f}, {10, 6, 1});
    frames(2);
    EXPECT_GT(eye().z, -0.5f);   // in front of the face
    EXPECT_LT(reach(), cam->minDistance);
}

TEST_F(FollowCameraTest, LookingUpFromLowItStaysAboveTheGround) {
    cam->minPitch = -40;
    cam->pitch = -35;   // the wanted spot is 1.2 m under the floor
    frames(2);
    EXPECT_GT(eye().y, cam->collisionRadius * 0.5f);
    EXPECT_LT(reach(), 5);
}

TEST_F(FollowCameraTest, ItBacksOutGraduallyOnceTheWayIsFree) {
    SceneObject& w = wall("Wall", {0, 2, -2.5f}, {10, 6, 1});
    frames(2);
    float pulled = reach();
    engine.destroy(w);
    frames(2);
    float step = cam->returnSpeed * 0.02f;
    EXPECT_LE(reach(), pulled + 2 * step + 1e-3f);
    EXPECT_GT(reach(), pulled);
    seconds(2);
    EXPECT_NEAR(reach(), 5, 1e-3);
}

TEST_F(FollowCameraTest, ANewTargetHeightAppliesFromTheNextUpdate) {
    frames(2);
    float before = eye().y;
    cam->setTargetOffsetHeight(2.2f);
    EXPECT_FLOAT_EQ(eye().y, before);   // nothing moves until the camera updates
    frames(1);
    EXPECT_NEAR(eye().y - before, 0.5f, 1e-3);
    EXPECT_NEAR(cam->focus().y, player->transform().position().y + 2.2f, 1e-4);
}

TEST_F(FollowCameraTest, TheStickOrbitsIt) {
    frames(1);
    engine.input.overrideAxis("Right_X", 1);
    frames(10);
    engine.input.clearOverride("Right_X");
    EXPECT_NEAR(cam->yaw, 24, 0.5);   // 120 degrees a second for 0.2 s
    EXPECT_NEAR(reach(), 5, 1e-3);
}

TEST_F(FollowCameraTest, ItFollowsAVehicleAndSwingsBehindIt) {
    SceneObject& car = object("Car", {20, 0.6f, 0});
    car.transform().setRotation(Quat::euler(0, 90, 0));
    car.addComponent<BoxCollider>().size = {1.8f, 1, 4.2f};
    car.addComponent<RigidBody>().isKinematic = true;
    frames(1);
    cam->followVehicle(&car);
    frames(1);
    EXPECT_EQ(cam->followed(), &car);
    EXPECT_NEAR(distance(eye(), car.transform().position() + cam->vehicleOffset), cam->vehicleDistance, 1e-3);
    EXPECT_LT(eye().x, 20 - 6);   // behind a car that points along +x
    // Turned away by the stick, it comes back behind the car once the stick is let go.
    engine.input.overrideAxis("Right_X", 1);
    frames(25);
    engine.input.clearOverride("Right_X");
    EXPECT_GT(std::fabs(deltaAngle(cam->yaw, 90)), 40);
    seconds(4);
    EXPECT_LT(std::fabs(deltaAngle(cam->yaw, 90)), 3);

    cam->followPlayer();
    frames(1);
    EXPECT_EQ(cam->followed(), player);
    EXPECT_NEAR(reach(), 5, 1e-3);
}

TEST_F(FollowCameraTest, TheFollowedVehicleDoesNotBlockItsOwnCamera) {
    // A van with a roof box sticking up behind the focus, right where the camera looks past.
    SceneObject& van = object("Van", {0, 1, 30});
    van.addComponent<BoxCollider>().size = {2, 2, 5};
    van.addComponent<RigidBody>().isKinematic = true;
    SceneObject& roofBox = object("RoofBox", {0, 3.5f, 27}, &van);
    roofBox.addComponent<BoxCollider>().size = {2, 1.5f, 1};
    cam->followVehicle(&van);
    frames(2);
    EXPECT_NEAR(reach(), cam->vehicleDistance, 1e-3);
}

}  // namespace
}  // namespace cm::testing
