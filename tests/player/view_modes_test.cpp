// The switch between the third-person character and the first-person body: which parts run,
// the cameras and the pointer, the fire button, and leaving first person when the player goes
// into a vehicle.
#include "platform/kits/third_person_character.h"
#include "platform/kits/vehicle/follow_camera.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"
#include "player/first_person.h"
#include "player/view_modes.h"
#include "tests/player/fixture.h"

namespace player_test {
namespace {

class ViewModes : public PlayerWorld {
protected:
    ViewModes() {
        ground();
        cm::SceneObject& cam = object("Main Camera", {0, 3, -5});
        followCamera = &cam.addComponent<cm::Camera>();
        follow = &cam.addComponent<cm::PlayerFollowCamera>();
        player = &object("Player", {0, 0.1f, 0});
        capsule(*player);
        motor = &player->addComponent<cm::CharacterMotor>();
        control = &player->addComponent<cm::CharacterUserControl>();
        move = &player->addComponent<game::PlayerMove>();
        move->setEnabled(false);
        body = &object("Body");
        body->setParent(player, false);
        eyes = &object("Eyes");
        eyes->setParent(player, false);
        eyes->transform().setLocalPosition({0, 1.6f, 0});
        eyes->addComponent<cm::Camera>();
        eyes->addComponent<game::PlayerLook>();
        eyes->setActive(false);
        hud = &object("Hud");
        hud->setActive(false);
        fire = &object("Fire");
        fire->setParent(hud, false);
        fireRecorder = &fire->addComponent<Presses>();
        sw = &player->addComponent<game::FirstPersonSwitch>();
        set(*sw, "thirdPersonCamera", static_cast<cm::Component*>(followCamera));
        set(*sw, "eyes", eyes);
        set(*sw, "body", body);
        set(*sw, "firstPersonHud", hud);
        set(*sw, "fireControl", fire);
        follow->target = player;
        frames(5);
    }
    struct Presses : cm::Component {
        int n = 0;
        void onPointerPress() override { ++n; }
    };

    cm::Camera* followCamera = nullptr;
    cm::PlayerFollowCamera* follow = nullptr;
    cm::SceneObject *player = nullptr, *body = nullptr, *eyes = nullptr, *hud = nullptr, *fire = nullptr;
    cm::CharacterMotor* motor = nullptr;
    cm::CharacterUserControl* control = nullptr;
    game::PlayerMove* move = nullptr;
    game::FirstPersonSwitch* sw = nullptr;
    Presses* fireRecorder = nullptr;
};

TEST_F(ViewModes, EachModeRunsItsOwnParts) {
    struct Mode {
        const char* name;
        bool firstPerson;
    };
    for (Mode m : {Mode{"first", true}, Mode{"third", false}, Mode{"first_again", true}}) {
        sw->Toggle();
        frames(1);
        EXPECT_EQ(move->enabled(), m.firstPerson) << m.name;
        EXPECT_EQ(control->enabled(), !m.firstPerson) << m.name;
        EXPECT_EQ(motor->enabled(), !m.firstPerson) << m.name;
        EXPECT_EQ(eyes->activeSelf(), m.firstPerson) << m.name;
        EXPECT_EQ(body->activeSelf(), !m.firstPerson) << m.name;
        EXPECT_EQ(hud->activeSelf(), m.firstPerson) << m.name;
        EXPECT_EQ(followCamera->enabled(), !m.firstPerson) << m.name;
        // Locked again on every entry, not only when the look was first created.
        EXPECT_EQ(engine.input.pointerLocked, m.firstPerson) << m.name;
    }
}

TEST_F(ViewModes, FirstPersonLooksTheWayTheCameraLookedAndBackPutsTheCameraBehind) {
    follow->yaw = 70;
    frames(1);
    sw->FirstPerson();
    EXPECT_NEAR(player->transform().eulerAngles().y, 70, 0.5f);
    float pitch = follow->pitch;
    player->transform().setEulerAngles({0, 200, 0});   // looked round in first person
    follow->pitch = 60;                                 // the idle follow camera took the mouse too
    sw->ThirdPerson();
    EXPECT_NEAR(follow->yaw, 200, 0.01f);
    EXPECT_EQ(follow->pitch, pitch);
}

TEST_F(ViewModes, TheMouseButtonPressesTheFireControlInFirstPersonOnly) {
    engine.input.pressKey(cm::key::Mouse0);
    frames(2);
    engine.input.releaseKey(cm::key::Mouse0);
    frames(2);
    EXPECT_EQ(fireRecorder->n, 0);   // third person: the HUD is hidden
    sw->FirstPerson();
    engine.input.pressKey(cm::key::Mouse0);
    frames(3);
    engine.input.releaseKey(cm::key::Mouse0);
    frames(2);
    EXPECT_EQ(fireRecorder->n, 1);   // once per press, held or not
    engine.setTimeScale(0);
    frames(1);
    EXPECT_FALSE(engine.input.pointerLocked);   // paused: the pointer is free for the panel
    engine.input.pressKey(cm::key::Mouse0);
    frames(2);
    engine.input.releaseKey(cm::key::Mouse0);
    EXPECT_EQ(fireRecorder->n, 1);
    engine.setTimeScale(1);
    frames(1);
    EXPECT_TRUE(engine.input.pointerLocked);
}

TEST_F(ViewModes, GoingIntoAVehicleEndsFirstPersonAndLeavesTheCamerasToIt) {
    sw->FirstPerson();
    followCamera->setEnabled(false);   // the vehicle's seat switches cameras itself
    player->setActive(false);
    EXPECT_FALSE(engine.input.pointerLocked);
    EXPECT_FALSE(move->enabled());
    EXPECT_TRUE(control->enabled());
    EXPECT_FALSE(followCamera->enabled());
    sw->Toggle();   // the view control while seated does nothing
    EXPECT_FALSE(eyes->activeSelf());
    player->setActive(true);
    frames(1);
    EXPECT_FALSE(eyes->activeInHierarchy());
    EXPECT_TRUE(body->activeInHierarchy());
}

}  // namespace
}  // namespace player_test
