#pragma once
// A zone that shows a control while a given object (the player) stands inside it, and hides it
// when the object leaves.

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace cm {

class ProximityPrompt : public Component {
public:
    Ref<SceneObject> visitor;   // who the zone waits for
    Ref<SceneObject> prompt;    // shown while the visitor is inside

    void onStart() override {
        if (auto* p = prompt.get()) p->setActive(false);
    }
    void onTriggerEnter(Component& other) override { follow(other, true); }
    void onTriggerLeave(Component& other) override { follow(other, false); }

    static void registerType(TypeRegistration<ProximityPrompt>& type) {
        type.field("visitor", &ProximityPrompt::visitor).field("prompt", &ProximityPrompt::prompt);
    }

private:
    void follow(Component& other, bool inside) {
        if (&other.object() != visitor.get()) return;
        if (auto* p = prompt.get()) p->setActive(inside);
    }
};

}  // namespace cm
