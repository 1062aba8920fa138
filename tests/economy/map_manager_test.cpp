// The map manager: the opening and the rating suggestion on their clock, the car-shop button and
// panel, the skill bar bought level by level, the nitro control and the shop reached from pause.
#include "economy/map_manager.h"

#include "fixture.h"
#include "services/links.h"

namespace economy_test {
namespace {

using game::manager;

// The object pointers have no value until build runs, so no test may use them earlier. A test may
// call build again after destroying the objects, which points them all at the new ones.
struct ManagerFixture : EconomyFixture {
    manager* m = nullptr;
    cm::SceneObject *firstAnim, *startPanel, *nos, *hrapurox, *ratePanel, *button, *shopPanel, *pauseShop, *anim;
    cm::SceneObject* marks[5];

    // Objects as the city sets them up: the opening panels hidden, the nitro control shown.
    void build(int marksShown = 0) {
        firstAnim = &make("FirstAnim", false);
        startPanel = &make("StartAnimPanel", false);
        nos = &make("Nos", true);
        hrapurox = &make("Hrapurox");
        ratePanel = &make("RatePanel", false);
        button = &make("CarShopButton", false);
        shopPanel = &make("CarShopPanel", false);
        pauseShop = &make("PauseShop", false);
        anim = &make("Anim");
        auto& bar = make("SkillBar");
        // The first marksShown marks are active: build(2) shows marks 0 and 1 and hides 2 to 4.
        for (int i = 0; i < 5; ++i) marks[i] = &make("Mark" + std::to_string(i), i < marksShown, &bar);
        m = &make("Manager").addComponent<manager>();
        // All references are set before any frame runs, so the manager finds them when it starts.
        m->FirstAnim = firstAnim;
        m->StartAnimPanel = startPanel;
        m->nos = nos;
        m->hrapurox = hrapurox;
        m->RatePanel = ratePanel;
        m->CarShopButton = button;
        m->CarShopPanel = shopPanel;
        m->FroumPauseToShop = pauseShop;
        m->anim = anim;
        for (auto* mark : marks) m->done.push_back(mark);
    }
    // Tells how many marks are shown but not which; tests that care about the order also check the
    // lowest marks one by one.
    int marksShown() const {
        int n = 0;
        for (auto* mark : marks) n += mark->activeSelf() ? 1 : 0;
        return n;
    }
};

TEST_F(ManagerFixture, FreshInstallationOpeningFollowsItsClock) {
    build();
    // A quarter of a second is exact in binary, so the elapsed time lands on 2, 3, 7 and 27
    // without rounding and the strict comparisons below hold on the very frame.
    const float dt = 0.25f;
    frame(dt);   // start
    // The clock is taken after the manager's first frame, since its delays count from its start.
    // At 2.5 s both panels are expected: the opening panel goes at 3 and the rating panel came at
    // 2.
    double t0 = engine.time();
    EXPECT_TRUE(firstAnim->activeSelf());
    EXPECT_FALSE(nos->activeSelf());
    while (engine.time() - t0 < 30) {
        double elapsed = engine.time() - t0;
        SCOPED_TRACE(elapsed);
        EXPECT_EQ(startPanel->activeSelf(), elapsed < 3);
        EXPECT_EQ(ratePanel->activeSelf(), elapsed >= 2 && elapsed < 7);
        // Looked up by name, because the anim pointer may no longer be valid once the object is
        // gone.
        EXPECT_EQ(engine.find("Anim") != nullptr, elapsed < 27);
        EXPECT_TRUE(firstAnim->activeSelf());   // shown until something calls sttt
        frame(dt);
    }
}

TEST_F(ManagerFixture, SeenOpeningAndAnsweredRatingAreNotOfferedAgain) {
    // Both marks of an earlier visit are set before build, as the manager consults them from its
    // first frame on.
    engine.preferences.setInt("startanimmanager", 1);
    game::rate::alreadyRated = 1;
    build();
    frame();
    EXPECT_EQ(m->startAnimManager, 1);
    EXPECT_TRUE(startPanel->activeSelf());
    // 12 x 60 frames of 1/60 s make 12 s, well past the stretch from 2 to 7 s in which the rating
    // panel would otherwise be shown.
    for (int i = 0; i < 12 * 60; ++i) {
        frame();
        ASSERT_FALSE(ratePanel->activeSelf());
        ASSERT_FALSE(firstAnim->activeSelf());
    }
}

// sttt writes the field and the stored value together; the stored one is what a later start reads
// to skip the first-visit animation.
TEST_F(ManagerFixture, FirstVisitIsStoredBySttt) {
    build();
    frame();
    m->sttt();
    EXPECT_EQ(m->startAnimManager, 1);
    EXPECT_EQ(engine.preferences.getInt("startanimmanager"), 1);
}

TEST_F(ManagerFixture, FivePurchasesFromFiveLevelsWorthFillTheBarAndASixthOnlyLogsDone) {
    build();
    frame();
    game::Money::money = 25000;
    for (int level = 1; level <= 5; ++level) {
        SCOPED_TRACE(level);
        // No frame runs between purchases, so the mark, the coins and the stored sum must all
        // change inside the call. After level 3 that is 25000 - 15000 = 10000 coins.
        m->DivingSkills();
        EXPECT_EQ(marksShown(), level);
        for (int i = 0; i < level; ++i) EXPECT_TRUE(marks[i]->activeSelf());
        EXPECT_EQ(game::Money::money, 25000 - 5000 * level);
        EXPECT_EQ(engine.preferences.getInt("money"), game::Money::money);   // stored at once
    }
    EXPECT_FALSE(engine.log.contains("Done"));
    // Enough for one more level, so the coins stay because the bar is full and not because they
    // are short.
    game::Money::money = 5000;
    m->DivingSkills();
    EXPECT_EQ(engine.log.count("Done"), 1);
    EXPECT_EQ(game::Money::money, 5000);
}

struct BarCase {
    int shownBefore;
    int coins;
    int shownAfter;
    int coinsAfter;
};
// The starting level is given only through the marks shown, which is where the manager must read
// it from. {2, 12000, 3, 7000} raises the third mark for 5000; a full bar takes nothing even from
// 99999 coins.
const BarCase kBar[] = {
    {0, 4999, 0, 4999}, {0, 5000, 1, 0}, {1, 5000, 2, 0}, {2, 12000, 3, 7000},
    {3, 5000, 4, 0},    {4, 5000, 5, 0}, {5, 99999, 5, 99999}, {3, 4999, 3, 4999},
};

TEST_F(ManagerFixture, EachPurchaseRaisesTheBarByOneMark) {
    for (const BarCase& c : kBar) {
        SCOPED_TRACE(c.shownBefore);
        SCOPED_TRACE(c.coins);
        // The last row's objects are removed, with a frame to let that finish, before build makes
        // new ones under the same names. The statics and the preferences carry over from row to
        // row.
        for (auto* o : engine.objects()) engine.destroy(*o);
        frame();
        build(c.shownBefore);
        frame();
        game::Money::money = c.coins;
        m->DivingSkills();
        EXPECT_EQ(marksShown(), c.shownAfter);
        for (int i = 0; i < c.shownAfter; ++i) EXPECT_TRUE(marks[i]->activeSelf());
        EXPECT_EQ(game::Money::money, c.coinsAfter);
    }
}

TEST_F(ManagerFixture, TooFewCoinsForASkillLevelStoresNothing) {
    build();
    frame();
    game::Money::money = 4999;
    m->DivingSkills();
    EXPECT_EQ(marksShown(), 0);
    // The default of -1 tells "never stored" from a stored 0.
    EXPECT_EQ(engine.preferences.getInt("money", -1), -1);
}

TEST_F(ManagerFixture, SkillBarWithTooFewMarksIsReported) {
    build();
    // No mark is shown yet, so the first purchase would need only mark 0, which exists. It is
    // refused all the same: the bar must be complete before any coin is taken.
    m->done.resize(3);
    frame();
    game::Money::money = 5000;
    m->DivingSkills();
    EXPECT_EQ(game::Money::money, 5000);
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 1);
}

TEST_F(ManagerFixture, SkillBarWithAnUnsetMarkIsReportedAndTakesNoCoins) {
    for (int missing = 0; missing < 5; ++missing) {
        SCOPED_TRACE(missing);
        for (auto* o : engine.objects()) engine.destroy(*o);
        frame();
        // Cleared so that a message from an earlier round cannot satisfy the check at the end.
        engine.log.clear();
        build();
        // Each place is emptied in turn. Even with mark 4 missing, the first level is refused,
        // although only mark 0 would be lit.
        m->done[static_cast<size_t>(missing)] = nullptr;
        frame();
        game::Money::money = 5000;
        m->DivingSkills();
        EXPECT_EQ(game::Money::money, 5000);
        EXPECT_EQ(engine.preferences.getInt("money", -1), -1);
        EXPECT_EQ(marksShown(), 0);
        EXPECT_TRUE(engine.log.contains("Manager (manager): done[" + std::to_string(missing) + "] is not set"));
    }
}

TEST_F(ManagerFixture, CarShopButtonFollowsTheZoneFlagEveryFrame) {
    build();
    frame();
    // The 2 shows that the button needs exactly 1, not just a value other than zero; the repeated
    // 1 shows that it stays on while the player remains in the zone.
    const int flags[] = {0, 1, 1, 0, 2, 1, 0};
    for (int cs : flags) {
        manager::CS = cs;
        frame();
        EXPECT_EQ(button->activeSelf(), cs == 1);
    }
    // Hidden outside the zone even with the panel open.
    manager::CS = 0;
    m->OpenShop();
    frame();
    EXPECT_FALSE(button->activeSelf());
    EXPECT_TRUE(shopPanel->activeSelf());
}

TEST_F(ManagerFixture, OpeningAndClosingTheShop) {
    installAdvertGateway();
    build();
    frame();
    m->OpenShop();
    // Read the flag against its name: it is true while the shop is open, and false makes the
    // manager hide the panel.
    EXPECT_TRUE(manager::closeShop);
    EXPECT_TRUE(shopPanel->activeSelf());
    EXPECT_EQ(interstitialShows(), 1);   // AdGoogle: the interstitial first
    frame();
    EXPECT_TRUE(shopPanel->activeSelf());
    // The interstitial is made available again, so its count staying at 1 shows that the video was
    // preferred and not merely the one left.
    interstitials->setInterstitialLoaded(true);
    m->CloseShop();
    EXPECT_FALSE(manager::closeShop);
    EXPECT_EQ(defaultVideoShows(), 1);   // AdUnity: the video first
    EXPECT_EQ(interstitialShows(), 1);
    EXPECT_TRUE(shopPanel->activeSelf());   // hidden by the next frame, not at once
    frame();
    EXPECT_FALSE(shopPanel->activeSelf());
    // A car bought elsewhere clears the flag: the panel is hidden on every frame after.
    m->OpenShop();
    manager::closeShop = false;
    frame();
    EXPECT_FALSE(shopPanel->activeSelf());
    // Shown by hand to prove that hiding is repeated on each frame, and does not happen just when
    // the flag changes.
    shopPanel->setActive(true);
    frame();
    EXPECT_FALSE(shopPanel->activeSelf());
}

TEST_F(ManagerFixture, RateGameOpensTheStorePageAndIsNotOfferedAgain) {
    game::Links::set("LinkOwnStorePage", "https://example.org/cobblemoor");
    build();
    frame(0.25f);
    // Ten quarter seconds after the first frame make 2.5 s, inside the time when the rating panel
    // is shown.
    for (int i = 0; i < 10; ++i) frame(0.25f);
    ASSERT_TRUE(ratePanel->activeSelf());
    m->RateGame();
    EXPECT_FALSE(ratePanel->activeSelf());
    EXPECT_EQ(game::rate::alreadyRated, 1);
    ASSERT_EQ(links->requested.size(), 1u);
    EXPECT_EQ(links->requested[0], "https://example.org/cobblemoor");
    // A later start of the map does not offer it.
    for (auto* o : engine.objects()) engine.destroy(*o);
    frame();
    build();
    // alreadyRated is a static, so it outlives the old manager and binds the new one. 40 x 0.25 =
    // 10 s covers the whole time in which the panel could appear.
    for (int i = 0; i < 40; ++i) {
        frame(0.25f);
        ASSERT_FALSE(ratePanel->activeSelf());
    }
}

TEST_F(ManagerFixture, NitroAndThePauseShop) {
    build();
    frame();
    // build made the control visible, so it was the manager's start that hid it.
    EXPECT_FALSE(nos->activeSelf());
    m->nosOn();
    EXPECT_TRUE(nos->activeSelf());
    // Hrapurox is looked for after a frame, while the nitro control and the pause shop are checked
    // straight after their calls.
    frame();
    EXPECT_EQ(engine.find("Hrapurox"), nullptr);
    m->OpenShopfromPause();
    EXPECT_TRUE(pauseShop->activeSelf());
    m->closeShopfromPause();
    EXPECT_FALSE(pauseShop->activeSelf());
}

}  // namespace
}  // namespace economy_test
