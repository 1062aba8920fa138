/*
 * Charges the wallet for a spin and raises the wheel's request, then moves pending winnings into
 * the balances when claimed. The claim controls show while either amount is above zero.
 */
#include "economy/fortune.h"

#include "economy/prize_wheel.h"
#include "services/advertising.h"
#include "state/wallet.h"

namespace game {

void fortune::onEveryFrame() {
    diam = addDiamond;
    Coin = addCoin;
    bool pending = addDiamond > 0 || addCoin > 0;
    claim->setActive(pending);
    claim3x->setActive(pending);
}

void fortune::Claim() {
    if (Ad::ad) Ad::ad->AdGoogle();
    payOut(1);
}

// The triple grant does not wait for the video, nor depend on it being shown or watched.
void fortune::Claim3x() {
    if (Ad::ad) Ad::ad->Ad_NoSkip_Unity();
    payOut(3);
}

void fortune::Spin300Coin() {
    // A balance of exactly 300 is enough; below that, nothing happens.
    if (Money::money < coinSpinPrice) return;
    if (Ad::ad) Ad::ad->AdGoogle();
    Money::money -= coinSpinPrice;
    SpinWheel::spin = 1;
}

void fortune::SpinDiamond() {
    if (Money::diamond < diamondSpinPrice) return;
    if (Ad::ad) Ad::ad->AdGoogle();
    Money::diamond -= diamondSpinPrice;
    SpinWheel::spin = 1;
}

void fortune::payOut(int times) {
    // Widening before the multiplication keeps a tripled prize from overflowing int. Zeroing the
    // amounts afterwards makes a second claim pay nothing.
    addToBalance(Money::money, static_cast<long long>(times) * addCoin);
    addToBalance(Money::diamond, static_cast<long long>(times) * addDiamond);
    addCoin = 0;
    addDiamond = 0;
}

}  // namespace game
