#pragma once
// The pause panel, the rating prompt's flag and the cross-promotion panel of the play scenes.

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/render/render.h"

namespace game {

// Freezes game time and silences the sound while the pause panel is up.
class pause : public cm::Component {
public:
    cm::Ref<cm::SceneObject> PausePanel;
    cm::Ref<cm::Camera> Pc;   // drawn above the other cameras while paused

    void onStart() override;

    void pausee();
    void cont();
    void menu();
    void reload();
    void Rate();
    void MoreGames();

    static void registerType(cm::TypeRegistration<pause>& type);
};

// Keeps the rating-prompt flag: loaded before the first frame, stored every frame once set.
class rate : public cm::Component {
public:
    static inline int alreadyRated = 0;
    static inline int callToRate = 0;   // deliberately read by nothing
    int i = 0;

    void onStart() override;
    void onEveryFrame() override;

    void rated();
    void No();

    static void registerType(cm::TypeRegistration<rate>& type);
};

// Offers another game once, 120 seconds into the scene, for 7 seconds.
class TryNewGame : public cm::Component {
public:
    cm::Ref<cm::SceneObject> NewGame;

    void onStart() override;

    void startAd();
    void cloaseAd();
    void NoThanks();
    void Play();

    static void registerType(cm::TypeRegistration<TryNewGame>& type);
};

}  // namespace game
