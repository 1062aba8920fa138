// The fortune panel: claims once or three times over, the two paid spins with their price tests,
// the adverts each operation requests, and the claim controls following the pending prizes.
#include "economy/fortune.h"
#include "economy/prize_readout.h"

#include "fixture.h"

namespace economy_test {
namespace {

using game::fortune;

// The three pointers stay null until build runs or the test fills them itself; the objects belong
// to the engine.
struct FortuneFixture : EconomyFixture {
    fortune* panel = nullptr;
    cm::SceneObject* claim = nullptr;
    cm::SceneObject* claim3x = nullptr;

    // The claim controls are wired before the closing frame, so the panel already has them when it
    // starts. With nothing pending, that frame leaves both hidden.
    void build() {
        installAdvertGateway();
        claim = &make("Claim");
        claim3x = &make("Claim3x");
        panel = &make("FortunePanel").addComponent<fortune>();
        panel->claim = claim;
        panel->claim3x = claim3x;
        frame();
    }
};

// The coin and diamond figures are what a claim adds to the balance, not the balance after it. The
// last two are the shows expected of each kind of advert.
struct ClaimCase {
    const char* name;
    void (*op)(fortune&);   // a plain function: the sanitizer build misreads member pointers in tables
    int coinsAdded;
    int diamondsAdded;
    int interstitials;
    int rewardedVideos;
};
// Both rows start from 200 coins and 10 diamonds pending: 3 x 200 = 600 and 3 x 10 = 30 for the
// triple claim. They also differ in the advert, an interstitial for the single claim and a
// rewarded video for the triple one.
const ClaimCase kClaims[] = {
    {"Claim pays what is pending", [](fortune& f) { f.Claim(); }, 200, 10, 1, 0},
    {"Claim3x pays three times over", [](fortune& f) { f.Claim3x(); }, 600, 30, 0, 1},
};

TEST_F(FortuneFixture, ClaimsPayThePendingPrizeOnceOrThreeTimes) {
    build();
    for (const ClaimCase& c : kClaims) {
        SCOPED_TRACE(c.name);
        // A balance that is not zero tells adding from overwriting: the single claim must end at
        // 50 + 200 = 250 coins and 5 + 10 = 15 diamonds.
        game::Money::money = 50;
        game::Money::diamond = 5;
        game::fortune::addCoin = 200;   // the wheel won 200 coins, then 10 diamonds
        game::fortune::addDiamond = 10;
        // Loaded again for each row, because the row before may have used the interstitial up.
        interstitials->setInterstitialLoaded(true);
        interstitials->clearCalls();
        videos->clearCalls();
        c.op(*panel);
        EXPECT_EQ(game::Money::money, 50 + c.coinsAdded);
        EXPECT_EQ(game::Money::diamond, 5 + c.diamondsAdded);
        // Both pending amounts must drop to zero within the call itself, or a second press would
        // pay the same prize again.
        EXPECT_EQ(game::fortune::addCoin, 0);
        EXPECT_EQ(game::fortune::addDiamond, 0);
        EXPECT_EQ(interstitialShows(), c.interstitials);
        EXPECT_EQ(rewardedVideoShows(), c.rewardedVideos);
        EXPECT_EQ(defaultVideoShows(), 0);
    }
}

// The player is not made to lose the tripling for want of a video: 3 x 1000 = 3000 coins are paid
// at once. The interstitial is still loaded here, so a total of zero shows also means that it is
// not used as a substitute.
TEST_F(FortuneFixture, TripleClaimGrantsWhenNoVideoIsReady) {
    build();
    videos->setReady("rewardedVideo", false);
    game::fortune::addCoin = 1000;
    panel->Claim3x();
    EXPECT_EQ(game::Money::money, 3000);
    EXPECT_EQ(advertShows(), 0);
}

// The set-up is written out because build would install the gateway. Ad::ad therefore stays null,
// as resetStatics left it, and the claim has to pay without it.
TEST_F(FortuneFixture, ClaimWorksWithoutAnAdvertGateway) {
    claim = &make("Claim");
    claim3x = &make("Claim3x");
    panel = &make("FortunePanel").addComponent<fortune>();
    panel->claim = claim;
    panel->claim3x = claim3x;
    frame();
    game::fortune::addDiamond = 7;
    panel->Claim();
    EXPECT_EQ(game::Money::diamond, 7);
}

// The balances are absolute here, before and after the press, unlike the added amounts in
// ClaimCase.
struct SpinCase {
    const char* name;
    void (*op)(fortune&);   // a plain function: the sanitizer build misreads member pointers in tables
    int coins;
    int diamonds;
    bool spins;
    int coinsAfter;
    int diamondsAfter;
};
// The rows stand on both sides of each price: 299 coins are refused, 300 leave 0, and 1000 leave
// 1000 - 300 = 700. The row with 5000 coins and no diamond shows that coins cannot pay for a
// diamond spin.
const SpinCase kSpins[] = {
    {"coin spin with 299 coins does nothing", [](fortune& f) { f.Spin300Coin(); }, 299, 5, false, 299, 5},
    {"coin spin with 300 coins leaves 0", [](fortune& f) { f.Spin300Coin(); }, 300, 5, true, 0, 5},
    {"coin spin with 1000 coins leaves 700", [](fortune& f) { f.Spin300Coin(); }, 1000, 0, true, 700, 0},
    {"diamond spin with no diamond does nothing", [](fortune& f) { f.SpinDiamond(); }, 5000, 0, false, 5000, 0},
    {"diamond spin with 1 diamond leaves 0", [](fortune& f) { f.SpinDiamond(); }, 0, 1, true, 0, 0},
};

TEST_F(FortuneFixture, PaidSpinsChargeAndRequestOnlyWhenAffordable) {
    build();
    for (const SpinCase& c : kSpins) {
        SCOPED_TRACE(c.name);
        // An affordable row leaves spin at 1, and there is no wheel in this test to take it back,
        // so each row must clear it.
        game::SpinWheel::spin = 0;
        game::Money::money = c.coins;
        game::Money::diamond = c.diamonds;
        interstitials->setInterstitialLoaded(true);
        interstitials->clearCalls();
        videos->clearCalls();
        c.op(*panel);
        EXPECT_EQ(game::Money::money, c.coinsAfter);
        EXPECT_EQ(game::Money::diamond, c.diamondsAfter);
        EXPECT_EQ(game::SpinWheel::spin, c.spins ? 1 : 0);
        EXPECT_EQ(interstitialShows(), c.spins ? 1 : 0);
        EXPECT_EQ(advertShows(), c.spins ? 1 : 0);
        if (!c.spins) {   // not even asked: the networks saw no call at all
            EXPECT_TRUE(interstitials->calls.empty());
            EXPECT_TRUE(videos->calls.empty());
        }
    }
}

// spin is a request that is set, not a counter: two presses take 600 - 300 - 300 = 0 coins but
// leave it at 1. A caller that wants to charge once has to block the second press itself.
TEST_F(FortuneFixture, PayingTwiceDuringOneTurnCostsTwice) {
    build();
    game::Money::money = 600;
    panel->Spin300Coin();
    panel->Spin300Coin();
    EXPECT_EQ(game::Money::money, 0);
    EXPECT_EQ(game::SpinWheel::spin, 1);
}

struct PendingCase {
    int coins;
    int diamonds;
    bool shown;
};
// Either amount alone is enough to show the controls. The row with -5 coins fixes the test as
// "greater than zero": a check for "not zero" would show them.
const PendingCase kPending[] = {{0, 0, false}, {200, 0, true}, {0, 10, true}, {5000, 250, true}, {-5, 0, false}};

TEST_F(FortuneFixture, ClaimControlsAreShownExactlyWhileAPrizeIsPending) {
    build();
    for (const PendingCase& c : kPending) {
        SCOPED_TRACE(c.coins);
        game::fortune::addCoin = c.coins;
        game::fortune::addDiamond = c.diamonds;
        // The panel copies the pending amounts into Coin and diam and switches the controls during
        // a frame, so nothing is visible before one has run.
        frame();
        EXPECT_EQ(claim->activeSelf(), c.shown);
        EXPECT_EQ(claim3x->activeSelf(), c.shown);
        EXPECT_EQ(panel->Coin, c.coins);
        EXPECT_EQ(panel->diam, c.diamonds);
    }
    game::fortune::addCoin = 200;
    frame();
    panel->Claim();
    frame();
    EXPECT_FALSE(claim->activeSelf());   // gone the frame after the claim
}

// The wheel and the panel together: a spin-again prize alone keeps the claim controls hidden.
TEST_F(FortuneFixture, SpinAgainPrizeLeavesTheClaimControlsHidden) {
    build();
    auto& w = make("Wheel").addComponent<game::SpinWheel>();
    // With 6 as the sole prize, every draw ends in spin-again. spin is set just once below, so a
    // second "Prize: 6" in the log proves that the wheel began the next turn by itself.
    w.prize = {6};
    w.animationCurves = {cm::ResponseCurve::linear(0, 0, 1, 1)};
    frame();
    game::SpinWheel::spin = 1;
    for (int i = 0; i < 400; ++i) {   // 40 s: at least two spins of at most 15 s
        frame(0.1f);
        EXPECT_FALSE(claim->activeSelf());
    }
    EXPECT_GE(engine.log.count("Prize: 6"), 2);
    EXPECT_EQ(game::fortune::addCoin + game::fortune::addDiamond, 0);
}


// What the panel says the wheel has won, beside the claim controls.
struct WordsCase {
    int coins, diamonds;
    const char* words;
};
// An amount of zero is left out together with its "and", and an amount of 1 takes the singular:
// {1, 1} reads "1 coin and 1 diamond".
const WordsCase kWords[] = {
    {0, 0, ""}, {200, 0, "You won 200 coins"}, {0, 10, "You won 10 diamonds"}, {1, 1, "You won 1 coin and 1 diamond"},
    {20200, 110, "You won 20200 coins and 110 diamonds"},
};

// words depends on its two arguments alone, so this test needs no engine and no fixture.
TEST(PrizeReadout, SaysWhatIsWonInWords) {
    for (const WordsCase& c : kWords) EXPECT_EQ(game::PrizeReadout::words(c.coins, c.diamonds), c.words);
}

TEST_F(FortuneFixture, TheReadoutShowsWhileAPrizeWaitsAndGoesWithTheClaim) {
    build();
    cm::SceneObject& won = make("Won");
    auto& label = won.addComponent<cm::TextLabel>();
    won.setActive(false);
    // The readout sits on the panel's object and reaches Won through the label. It can therefore
    // bring Won back after hiding it, without living on the object it hides.
    auto& readout = panel->object().addComponent<game::PrizeReadout>();
    readout.text = &label;
    game::fortune::addCoin = 0;
    game::fortune::addDiamond = 0;
    frame();
    EXPECT_FALSE(won.activeSelf());
    game::fortune::addCoin = 200;
    frame();
    EXPECT_TRUE(won.activeSelf());
    EXPECT_EQ(label.text, "You won 200 coins");
    // A second prize joins one that is still waiting: the 200 coins have not been claimed, so the
    // text must grow to name both while it stays shown.
    game::fortune::addDiamond = 10;
    frame();
    EXPECT_EQ(label.text, "You won 200 coins and 10 diamonds");
    panel->Claim();
    // Claim only empties the pending amounts; the readout notices on the next frame.
    frame();
    EXPECT_FALSE(won.activeSelf());
}

}  // namespace
}  // namespace economy_test
