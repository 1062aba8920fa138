#pragma once
// The gun and what it shoots at: fire() casts an instant ray from the centre of the view,
// damages the Target it hits, pushes a physical body it hits and leaves a short-lived hit
// effect; the ammunition counter counts down (below zero too) until Reload() fills it.

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace game {

class gun : public cm::Component {
public:
    float range = 100;
    float damage = 10;
    cm::Ref<cm::ParticleEffect> smoke;      // muzzle smoke, every shot
    float force = 5;                        // impulse given to a hit body
    cm::Ref<cm::SceneObject> hitdetection;  // template of the hit effect
    int patron = 35;                        // shots left; 35 again when the gun starts
    cm::Ref<cm::TextLabel> patrontext;
    cm::Ref<cm::Camera> source;             // aims the shot

    void onStart() override;

    void fire();
    void Shoot();
    void Reload();

    static void registerType(cm::TypeRegistration<gun>& type);

private:
    void showPatron();
};

class Target : public cm::Component {
public:
    float health = 20;

    void TakeDamage(float dmg);

    static void registerType(cm::TypeRegistration<Target>& type);
};

}  // namespace game
