// The helicopter's sounds and rotor animation, driven by a flight controller's live values.
#include <gtest/gtest.h>

#include "helicopter/physics/helicopter_controller.h"
#include "helicopter/physics/propeller_rotation.h"
#include "helicopter/sound/helicopter_sound.h"
#include "platform/core/engine.h"

using HelicopterController::physics::PropellerRearRotation;
using HelicopterController::physics::PropellerTopRotation;
using HelicopterController::profiles::HelicopterPhysicsProfile;
using HelicopterController::sound::HelicopterSound;
using Controller = HelicopterController::physics::HelicopterController;

namespace {

// A controller on an inactive object: it never runs, so the test sets its live values.
class VoicedTest : public testing::Test {
protected:
    // The controller's object is inactive while the rig with HelicopterSound stays active, so a
    // frame updates the sounds but does not overwrite the values given by set. The references are
    // wired before the first frame. MinEscSigal keeps its default of 0.2 unless a test changes it.
    void SetUp() override {
        engine.log.echo = false;
        auto& body = engine.createObject("Helicopter");
        body.setActive(false);
        heli = &body.addComponent<Controller>();
        heli->_settingsHelicopter = std::make_shared<HelicopterPhysicsProfile>();

        auto& rig = engine.createObject("Rig");
        shaft = &rig.addComponent<cm::AudioSource>();
        tail = &engine.createObject("Tail sound").addComponent<cm::AudioSource>();
        wind = &engine.createObject("Wind sound").addComponent<cm::AudioSource>();
        sound = &rig.addComponent<HelicopterSound>();
        sound->_helicopterController.reset(heli);
        sound->_shaftSound.reset(shaft);
        sound->_yawShaftSound.reset(tail);
        sound->_windSound.reset(wind);
    }
    // Writes the controller's fields directly, with no mixing or limiting in between, so
    // out-of-range input such as a yaw of -3 reaches the sounds and rotors as it is.
    void set(float shaftValue, float yaw, float speed) {
        heli->mixer.ShaftValue = shaftValue;
        heli->controlYaw = yaw;
        heli->_speed = speed;
    }

