/*
 * Registers the wallet, balance display and pickup feedback components, and exposes the three
 * balances by address, so the registry reaches the same integers the game changes.
 */
#include "state/register_types.h"

#include "state/pickup_feedback.h"
#include "state/wallet.h"

namespace game {

void registerStateTypes(cm::TypeRegistry& types) {
    types.add<Money>("Money");
    types.add<Money_kanchox>("Money_kanchox");
    // A separate type from "Money", told apart by case alone.
    types.add<money>("money");
    types.add<PickupSparkle>("PickupSparkle");
    types.add<BalanceGain>("BalanceGain");
    types.addStatic("Money.money", &Money::money);
    types.addStatic("Money.diamond", &Money::diamond);
    types.addStatic("Money.stars", &Money::stars);
}

}  // namespace game
