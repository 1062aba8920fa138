// The scenario language, command by command: each row plays a few lines on the fixture scene and
// says whether they hold, what a failure must name, and what `print` must show.
#include <gtest/gtest.h>

#include "app/scenario.h"
#include "fixture.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/rigid_body.h"
#include "platform/services/install.h"
#include "state/wallet.h"

namespace {

using fixture::Game;

// One row of the table below. `holds` is the outcome expected of the run, not of the parse: a
// script that fails to parse fails its row whatever `holds` says. A text of no characters is found
// at the start of anything, so a row with such a `mentions` checks the outcome alone.
struct Case {
    const char* what;
    const char* script;
    bool holds;
    const char* mentions;   // in the failure, or in what `print` wrote
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be shown as the raw bytes of the struct, which are mostly
// pointers.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// The rows share one content folder, written once for the suite, while each builds its own Game on
// it. A row that changed a file in the folder would change it for the rows that run after it.
class ScenarioCommand : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        // The process id keeps apart two runs of the tests going on at the same time, which would
        // otherwise delete each other's content.
        root_ = new fixture::fs::path(fixture::fs::temp_directory_path() / ("cobble-runner-" + std::to_string(::getpid())));
        // A run that crashed never reached the tear-down, and process ids are reused, so a folder
        // of this name may still hold old files.
        fixture::fs::remove_all(*root_);
        fixture::writeContent(*root_);
    }
    static void TearDownTestSuite() {
        fixture::fs::remove_all(*root_);
        delete root_;
    }
    // Static because the suite's set-up and tear-down are static and the tests read it between
    // them. It owns the path from one to the other and is null before the first.
    static fixture::fs::path* root_;
};
fixture::fs::path* ScenarioCommand::root_ = nullptr;

TEST_P(ScenarioCommand, PlaysAsWritten) {
    const Case& c = GetParam();
    // The money is a static and outlives the Game, so what one row sets would reach the next. The
    // rows that remember it as x and then expect x + 200 to be 200, or x + 7 to show as 7, need it
    // to start at 0.
    game::Money::money = 0;
    Game g(*root_);
    game::ScenarioScript script;
    std::string error;
    // Rows that must fail also have to parse: a bad seed such as `12x` or an unknown scene is
    // refused when its command runs, not here. The assertion leaves the test at once, so a
    // half-read script is never played.
    ASSERT_TRUE(game::parseScenario("case.scn", c.script, script, error)) << error;
    // The last argument is the length of a waited frame, so `wait 30` is half a second, in which
    // gravity brings the ball to about -4.9. A `frame` command brings its own time instead: four
    // of 0.25 make 1.
    game::ScenarioRunner runner(g.engine, script, 1 / 60.0f);
    std::string printed;
    // Set before the run, since lines are printed while it goes on. The lambda writes into
    // `printed` by reference, so that string must live as long as the runner may print.
    runner.printer = [&](const std::string& line) { printed += line + "\n"; };
    bool ok = runner.runAll();
    EXPECT_EQ(ok, c.holds) << runner.failure() << printed;
    // Chosen by what happened, not by what the row expected, so a row with the wrong outcome still
    // shows the text that explains it. A `print` that finds nothing does not fail the run, so its
    // complaint is looked for in the printed lines.
    std::string seen = ok ? printed : runner.failure();
    EXPECT_NE(seen.find(c.mentions), std::string::npos) << "looked for \"" << c.mentions << "\" in:\n" << seen;
}