    cm::Engine engine;
    Controller* heli = nullptr;
    cm::AudioSource *shaft = nullptr, *tail = nullptr, *wind = nullptr;
    HelicopterSound* sound = nullptr;
};

struct SoundCase {
    const char* name;
    float shaftValue, controlYaw, speed;
    float shaftVolume, shaftPitch, tailVolume, tailPitch, windVolume;
};

// The shaft volume is the shaft value divided by the idle level, limited to 1: 0.1 / 0.2 = 0.5,
// while 0.3 / 0.2 stops at 1. The tail plays at half that volume. Shaft pitch is 0.7 + 0.3 x
// shaft, so 0.3 gives 0.79. Tail pitch is 0.5 + 0.3 x the size of the yaw, which counts up to 1:
// 0.5 gives 0.65 and -3 gives 0.8. Wind volume is 0.006 per km/h.
const SoundCase kSoundCases[] = {
    {"motors off: silent, idle pitch", 0, 0, 0, 0, 0.7f, 0, 0.5f, 0},
    {"half way through booting: half volume", 0.1f, 0, 0, 0.5f, 0.73f, 0.25f, 0.5f, 0},
    {"at idle: full volumes", 0.2f, 0, 0, 1, 0.76f, 0.5f, 0.5f, 0},
    {"shaft 0.3: pitch 0.79", 0.3f, 0, 0, 1, 0.79f, 0.5f, 0.5f, 0},
    {"yaw -3: tail pitch limited to 0.8", 0.3f, -3, 0, 1, 0.79f, 0.5f, 0.8f, 0},
    {"yaw 0.5: tail pitch half way", 0.3f, 0.5f, 0, 1, 0.79f, 0.5f, 0.65f, 0},
    {"100 km/h: wind 0.6", 0.3f, 0, 100, 1, 0.79f, 0.5f, 0.5f, 0.6f},
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SoundCases : public VoicedTest, public testing::WithParamInterface<SoundCase> {};

TEST_P(SoundCases, VolumesAndPitchesFollowTheController) {
    const SoundCase& c = GetParam();
    set(c.shaftValue, c.controlYaw, c.speed);
    engine.runFrame(0.02f);
    EXPECT_NEAR(shaft->volume, c.shaftVolume, 1e-5f);
    EXPECT_NEAR(shaft->pitch, c.shaftPitch, 1e-5f);
    EXPECT_NEAR(tail->volume, c.tailVolume, 1e-5f);
    EXPECT_NEAR(tail->pitch, c.tailPitch, 1e-5f);
    EXPECT_NEAR(wind->volume, c.windVolume, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundCases, testing::ValuesIn(kSoundCases));

TEST_F(VoicedTest, TheFadeReadsTheLiveProfile) {
    set(0.1f, 0, 0);
    // Changed after the sound was wired but before the frame, so the fade is 0.1 / 0.4 = 0.25
    // instead of the 0.5 that the default level gives.
    heli->_settingsHelicopter->MinEscSigal = 0.4f;
    engine.runFrame(0.02f);
    EXPECT_NEAR(shaft->volume, 0.25f, 1e-5f);
}

// The profile's values are used as they stand: an idle level below zero still divides.
TEST_F(VoicedTest, TheFadeDividesByAnIdleLevelBelowZeroToo) {
    set(-0.1f, 0, 0);
    heli->_settingsHelicopter->MinEscSigal = -0.2f;
    // Both values are negative, so the quotient is positive: -0.1 / -0.2 = 0.5, and half of that
    // for the tail.
    engine.runFrame(0.02f);
    EXPECT_NEAR(shaft->volume, 0.5f, 1e-5f);
    EXPECT_NEAR(tail->volume, 0.25f, 1e-5f);
}

class RotorTest : public VoicedTest {
protected:
    // One object serves as component owner, turning shaft and renderer holder, so tests can read
    // both rotation and colour from the returned component's object.
    template <class R>
    R& rotor(const char* name) {
        auto& o = engine.createObject(name);
        auto& r = o.addComponent<R>();
        r._helicopterController.reset(heli);
        r._shaft.reset(&o);
        r._shaftRenderer.reset(&o.addComponent<cm::MeshRenderer>());
        r._rotationAxis = {0, 1, 0};
        // Opaque when still, fading to a translucent disc at speed.
        r._shaftTransparencyCurve = cm::ResponseCurve::linear(0, 1, 1, 0.2f);
        return r;
    }
    // Compares with the unrotated pose, so it gives the size of the turn but not its direction.
    // The axis does not matter either, which lets both rotors use it.
    static float turnedDegrees(const cm::SceneObject& o) {
        return cm::angleBetween(cm::Quat::identity(), o.transform().localRotation());
    }
};

TEST_F(RotorTest, TheTopRotorTurnsByTheShaftValueEveryFrame) {
    auto& top = rotor<PropellerTopRotation>("Top rotor");
    set(0.3f, 0, 0);
    engine.runFrame(0.02f);
    // A frame turns the rotor by 50 degrees times the shaft value: 0.3 x 50 = 15.
    EXPECT_NEAR(turnedDegrees(top.object()), 15, 1e-2f);
    // Per frame, not per second: a long frame turns it by the same angle.
    engine.runFrame(0.3f);
    EXPECT_NEAR(turnedDegrees(top.object()), 30, 1e-2f);
    EXPECT_NEAR(top.opacity(), 1 - 0.8f * 0.3f, 1e-5f);
    // The opacity ends up in the colour's alpha, 1 - 0.8 x 0.3 = 0.76, while red, green and blue
    // stay at 1.
    cm::Color c = top.object().getComponent<cm::MeshRenderer>()->color;
    EXPECT_EQ(c.r, 1);
    EXPECT_EQ(c.g, 1);
    EXPECT_EQ(c.b, 1);
    EXPECT_NEAR(c.a, 0.76f, 1e-5f);
}

// Nothing calls set here, so the shaft value is still its initial 0: no turn, and the curve's
// first key gives full opacity.
TEST_F(RotorTest, MotorsOffTheTopRotorStandsStill) {
    auto& top = rotor<PropellerTopRotation>("Top rotor");
    engine.runFrame(0.02f);
    EXPECT_NEAR(turnedDegrees(top.object()), 0, 1e-3f);
    EXPECT_NEAR(top.opacity(), 1, 1e-6f);
}

// The yaw counts by size, so -3 adds to the turn instead of reversing it. For the fade, an effort
// of 3 lies beyond the curve's last key at 1 and gives 0.2.
TEST_F(RotorTest, TheTailRotorAddsTheYawEffortAndFadesByItAlone) {
    auto& tailRotor = rotor<PropellerRearRotation>("Tail rotor");
    tailRotor._rotationAxis = {1, 0, 0};
    set(0.3f, -3, 0);
    engine.runFrame(0.02f);
    EXPECT_NEAR(turnedDegrees(tailRotor.object()), 165, 1e-2f);   // (0.3 + 3) x 50
    // The curve holds its end value past the last key.
    EXPECT_NEAR(tailRotor.opacity(), 0.2f, 1e-5f);
    set(0.9f, 0, 0);
    engine.runFrame(0.02f);
    // The shaft value is 0.9 but the yaw is 0, so full opacity shows that shaft speed plays no
    // part in the tail's fade.
    EXPECT_NEAR(tailRotor.opacity(), 1, 1e-5f);
}

}  // namespace
