// Record and replay without a window: a session fed with keys, gamepad and mouse input, control
// presses and an advert closed, at uneven frame times, is recorded here and replayed by the
// executable in a process of its own; both end in the same world, to the last bit of every
// body's position.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "app/scenario.h"
#include "app/session_recorder.h"
#include "fixture.h"
#include "platform/physics/rigid_body.h"
#include "platform/services/adverts.h"
#include "state/wallet.h"

namespace {

using fixture::Game;
namespace fs = std::filesystem;

// The fixture with a walking player and a pile of boxes dropped on one another.
constexpr const char* kPile = R"({ "objects": [
  { "name": "Player", "tag": "Player", "position": [0, 1.1, -6],
    "components": [ { "type": "CharacterController" }, { "type": "CharacterMotor" }, { "type": "CharacterUserControl" } ] },
  { "name": "Ground", "components": [ { "type": "PlaneCollider" } ] },
  { "name": "Pile", "children": [
    { "name": "Box1", "position": [0, 1, 0], "components": [ { "type": "BoxCollider" }, { "type": "RigidBody" } ] },
    { "name": "Box2", "position": [0.3, 2.2, 0.2], "rotation": [10, 20, 5], "components": [ { "type": "BoxCollider" }, { "type": "RigidBody", "mass": 2 } ] },
    { "name": "Box3", "position": [-0.2, 3.5, -0.3], "rotation": [30, 0, 40], "components": [ { "type": "BoxCollider" }, { "type": "RigidBody" } ] },
    { "name": "Ball", "position": [0.1, 5, 0.1], "components": [ { "type": "SphereCollider" }, { "type": "RigidBody", "mass": 3 } ] } ] },
  { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Show", "components": [ { "type": "Control", "label": "Advert",
        "onPress": [ { "target": "Adverts", "component": "Ad", "op": "AdGoogle" } ] } ] } ] },
  { "name": "Adverts", "components": [ { "type": "Ad" } ] }
] })";

std::string dump(const cm::Engine& e) {
    std::string s = "-- shared statics --\n";
    for (const auto& [name, st] : e.types.statics()) s += name + " = " + st.read().toString() + "\n";
    s += "-- stored keys --\n";
    for (const auto& [k, v] : e.preferences.values()) s += k + " = " + std::to_string(v) + "\n";
    return s;
}

