// The prize wheel: the spin start, the eased turn to the exact segment, the prize grant and the
// spin requests that arrive while it turns.
#include "economy/prize_wheel.h"

#include <cmath>

#include "fixture.h"

namespace economy_test {
namespace {

using game::SpinWheel;

// A seed under which the wheel's first picks are `randomTime` and `itemNumber` (the spin start
// draws the turns first, then the segment).
uint64_t seedFor(int randomTime, int itemNumber, int segments) {
    // A fresh generator for each candidate seed repeats the two draws the wheel makes once
    // engine.random holds that seed. Both draws come from one stream, so their order and bounds
    // must match the spin start; swapping them would yield a different pair for the same seed.
    for (uint64_t seed = 1; seed < 100000; ++seed) {
        cm::Random r(seed);
        int t = r.range(1, 4);
        int i = r.range(0, segments);
        if (t == randomTime && i == itemNumber) return seed;
    }
    // The failure is recorded but the test runs on with seed 0, so the checks that follow may fail
    // as well.
    ADD_FAILURE() << "no seed gives " << randomTime << ", " << itemNumber;
    return 0;
}

// The wheel is driven through the static SpinWheel::spin, which is shared between wheels: a test
// sets it to 1 and the next frame takes the request. The helpers read the `wheel` pointer, so
// tests that make their own object must point it there first.
struct WheelFixture : EconomyFixture {
    SpinWheel* wheel = nullptr;
    cm::SceneObject* spinButton = nullptr;

