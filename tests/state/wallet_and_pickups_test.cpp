// The wallet, the balance display and the player's pickups, driven through the trigger callbacks.
#include <gtest/gtest.h>

#include "app/game_setup.h"
#include "economy/map_manager.h"
#include "missions/direction_missions.h"
#include "platform/audio/audio_source.h"
#include "player/pickups.h"
#include "state/wallet.h"

namespace {

using namespace cm;
using namespace game;

struct Volume : Component {};   // stands in for a trigger volume

// A small scene: a player with two sounds, driven by calling its trigger callbacks directly. The
// game keeps balances and zone flags in statics that outlive an engine, so the constructor resets
// those the tests read; a test that reads another static needs it reset here too, or it depends on
// the order of the tests.
struct Slice : ::testing::Test {
    Engine engine;
    ManCollider* player = nullptr;
    AudioSource* chime = nullptr;
    AudioSource* confirm = nullptr;

    Slice() {
        engine.log.echo = false;
        registerAllTypes(engine.types);
        // Preferences stay in memory, so no test reads or overwrites a save on disk.
        engine.preferences.openInMemory();
        Money::money = Money::diamond = Money::stars = 0;
        manager::CS = 0;
        C::Buttondirection0 = C::ButtonTime1 = C::boolik = false;
        C::Dc = C::TimerDc = 0;
        // Drops the reference to a timer that an earlier test may have published.
        Timer::tim.reset();
        auto& p = engine.createObject("Player");
        p.tag = "Player";
        chime = &engine.createObject("Chime", &p).addComponent<AudioSource>();
        confirm = &engine.createObject("Confirm", &p).addComponent<AudioSource>();
        player = &p.addComponent<ManCollider>();
        player->CeshReg = chime;
        player->confirm = confirm;
    }
    // The object is named after its tag, "Coin" giving "CoinVolume", so two coins share a name and
    // a find() that returns null shows that both are gone.
    Volume& volume(const std::string& tag) {
        auto& o = engine.createObject(tag + "Volume");
        o.tag = tag;
        return o.addComponent<Volume>();
    }
    void frame() { engine.runFrame(1 / 60.0f); }
};

TEST_F(Slice, TwoCoinsInOneFrameAndADiamond) {
    Volume& a = volume("Coin");
    Volume& b = volume("Coin");
    Volume& d = volume("Diamond");
    // No frame runs between the three calls, so each must pay by itself: 200 + 200 coins and 10
    // diamonds, with one chime apiece.
    player->onTriggerEnter(a);
    player->onTriggerEnter(b);
    player->onTriggerEnter(d);
    EXPECT_EQ(Money::money, 400);
    EXPECT_EQ(Money::diamond, 10);
    EXPECT_EQ(chime->playCount(), 3);
    EXPECT_EQ(confirm->playCount(), 0);
    EXPECT_TRUE(a.object().isDestroyed()) << "still readable this frame, removed at its end";
    frame();
    EXPECT_EQ(engine.find("CoinVolume"), nullptr);
    EXPECT_EQ(engine.find("DiamondVolume"), nullptr);
}

struct ZoneCase {
    const char* tag;
    bool* flag;
    int* counter;
};

TEST_F(Slice, ZonesRaiseAndLowerTheirFlags) {
    Volume& shop = volume("CarShop");
    player->onTriggerEnter(shop);
    EXPECT_EQ(manager::CS, 1);
    player->onTriggerLeave(shop);
    EXPECT_EQ(manager::CS, 0);

    const ZoneCase cases[] = {{"DirectionMission", &C::Buttondirection0, nullptr},
                              {"TimeMission1", &C::ButtonTime1, nullptr}};
    for (const auto& c : cases) {
        Volume& v = volume(c.tag);
        player->onTriggerEnter(v);
        EXPECT_TRUE(*c.flag) << c.tag;
        player->onTriggerLeave(v);
        EXPECT_FALSE(*c.flag) << c.tag;
        // A second leave without an enter tells setting the flag to false from toggling it, which
        // would raise it again.
        player->onTriggerLeave(v);
        EXPECT_FALSE(*c.flag) << "leaving again keeps it false: " << c.tag;
    }
}

TEST_F(Slice, OtherTagsChangeNothing) {
    // The lower-case "coin" shows that tags are compared with case, and "Player" is the tag of the
    // player itself.
    for (const char* tag : {"Untagged", "coin", "Player", ""}) {
        Volume& v = volume(tag);
        player->onTriggerEnter(v);
        player->onTriggerLeave(v);
        EXPECT_FALSE(v.object().isDestroyed()) << tag;
    }
    EXPECT_EQ(Money::money, 0);
    EXPECT_EQ(manager::CS, 0);
    EXPECT_EQ(chime->playCount() + confirm->playCount(), 0);
}

TEST_F(Slice, DarpasWithoutACountdownOnlyRemovesTheGate) {
    Volume& gate = volume("darpas");
    // No Timer exists here and the constructor left C::boolik false, so the gate has neither a
    // clock to add to nor a trial to count.
    player->onTriggerEnter(gate);
    EXPECT_TRUE(gate.object().isDestroyed());
    EXPECT_EQ(C::TimerDc, 0);
    EXPECT_EQ(confirm->playCount(), 0);
    EXPECT_EQ(engine.log.countLevel(LogLevel::Error), 0);
}

TEST_F(Slice, DarpasIsTestedTwice) {
    auto& clock = engine.createObject("Clock").addComponent<Timer>();
    frame();   // the timer publishes itself when it starts
    ASSERT_EQ(Timer::tim.get(), &clock);
    // Set after the frame, so that the frame cannot change it. No frame follows, which keeps the
    // sums exact: 20 + 5 + 5 = 30, then 30 + 5 = 35 once C::boolik is false.
    clock.time = 20;
    C::boolik = true;
    player->onTriggerEnter(volume("darpas"));
    EXPECT_EQ(C::TimerDc, 1);
    EXPECT_FLOAT_EQ(clock.time, 30) << "5 for the running trial plus 5 for every gate";
    EXPECT_EQ(confirm->playCount(), 1);
    C::boolik = false;
    player->onTriggerEnter(volume("darpas"));
    EXPECT_EQ(C::TimerDc, 1);
    EXPECT_FLOAT_EQ(clock.time, 35);
    EXPECT_EQ(confirm->playCount(), 1);
}

TEST_F(Slice, DirectionCheckpointCounts) {
    player->onTriggerEnter(volume("direction"));
    EXPECT_EQ(C::Dc, 1);
    EXPECT_EQ(confirm->playCount(), 1);
}

TEST_F(Slice, WalletLoadsWhenCreatedStoresEveryFrameAndTheDisplayFollows) {
    // Stored before the wallet exists, because Money reads the preferences as soon as it is added:
    // the 1200 is expected without a frame in between.
    engine.preferences.setInt("money", 1200);
    engine.preferences.setInt("diamond", 30);
    Money::money = 5;   // whatever the static held is replaced by the stored value
    auto& canvas = engine.createObject("HUD");
    auto label = [&](const char* n) { return &engine.createObject(n, &canvas).addComponent<TextLabel>(); };
    auto* coins = label("Coins");
    auto* diamonds = label("Diamonds");
    auto* stars = label("Stars");
    auto* coinsBig = label("CoinsBig");
    auto& display = canvas.addComponent<Money_kanchox>();
    display.VoskiTxt = coins;
    display.AdamandTxt = diamonds;
    display.AstxTxt = stars;
    display.VoskiTxt1 = coinsBig;
    engine.createObject("Wallet").addComponent<Money>();
    EXPECT_EQ(Money::money, 1200);
    // 1200 - 1300 = -100: a negative balance is stored and shown as it is, not raised to 0.
    Money::money -= 1300;
    frame();
    EXPECT_EQ(engine.preferences.getInt("money"), -100);
    EXPECT_EQ(coins->text, "-100");
    EXPECT_EQ(coinsBig->text, "-100");
    EXPECT_EQ(diamonds->text, "30");
    EXPECT_EQ(stars->text, "0");
}

}  // namespace
