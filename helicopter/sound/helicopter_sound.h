#pragma once
// Voices the helicopter: main-rotor and tail-rotor hum that fade in as the motors boot and
// follow the shaft and the yaw effort, and a wind sound that grows with speed.

#include "platform/audio/audio_source.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace HelicopterController::physics {
class HelicopterController;
}

namespace HelicopterController::sound {

class HelicopterSound : public cm::Component {
public:
    cm::Ref<physics::HelicopterController> _helicopterController;
    cm::Ref<cm::AudioSource> _shaftSound;
    float _shaftVolume = 1;
    float _shaftIdlePitch = 0.7f;
    float _shaftMaxPitch = 1;
    cm::Ref<cm::AudioSource> _yawShaftSound;
    float _yawShaftVolume = 0.5f;
    float _yawShaftIdlePitch = 0.5f;
    float _yawShaftMaxPitch = 0.8f;
    cm::Ref<cm::AudioSource> _windSound;
    float _soundVolumeWindMultiplier = 0.006f;   // per km/h

    void onEveryFrame() override;

    static void registerType(cm::TypeRegistration<HelicopterSound>& type);
};

}  // namespace HelicopterController::sound
