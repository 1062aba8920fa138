#pragma once
// The home scene: an opening panel while the player wakes, the stand-up, and the exit door whose
// control leads to the city.

#include <memory>

#include "platform/animation/animation.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace game {

// Shows the opening panel for 3 seconds with the movement control hidden.
class homeManager : public cm::Component {
public:
    cm::Ref<cm::SceneObject> StartAnimPanel;
    cm::Ref<cm::SceneObject> joystick;

    void onStart() override;
    void StartAnim();

    static void registerType(cm::TypeRegistration<homeManager>& type);
};

// The stand-up and the exit door; sits on the object whose trigger volume meets the exit.
class Home : public cm::Component {
public:
    cm::Ref<cm::AnimationPlayer> Anim;
    cm::Ref<cm::SceneObject> Player;
    std::shared_ptr<cm::AnimationSet> mainAnim;
    cm::Ref<cm::SceneObject> Main;
    cm::Ref<cm::SceneObject> animCanvas;
    cm::Ref<cm::SceneObject> ToCity;

    void onStart() override;
    void onTriggerEnter(cm::Component& otherVolume) override;
    void onTriggerLeave(cm::Component& otherVolume) override;

    void SitUp();
    void ann();
    void cc();

    static void registerType(cm::TypeRegistration<Home>& type);
};

}  // namespace game
