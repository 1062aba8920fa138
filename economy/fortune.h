#pragma once
// The fortune panel around the prize wheel: pays for spins (300 coins or 1 diamond) and pays out
// the wheel's pending prizes, once or three times over with a rewarded video.

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace game {

class fortune : public cm::Component {
public:
    static inline int addDiamond = 0;   // diamonds won and not yet claimed
    static inline int addCoin = 0;      // coins won and not yet claimed
    int diam = 0;                       // copies of the pending amounts, refreshed every frame
    int Coin = 0;
    cm::Ref<cm::SceneObject> claim;     // the claim control
    cm::Ref<cm::SceneObject> claim3x;   // the claim-three-times control

    static constexpr int coinSpinPrice = 300;
    static constexpr int diamondSpinPrice = 1;

    void onEveryFrame() override;

    void Claim();
    void Claim3x();
    // A paid spin only raises the request: paying twice during one turn costs twice and still
    // gives one further spin (deliberate).
    void Spin300Coin();
    void SpinDiamond();

    static void registerType(cm::TypeRegistration<fortune>& type) {
        type.field("diam", &fortune::diam)
            .field("Coin", &fortune::Coin)
            .field("claim", &fortune::claim)
            .field("claim3x", &fortune::claim3x)
            .op("Claim", &fortune::Claim)
            .op("Claim3x", &fortune::Claim3x)
            .op("Spin300Coin", &fortune::Spin300Coin)
            .op("SpinDiamond", &fortune::SpinDiamond);
    }

private:
    void payOut(int times);
};

}  // namespace game
