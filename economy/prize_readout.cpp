/*
 * Rebuilds the sentence from fortune's pending amounts every frame and lets its being empty or not
 * decide whether the panel shows.
 */
#include "economy/prize_readout.h"

#include "economy/fortune.h"
#include "platform/core/scene_object.h"

namespace game {

std::string PrizeReadout::words(int coins, int diamonds) {
    auto amount = [](int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    std::string won;
    if (coins > 0) won = amount(coins, "coin", "coins");
    if (diamonds > 0) won += (won.empty() ? "" : " and ") + amount(diamonds, "diamond", "diamonds");
    return won.empty() ? won : "You won " + won;
}

void PrizeReadout::onEveryFrame() {
    std::string line = words(fortune::addCoin, fortune::addDiamond);
    cm::SceneObject* panel = shown ? shown.get() : (text ? &text->object() : nullptr);
    // With nothing pending the old words stay in the label.
    if (auto* t = text.get(); t && !line.empty()) t->text = line;
    // The object carrying this component is left alone, so the readout never switches itself off.
    if (panel && panel != &object()) panel->setActive(!line.empty());
}

}  // namespace game
