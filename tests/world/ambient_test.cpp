// The ambient components: the Ferris wheel's turn, the display wheels' frame-counted spin, a
// light's glow, the sound zone switched by "Finish", the input-mode label, and the two that do
// nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/render.h"
#include "world/ambient.h"

namespace {

using cm::Vec3;

// Tries the ambient components one at a time in a bare engine with no scene loaded. The fixture
// sets up the types and physics, and a test then builds the few objects it needs, writes the
// component's fields directly, steps frames of a chosen length and reads back a rotation, an
// active flag or a label's text. Cases in a table share one engine, so state that outlives a case
// carries into the next unless its objects are destroyed. The sound zone tests add a trigger and a
// visitor that is moved in and out of it.
class AmbientTest : public ::testing::Test {
protected:
    // Physics is installed here, before any test body or derived constructor adds colliders and
    // bodies.
    AmbientTest() {
        engine.log.echo = false;
        engine.preferences.openInMemory();
        game::registerAllTypes(engine.types);
        cm::installPhysics(engine);
    }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine.runFrame(dt);
    }
    cm::SceneObject& object(const std::string& name, cm::SceneObject* parent = nullptr) {
        return engine.createObject(name, parent);
    }
    // Measures the distance between the two points, so the tolerance covers the three axes
    // together.
    static bool near(Vec3 a, Vec3 b, float tol = 1e-3f) { return cm::distance(a, b) < tol; }

    cm::Engine engine;
};

