#pragma once
// The car shop's eight car buttons. Cars 1 to 4 are bought once with coins and are free from then
// on; cars 5 to 8 are always free. Every press of an owned or free car spawns another copy at the
// garage's spawn place and closes the shop panel (the map manager hides it on its next frame).

#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"

namespace game {

// "CarInstatiate" (sic): the scenes bind to this spelling, so it stays.
class CarInstatiate : public cm::Component {
public:
    std::vector<cm::Ref<cm::SceneObject>> Car;   // the eight car templates; Car[0] is car 1
    cm::Ref<cm::SceneObject> huga;               // the copy spawned last (earlier ones are not tracked)
    int c1 = 0, c2 = 0, c3 = 0, c4 = 0;          // ownership of cars 1 to 4
    cm::Ref<cm::TextLabel> c1t, c2t, c3t, c4t;   // price labels of cars 1 to 4

    // Where every car appears; the rotation is the carrier object's.
    static constexpr cm::Vec3 spawnPlace{1352, 51, 1576};
    static constexpr const char* freeText = "FREE";

    void onCreated() override;
    void onStart() override;

    void Car1();
    void Car2();
    void Car3();
    void Car4();
    void Car5();
    void Car6();
    void Car7();
    void Car8();

    static void registerType(cm::TypeRegistration<CarInstatiate>& type) {
        type.field("Car", &CarInstatiate::Car)
            .field("huga", &CarInstatiate::huga)
            .field("c1", &CarInstatiate::c1)
            .field("c2", &CarInstatiate::c2)
            .field("c3", &CarInstatiate::c3)
            .field("c4", &CarInstatiate::c4)
            .field("c1t", &CarInstatiate::c1t)
            .field("c2t", &CarInstatiate::c2t)
            .field("c3t", &CarInstatiate::c3t)
            .field("c4t", &CarInstatiate::c4t)
            .op("Car1", &CarInstatiate::Car1)
            .op("Car2", &CarInstatiate::Car2)
            .op("Car3", &CarInstatiate::Car3)
            .op("Car4", &CarInstatiate::Car4)
            .op("Car5", &CarInstatiate::Car5)
            .op("Car6", &CarInstatiate::Car6)
            .op("Car7", &CarInstatiate::Car7)
            .op("Car8", &CarInstatiate::Car8);
    }

private:
    // A paid car: its price, ownership field, stored key and label.
    void buyOrSpawn(int carNumber, int price, int& owned, const char* key, cm::Ref<cm::TextLabel>& label);
    // Spawns car `carNumber` (1 to 8) and closes the shop; false when its template is missing.
    void spawnCar(int carNumber);
    cm::SceneObject* carTemplate(int carNumber);
    void showFree(cm::Ref<cm::TextLabel>& label, const char* labelName);
};

}  // namespace game
