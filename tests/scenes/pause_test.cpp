// The pause panel's order of effects, the rating flag's load and store, and the cross-promotion
// panel's game-time schedule.
#include "tests/scenes/fixture.h"

#include <cstdio>

#include "platform/render/render.h"
#include "platform/services/adverts.h"
#include "state/wallet.h"

namespace game::testing {
namespace {

// A video network that is always ready and notes the time scale and volume when it shows.
class ProbeVideo : public cm::RecordingVideoNetwork {
public:
    // Readiness is set here, so a request for the default video reaches show() and leaves an entry
    // in seen without further setup.
    explicit ProbeVideo(cm::Engine& e) : engine(e) { defaultReady = true; }
    void show() override {
        // The pair is read before the base class runs, so it holds the state at the moment of the
        // request: time scale first, volume second.
        seen.push_back({engine.timeScale(), engine.audioVolume});
        RecordingVideoNetwork::show();
    }
    cm::Engine& engine;
    std::vector<std::pair<float, float>> seen;
};

// Starts one pause component beside a gateway whose video network is the probe, so a test can
// compare what the engine looked like when an advert was asked for with what it looks like
// afterwards.
class PauseTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        codeScenes({"Menu", "ToCity"});
        video = std::make_shared<ProbeVideo>(engine);
        engine.services.provide<cm::VideoNetwork>(video);
        startGateway();
        cm::SceneObject& o = engine.createObject("PauseLogic");
        p = &o.addComponent<pause>();
        p->PausePanel = &engine.createObject("PausePanel");
        p->Pc = &engine.createObject("PauseCamera").addComponent<cm::Camera>();
        p->Pc->depth = 5;
        // Scale 0.5, volume 0.3 and the camera depth of 5 all differ from the values expected
        // after start (1, 1 and 0), so those can only come from the component itself.
        engine.setTimeScale(0.5f);
        engine.audioVolume = 0.3f;
        frame();
    }
    std::shared_ptr<ProbeVideo> video;
    pause* p = nullptr;
};

TEST_F(PauseTest, StartsRunningWithTimeAndSound) {
    EXPECT_FALSE(p->PausePanel->activeSelf());
    EXPECT_EQ(p->Pc->depth, 0);
    EXPECT_EQ(engine.timeScale(), 1);
    EXPECT_EQ(engine.audioVolume, 1);
}

TEST_F(PauseTest, PauseAndContinueSwapTheStates) {
    p->pausee();
    EXPECT_EQ(engine.timeScale(), 0);
    EXPECT_EQ(engine.audioVolume, 0);
    EXPECT_TRUE(p->PausePanel->activeSelf());
    EXPECT_EQ(p->Pc->depth, 3);
    // One entry also proves that starting asked for no advert, since the frame in SetUp ran with
    // the probe already in place.
    ASSERT_EQ(video->seen.size(), 1u);
    EXPECT_EQ(video->seen[0].first, 0) << "pausee asks for the advert after stopping time";
    p->cont();
    EXPECT_EQ(engine.timeScale(), 1);
    EXPECT_EQ(engine.audioVolume, 1);
    EXPECT_FALSE(p->PausePanel->activeSelf());
    EXPECT_EQ(p->Pc->depth, 0);
    // The list is not cleared in between: one entry from pausee plus one from cont makes 2.
    EXPECT_EQ(video->seen.size(), 2u);
}

// One way out of the pause panel: the operation to call and the scene that must be loaded after
// it.
struct LeaveCase {
    const char* what;
    void (*op)(pause&);   // a plain function: the sanitizer build misreads member pointers in tables
    const char* scene;
};

class LeavingPause : public PauseTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingPause, AsksForTheAdvertWhilePausedThenRestoresTimeAndSoundAndLoads) {
    p->pausee();
    // Drops the entry that pausee made, so the single one checked below belongs to the leaving
    // operation.
    video->seen.clear();
    GetParam().op(*p);
    ASSERT_EQ(video->seen.size(), 1u);
    EXPECT_EQ(video->seen[0], (std::pair<float, float>{0, 0})) << "the advert comes before the restore";
    // Time and sound are checked before another frame runs, so the operation must restore them
    // itself; the load is only looked for after the frame.
    EXPECT_EQ(engine.timeScale(), 1);
    EXPECT_EQ(engine.audioVolume, 1);
    frame();
    EXPECT_EQ(loads, std::vector<std::string>{GetParam().scene});
}