// Replays a recording headless in a process of its own; returns its output, with the dump.
std::string replayElsewhere(const fs::path& root, const fs::path& script, int& status) {
    std::string cmd = std::string(COBBLE_GAME_BINARY) + " --headless --quiet --data-dir - --content " + root.string() +
                      " --script " + script.string() + " --dump 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[1024];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    int st = p ? ::pclose(p) : -1;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

TEST(SessionRecorder, AReplayInAnotherProcessEndsInTheSameWorld) {
    fs::path root = fixture::scratchFolder("content");
    fixture::writeContent(root);
    fixture::writeFile(root / "scenes.json", R"({"first": "Pile", "scenes": {"Pile": "pile.json", "Fixture": "scene.json"}})");
    fixture::writeFile(root / "pile.json", kPile);
    fs::path script = root / "session.scn";

    game::Money::money = 345;   // whatever an earlier test left: the recording carries it
    Game g(root, "");
    // A window's advert placeholders: they stay until closed.
    g.engine.services.get<cm::DesktopInterstitialNetwork>()->options().window = true;
    g.engine.services.get<cm::DesktopVideoNetwork>()->options.window = true;
    g.engine.preferences.setInt("money", 50);
    g.engine.random.seed(777);
    game::SessionRecorder recorder(g.engine, script.string());
    std::string error;
    ASSERT_TRUE(recorder.begin(777, "Pile", error)) << error;
    ASSERT_EQ(g.engine.loadSceneNow("Pile"), "");

    auto& in = g.engine.input;
    auto* adverts = g.engine.services.get<cm::DesktopInterstitialNetwork>();
    for (int i = 0; i < 150; ++i) {
        if (i == 10) in.pressKey('w');
        if (i == 40) in.addMouseDelta(3.5f, -1.25f), in.addMouseDelta(0.1f, 0.2f);
        if (i == 70) in.setJoystickAxis(0, 0.37f);
        if (i == 90) in.setJoystickAxis(0, 0);
        if (i == 100) in.pressKey(' '), in.releaseKey(' ');   // a tap between two frames
        if (i == 149) in.releaseKey('w');
        if (i == 125) g.engine.queuePointerPress(*g.engine.find("Canvas/Show"));   // an interstitial shows
        if (i == 126) g.engine.queuePointerRelease(*g.engine.find("Canvas/Show"));
        if (i == 140 && adverts->interstitialShowing()) adverts->closeInterstitial();
        if (i == 110) in.setPointerButton(true);
        if (i == 111) in.setPointerButton(false);
        float dt = 1 / 60.0f + static_cast<float>(i % 7) * 0.0023f + (i == 60 ? 0.25f : 0.0f);   // and one long stall
        recorder.beforeFrame(dt);
        g.engine.runFrame(dt);
        recorder.afterFrame();
    }
    recorder.finish();
    EXPECT_EQ(adverts->interstitialsShown(), 1);

    std::string text = fixture::readFile(script);
    // The mouse as the input sums it; the long frame as it was given.
    float dx = 0, dy = 0;
    dx += 3.5f, dy += -1.25f, dx += 0.1f, dy += 0.2f;
    std::string mouse = "mouse move " + game::scenarioLiteral(cm::Value(dx)) + " " + game::scenarioLiteral(cm::Value(dy)) + "\n";
    std::string stall = "frame " + game::scenarioLiteral(cm::Value(1 / 60.0f + 4 * 0.0023f + 0.25f)) + "\n";
    for (const std::string& line : {std::string("seed 777\n"), std::string("set Money.money 345\n"), std::string("store money 50\n"),
                                    std::string("adverts stay\n"), std::string("start Pile\n"), std::string("press space\nrelease space\n"),
                                    std::string("pointer down Canvas/Show\n"), std::string("adverts close interstitial\n"),
                                    std::string("stick 0 0.370000005\n"), mouse, std::string("mouse down\n"), stall})
        EXPECT_NE(text.find(line), std::string::npos) << "the recording lacks: " << line;
    // Every body where it came to rest, to the last bit, and moving as it moved.
    for (cm::SceneObject* o : g.engine.find("Pile")->children()) {
        std::string path = game::scenarioLiteral(cm::Value("Pile/" + o->name));
        text += "expect position " + path + " == " + game::scenarioLiteral(cm::Value(o->transform().position())) + "\n";
        text += "expect field " + path + " RigidBody.velocity == " + game::scenarioLiteral(cm::Value(o->getComponent<cm::RigidBody>()->velocity())) + "\n";
    }
    fixture::writeFile(script, text);
    std::string played = dump(g.engine);

    int status = 0;
    std::string out = replayElsewhere(root, script, status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("scenario passed"), std::string::npos) << out;
    ASSERT_NE(out.find("-- shared statics --"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.find("-- shared statics --")), played);
    fs::remove_all(root);
}

// A script drives the recorded session (as `--window --script --record` does) while the player
// plays too: what the script did without input (a move, a set, a store, a remembered value) is
// recorded in its place beside both inputs, and the replay ends where the session ended.
TEST(SessionRecorder, AScriptDrivingTheSessionIsRecordedWithThePlayersInput) {
    fs::path root = fixture::scratchFolder("content");
    fixture::writeContent(root);
    fixture::writeFile(root / "scenes.json", R"({"first": "Pile", "scenes": {"Pile": "pile.json", "Fixture": "scene.json"}})");
    fixture::writeFile(root / "pile.json", kPile);
    fs::path recording = root / "session.scn";

    Game g(root, "");
    g.engine.random.seed(5);
    game::SessionRecorder recorder(g.engine, recording.string());
    std::string error;
    ASSERT_TRUE(recorder.begin(5, "Pile", error)) << error;
    ASSERT_EQ(g.engine.loadSceneNow("Pile"), "");

    game::ScenarioScript script;
    ASSERT_TRUE(game::parseScenario("driver", R"(
wait 10
move Player 3 1.1 -4
press w
wait 30
release w
  set Money.money 1234   # indented, with a comment
remember m Money.money
set Money.money m + 6
store driven 1
rotate Player 0 90 0
wait 30
)", script, error)) << error;
    game::ScenarioRunner runner(g.engine, script, 1 / 60.0f);
    int frames = 0;
    runner.frame = [&](float dt) {
        // The player's own keys, between the script's.
        if (frames == 20) g.engine.input.pressKey('d');
        if (frames == 55) g.engine.input.releaseKey('d');
        recorder.beforeFrame(dt);
        g.engine.runFrame(dt);
        recorder.afterFrame();
        ++frames;
    };
    runner.acted = [&](const game::ScenarioCommand& c) { recorder.scriptCommand(c.text); };
    ASSERT_TRUE(runner.runAll()) << runner.failure();
    recorder.finish();
    ASSERT_EQ(game::Money::money, 1240);

    std::string text = fixture::readFile(recording);
    for (const char* line : {"move Player 3 1.1 -4\n", "press w\n", "press d\n", "release d\n", "set Money.money 1234   # indented",
                             "remember m Money.money\n", "set Money.money m + 6\n", "store driven 1\n", "rotate Player 0 90 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << "the recording lacks: " << line;
    // Waits change nothing and are not copied: the frames stand for them.
    EXPECT_EQ(text.find("wait"), std::string::npos);
    EXPECT_NE(text.find("expect position Player"), std::string::npos);

    int status = 0;
    std::string out = replayElsewhere(root, recording, status);
    ASSERT_EQ(status, 0) << out << "\n" << text;
    ASSERT_NE(out.find("-- shared statics --"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.find("-- shared statics --")), dump(g.engine));
    fs::remove_all(root);
}

}  // namespace
