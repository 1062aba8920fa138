#pragma once
// The water's feedback: the boat's gate counter, the splashes, ripples and star bursts around the
// player, and the scrolling of a water surface's picture.
//
// `NaviVra` sits on the boat: every gate ("darpas") its volume enters plays the confirm sound and
// counts for the boat mission. The gate stays, so passing it again counts again.
// `Mard_Jur` sits on the player: a splash on getting into water, a ripple with the water's sound
// at most once every 1.2 seconds while staying in it, a star burst on touching a direction marker.
// `WaterScroller` sits on a water surface (a renderer, or tiles of one model below it) and moves
// the picture of its shared material with the game's time.

#include "platform/audio/audio_source.h"
#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/render/render.h"

namespace game {

class NaviVra : public cm::Component {
public:
    cm::Ref<cm::AudioSource> confirm;   // played for every gate passed

    void onTriggerEnter(cm::Component& otherVolume) override;

    static void registerType(cm::TypeRegistration<NaviVra>& type) { type.field("confirm", &NaviVra::confirm); }
};

class Mard_Jur : public cm::Component {
public:
    cm::Ref<cm::SceneObject> jurClone;   // the splash effect
    cm::Ref<cm::SceneObject> Star;       // the star burst
    cm::Ref<cm::SceneObject> ripple;     // the ripple effect
    cm::Ref<cm::AudioSource> jur;        // the water's sound, with every ripple

private:
    int i = 0;   // 1 while the ripples cool down

public:
    void onTriggerEnter(cm::Component& otherVolume) override;
    void onTriggerStay(cm::Component& otherVolume) override;

    void Explode();
    void SS();
    void ripples();
    void rembo() { i = 0; }

    bool coolingDown() const { return i == 1; }

    static void registerType(cm::TypeRegistration<Mard_Jur>& type);

private:
    // A copy of the effect here, turned 90 degrees about its own x, its particles (its own and
    // its children's) started, gone after `seconds`. Null when the scene left the template empty.
    cm::SceneObject* burst(const cm::Ref<cm::SceneObject>& effect, float seconds);
};

class WaterScroller : public cm::Component {
public:
    float scrollSpeed = 0.1f;   // picture offsets per second along its second axis (a tenth along the first)

    void onEveryFrame() override;

    static void registerType(cm::TypeRegistration<WaterScroller>& type) {
        type.field("scrollSpeed", &WaterScroller::scrollSpeed);
    }

private:
    cm::Component* renderer();
    cm::Ref<cm::Component> renderer_;
    cm::Ref<cm::Camera> mainCamera_;
    uint64_t lookedForCameraAt_ = 0;
};

}  // namespace game
