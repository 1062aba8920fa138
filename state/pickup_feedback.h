#pragma once
// What a pickup looks like as it happens: a sparkle where the coin or diamond was, and the gain
// ("+200", "+10") rising and fading beside its counter on the HUD.

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/ui/ui.h"

namespace game {

// On a pickup: when the player's volume enters it, a copy of `effect` goes off where it stands,
// removed again after `seconds` (the pickup itself goes with the player's own trigger logic).
class PickupSparkle : public cm::Component {
public:
    cm::Ref<cm::SceneObject> effect;   // a template (a particle burst)
    float seconds = 1.5f;

    void onTriggerEnter(cm::Component& otherVolume) override;

    static void registerType(cm::TypeRegistration<PickupSparkle>& type) {
        type.field("effect", &PickupSparkle::effect).field("seconds", &PickupSparkle::seconds);
    }
};

// Beside the balance display: each time the coins or the diamonds grow, their label says by how
// much ("+200") and rises by `rise` reference pixels as it fades out over `seconds`.
class BalanceGain : public cm::Component {
public:
    cm::Ref<cm::TextLabel> coins;
    cm::Ref<cm::TextLabel> diamonds;
    float rise = 24;
    float seconds = 1.2f;

    void onStart() override;
    void onEveryFrame() override;

    static void registerType(cm::TypeRegistration<BalanceGain>& type) {
        type.field("coins", &BalanceGain::coins)
            .field("diamonds", &BalanceGain::diamonds)
            .field("rise", &BalanceGain::rise)
            .field("seconds", &BalanceGain::seconds);
    }

private:
    struct Shown {
        int last = 0;        // the balance last seen
        float age = -1;      // seconds since the gain showed; < 0: not showing
        float baseY = 0;     // the label's place at rest
        float alpha = 1;
    };
    void follow(cm::TextLabel* label, int balance, Shown& shown);
    Shown coins_, diamonds_;
};

}  // namespace game