TEST_F(AmbientTest, TheFerrisWheelTurnsAboutItsOwnBackwardAxis) {
    struct Case {
        const char* name;
        float speed;
        float seconds;
        Vec3 right;   // where its own x axis points then
    } cases[] = {
        {"the default: a quarter turn in 9 s, x turning towards -y", 10, 9, {0, -1, 0}},
        {"a negative speed turns the other way", -10, 9, {0, 1, 0}},
        {"a whole turn in 36 s", 10, 36, {1, 0, 0}},
        {"0 stands", 0, 9, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cm::SceneObject& w = object("Wheel");
        auto& spin = w.addComponent<game::FerrisSpin>();
        spin.speed = c.speed;
        // At 0.02 s a frame there are 50 frames a second, and the added half rounds instead of
        // truncating: 9 s is 450 frames, which at a speed of 10 degrees a second makes 90 degrees.
        frames(static_cast<int>(c.seconds * 50 + 0.5f), 0.02f);
        EXPECT_TRUE(near(w.transform().right(), c.right, 2e-3f))
            << w.transform().right().x << " " << w.transform().right().y << " " << w.transform().right().z;
        EXPECT_TRUE(near(w.transform().forward(), {0, 0, 1}, 1e-3f));   // the axle stays put
        engine.destroy(w);
        // Steps once after the destroy without adding game time.
        frames(1, 0);
    }
}

TEST_F(AmbientTest, DisplayWheelsTurnByAStepAFrameAboutTheWorldsX) {
    struct Case {
        const char* name;
        float wheelSpeed, maxSpeed;
        // The stored speed is the given one held within -0.4 to 0.4, and the step is that times
        // maxSpeed: 1 becomes 0.4, and 50 * 0.4 gives 20 degrees.
        float storedSpeed, degreesPerFrame;
    } cases[] = {
        {"the default: 5 degrees a frame", 0.1f, 50, 0.1f, 5},
        {"1 is stored as 0.4 and turns 20 degrees a frame", 1, 50, 0.4f, 20},
        {"-1 is stored as -0.4", -1, 50, -0.4f, -20},
        {"exactly 0.4 stays", 0.4f, 50, 0.4f, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wheel sits under a parent turned to face east: its world rotation is set outright,
        // so that heading is lost.
        cm::SceneObject& stand = object("Stand");
        stand.transform().setRotation(cm::Quat::euler(0, 90, 0));
        cm::SceneObject& wheel = object("Wheel", &stand);
        cm::SceneObject& spinner = object("Spinner");
        auto& rot = spinner.addComponent<game::WheelRot>();
        rot.wheelSpeed = c.wheelSpeed;
        rot.maxSpeed = c.maxSpeed;
        rot.wheels = {&wheel};
        for (int f = 1; f <= 4; ++f) {
            // Any frame time: the step is per frame.
            frames(1, f % 2 ? 1.0f / 60 : 1.0f / 20);
            EXPECT_FLOAT_EQ(rot.wheelSpeed, c.storedSpeed);
            EXPECT_FLOAT_EQ(rot.TotalSpeed, c.maxSpeed * c.storedSpeed);
            // With 5 degrees a frame the four angles are 10, 15, 20 and 25. Later cases start
            // again from 2 steps although the engine has run on, so the count belongs to the
            // component and not to the engine.
            const float angle = (1 + f) * c.degreesPerFrame;   // the frame count starts at 1 and grows first
            // Compared as whole rotations, because the 20 degree cases reach 100 degrees, and an
            // Euler x angle past 90 need not read back as the same number.
            const cm::Quat want = cm::Quat::euler(angle, 0, 0);
            EXPECT_LT(cm::angleBetween(wheel.transform().rotation(), want), 0.05f) << "frame " << f;
        }
        engine.destroy(stand);
        engine.destroy(spinner);
        frames(1);
    }
}

TEST_F(AmbientTest, TheGlowShowsOnlyWhileTheLightShines) {
    cm::SceneObject& lamp = object("Lamp");
    auto& light = lamp.addComponent<cm::Light>();
    cm::SceneObject& glow = object("Glow");
    // The watcher sits on an object of its own, so hiding the lamp does not stop it from running.
    cm::SceneObject& holder = object("Holder");
    auto& watch = holder.addComponent<game::lightON>();
    watch.brakelight = &light;
    watch.projection = &glow;
    // The steps run in order on the same objects, so the glow has to come back on as well as go
    // out. With the lamp hidden the light's own enabled flag is still true, and the glow must go
    // out all the same.
    struct Step {
        const char* name;
        bool lightEnabled, lampActive;
        bool glowShown;
    } steps[] = {
        {"a shining light", true, true, true},
        {"the light switched off, its object still there", false, true, false},
        {"on again", true, true, true},
        {"its object hidden", true, false, false},
        {"both", false, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        light.setEnabled(s.lightEnabled);
        lamp.setActive(s.lampActive);
        frames(1);
        EXPECT_EQ(glow.activeSelf(), s.glowShown);
    }
}

TEST_F(AmbientTest, TheGlowIsHiddenBeforeTheFirstFrame) {
    cm::SceneObject& lamp = object("Lamp");
    auto& light = lamp.addComponent<cm::Light>();
    light.setEnabled(false);
    cm::SceneObject& glow = object("Glow");
    auto& watch = object("Holder").addComponent<game::lightON>();
    watch.brakelight = &light;
    watch.projection = &glow;
    // One frame is enough to hide the glow when the light was off from the start.
    frames(1);
    EXPECT_FALSE(glow.activeSelf());
}

// A sound zone, and a volume that moves through it (a kinematic body, so the pair is reported).
class SoundZoneTest : public AmbientTest {
protected:
    // The visitor starts at x = 10, outside the zone, and two frames run so that the zone
    // component has hidden the sound before a test begins.
    SoundZoneTest() {
        cm::SceneObject& zone = object("Zone");
        zone.addComponent<cm::BoxCollider>().isTrigger = true;
        sound = &object("Music");
        zoneComponent = &zone.addComponent<game::sounON>();
        zoneComponent->sound = sound;
        visitor = &object("Visitor");
        visitor->transform().setPosition({10, 0, 0});
        visitor->addComponent<cm::RigidBody>().isKinematic = true;
        visitor->addComponent<cm::SphereCollider>().isTrigger = true;
        frames(2, 0.02f);
    }
    // Only moves the visitor; the zone notices in the frames stepped afterwards, so a call needs
    // seconds() after it.
    void at(float x) { visitor->transform().setPosition({x, 0, 0}); }
    void seconds(float s) { frames(static_cast<int>(s / 0.02f + 0.5f), 0.02f); }

    // These point at objects the base fixture's engine holds, and stay valid as long as it does.
    cm::SceneObject* sound = nullptr;
    cm::SceneObject* visitor = nullptr;
    game::sounON* zoneComponent = nullptr;
};

TEST_F(SoundZoneTest, AFinishComingInSwitchesTheSoundOnASecondLaterAndGoingOutOff) {
    EXPECT_FALSE(sound->activeSelf());   // hidden at the start
    visitor->tag = "Finish";
    at(0);
    // Checks at 0.9 s and 1.1 s bracket the one-second delay, leaving a few frames for physics to
    // report the contact.
    seconds(0.9f);
    EXPECT_FALSE(sound->activeSelf());
    seconds(0.2f);
    EXPECT_TRUE(sound->activeSelf());
    at(10);
    seconds(0.9f);
    EXPECT_TRUE(sound->activeSelf());
    seconds(0.2f);
    EXPECT_FALSE(sound->activeSelf());
}

TEST_F(SoundZoneTest, AQuickInAndOutTurnsItOnThenOffEachASecondLate) {
    visitor->tag = "Finish";
    at(0);
    seconds(0.1f);
    at(10);
    // By now 1.06 s have passed since coming in but 0.96 s since going out. The sound being on
    // shows that leaving does not cancel the pending switch-on; the two delays run side by side.
    seconds(0.96f);   // 1 s after coming in: on
    EXPECT_TRUE(sound->activeSelf());
    seconds(0.1f);    // 1 s after going out: off
    EXPECT_FALSE(sound->activeSelf());
}

TEST_F(SoundZoneTest, OtherTagsAreIgnored) {
    // The lower-case "finish" shows that the tag must match in case too.
    for (const char* tag : {"Player", "finish", "Untagged", "Vehicle"}) {
        SCOPED_TRACE(tag);
        visitor->tag = tag;
        at(0);
        seconds(1.5f);
        EXPECT_FALSE(sound->activeSelf());
        at(10);
        // Outlasts the delay, so nothing set off under this tag can show up under the next.
        seconds(1.5f);
    }
}

TEST_F(AmbientTest, TheInputLabelNamesTheHelicoptersInputMode) {
    auto settings = std::make_shared<HelicopterController::profiles::InputSettingsProfile>();
    cm::SceneObject& label = object("Label");
    auto& text = label.addComponent<cm::TextLabel>();
    auto& show = label.addComponent<game::CurrentInputText>();
    show.InputSettings = settings;
    show.Text = &text;
    struct Case {
        int mode;
        const char* shown;
    } cases[] = {{0, "Keyboard"}, {1, "Joystick"}};
    for (const Case& c : cases) {
        // The profile was handed over once and is changed in place, so the label has to read the
        // mode again as frames run.
        settings->ControlInput = static_cast<decltype(settings->ControlInput)>(c.mode);
        frames(1);
        EXPECT_EQ(text.text, c.shown);
    }
}

TEST_F(AmbientTest, AxperAndTerrainRandDoNothing) {
    cm::SceneObject& o = object("Misc");
    o.transform().setPosition({1, 2, 3});
    auto& a = o.addComponent<game::axper>();
    auto& t = o.addComponent<game::TerrainRand>();
    EXPECT_EQ(t.count, 1000);
    EXPECT_EQ(t.randomRotationX, 0);
    EXPECT_EQ(t.randomRotationY, 0);
    EXPECT_EQ(t.randomRotationZ, 0);
    // Counted before the frames and the call, so that objects spawned from the count of 1000 would
    // show up as a difference.
    const size_t objects = engine.objectCount();
    frames(10);
    EXPECT_TRUE(engine.callOperation(a, "smbo", {}));
    frames(1);
    EXPECT_EQ(engine.objectCount(), objects);
    EXPECT_EQ(o.transform().position(), (Vec3{1, 2, 3}));
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 0);
}

}  // namespace
