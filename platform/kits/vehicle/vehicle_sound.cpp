/*
 * Drives a vehicle's engine, skid and collision sounds from its wheel controller. Each frame the
 * engine loop follows the driven flag, engine speed and pedals, and the skid loop follows tyre
 * slip; thumps come from collision events instead. A sound that isn't set is skipped without
 * affecting the others.
 */
#include "platform/kits/vehicle/vehicle_sound.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/kits/vehicle/wheeled_vehicles.h"

namespace cm {

void VehicleSound::onCreated() { controller_ = object().getComponent<WheeledVehicleController>(); }

void VehicleSound::onEveryFrame() {
    if (!controller_) controller_ = object().getComponent<WheeledVehicleController>();
    if (!controller_) return;
    bool running = controller_->driven();
    if (AudioSource* e = engineSound.get()) {
        // Starts and stops only on a change, so a loop already playing isn't started again each
        // frame.
        if (running && !e->isPlaying()) {
            e->loop = true;
            e->play();
        } else if (!running && e->isPlaying()) {
            e->stop();
        }
        float rev = clamp01(controller_->engineSpeed);
        e->pitch = idlePitch + (topPitch - idlePitch) * rev;
        float pedal = std::max(controller_->controls().throttle, controller_->controls().brake);
        // The pedal weighs more than the revs: half revs at full pedal give 0.2 + 0.6 = 0.8 of the
        // way from idle to full volume.
        e->volume = idleVolume + (fullVolume - idleVolume) * clamp01(0.4f * rev + 0.6f * pedal);
    }
    if (AudioSource* s = skidSound.get()) {
        float slide = controller_->skid();
        // The speed test works in reverse too and keeps wheels slipping near standstill quiet.
        bool squeal = slide > skidFrom && std::fabs(controller_->speed) > 2;
        if (squeal) {
            // Volume rises from 0 at the threshold: with skidFrom at 0.4, a slide of 0.7 gives
            // 0.5. The 0.01 floor avoids dividing by zero when skidFrom is 1.
            s->volume = clamp01((slide - skidFrom) / std::max(1 - skidFrom, 0.01f));
            if (!s->isPlaying()) {
                s->loop = true;
                s->play();
            }
        } else if (s->isPlaying()) {
            s->stop();
        }
    }
}

void VehicleSound::onCollisionEnter(const Collision& c) {
    AudioSource* t = thumpSound.get();
    if (!t || c.impulse < thumpImpulse) return;
    if (engine().time() - lastThump_ < thumpInterval) return;
    // Set only for thumps that play, so hits dropped above don't lengthen the wait.
    lastThump_ = engine().time();
    // A hit right at the threshold plays at a quarter volume, and one four times as hard at full.
    t->volume = clamp01(c.impulse / (thumpImpulse * 4));
    t->play();
}

void VehicleSound::registerType(TypeRegistration<VehicleSound>& type) {
    type.field("engineSound", &VehicleSound::engineSound)
        .field("skidSound", &VehicleSound::skidSound)
        .field("thumpSound", &VehicleSound::thumpSound)
        .field("idlePitch", &VehicleSound::idlePitch)
        .field("topPitch", &VehicleSound::topPitch)
        .field("idleVolume", &VehicleSound::idleVolume)
        .field("fullVolume", &VehicleSound::fullVolume)
        .field("skidFrom", &VehicleSound::skidFrom)
        .field("thumpImpulse", &VehicleSound::thumpImpulse)
        .field("thumpInterval", &VehicleSound::thumpInterval);
}

}  // namespace cm
