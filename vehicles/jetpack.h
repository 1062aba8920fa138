#pragma once
// The jetpack standing in the city, and its gate-collection mission.
//
// Walking into its volume offers the enter button; entering straps the character to the jetpack
// (a child of it, the flying animation set, gravity off, its own controls and capsule off), puts
// the on-foot camera and the traffic away and shows the flying camera and controls. Two motion
// codes set by the flight controls move the jetpack along the world's axes and turn it about its
// own vertical; pressing the button again puts the character back on foot. Flying is seen from
// the flying camera: a player in first person is put in third person on entering and given
// first person back on leaving.
//
// The mission: gates (tagged "darpas") that enter the jetpack's volume are counted against seven
// and removed; the hint goes at the seventh. The count only grows; nothing stores it.

#include <memory>
#include <vector>

#include "platform/animation/animation.h"
#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/ui.h"

namespace game {

class jetpack : public cm::Component {
private:
    int i = 0;   // vertical and sideways: 1 up, -1 down, 2 right, -2 left, anything else still
    int a = 0;   // forward and back and turning: 3 forward, -3 back, 4 turn right, -4 turn left
    int b = 0;   // the last of forward (3), back (-3) or neither (0), for the tilt
    // Set only here, so they are constants. World units per second before each channel's factor.
    cm::Vec3 verx{0, 2, 0};
    cm::Vec3 niz{0, -2, 0};
    cm::Vec3 aj{2, 0, 0};
    cm::Vec3 dzax{-2, 0, 0};
    cm::Vec3 uxix{0, 0, 5};
    cm::Vec3 het{0, 0, -4};

public:
    cm::Ref<cm::SceneObject> person;   // the player's character
    cm::Ref<cm::SceneObject> fires;    // the flames, only while flying
    cm::Ref<cm::SceneObject> tekst;    // the mission hint

private:
    bool okey = false;   // flying
    bool bolo = false;   // the mission panel is open
    bool firstPersonBefore_ = false;   // the player looked through its own eyes when it strapped on

public:
    // [0] flight controls, [1] hidden on leaving, [2] the on-foot controls, [3] the mission's
    // description, shown by MissionDiamonds and hidden by openMission.
    std::vector<cm::Ref<cm::SceneObject>> Panels;
    cm::Ref<cm::AnimationPlayer> anim;   // the mission panel: "panel01" opens it, "panel02" closes it
    cm::Ref<cm::SceneObject> MainCamera;     // the flying camera
    cm::Ref<cm::SceneObject> JetButton;      // enter and leave
    cm::Ref<cm::SceneObject> PersonCamera;   // the on-foot camera, with the traffic spawner
    cm::Ref<cm::RigidBody> rb;               // the character's body, found when the jetpack starts
    std::shared_ptr<cm::AnimationSet> General;   // the character's on-foot set
    std::shared_ptr<cm::AnimationSet> JetPack;   // and its flying one
    int diamond = 0;                   // gates collected
    cm::Ref<cm::TextLabel> DiamondText;
    cm::Ref<cm::SceneObject> JetMission;   // the mission's gates, shown when it starts

    void onStart() override;
    void onEveryFrame() override;
    void onTriggerEnter(cm::Component& otherVolume) override;
    void onTriggerLeave(cm::Component& otherVolume) override;

    void verev(int m) { i = m; }
    void bldo(int m) { a = m; }
    void mtnelHelnel();
    void eff01();
    void Mission();
    void MissionDiamonds();
    void openMission();

    bool flying() const { return okey; }
    bool missionPanelOpen() const { return bolo; }
    int verticalCode() const { return i; }
    int forwardCode() const { return a; }
    int lastForward() const { return b; }

    static void registerType(cm::TypeRegistration<jetpack>& type);

private:
    void enter();
    void leave();
    void setAnimationSet(const std::shared_ptr<cm::AnimationSet>& set);
    void setCharacterControls(bool on);
    cm::SceneObject* panel(size_t index);
    void show(cm::SceneObject* o, bool on) {
        if (o) o->setActive(on);
    }
};

}  // namespace game
