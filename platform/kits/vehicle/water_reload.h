#pragma once
// The vehicle kit's scene rules that the game relies on. The kit's cars and bikes arrive later;
// a car template carries these components next to its body.

#include <string>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace cm {

// A car or bike that touches water ends the drive: the current scene is loaded again.
class WaterReload : public Component {
public:
    std::string waterTag = "Water";

    void onCollisionEnter(const Collision& c) override {
        if (c.other && c.other->tag == waterTag) reloadScene();
    }
    // Trigger water volumes count as well as solid ones.
    void onTriggerEnter(Component& otherVolume) override {
        if (otherVolume.attached() && otherVolume.object().tag == waterTag) reloadScene();
    }

    void reloadScene() {
        if (!engine().currentScene().empty()) engine().requestSceneLoad(engine().currentScene());
    }

    static void registerType(TypeRegistration<WaterReload>& type) {
        type.field("waterTag", &WaterReload::waterTag).op("reloadScene", &WaterReload::reloadScene);
    }
};

}  // namespace cm
