/*
 * Turns a press of a shop button into a spawned car, taking coins first when the car has a price
 * and is not yet owned. Ownership is read from the preferences on creation, before onStart
 * relabels the owned cars. A purchase then changes the field and its stored key together, so both
 * agree from then on. Paid and free buttons both end in spawnCar.
 */
#include "economy/garage.h"

#include "economy/map_manager.h"
#include "platform/core/engine.h"
#include "state/wallet.h"

namespace game {

void CarInstatiate::onCreated() {
    auto& store = engine().preferences;
    c1 = store.getInt("C11");
    c2 = store.getInt("C22");
    c3 = store.getInt("C33");
    c4 = store.getInt("C44");
}

void CarInstatiate::onStart() {
    if (c1 == 1) showFree(c1t, "c1t");
    if (c2 == 1) showFree(c2t, "c2t");
    if (c3 == 1) showFree(c3t, "c3t");
    if (c4 == 1) showFree(c4t, "c4t");
}

void CarInstatiate::Car1() { buyOrSpawn(1, 10000, c1, "C11", c1t); }
void CarInstatiate::Car2() { buyOrSpawn(2, 15000, c2, "C22", c2t); }
void CarInstatiate::Car3() { buyOrSpawn(3, 20000, c3, "C33", c3t); }
void CarInstatiate::Car4() { buyOrSpawn(4, 35000, c4, "C44", c4t); }
void CarInstatiate::Car5() { spawnCar(5); }
void CarInstatiate::Car6() { spawnCar(6); }
void CarInstatiate::Car7() { spawnCar(7); }
void CarInstatiate::Car8() { spawnCar(8); }

// `owned` refers to the c1 to c4 field itself. With 12000 coins, car 1 at 10000 leaves 2000 and
// spawns; the next press finds owned at 1, skips the price and spawns again.
void CarInstatiate::buyOrSpawn(int carNumber, int price, int& owned, const char* key,
                               cm::Ref<cm::TextLabel>& label) {
    // A shop without this car's template must not take the player's coins for nothing.
    if (!carTemplate(carNumber)) return;
    if (owned == 0 && Money::money >= price) {
        Money::money -= price;
        owned = 1;
        engine().preferences.setInt(key, 1);   // the wallet's next flush makes it durable
    }
    if (owned != 1) return;   // too few coins: nothing at all, the shop stays open
    spawnCar(carNumber);
    // Four names only, so a car number above 4 must not come this way.
    static const char* const labelNames[] = {"c1t", "c2t", "c3t", "c4t"};
    showFree(label, labelNames[carNumber - 1]);
}

void CarInstatiate::spawnCar(int carNumber) {
    cm::SceneObject* original = carTemplate(carNumber);
    if (!original) return;
    // NewCarHint watches huga to notice a new car.
    huga = &engine().spawn(*original, spawnPlace, transform().rotation());
    manager::closeShop = false;
}

cm::SceneObject* CarInstatiate::carTemplate(int carNumber) {
    // Car number 0 would wrap to a huge index and fail the size test, as a number past the end
    // does.
    size_t index = static_cast<size_t>(carNumber - 1);
    cm::SceneObject* t = index < Car.size() ? Car[index].get() : nullptr;
    if (!t)
        engine().log.error(engine().describe(*this) + ": Car[" + std::to_string(index) +
                           "] (car " + std::to_string(carNumber) + ") has no template set");
    return t;
}

void CarInstatiate::showFree(cm::Ref<cm::TextLabel>& label, const char* labelName) {
    if (cm::TextLabel* l = label.get()) {
        l->text = freeText;
        return;
    }
    engine().log.error(engine().describe(*this) + ": price label " + labelName + " is not set");
}

}  // namespace game
