#pragma once
// The player's pickups and zones: coins, diamonds, the car-shop zone, the mission start zones and
// the mission checkpoints, all counted through shared statics.

#include "platform/audio/audio_source.h"
#include "platform/core/component.h"

namespace game {

class ManCollider : public cm::Component {
public:
    cm::Ref<cm::AudioSource> CeshReg;   // pickup sound
    cm::Ref<cm::AudioSource> confirm;   // checkpoint sound

    void onTriggerEnter(cm::Component& otherVolume) override;
    void onTriggerLeave(cm::Component& otherVolume) override;

    static void registerType(cm::TypeRegistration<ManCollider>& type) {
        type.field("CeshReg", &ManCollider::CeshReg).field("confirm", &ManCollider::confirm);
    }
};

}  // namespace game
