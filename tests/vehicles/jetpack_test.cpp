// The jetpack: the gate label and mission, the motion codes and their speeds, entering and
// leaving (gravity off and back, the character's controls, cameras, traffic, panels, adverts)
// and the mission panel.
#include <cmath>
#include <memory>

#include "platform/animation/animation.h"
#include "platform/kits/third_person_character.h"
#include "platform/kits/vehicle/traffic.h"
#include "player/view_modes.h"
#include "tests/vehicles/fixture.h"
#include "vehicles/jetpack.h"

namespace game::testing {
namespace {

// Builds a set with one looping state that is also its entry. Tests compare the shared pointers to
// see which set the character is using, so each set is built once and kept.
std::shared_ptr<cm::AnimationSet> animationSet(const char* entry) {
    auto set = std::make_shared<cm::AnimationSet>();
    set->entry = entry;
    cm::AnimationState s;
    s.name = entry;
    s.length = 1;
    s.loop = true;
    set->states.push_back(s);
    return set;
}

// The fixture builds a jetpack with a trigger volume, a player standing outside it with an on-foot
// camera, and the panels, button and label the component refers to. Tests call the component's
// operations directly, or move the player or a gate into the volume, and run frames before looking
// at the results.
class JetpackTest : public VehiclesTest {
protected:
    void SetUp() override {
        VehiclesTest::SetUp();
        pack = &object("Jetpack", {200, 60, 200});
        auto& rb = pack->addComponent<cm::RigidBody>();
        // A kinematic body does not fall, so any change in the jetpack's position comes from the
        // component or from the test.
        rb.isKinematic = true;
        auto& box = pack->addComponent<cm::BoxCollider>();
        box.size = {3, 3, 3};
        // With the centre raised by 1 the volume spans 59.5 to 62.5 on y and 198.5 to 201.5 on x,
        // which leaves the player at x = 205 outside.
        box.center = {0, 1, 0};
        box.isTrigger = true;
        jet = &pack->addComponent<jetpack>();

        person = &walker({205, 60, 200});
        person->addComponent<cm::CharacterMotor>();
        person->addComponent<cm::CharacterUserControl>();
        personBody = &person->addComponent<cm::RigidBody>();
        personBody->isKinematic = true;   // the walker moves it; only its gravity flag matters here
        SceneObject& figure = object("Character", {}, person);
        animator = &figure.addComponent<cm::AnimationPlayer>();
        onFoot = animationSet("Idle");
        flying = animationSet("Fly");
        animator->set = onFoot;

        personCamera = &object("Main Camera", {205, 62, 195});
        personCamera->addComponent<cm::Camera>();
        traffic = &personCamera->addComponent<cm::TrafficSpawner>();
        // As a child of the jetpack this camera travels with it, and it starts switched off so
        // that entering can be seen to switch it on.
        flyingCamera = &object("FlyingCamera", {}, pack);
        flyingCamera->addComponent<cm::Camera>();
        flyingCamera->setActive(false);

        jet->person.reset(person);
        jet->fires.reset(&object("Fires", {}, pack));
        jet->fires->setActive(false);
        jet->tekst.reset(&object("Hint"));
        // The order is the contract: the component and the tests both address panels by index, so
        // 0 is the flight panel, 1 is hidden on leaving, 2 is shown on foot and 3 is the mission's
        // information.
        for (const char* name : {"FlightPanel", "HiddenOnLeaving", "OnFootPanel", "MissionInfo"})
            jet->Panels.emplace_back(&object(name));
        jet->MainCamera.reset(flyingCamera);
        jet->JetButton.reset(&object("JetButton"));
        jet->JetButton->setActive(false);
        jet->PersonCamera.reset(personCamera);
        jet->General = onFoot;
        jet->JetPack = flying;
        jet->DiamondText.reset(&object("Count").addComponent<cm::TextLabel>());
        jet->JetMission.reset(&object("Gates"));
        jet->JetMission->setActive(false);
        SceneObject& panel = object("MissionPanel");
        jet->anim.reset(&panel.addComponent<cm::AnimationPlayer>());
        auto panelSet = std::make_shared<cm::AnimationSet>();
        // The mission panel is driven by these two state names, one for opening and one for
        // closing, so they must match what the component plays.
        for (const char* name : {"panel01", "panel02"}) {
            cm::AnimationState s;
            s.name = name;
            s.length = 0.3f;
            panelSet->states.push_back(s);
        }
        jet->anim->set = panelSet;
        // Everything is wired by now, so the component starts with its references set and the
        // label is filled in.
        frame();
    }
    using SceneObject = cm::SceneObject;

