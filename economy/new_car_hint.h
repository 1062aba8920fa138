#pragma once
// Tells the player where a car chosen in the shop went and how to get in: each time the garage
// spawns a car, `hint` shows for `seconds` (its text is the scene's: the bay by the shop, its door
// and the key that gets in), or until the player gets into a vehicle (the walker is put away).

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace game {

class CarInstatiate;

class NewCarHint : public cm::Component {
public:
    cm::Ref<CarInstatiate> garage;
    cm::Ref<cm::SceneObject> hint;
    cm::Ref<cm::SceneObject> player;   // the walker
    float seconds = 8;

    void onStart() override;
    void onEveryFrame() override;

    static void registerType(cm::TypeRegistration<NewCarHint>& type) {
        type.field("garage", &NewCarHint::garage)
            .field("hint", &NewCarHint::hint)
            .field("player", &NewCarHint::player)
            .field("seconds", &NewCarHint::seconds);
    }

private:
    const cm::SceneObject* lastCar_ = nullptr;
    float shownFor_ = -1;
};

}  // namespace game
