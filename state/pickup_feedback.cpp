#include "state/pickup_feedback.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "state/wallet.h"

namespace game {

namespace {

// A volume is the player's when the nearest tag above it is "Player": a sensor of its own tag
// carried by the player (the head's "camera" volume) is not the body that picks the coin up.
bool isThePlayer(const cm::SceneObject* o) {
    for (; o; o = o->parent())
        if (o->tag != "Untagged") return o->tag == "Player";
    return false;
}

}  // namespace

void PickupSparkle::onTriggerEnter(cm::Component& otherVolume) {
    if (!otherVolume.attached() || !isThePlayer(&otherVolume.object())) return;
    cm::SceneObject* original = effect.get();
    if (!original) return;
    cm::SceneObject& copy = engine().spawn(*original, transform().position(), cm::Quat{});
    engine().destroy(copy, seconds);
}

void BalanceGain::onStart() {
    coins_.last = Money::money;
    diamonds_.last = Money::diamond;
    for (auto [label, shown] : {std::pair{coins.get(), &coins_}, std::pair{diamonds.get(), &diamonds_}})
        if (label) {
            shown->baseY = label->transform().localPosition().y;
            shown->alpha = label->color.a;
            label->object().setActive(false);
        }
}

void BalanceGain::follow(cm::TextLabel* label, int balance, Shown& shown) {
    if (balance > shown.last && label) {
        label->text = "+" + std::to_string(balance - shown.last);
        label->object().setActive(true);
        shown.age = 0;
    }
    shown.last = balance;
    if (!label || shown.age < 0) return;
    // Game time: a pause holds the gain where it is.
    shown.age += engine().deltaTime();
    float t = std::clamp(shown.age / std::max(0.05f, seconds), 0.0f, 1.0f);
    cm::Vec3 p = label->transform().localPosition();
    label->transform().setLocalPosition({p.x, shown.baseY + rise * t, p.z});
    label->color.a = shown.alpha * (1 - t * t);
    if (t >= 1) {
        shown.age = -1;
        label->object().setActive(false);
        label->transform().setLocalPosition({p.x, shown.baseY, p.z});
        label->color.a = shown.alpha;
    }
}

void BalanceGain::onEveryFrame() {
    follow(coins.get(), Money::money, coins_);
    follow(diamonds.get(), Money::diamond, diamonds_);
}

}  // namespace game
