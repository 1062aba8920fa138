#pragma once
// A vehicle's sounds: the engine, whose pitch follows the engine speed and whose loudness the
// throttle; the tyres squealing while they slide; a thump when the body hits something hard.

#include "platform/audio/audio_source.h"
#include "platform/core/component.h"

namespace cm {

class WheeledVehicleController;

class VehicleSound : public Component {
public:
    Ref<AudioSource> engineSound;   // a looping clip
    Ref<AudioSource> skidSound;     // a looping clip
    Ref<AudioSource> thumpSound;    // a short clip
    float idlePitch = 0.6f;
    float topPitch = 1.9f;
    float idleVolume = 0.25f;
    float fullVolume = 0.8f;
    float skidFrom = 0.2f;          // tyre slide (0..1) where the squeal starts
    float thumpImpulse = 1500;      // newton-seconds of a hit that thumps
    float thumpInterval = 0.3f;     // seconds between thumps at the most

    void onCreated() override;
    void onEveryFrame() override;
    void onCollisionEnter(const Collision& c) override;

    static void registerType(TypeRegistration<VehicleSound>& type);

private:
    WheeledVehicleController* controller_ = nullptr;
    double lastThump_ = -1e9;
};

}  // namespace cm