    // Prizes, curves and button are filled in before frame(), because the wheel's start runs in
    // that frame. The start also clears SpinWheel::spin, so a request has to be made after build()
    // returns.
    SpinWheel& build(std::vector<int> prize, std::vector<cm::ResponseCurve> curves = {cm::ResponseCurve::linear(0, 0, 1, 1)}) {
        spinButton = &make("SpinButton");
        auto& o = make("Wheel");
        wheel = &o.addComponent<SpinWheel>();
        wheel->prize = std::move(prize);
        wheel->animationCurves = std::move(curves);
        wheel->spinBtn = spinButton;
        frame();
        return *wheel;
    }
    float angle() const { return wheel->transform().eulerAngles().z; }
    // Runs frames until the wheel stops; returns the frames run.
    int runUntilIdle(float dt) {
        // The limit ends the loop when a wheel never stops, so that the test fails on its checks
        // instead of hanging.
        int n = 0;
        while (wheel->isSpinning() && n < 10000) {
            frame(dt);
            ++n;
        }
        return n;
    }
};

// The turn is 2 x 360 + 5 x (360 / 12) = 870 degrees, and 870 - 720 leaves the wheel at 150. At 5
// seconds a turn this takes 10 seconds.
TEST_F(WheelFixture, SpinOfTwoTurnsToSegmentFiveTurns870DegreesOverTenSecondsAndStopsAt150) {
    engine.random.seed(seedFor(2, 5, 12));
    build({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    ASSERT_NEAR(angle(), 0, 1e-6);
    SpinWheel::spin = 1;
    const float dt = 0.25f;   // exact in binary, so ten seconds are exactly 40 frames
    frame(dt);
    ASSERT_TRUE(wheel->isSpinning());
    EXPECT_EQ(SpinWheel::spin, 0);
    // The clock is read after the start frame, which sets the angle for elapsed 0, so that frame
    // counts neither towards the 40 frames nor towards the 10 seconds.
    double started = engine.time();
    float swept = 0, last = angle();
    int frames = 0;
    while (wheel->isSpinning() && frames < 100) {
        frame(dt);
        ++frames;
        float now = angle();
        // Adding 360 before the modulo keeps the step right when the angle wraps. Each frame turns
        // 870 / 40 = 21.75 degrees: after 16 frames the wheel stands at 348, then at 9.75, and
        // 9.75 - 348 + 360 gives 21.75 again. This holds as long as one frame turns less than a
        // full circle.
        swept += std::fmod(now - last + 360.0f, 360.0f);   // forward turn since the last frame
        last = now;
    }
    EXPECT_EQ(frames, 40);
    EXPECT_NEAR(engine.time() - started, 10.0, 1e-6);
    EXPECT_NEAR(swept, 870, 1e-2);
    EXPECT_NEAR(angle(), 150, 1e-3);
    EXPECT_EQ(SpinWheel::winnerNumber, 6);   // prize[5]
    EXPECT_TRUE(engine.log.contains("Prize: 6"));
    EXPECT_TRUE(engine.log.contains("Animation Curve No. : 0"));
}

TEST_F(WheelFixture, HalfwayThroughALinearSpinTheWheelIsHalfwayRound) {
    engine.random.seed(seedFor(1, 3, 12));   // 5 seconds, 360 + 90 degrees
    build({4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4});
    SpinWheel::spin = 1;
    frame(0.25f);   // the start sets the angle for elapsed 0
    for (int i = 0; i < 10; ++i) frame(0.25f);   // elapsed 2.5 s when set
    EXPECT_NEAR(angle(), 225, 1e-2);   // 450 x 0.5
}

TEST_F(WheelFixture, FinalAngleIsExactEvenWhenTheCurveStopsShort) {
    engine.random.seed(seedFor(3, 7, 12));
    // The curve stays at 0.5, so easing alone would leave the wheel halfway through 3 x 360 + 7 x
    // 30 = 1290 degrees, at 645 - 360 = 285. Resting at 210 needs the final angle to be set apart
    // from the curve.
    build(std::vector<int>(12, 4), {cm::ResponseCurve::constant(0, 1, 0.5f)});
    SpinWheel::spin = 1;
    frame(1.0f / 60.0f);
    runUntilIdle(1.0f / 60.0f);
    EXPECT_NEAR(angle(), 210, 1e-3);
}

TEST_F(WheelFixture, WheelEndsOnItsSegmentWhateverItsStartAngle) {
    engine.random.seed(seedFor(2, 5, 12));
    build(std::vector<int>(12, 4));
    // The angle is changed before the request, so the spin start finds the wheel at 200. The
    // target stays 870, which shortens the turn but not the resting place.
    wheel->transform().setEulerAngles({0, 0, 200});
    SpinWheel::spin = 1;
    frame(0.25f);
    float swept = 0, last = angle();
    while (wheel->isSpinning()) {
        frame(0.25f);
        float now = angle();
        swept += std::fmod(now - last + 360.0f, 360.0f);
        last = now;
    }
    EXPECT_NEAR(swept, 670, 1e-2);   // 870 less the 200 it stood at
    EXPECT_NEAR(angle(), 150, 1e-3);
}

// The resting angle is itemNumber times the width with its fraction dropped: for 7 segments 360 /
// 7 becomes 51, so segment 6 rests at 306 and not at 308.57.
struct WidthCase {
    int segments;
    int itemNumber;
    float restsAt;
};
// Segment width is 360 / segments in whole degrees.
const WidthCase kWidths[] = {{12, 1, 30}, {7, 1, 51}, {7, 6, 306}, {5, 4, 288}, {11, 10, 320}};

TEST_F(WheelFixture, SegmentWidthIsAWholeNumberOfDegrees) {
    for (const WidthCase& c : kWidths) {
        SCOPED_TRACE(c.segments);
        engine.random.seed(seedFor(1, c.itemNumber, c.segments));
        auto& o = make("Wheel" + std::to_string(c.segments));
        auto& w = o.addComponent<SpinWheel>();
        w.prize.assign(static_cast<size_t>(c.segments), 4);
        w.animationCurves = {cm::ResponseCurve::linear(0, 0, 1, 1)};
        // angle() and runUntilIdle() follow this pointer, so it moves to the new wheel in each
        // round.
        wheel = &w;
        frame();
        SpinWheel::spin = 1;
        frame();
        ASSERT_TRUE(w.isSpinning());
        runUntilIdle(1.0f / 60.0f);
        EXPECT_NEAR(angle(), c.restsAt, 1e-3);
        // The request flag is static, so a wheel left alive could take the next round's request.
        // It is destroyed, and a frame run, before another is made.
        engine.destroy(o);
        frame();
    }
}

// The expected state after one spin: what was added to the coin and diamond counters, and whether
// SpinWheel::spin was left at 1 for a free spin.
struct GrantCase {
    int code;
    int coins;
    int diamonds;
    bool spinsAgain;
};
// Codes 1 to 12 have a prize; 0, 13 and -2 lie on either side of that range and must grant
// nothing.
const GrantCase kGrants[] = {
    {1, 0, 10, false},    {2, 0, 0, true},     {3, 20000, 0, false}, {4, 200, 0, false},
    {5, 0, 100, false},   {6, 0, 0, true},     {7, 0, 250, false},   {8, 10000, 0, false},
    {9, 1000, 0, false},  {10, 0, 100, false}, {11, 200, 0, false},  {12, 5000, 0, false},
    {0, 0, 0, false},     {13, 0, 0, false},   {-2, 0, 0, false},
};

TEST_F(WheelFixture, EachPrizeCodeGrantsItsPrizeAndOthersNothing) {
    for (const GrantCase& c : kGrants) {
        SCOPED_TRACE(c.code);
        // The counters and the spin flag are static and would carry over from the previous code; a
        // spin-again prize, for one, leaves the flag at 1. The log is cleared for the same reason,
        // as the prize line is counted below.
        resetStatics();
        engine.log.clear();
        auto& o = make("Wheel" + std::to_string(c.code));
        auto& w = o.addComponent<SpinWheel>();
        w.prize = {c.code};   // one segment: every spin wins it
        w.animationCurves = {cm::ResponseCurve::linear(0, 0, 1, 1)};
        wheel = &w;
        frame();
        SpinWheel::spin = 1;
        frame();
        runUntilIdle(0.1f);
        EXPECT_EQ(engine.log.count("Prize: " + std::to_string(c.code)), 1);
        EXPECT_EQ(SpinWheel::winnerNumber, c.code);
        EXPECT_EQ(game::fortune::addCoin, c.coins);
        EXPECT_EQ(game::fortune::addDiamond, c.diamonds);
        // This is read before another frame runs, since that frame would take the free spin and
        // put the flag back to 0.
        EXPECT_EQ(SpinWheel::spin, c.spinsAgain ? 1 : 0);
        // A known code is granted once; an unknown one stays "to be granted" for ever.
        EXPECT_EQ(SpinWheel::b, c.code < 1 || c.code > 12);
        // Prizes go into the fortune counters and leave the money balance alone.
        EXPECT_EQ(game::Money::money, 0);
        engine.destroy(o);
        frame();
    }
}

// With a single segment the random draws don't matter: each spin wins code 4, worth 200 coins, so
// three spins add up to 600.
TEST_F(WheelFixture, PrizesAccumulateAcrossSpins) {
    build({4});
    for (int i = 0; i < 3; ++i) {
        SpinWheel::spin = 1;
        frame();
        runUntilIdle(0.1f);
    }
    EXPECT_EQ(game::fortune::addCoin, 600);
}

TEST_F(WheelFixture, SpinAgainPrizeStartsTheNextSpinOnTheNextFrameForFree) {
    build({2});
    // A balance above zero makes a charge for the free spin visible at the end.
    game::Money::money = 1000;
    SpinWheel::spin = 1;
    frame();
    runUntilIdle(0.1f);
    EXPECT_FALSE(wheel->isSpinning());
    EXPECT_EQ(SpinWheel::spin, 1);
    frame(0.1f);
    EXPECT_TRUE(wheel->isSpinning());
    EXPECT_EQ(SpinWheel::spin, 0);
    // This line is logged when a spin starts, so two of them mean the paid-for start and the free
    // one.
    EXPECT_EQ(engine.log.count("Animation Curve No. : 0"), 2);
    EXPECT_EQ(game::Money::money, 1000);
}

// The request is a flag and not a counter: setting it to 1 twice during a spin still leaves one
// request, so two spins at 200 coins give 400.
TEST_F(WheelFixture, TwoRequestsDuringOneSpinGiveOneFurtherSpin) {
    build({4});
    SpinWheel::spin = 1;
    frame();
    frame(0.5f);
    SpinWheel::spin = 1;
    frame(0.5f);
    SpinWheel::spin = 1;
    ASSERT_TRUE(wheel->isSpinning());
    runUntilIdle(0.1f);
    frame(0.1f);   // the waiting request starts the second spin
    ASSERT_TRUE(wheel->isSpinning());
    runUntilIdle(0.1f);
    // A third spin would start within these extra frames if the second request had been queued.
    frames(5, 0.1f);
    EXPECT_FALSE(wheel->isSpinning());
    EXPECT_EQ(engine.log.count("Prize: 4"), 2);
    EXPECT_EQ(game::fortune::addCoin, 400);
}

TEST_F(WheelFixture, FreeSpinControlRequestsASpinAndHidesItself) {
    build({4});
    // The control sets the same static flag as the other tests do, after build() has run the start
    // that would have cleared it.
    wheel->spinnnnning();
    EXPECT_EQ(SpinWheel::spin, 1);
    EXPECT_FALSE(spinButton->activeSelf());
    frame();
    EXPECT_TRUE(wheel->isSpinning());
}

TEST_F(WheelFixture, StartClearsAnEarlierRequest) {
    SpinWheel::spin = 1;
    build({4});
    EXPECT_EQ(SpinWheel::spin, 0);
    EXPECT_FALSE(wheel->isSpinning());
}

// The missing prizes are reported once at the start, and a later request starts no spin.
TEST_F(WheelFixture, WheelWithoutSegmentsReportsItAndNeverSpins) {
    build({});
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 1);
    SpinWheel::spin = 1;
    frames(3);
    EXPECT_FALSE(wheel->isSpinning());
}

// With no curve to follow, the wheel logs an error and falls back to an even turn, with the same
// figures as a linear curve: 225 degrees halfway through 450, then 450 - 360 = 90 at rest.
TEST_F(WheelFixture, WheelWithoutCurvesTurnsEvenlyToItsSegment) {
    engine.random.seed(seedFor(1, 3, 12));
    build(std::vector<int>(12, 4), {});
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 1);
    SpinWheel::spin = 1;
    frame(0.25f);
    for (int i = 0; i < 10; ++i) frame(0.25f);
    EXPECT_NEAR(angle(), 225, 1e-2);
    runUntilIdle(0.25f);
    EXPECT_NEAR(angle(), 90, 1e-3);
}

}  // namespace
}  // namespace economy_test

