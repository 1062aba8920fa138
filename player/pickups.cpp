#include "player/pickups.h"

#include "economy/map_manager.h"
#include "missions/direction_missions.h"
#include "platform/core/engine.h"
#include "state/wallet.h"

namespace game {

namespace {
void play(const cm::Ref<cm::AudioSource>& s) {
    if (auto* a = s.get()) a->play();
}
}  // namespace

// Every test reads the tag afresh and none stops the later ones; a destroyed object stays
// readable until the end of the frame, so later tests still see it.
void ManCollider::onTriggerEnter(cm::Component& otherVolume) {
    cm::SceneObject& other = otherVolume.object();
    if (other.tag == "CarShop") manager::CS = 1;
    if (other.tag == "Coin") {
        play(CeshReg);
        addToBalance(Money::money, 200);
        destroy(other);
    }
    if (other.tag == "Diamond") {
        play(CeshReg);
        addToBalance(Money::diamond, 10);
        destroy(other);
    }
    if (other.tag == "DirectionMission") C::Buttondirection0 = true;
    if (other.tag == "direction") {
        C::Dc += 1;
        play(confirm);
        destroy(other);
    }
    if (other.tag == "TimeMission1") C::ButtonTime1 = true;
    // "darpas" is tested twice on purpose: a running time trial gets 5 + 5 seconds per gate.
    if (other.tag == "darpas" && C::boolik) {
        C::TimerDc += 1;
        if (auto* t = Timer::tim.get()) t->time += 5;
        play(confirm);
        destroy(other);
    }
    if (other.tag == "darpas") {
        if (auto* t = Timer::tim.get()) t->time += 5;
        destroy(other);
    }
}

void ManCollider::onTriggerLeave(cm::Component& otherVolume) {
    cm::SceneObject& other = otherVolume.object();
    if (other.tag == "CarShop") manager::CS = 0;
    if (other.tag == "DirectionMission") C::Buttondirection0 = false;
    if (other.tag == "TimeMission1") C::ButtonTime1 = false;
}

}  // namespace game
