#pragma once
// The wallet and the balance display. Coins, diamonds and stars are the shared statics of Money;
// any component adds to or takes from them directly, and the wallet stores them every frame.

#include <climits>

#include "platform/core/component.h"
#include "platform/ui/ui.h"

namespace game {

// Every balance grows through here (coin and diamond pickups, mission rewards, prize payouts and
// the pending prizes of the wheel): the sum stops at the int maximum instead of wrapping a
// balance near the limit into a negative one. Spending needs no guard: every purchase tests the
// balance first, so balances never go below 0 through the game's own operations.
inline void addToBalance(int& balance, long long amount) {
    long long sum = static_cast<long long>(balance) + amount;
    balance = sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

// The wallet: loads the balances when created, stores and flushes them every frame.
class Money : public cm::Component {
public:
    static inline int money = 0;
    static inline int diamond = 0;
    static inline int stars = 0;

    void onCreated() override;
    void onEveryFrame() override;

    static void registerType(cm::TypeRegistration<Money>& type) { (void)type; }
};

// The balance display on a canvas: copies the balances into its labels every frame.
class Money_kanchox : public cm::Component {
public:
    int voski = 0;
    int adamand = 0;
    int astx = 0;
    cm::Ref<cm::TextLabel> VoskiTxt;
    cm::Ref<cm::TextLabel> AdamandTxt;
    cm::Ref<cm::TextLabel> AstxTxt;
    cm::Ref<cm::TextLabel> VoskiTxt1;

    void onEveryFrame() override;

    static void registerType(cm::TypeRegistration<Money_kanchox>& type) {
        type.field("voski", &Money_kanchox::voski)
            .field("adamand", &Money_kanchox::adamand)
            .field("astx", &Money_kanchox::astx)
            .field("VoskiTxt", &Money_kanchox::VoskiTxt)
            .field("AdamandTxt", &Money_kanchox::AdamandTxt)
            .field("AstxTxt", &Money_kanchox::AstxTxt)
            .field("VoskiTxt1", &Money_kanchox::VoskiTxt1);
    }
};

// Scenes carry it; it has a number and no behaviour (kept as designed).
class money : public cm::Component {
public:
    int pox = 0;

    static void registerType(cm::TypeRegistration<money>& type) { type.field("pox", &money::pox); }
};

}  // namespace game