namespace economy_test {
namespace {

// Closing the panel that holds the wheel stops its routine: the spin is settled at once.
TEST_F(WheelFixture, HidingTheWheelMidSpinSettlesTheSpinAndLeavesTheWheelUsable) {
    engine.random.seed(seedFor(3, 5, 12));
    auto& panel = make("Panel");
    // The objects are made by hand because build() gives them no parent, and here the panel must
    // be able to hide them.
    spinButton = &make("SpinButton", true, &panel);
    auto& o = make("Wheel", true, &panel);
    wheel = &o.addComponent<SpinWheel>();
    // Code 9 stands only at index 5, the seeded segment, so its 1000 coins show that the settled
    // spin kept the segment drawn at the start.
    wheel->prize = {4, 4, 4, 4, 4, 9, 4, 4, 4, 4, 4, 4};
    wheel->animationCurves = {cm::ResponseCurve::linear(0, 0, 1, 1)};
    frame();
    SpinWheel::spin = 1;
    frame(0.25f);
    frames(8, 0.25f);
    ASSERT_TRUE(wheel->isSpinning());
    // Hiding the panel settles the spin within this call: the checks below run with no frame in
    // between.
    panel.setActive(false);
    EXPECT_FALSE(wheel->isSpinning());
    EXPECT_EQ(engine.log.count("Prize: 9"), 1);
    EXPECT_EQ(game::fortune::addCoin, 1000);
    EXPECT_NEAR(angle(), 150, 1e-3);
    // Three turns last 15 seconds and 80 frames last 20, so the old routine would have had time to
    // finish, both while hidden and after the panel is shown again.
    frames(80, 0.25f);
    panel.setActive(true);
    frames(80, 0.25f);
    EXPECT_EQ(engine.log.count("Prize: 9"), 1);   // granted once, not again by the old routine
    EXPECT_NEAR(angle(), 150, 1e-3);
    EXPECT_EQ(game::fortune::addCoin, 1000);
    SpinWheel::spin = 1;
    frame(0.25f);
    EXPECT_TRUE(wheel->isSpinning());
}

// Shown again within the same frame, before the routine's next step: still one prize.
TEST_F(WheelFixture, HidingAndShowingInOneFrameGrantsOnce) {
    auto& panel = make("Panel");
    spinButton = &make("SpinButton", true, &panel);
    auto& o = make("Wheel", true, &panel);
    wheel = &o.addComponent<SpinWheel>();
    wheel->prize = {4};
    wheel->animationCurves = {cm::ResponseCurve::linear(0, 0, 1, 1)};
    frame();
    SpinWheel::spin = 1;
    frame(0.25f);
    panel.setActive(false);
    panel.setActive(true);
    // These 25 seconds outlast a spin of three turns (15 seconds), so a routine that survived the
    // hiding would have granted a second 200 coins.
    frames(100, 0.25f);
    EXPECT_EQ(engine.log.count("Prize: 4"), 1);
    EXPECT_EQ(game::fortune::addCoin, 200);
}

}  // namespace
}  // namespace economy_test
