#include "state/wallet.h"

#include <string>

#include "platform/core/engine.h"

namespace game {

// Replaces the statics with the stored balances, even if a scene without a wallet changed them
// since: every scene where currency can change carries a wallet, as designed.
void Money::onCreated() {
    auto& prefs = engine().preferences;
    money = prefs.getInt("money");
    diamond = prefs.getInt("diamond");
    stars = prefs.getInt("stars");
}

void Money::onEveryFrame() {
    auto& prefs = engine().preferences;
    prefs.setInt("money", money);
    prefs.setInt("diamond", diamond);
    prefs.setInt("stars", stars);
    prefs.flush();   // writes only when something changed since the last flush
}

void Money_kanchox::onEveryFrame() {
    voski = Money::money;
    adamand = Money::diamond;
    astx = Money::stars;
    // A missing label is skipped rather than stopping the other three.
    if (auto* t = VoskiTxt.get()) t->text = std::to_string(voski);
    if (auto* t = AdamandTxt.get()) t->text = std::to_string(adamand);
    if (auto* t = AstxTxt.get()) t->text = std::to_string(astx);
    if (auto* t = VoskiTxt1.get()) t->text = std::to_string(voski);
}

}  // namespace game