// Some expected numbers follow from the fixture: the Player at (0, 1.1, 0) moved to (3, 1.1, 4)
// has gone 5, and from its start to the Ball at (5, 3, 0) is the root of 25 + 3.61, about 5.35. A
// mouse move of 10 and -20 reads as 1 and 2 on the axes, scaled by a tenth with up positive. The
// ball's mass of 2 times 3 gives the 6.
INSTANTIATE_TEST_SUITE_P(Language, ScenarioCommand, ::testing::Values(
    // Driving the frames.
    Case{"frame runs frames of a given real time", "frame 0.25 4\nexpect time ~= 1\nexpect frame == 4\nprint realtime", true, "realtime = 1"},
    Case{"frame refuses a negative time", "frame -1", false, "bad frame time"},
    Case{"wait for log waits until the line comes", "adverts fail\nwait for log \"failed to load\" 5\nexpect frame == 1", true, ""},
    Case{"wait for log counts only lines after it began", "log ready\nwait for log \"scenario: ready\" 2", false, "no log line \"scenario: ready\" after 2 frames"},
    Case{"wait for log gives up after its frames", "wait for log \"never said\" 3\n", false, "no log line \"never said\" after 3 frames"},
    Case{"wait for scene sees a load through", "load Again\nwait for scene Again 5\nexpect scene Again", true, ""},
    // Input.
    Case{"stick moves a gamepad axis", "stick 0 0.5\nwait 1\nexpect axis Horizontal ~= 0.5", true, ""},
    Case{"stick knows eight axes", "stick 8 1", false, "analogue axes are 0 to 5 (a gamepad) and 6, 7 (the on-screen stick)"},
    Case{"stick 7 is the on-screen stick's up", "stick 7 0.5\nwait 1\nexpect axis Vertical ~= 0.5", true, ""},
    Case{"mouse move turns the mouse axes", "mouse move 10 -20\nwait 1\nexpect axis \"Mouse X\" ~= 1\nexpect axis \"Mouse Y\" ~= 2", true, ""},
    Case{"mouse down holds the first button", "mouse down\nwait 1\nexpect key \"mouse 0\" == true\nmouse up\nwait 1\nexpect key \"mouse 0\" == false", true, ""},
    Case{"pointer up on a control that went away is let go", "active Canvas/Button false\npointer up Canvas/Button\nwait 1", true, ""},
    // Writing values.
    Case{"set field writes a vector", "set field Player CharacterController.center 0 0.5 0\nexpect field Player CharacterController.center == 0 0.5 0", true, ""},
    Case{"set field writes one part of a vector", "set field Player CharacterController.center.y 2\nexpect field Player CharacterController.center ~= 0 2 0", true, ""},
    Case{"set field writes an enabled flag", "set field Ball SphereCollider.enabled false\nexpect field Ball SphereCollider.enabled == false", true, ""},
    Case{"set field writes a body's velocity", "set field Ball RigidBody.velocity 0 5 0\nexpect velocity Ball ~= 0 5 0 0.01", true, ""},
    Case{"set field writes a number with arithmetic", "remember m field Ball RigidBody.mass\nset field Ball RigidBody.mass m * 3\nexpect field Ball RigidBody.mass == 6", true, ""},
    Case{"set field refuses a read-only value", "set field Player/Sound AudioSource.plays 3", false, "plays is read by scripts, not set"},
    Case{"set field names the fields a type has", "set field Ball RigidBody.weight 3", false, "fields: mass, drag"},
    Case{"set field refuses the wrong kind", "set field Ball RigidBody.useGravity 3", false, "expected true or false"},
    Case{"set writes a static from an expression", "set Money.money 150 + 50\nexpect static Money.money == 200", true, ""},
    Case{"store clear forgets every stored key", "store money 5\nstore diamond 2\nstore clear\nexpect stored money == 0", true, ""},
    Case{"volume and quality are set and read", "volume 0.25\nquality 1\nexpect volume == 0.25\nexpect quality == 1", true, ""},
    Case{"quality knows its presets", "quality 99", false, "quality presets are 0 to"},
    Case{"timescale is read back", "timescale 0\nwait 3\nexpect timescale == 0\nexpect time == 0", true, ""},
    Case{"seed takes a whole number", "seed 12x", false, "the seed is a whole number"},
    Case{"clock takes a date and a time", "clock 2024-13-01 10:00:00", false, "clock YYYY-MM-DD HH:MM:SS"},
    Case{"start loads a scene at once", "move Player 9 9 9\nstart Again\nexpect scene Again\nexpect position Player 0 1.1 0", true, ""},
    Case{"start refuses an unknown scene", "start Nowhere", false, "scene \"Nowhere\" is not known"},
    Case{"adverts fail makes loads fail and counts them", "adverts fail\nwait 3\nexpect adverts failed >= 2\nexpect adverts banner == false", true, ""},
    Case{"adverts fill lets the banner load", "wait 2.5s\nexpect adverts banner == true\nexpect adverts failed == 0", true, ""},
    Case{"adverts stay keeps a placeholder until adverts close", "adverts stay\nwait 2.5s\ncall Adverts Ad.AdGoogle\nwait 2\nexpect adverts interstitial == 1\nadverts close interstitial\nwait 1", true, ""},
    Case{"adverts close needs a showing advert", "adverts close video", false, "no video is showing"},
    // Reading values.
    Case{"count counts objects by name, copies included", "expect count Coin == 2\nexpect count tag Coin == 2\nexpect count Nothing == 0", true, ""},
    Case{"count active leaves hidden objects out", "active Coins false\nexpect count Coin == 2\nexpect count active Coin == 0", true, ""},
    Case{"has tells whether an object carries a type", "expect has Ball RigidBody == true\nexpect has Ball AudioSource == false", true, ""},
    Case{"a sound's plays are counted", "click Canvas/Button\nwait 2\nexpect field Player/Sound AudioSource.plays == 1\nexpect field Canvas/Button Control.presses == 1", true, ""},
    Case{"a particle effect's plays are counted", "call Spark ParticleEffect.Play\nexpect field Spark ParticleEffect.plays == 1\nexpect field Spark ParticleEffect.playing == true", true, ""},
    Case{"an animation player's state is read", "wait 1\nexpect field Rig AnimationPlayer.state == Idle\ncall Rig AnimationPlayer.Play Wave\nexpect field Rig AnimationPlayer.state == \"Wave\"", true, ""},
    Case{"a path goes on into an asset and its blocks", "print field Rig AnimationPlayer.set.states[0]", true, "= {name: \"Idle\", length: 1, loop: true, speed: 1, tracks: [], events: []"},
    Case{"a shared asset is written through a path", "set field Rig AnimationPlayer.set.states[1].length 2\nexpect field Rig AnimationPlayer.set.states[1].length == 2\nexpect field Rig AnimationPlayer.set.entry == Idle", true, ""},
    Case{"animation reads the state an object's player plays", "wait 1\nexpect animation Rig == Idle\nprint animation Rig\nexpect animation Rig Idle", true, "print: animation of Rig = \"Idle\""},
    Case{"a material's texture offset is read", "expect field Water ModelRenderer.textureOffset == 0 0 0\nwait 60\nexpect field Water ModelRenderer.textureOffset ~= 0.01 0.1 0 0.0005", true, ""},
    Case{"a list's size and elements are read", "expect field Canvas/Button Control.onPress.size == 1", true, ""},
    Case{"an index past a list's end is named", "print field Canvas/Button Control.onPress[3]", true, "index 3 is past the end (size 1)"},
    Case{"the body falls under gravity", "wait 30\nexpect field Ball RigidBody.useGravity == true\nexpect velocity Ball ~= 0 -4.9 0 0.5", true, ""},
    Case{"remember and distance measure a walk", "remember home position Player\nmove Player 3 1.1 4\nexpect distance Player home ~= 5\nexpect distance Player 0 1.1 0 > 4.9", true, ""},
    Case{"distance to another object", "expect distance Player Ball ~= 5.35 0.01", true, ""},
    Case{"a component by its index among its kind", "print field Player CharacterController[1].radius", true, "Player has only 1 CharacterController"},
    Case{"an expression compares with a remembered value", "remember x Money.money\nset Money.money 200\nexpect static Money.money == x + 200", true, ""},
    Case{"a failed comparison shows the computed value", "remember x Money.money\nexpect static Money.money == x + 7", false, "expected == x + 7 (7)"},
    Case{"print shows a vector without failing", "print position Player", true, "print: position of Player = (0, 1.1, 0)"},
    Case{"print of something missing says so and goes on", "print field Nobody Type.field\nexpect scene Fixture", true, "no object at \"Nobody\""},
    Case{"print of a remembered value", "remember where position Ball\nprint where", true, "print: where = (5, 3, 0)"},
    Case{"remember refuses a command's name", "remember wait static Money.money", false, "cannot be a name"},
    Case{"the engine's values are read", "expect volume == 1\nexpect quality == 2\nexpect timescale == 1\nexpect scene == Fixture", true, ""},
    Case{"vectors compare within a tolerance", "expect position Player ~= 0 1.2 0 0.2\nexpect position Player != 0 5 0", true, ""},
    Case{"vectors do not order", "expect position Player < 1 1 1", false, "vectors compare with ==, != and ~="},
    Case{"text compares", "expect label Canvas/Label == hello\nexpect label Canvas/Label != \"bye\"", true, ""}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // Test names may hold only letters, digits and underscores, so "stick 8 1" would become
        // "stick_8_1". Two descriptions that differ only in punctuation or spaces would give the
        // same name, which GoogleTest refuses.
        std::string name;
        // The cast matters because std::isalnum is undefined for a negative value, which a plain
        // char outside ASCII can be.
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// What a few commands do outside the scene, read back in C++.
TEST(ScenarioSetUp, SeedClockAndStartAreWhatARecordingBeginsWith) {
    auto root = fixture::scratchFolder("content");
    fixture::writeContent(root);
    Game g(root, "");
    game::ScenarioScript script;
    std::string error;
    ASSERT_TRUE(game::parseScenario("rec.scn", "seed 99\nclock 2024-02-29 23:59:30\nstart Fixture\nframe 0.25 160\n", script, error)) << error;
    // Read from the parsed script before anything has run: the seed and clock lines ahead of
    // `start` do not stop it from naming the scene.
    EXPECT_EQ(game::scenarioStartScene(script), "Fixture");
    game::ScenarioRunner runner(g.engine, script, 1 / 60.0f);
    ASSERT_TRUE(runner.runAll()) << runner.failure();
    // The first number of a new generator with the same seed matches only while neither the scene
    // load nor the 160 frames draw from the engine's generator. A fixture object that drew one
    // would break this check.
    cm::Random fresh(99);
    EXPECT_EQ(g.engine.random.range(0, 1 << 30), fresh.range(0, 1 << 30));
    // 40 s of real time later (the frames' times, not the wall's): past midnight of a leap day.
    cm::LocalDateTime t = cm::localNow(g.engine);
    // Thirty of the 40 seconds reach midnight and ten remain. The milliseconds come out as zero
    // because 0.25 is exact in binary, so 160 of them add up without rounding.
    EXPECT_EQ(t.toString(), "2024-03-01 00:00:10.000");
    fixture::fs::remove_all(root);
}

// A start scene is reported only when nothing before `start` needs a running scene. A `wait` plays
// a frame first, so the answer is empty; a comment, a seed, a cleared store and a set static are
// mere preparation. No engine is built, as the answer comes from the parsed commands alone.
TEST(ScenarioSetUp, AScriptThatDoesSomethingFirstDoesNotStartItself) {
    game::ScenarioScript script;
    std::string error;
    ASSERT_TRUE(game::parseScenario("s.scn", "wait 1\nstart Fixture\n", script, error));
    EXPECT_EQ(game::scenarioStartScene(script), "");
    // Parsed into the script used above. The answer "Map" also shows that the earlier commands
    // were replaced, since a `wait` left in front would have made it empty.
    ASSERT_TRUE(game::parseScenario("s.scn", "# a comment\nseed 3\nstore clear\nset Money.money 5\nstart Map\n", script, error));
    EXPECT_EQ(game::scenarioStartScene(script), "Map");
}

TEST(ScenarioSetUp, LiteralsReadBackToTheSameBits) {
    struct Literal {
        cm::Value value;
        const char* written;
    };
    const Literal cases[] = {
        {cm::Value(0.1f), "0.100000001"},
        {cm::Value(1.0f / 3.0f), "0.333333343"},
        {cm::Value(cm::Vec3{1, -2.5f, 1e-7f}), "1 -2.5 1.00000001e-07"},
        {cm::Value(std::string("say \"hi\"")), "\"say \\\"hi\\\"\""},
        {cm::Value(true), "true"},
        {cm::Value(-7), "-7"},
    };
    // A word stays bare when the parser would read it back as one word. A space would split it and
    // a leading # would start a comment, so those two are quoted.
    EXPECT_EQ(game::scenarioWord("ShopCanvas/CarShopButton"), "ShopCanvas/CarShopButton");
    EXPECT_EQ(game::scenarioWord("Main Camera"), "\"Main Camera\"");
    EXPECT_EQ(game::scenarioWord("#id"), "\"#id\"");
    for (const auto& c : cases) {
        EXPECT_EQ(game::scenarioLiteral(c.value), c.written);
        // Compared with exact equality on purpose, as a tolerance would hide a lost bit. Only the
        // plain floats are read back; the vector, text, flag and whole number are checked by their
        // written form.
        if (c.value.is<float>()) { EXPECT_EQ(std::strtof(c.written, nullptr), c.value.as<float>()); }
    }
}

}  // namespace
