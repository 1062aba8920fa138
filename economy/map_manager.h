#pragma once
// The map manager: the city's opening, the rating suggestion, the car-shop entry and panel, the
// driving-skill bar sold level by level, the nitro control and the shop reached from pause.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/render/render.h"

namespace game {

class manager : public cm::Component {
public:
    int startAnimManager = 0;                   // copy of "startanimmanager": the first visit was seen
    cm::Ref<cm::SceneObject> FirstAnim;         // shown at start until the first visit was seen
    cm::Ref<cm::SceneObject> StartAnimPanel;    // the opening panel, shown for the first 3 seconds
    cm::Ref<cm::SceneObject> nos;               // the nitro control, hidden until nosOn
    cm::Ref<cm::SceneObject> hrapurox;          // removed by nosOn
    cm::Ref<cm::SceneObject> RatePanel;         // the rating suggestion
    cm::Ref<cm::Camera> MainCamera;             // set in the scene; deliberately unused
    float fov = 0;                              // set in the scene; deliberately unused

private:
    float a = 0;                                // deliberately unused

public:
    std::vector<cm::Ref<cm::SceneObject>> done; // the skill bar's five marks, lowest first
    cm::Ref<cm::SceneObject> CarShopButton;
    cm::Ref<cm::SceneObject> CarShopPanel;      // holds the car controls of the garage
    static inline int CS = 0;                   // 1 while the player stands in the car-shop zone
    static inline bool closeShop = true;        // false: the car-shop panel is hidden every frame
    cm::Ref<cm::SceneObject> FroumPauseToShop;  // the shop panel reached from the pause panel (name kept as the scenes spell it)
    cm::Ref<cm::SceneObject> anim;              // removed 27 seconds after the start

    static constexpr int skillLevelPrice = 5000;
    static constexpr int skillLevels = 5;

    void onStart() override;
    void onEveryFrame() override;

    void StartAnim();
    void AnimOff();
    void sttt();
    void nosOn();
    void arajarkelRate();
    void AnjatelRate();
    void RateGame();
    void DivingSkills();   // buys a driving-skill level; the name is the one the shop binds to
    void OpenShop();
    void CloseShop();      // asks the video network first, unlike OpenShop; deliberate
    void OpenShopfromPause();
    void closeShopfromPause();

    static void registerType(cm::TypeRegistration<manager>& type) {
        type.field("startAnimManager", &manager::startAnimManager)
            .field("FirstAnim", &manager::FirstAnim)
            .field("StartAnimPanel", &manager::StartAnimPanel)
            .field("nos", &manager::nos)
            .field("hrapurox", &manager::hrapurox)
            .field("RatePanel", &manager::RatePanel)
            .field("MainCamera", &manager::MainCamera)
            .field("fov", &manager::fov)
            .field("done", &manager::done)
            .field("CarShopButton", &manager::CarShopButton)
            .field("CarShopPanel", &manager::CarShopPanel)
            .field("FroumPauseToShop", &manager::FroumPauseToShop)
            .field("anim", &manager::anim)
            .op("StartAnim", &manager::StartAnim)
            .op("AnimOff", &manager::AnimOff)
            .op("sttt", &manager::sttt)
            .op("nosOn", &manager::nosOn)
            .op("arajarkelRate", &manager::arajarkelRate)
            .op("AnjatelRate", &manager::AnjatelRate)
            .op("RateGame", &manager::RateGame)
            .op("DivingSkills", &manager::DivingSkills)
            .op("OpenShop", &manager::OpenShop)
            .op("CloseShop", &manager::CloseShop)
            .op("OpenShopfromPause", &manager::OpenShopfromPause)
            .op("closeShopfromPause", &manager::closeShopfromPause);
    }
};

}  // namespace game
