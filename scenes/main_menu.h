#pragma once
// The main menu: play modes, gift panel and links (Menu); panels, character selection and the
// quality setting (menu); the camera moves between the three characters (test); and a manager
// that the scene carries with no behaviour (MenuManager).

#include "platform/animation/animation.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace game {

// Play-mode controls, the gift panel and the store and privacy links.
class Menu : public cm::Component {
public:
    cm::Ref<cm::SceneObject> Buy;        // while active, Play is hidden
    cm::Ref<cm::SceneObject> Play;
    cm::Ref<cm::SceneObject> GiftPanel;
    cm::Ref<cm::SceneObject> pakox;      // shown and hidden with the gift panel

    void onStart() override;
    void onEveryFrame() override;

    void StartFreeDrive();
    void StartMission();
    void StartParking();
    void GiftBacel();
    void GiftPakel();
    void Rate();
    void AD();
    void reward();
    void Privacypolicy();

    static void registerType(cm::TypeRegistration<Menu>& type);
};

// The menu's panels and the character selection.
class menu : public cm::Component {
public:
    cm::Ref<cm::SceneObject> timelinePlay;
    cm::Ref<cm::SceneObject> timelineSelect;
    cm::Ref<cm::SceneObject> settingsPanel;
    cm::Ref<cm::SceneObject> fortunePanel;
    cm::Ref<cm::SceneObject> Camera;     // deliberately unused: the scene sets it, nothing reads it
    cm::Ref<cm::SceneObject> shop;
    cm::Ref<cm::SceneObject> canvas2;
    cm::Ref<cm::SceneObject> SelectCharacter;
    static inline bool equal = false;
    static inline int Human = 0;
    int hmm = 0;                         // copy of Human, refreshed every frame, read by nothing
    cm::Ref<cm::SceneObject> Sel;        // marker of character 1
    cm::Ref<cm::SceneObject> N10S;       // marker of character 2
    cm::Ref<cm::SceneObject> N20S;       // marker of character 3

    void onStart() override;
    void onEveryFrame() override;

    void play();
    void next();
    void Previus();
    void Select();
    void offCha();
    void settingBtn();
    void settingBtnOFF();
    void fortuneBtn();
    void fortuneBtnOFF();
    void Play();
    void shopOpen();
    void shopClose();
    void SetQualityLevel(int qualityint);
    void Privacypolicy();
    void REKLAM();
    void ReklamSaq();

    static void registerType(cm::TypeRegistration<menu>& type);
};

// The menu camera's moves between the characters; sits on the object with the camera's player.
class test : public cm::Component {
public:
    cm::Ref<cm::AnimationPlayer> anim;

    void onStart() override;

    void play();
    void next();
    void previus();
    void Open();

    static void registerType(cm::TypeRegistration<test>& type);
};

// Carried by the menu scene; its calls do nothing.
class MenuManager : public cm::Component {
public:
    static void registerType(cm::TypeRegistration<MenuManager>& type) { (void)type; }
};

}  // namespace game