INSTANTIATE_TEST_SUITE_P(Table, LeavingPause, ::testing::Values(
    LeaveCase{"menu", [](pause& x) { x.menu(); }, "Menu"},
    LeaveCase{"reload", [](pause& x) { x.reload(); }, "ToCity"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(PauseTest, RateLeavesTheRatingFlagAlone) {
    p->Rate();
    EXPECT_EQ(rate::alreadyRated, 0);
}

// ---- rate ----------------------------------------------------------------------------------

// Records rate.alreadyRated in its first frame; placed before the rate component.
struct FirstFrameProbe : cm::Component {
    // -1 means not sampled yet. The flag takes 0 or 1 in these tests, so the first reading ends
    // the sampling and later frames can't overwrite it.
    int seen = -1;
    void onEveryFrame() override { if (seen < 0) seen = rate::alreadyRated; }
};

TEST_F(ScenesTest, AStoredRatingIsLoadedBeforeTheFirstFrame) {
    engine.preferences.setInt("alreadyRated", 1);
    // The probe is created ahead of rate. If rate loaded the flag only in its own per-frame step,
    // the probe would already have read the old value.
    auto& probe = engine.createObject("Probe").addComponent<FirstFrameProbe>();
    engine.createObject("Rating").addComponent<rate>();
    frame();
    EXPECT_EQ(probe.seen, 1);
}

TEST_F(ScenesTest, RateCopiesItsNumberAndStoresNothingUntilAnswered) {
    auto& r = engine.createObject("Rating").addComponent<rate>();
    r.i = 4;
    frame();
    EXPECT_EQ(rate::callToRate, 4);
    // Asks for the key, not its value, so that writing a 0 would fail here too.
    EXPECT_FALSE(engine.preferences.hasKey("alreadyRated"));
    r.No();
    frame();
    EXPECT_EQ(engine.preferences.getInt("alreadyRated"), 1);
}

TEST_F(ScenesTest, AFlagSetWhileRateRunsIsStoredAndFlushedByTheWallet) {
    // The process id keeps runs going on at the same time out of each other's directory, and the
    // removal below clears what an earlier run with that id left.
    std::string dir = ::testing::TempDir() + "/scenes_rate_" + std::to_string(::getpid());
    std::string file = dir + "/preferences.txt";
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    engine.preferences.open(file);
    engine.createObject("Wallet").addComponent<Money>();
    engine.createObject("Rating").addComponent<rate>();
    frame();
    rate::alreadyRated = 1;   // as Menu.Rate leaves it
    frame();   // the wallet, earlier in the scene, flushes before rate stores the key
    // Needed because the key stored late in the previous frame missed that frame's flush; this
    // frame's flush is the one that carries it to the file.
    frame();
    engine.preferences.waitForWrites();   // the writer thread has put the wallet's flush on disk
    // A second store reads the file from scratch, so a value held only in the engine's memory
    // can't satisfy the test.
    cm::PreferenceStore reread;
    reread.open(file);
    EXPECT_EQ(reread.getInt("alreadyRated"), 1);
}

// ---- cross-promotion -----------------------------------------------------------------------

TEST_F(ScenesTest, CrossPromotionShowsOnceAtTwoMinutesOfGameTime) {
    auto& t = engine.createObject("CrossPromotion").addComponent<TryNewGame>();
    t.NewGame = &engine.createObject("NewGame");
    frame(0.05f);
    EXPECT_FALSE(t.NewGame->activeSelf());
    runSeconds(100);
    engine.setTimeScale(0);   // paused for a minute
    runSeconds(60);
    engine.setTimeScale(1);
    // Running time is now 0.05 + 100 + 19.8 = 119.85 seconds, just short of 120. Had the paused
    // minute counted, the panel would have been up long before.
    runSeconds(19.8);
    EXPECT_FALSE(t.NewGame->activeSelf()) << "the pause delays the panel";
    // Brings the total to 120.25 seconds, past the threshold.
    runSeconds(0.4);
    EXPECT_TRUE(t.NewGame->activeSelf());
    t.Play();
    EXPECT_TRUE(t.NewGame->activeSelf()) << "Play keeps the panel";
    // The panel closes 7 seconds after it opened, at about 127; this step ends near 127.35.
    runSeconds(7.1);
    EXPECT_FALSE(t.NewGame->activeSelf());
    // Longer than another full 120-second wait, so a repeating schedule would have shown the panel
    // again.
    runSeconds(200);
    EXPECT_FALSE(t.NewGame->activeSelf()) << "once per load";
}

TEST_F(ScenesTest, NoThanksHidesTheCrossPromotionForTheRestOfTheScene) {
    auto& t = engine.createObject("CrossPromotion").addComponent<TryNewGame>();
    t.NewGame = &engine.createObject("NewGame");
    frame(0.05f);
    // Lands between the opening at 120 seconds and the automatic close at 127, so the panel is
    // still up for NoThanks to hide.
    runSeconds(121);
    ASSERT_TRUE(t.NewGame->activeSelf());
    t.NoThanks();
    EXPECT_FALSE(t.NewGame->activeSelf());
    runSeconds(10);   // past the 7-second close
    EXPECT_FALSE(t.NewGame->activeSelf());
}

}  // namespace
}  // namespace game::testing