    std::string label() const { return jet->DiamondText->text; }
    // The index is not checked; it must be from 0 to 3.
    cm::SceneObject* panel(int i) const { return jet->Panels[static_cast<size_t>(i)].get(); }
    cm::Vec3 at() const { return pack->transform().position(); }
    // A gate tagged "darpas" that flies into the jetpack's volume.
    void passGate() {
        // The gate starts 30 units away on z, outside the volume, and gets a frame there so that
        // its arrival counts as an entry.
        cm::SceneObject& g = volume("Gate", "darpas", at() + cm::Vec3{0, 1, 30}, {4, 4, 1});
        frame();
        // The position is read again because a flying jetpack may have moved in the frame before.
        // The offset of 1 puts the gate at the centre of the volume.
        g.transform().setPosition(at() + cm::Vec3{0, 1, 0});
        frame(2);
    }

    cm::SceneObject* pack = nullptr;
    jetpack* jet = nullptr;
    cm::SceneObject* person = nullptr;
    cm::RigidBody* personBody = nullptr;
    cm::AnimationPlayer* animator = nullptr;
    std::shared_ptr<cm::AnimationSet> onFoot, flying;
    cm::SceneObject* personCamera = nullptr;
    cm::TrafficSpawner* traffic = nullptr;
    cm::SceneObject* flyingCamera = nullptr;
};

// The codes may be set on foot, but they move nothing until flight starts. The label is rebuilt
// from the count as frames run, so a count written straight into the field shows after the next
// one.
TEST_F(JetpackTest, BeforeFlyingTheLabelReadsTheCountAndTheCodesDoNothing) {
    EXPECT_EQ(label(), "0 /7");
    jet->verev(1);
    jet->bldo(3);
    cm::Vec3 from = at();
    seconds(1);
    EXPECT_NEAR(cm::distance(at(), from), 0, 1e-6f);

    jet->diamond = 4;   // the scene's own start value
    frame();
    EXPECT_EQ(label(), "4 /7");
}

// Two codes are held side by side. The first covers up, down, right and left, so climbing and
// sliding sideways cannot be combined. The second covers forward, back and turning, so one from
// each group can act together, as in the climbing and flying on case.
TEST_F(JetpackTest, TheMotionCodesMoveItAlongTheWorldsAxesAtTheirSpeeds) {
    jet->mtnelHelnel();
    struct Case {
        const char* name;
        int i, a;
        float headingDegrees;
        cm::Vec3 perSecond;
        float yawPerSecond;
    } cases[] = {
        {"up", 1, 0, 0, {0, 2, 0}, 0},
        {"down", -1, 0, 0, {0, -2, 0}, 0},
        {"right", 2, 0, 0, {6, 0, 0}, 0},
        {"left", -2, 0, 0, {-6, 0, 0}, 0},
        {"right, turned 90 degrees: still world +x", 2, 0, 90, {6, 0, 0}, 0},
        {"forward, faster than back", 0, 3, 0, {0, 0, 7.5f}, 0},
        {"back", 0, -3, 0, {0, 0, -6}, 0},
        {"forward, turned 90 degrees: still world +z", 0, 3, 90, {0, 0, 7.5f}, 0},
        {"climbing and flying on together", 1, 3, 0, {0, 2, 7.5f}, 0},
        {"turn right", 0, 4, 0, {}, 40},
        {"turn left", 0, -4, 0, {}, -40},
        {"codes that mean nothing", 5, 7, 0, {}, 0},
        {"still", 0, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The turning cases leave the jetpack at a new heading, so each case sets its own before
        // it measures.
        pack->transform().setEulerAngles({0, c.headingDegrees, 0});
        jet->verev(c.i);
        jet->bldo(c.a);
        // One frame passes with the new codes before the start position is read, so the
        // measurement covers steady motion only.
        frame();
        cm::Vec3 from = at();
        float yaw = pack->transform().eulerAngles().y;
        seconds(1, 1.0f / 60.0f);
        cm::Vec3 moved = at() - from;
        EXPECT_NEAR(moved.x, c.perSecond.x, 1e-3f);
        EXPECT_NEAR(moved.y, c.perSecond.y, 1e-3f);
        EXPECT_NEAR(moved.z, c.perSecond.z, 1e-3f);
        // The difference is taken the short way round, so a left turn from 0 that reads as 320
        // degrees still counts as -40.
        EXPECT_NEAR(cm::deltaAngle(yaw, pack->transform().eulerAngles().y), c.yawPerSecond, 0.05f);
    }
}

// The direction of the tilt is remembered from the last forward, back or stop code, and each call
// of eff01 adds 8 degrees that way. The turn code leaves that memory alone, so the last case gives
// 0 only because it follows the stop.
TEST_F(JetpackTest, TheTiltFollowsTheLastForwardOrBackAndStays) {
    jet->mtnelHelnel();
    struct Case {
        const char* name;
        int a;
        float pitchAfter;   // degrees about its own x after one eff01
    } cases[] = {{"flying forward", 3, 8}, {"flying back", -3, -8}, {"stopped", 0, 0}, {"turning keeps the last", 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tilt adds up from call to call, so each case starts level.
        pack->transform().setRotation(cm::Quat{});
        jet->bldo(c.a);
        frame();
        jet->eff01();
        EXPECT_NEAR(cm::deltaAngle(0, pack->transform().eulerAngles().x), c.pitchAfter, 0.01f);
    }
    // Never levelled again by anything of its own.
    pack->transform().setRotation(cm::Quat{});
    jet->bldo(3);
    frame();
    jet->eff01();
    jet->eff01();
    jet->bldo(0);
    seconds(1);
    // Two calls give 2 x 8 = 16 degrees, and neither the stop code nor a second of frames takes
    // them back.
    EXPECT_NEAR(cm::deltaAngle(0, pack->transform().eulerAngles().x), 16, 0.01f);
}

TEST_F(JetpackTest, EnteringStrapsTheCharacterOnAndTurnsGravityOff) {
    // The climb code is set before entering, so this also shows that entering keeps it.
    jet->verev(1);
    jet->mtnelHelnel();
    EXPECT_TRUE(jet->flying());
    EXPECT_EQ(person->parent(), pack);
    // The character is placed at a fixed offset from the jetpack, wherever it stood before.
    EXPECT_NEAR(cm::distance(person->transform().localPosition(), {0, 0.0075f, -0.001f}), 0, 1e-6f);
    EXPECT_EQ(animator->set, flying);
    EXPECT_FALSE(personBody->useGravity);
    EXPECT_FALSE(person->getComponent<cm::CharacterUserControl>()->enabled());
    EXPECT_FALSE(person->getComponent<cm::CharacterController>()->enabled());
    EXPECT_FALSE(personCamera->getComponent<cm::Camera>()->enabled());
    EXPECT_FALSE(traffic->enabled());
    EXPECT_TRUE(flyingCamera->activeSelf());
    EXPECT_TRUE(jet->fires->activeSelf());
    EXPECT_TRUE(panel(0)->activeSelf());
    EXPECT_FALSE(panel(2)->activeSelf());
    EXPECT_EQ(videoShows(), 1) << "entering asks the video network first";

    // The character rides along.
    seconds(1, 1.0f / 60.0f);
    // The jetpack starts at 60 and climbs 2 in the second, and the character sits 0.0075 above it:
    // 60 + 2 + 0.0075 = 62.0075.
    EXPECT_NEAR(person->transform().position().y, 62.0075f, 1e-3f);
}

TEST_F(JetpackTest, LeavingPutsTheCharacterBackOnFootWithGravityWhereItIs) {
    jet->verev(1);
    jet->mtnelHelnel();
    seconds(1, 1.0f / 60.0f);
    // The panel is shown by hand so that its being hidden on leaving can be seen.
    panel(1)->setActive(true);
    // The same operation enters and leaves; which one it does depends on whether the jetpack is
    // already flying.
    jet->mtnelHelnel();
    EXPECT_FALSE(jet->flying());
    // Having no parent means the local position is now the world position, so the offset within
    // the jetpack must have been converted for the character to stay where it was.
    EXPECT_EQ(person->parent(), nullptr);
    EXPECT_NEAR(person->transform().position().y, 62.0075f, 1e-3f) << "it keeps its place in the world";
    EXPECT_EQ(animator->set, onFoot);
    EXPECT_TRUE(personBody->useGravity);
    EXPECT_TRUE(person->getComponent<cm::CharacterUserControl>()->enabled());
    EXPECT_TRUE(person->getComponent<cm::CharacterController>()->enabled());
    EXPECT_TRUE(personCamera->getComponent<cm::Camera>()->enabled());
    EXPECT_TRUE(traffic->enabled());
    EXPECT_FALSE(flyingCamera->activeSelf());
    EXPECT_FALSE(jet->fires->activeSelf());
    EXPECT_FALSE(panel(0)->activeSelf());
    EXPECT_FALSE(panel(1)->activeSelf());
    EXPECT_TRUE(panel(2)->activeSelf());
    // The count includes the advert asked for on entering, so one more makes two.
    EXPECT_EQ(videoShows(), 2) << "leaving asks for an advert too";
    // The codes are kept: flying again climbs at once.
    EXPECT_EQ(jet->verticalCode(), 1);
    cm::Vec3 from = at();
    seconds(1, 1.0f / 60.0f);
    EXPECT_NEAR(cm::distance(at(), from), 0, 1e-6f) << "on foot the codes do nothing";
}

// Flying is seen from the flying camera whichever view the player walked in with; leaving gives
// that view back.
TEST_F(JetpackTest, FlyingShowsOnlyTheFlyingCameraAndLeavingGivesTheViewBack) {
    SceneObject& eyes = object("Eyes", {}, person);
    eyes.addComponent<cm::Camera>();
    auto& view = person->addComponent<FirstPersonSwitch>();
    view.thirdPersonCamera.reset(personCamera->getComponent<cm::Camera>());
    view.eyes.reset(&eyes);
    frame();
    // First person comes first and third person second, so the second round also starts from a
    // view that the first round had to give back.
    for (bool firstPerson : {true, false}) {
        SCOPED_TRACE(firstPerson ? "in first person" : "in third person");
        if (firstPerson) view.FirstPerson();
        else view.ThirdPerson();
        ASSERT_EQ(eyes.activeSelf(), firstPerson);
        jet->mtnelHelnel();
        // The frame after the switch gives the view component a chance to run, so a view put back
        // during flight would show up here.
        frame();
        // The whole chain of parents is asked, not just the object's own flag, because what
        // matters is whether the camera can be live at all.
        EXPECT_FALSE(eyes.activeInHierarchy()) << "the eyes' camera is off in flight";
        EXPECT_FALSE(personCamera->getComponent<cm::Camera>()->enabled());
        EXPECT_TRUE(flyingCamera->activeSelf());
        jet->mtnelHelnel();
        frame();
        EXPECT_EQ(view.firstPerson, firstPerson);
        EXPECT_EQ(eyes.activeSelf(), firstPerson);
        EXPECT_EQ(personCamera->getComponent<cm::Camera>()->enabled(), !firstPerson);
        EXPECT_FALSE(flyingCamera->activeSelf());
    }
}

TEST_F(JetpackTest, ThePlayerWalkingInAndOutShowsAndHidesTheButton) {
    // The jetpack's own position is inside its volume, and x = 215 below is far outside it, so the
    // two moves make one entry and one exit.
    person->transform().setPosition({200, 60, 200});
    frame(3);
    EXPECT_TRUE(jet->JetButton->activeSelf());
    person->transform().setPosition({215, 60, 200});
    frame(3);
    EXPECT_FALSE(jet->JetButton->activeSelf());
}

// The number passed carries over from case to case, so the table walks one mission through 1, 6, 7
// and 8 gates. The hint changes between 6 and 7, and counting goes on past seven without a cap.
TEST_F(JetpackTest, GatesCountAgainstSevenTheSeventhHidesTheHintAndEachGoes) {
    jet->openMission();
    ASSERT_TRUE(jet->tekst->activeSelf());
    struct Case {
        int gates;
        const char* label;
        bool hint;
    } cases[] = {{1, "1 /7", true}, {6, "6 /7", true}, {7, "7 /7", false}, {8, "8 /7", false}};
    int passed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        while (passed < c.gates) {
            passGate();
            ++passed;
        }
        EXPECT_EQ(jet->diamond, c.gates);
        EXPECT_EQ(label(), c.label);
        EXPECT_EQ(jet->tekst->activeSelf(), c.hint);
        EXPECT_EQ(live("Gate"), 0) << "every gate is removed";
    }
    // An eighth gate hides nothing more; a hint shown again stays.
    jet->tekst->setActive(true);
    // Hiding belongs to the moment the count reaches seven, not to being past it: this gate takes
    // the count from 8 to 9 and the hint stays up.
    passGate();
    EXPECT_TRUE(jet->tekst->activeSelf());
}

TEST_F(JetpackTest, GatesCountWhileFlyingToo) {
    jet->mtnelHelnel();
    // Entering flight neither resets the count nor stops the volume from noticing gates.
    passGate();
    passGate();
    EXPECT_EQ(label(), "2 /7");
}

TEST_F(JetpackTest, TheMissionPanelTogglesAndTheMissionStarts) {
    jet->Mission();
    EXPECT_EQ(jet->anim->currentState(), "panel01");
    EXPECT_TRUE(jet->missionPanelOpen());
    jet->Mission();
    EXPECT_EQ(jet->anim->currentState(), "panel02");
    EXPECT_FALSE(jet->missionPanelOpen());

    // The panel is opened again so that MissionDiamonds has an open panel to close. It plays the
    // closing state and marks the panel closed without toggling, which is why a second call leaves
    // it closed.
    jet->Mission();
    jet->MissionDiamonds();
    EXPECT_TRUE(panel(3)->activeSelf());
    EXPECT_EQ(jet->anim->currentState(), "panel02");
    EXPECT_FALSE(jet->missionPanelOpen());
    jet->MissionDiamonds();
    EXPECT_FALSE(jet->missionPanelOpen()) << "always left marked closed";

    // The hint is hidden first so that openMission can be seen to show it.
    jet->tekst->setActive(false);
    jet->openMission();
    EXPECT_FALSE(panel(3)->activeSelf());
    EXPECT_TRUE(jet->tekst->activeSelf());
    EXPECT_TRUE(jet->JetMission->activeSelf());
    EXPECT_EQ(interstitialShows(), 1) << "starting the mission asks the interstitial first";
}

}  // namespace
}  // namespace game::testing
