// The helicopter's settings assets: their defaults as the registry creates them, copying, and
// the nested gain records set field by field.
#include <gtest/gtest.h>

#include "helicopter/profiles/profiles.h"
#include "helicopter/register_types.h"
#include "platform/core/reflection.h"

using namespace HelicopterController::profiles;
using HelicopterController::physics::PIDSettings;

namespace {

// Creates the settings profiles, partly through the type registry and partly directly, and checks
// their defaults, their fields as set by name, and their copies. Registry tests go from TypeInfo
// to FieldInfo, whose assign returns an empty string on success and a message on refusal. The
// object made by create is then cast to its real type, so the result is read from the plain
// members. Copy tests change the source first, call CopyFromOriginal and compare the target field
// by field.
TEST(Profiles, ANewPhysicsProfileHoldsTheDesignDefaults) {
    cm::TypeRegistry types;
    registerHelicopterTypes(types);
    const cm::TypeInfo* info = types.find("HelicopterPhysicsProfile");
    ASSERT_NE(info, nullptr);
    auto made = info->create();
    auto& p = dynamic_cast<HelicopterPhysicsProfile&>(*made);
    EXPECT_EQ(p.MaxYawSpeed, 160);
    EXPECT_EQ(p.ThrottleForce, 13734.001f);
    EXPECT_EQ(p.MinEscSigal, 0.2f);
    struct { const PIDSettings* pid; float P, I, D, lo, hi; } pids[] = {
        {&p.PidYaw, 1, 0, 0.5f, -5, 4},   // asymmetric on purpose
        {&p.PidPitch, 1, 0, 0.5f, -1, 1},
        {&p.PidRoll, 0.5f, 0, 0.1f, -1, 1},
    };
    // The rows point into the created profile, so these are the values the registry's object
    // holds, limits included.
    for (auto& c : pids) {
        EXPECT_EQ(c.pid->P, c.P);
        EXPECT_EQ(c.pid->I, c.I);
        EXPECT_EQ(c.pid->D, c.D);
        EXPECT_EQ(c.pid->MinMax.x, c.lo);
        EXPECT_EQ(c.pid->MinMax.y, c.hi);
    }
}

TEST(Profiles, InputAndWindDefaults) {
    InputSettingsProfile in;
    EXPECT_EQ(in.ControlInput, InputType::Keyboard);
    EXPECT_EQ(in.KeycodeChangeInput, 112);
    EXPECT_EQ(in.KeyboardArmButton, 32);
    EXPECT_EQ(in.JoystickArmButton, 334);
    EXPECT_EQ(in.JoystickAxisNameThrottle, "Right_Y");
    EXPECT_EQ(in.KeyboardAxisNameYaw, "KeyboardYaw");
    WindPhysicsProfile wind;
    // Only the combined result of Multiplier and Pow is pinned here, so a change to one that the
    // other makes up for would still pass.
    EXPECT_NEAR(std::pow(wind.Multiplier, wind.Pow), 0.030625f, 1e-7f);
    EXPECT_EQ(wind.SoundVolumeWindMultiplier, 0.006f);
}

// Nested records are filled from the inside out: x and y into the limits, the limits into the
// gains, the gains into the profile. Every level is a separate object from its own structType, and
// nothing reaches the profile until the last assign.
TEST(Profiles, TheRegistrySetsAGainRecordAndItsLimitsByName) {
    cm::TypeRegistry types;
    registerHelicopterTypes(types);
    const cm::TypeInfo* info = types.find("HelicopterPhysicsProfile");
    auto made = info->create();
    const cm::FieldInfo* f = info->field("PidYaw");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->kind, cm::ValueKind::Struct);
    ASSERT_NE(f->structType->field("MinMax"), nullptr);

    auto gains = f->structType->create();
    ASSERT_TRUE(f->structType->field("P")->assign(*gains, cm::Value(2.5f)).empty());
    // The limits must be complete before they are handed over below, because the move leaves this
    // pointer empty. The same holds for the gains.
    auto limits = f->structType->field("MinMax")->structType->create();
    // An integer value is accepted for a float field: -7 arrives as -7.0.
    f->structType->field("MinMax")->structType->field("x")->assign(*limits, cm::Value(-7));
    f->structType->field("MinMax")->structType->field("y")->assign(*limits, cm::Value(3.0f));
    ASSERT_TRUE(f->structType->field("MinMax")->assign(*gains, cm::Value(std::shared_ptr<cm::Reflected>(std::move(limits)))).empty());
    ASSERT_TRUE(f->assign(*made, cm::Value(std::shared_ptr<cm::Reflected>(std::move(gains)))).empty());

    auto& p = dynamic_cast<HelicopterPhysicsProfile&>(*made);
    EXPECT_EQ(p.PidYaw.P, 2.5f);
    EXPECT_EQ(p.PidYaw.MinMax.x, -7);
    EXPECT_EQ(p.PidYaw.MinMax.y, 3);
    // Text for a number field has to be refused with a message.
    EXPECT_FALSE(info->field("MaxYawSpeed")->assign(*made, cm::Value(std::string("fast"))).empty());
}

// Number 1 selects Joystick and the name "Keyboard" selects 0. An unknown name is refused and
// leaves the earlier choice standing, which is why the final read still gives 0.
TEST(Profiles, TheInputSourceIsSetByNumberOrByName) {
    cm::TypeRegistry types;
    registerHelicopterTypes(types);
    const cm::TypeInfo* info = types.find("InputSettingsProfile");
    auto made = info->create();
    auto& p = dynamic_cast<InputSettingsProfile&>(*made);
    const cm::FieldInfo* f = info->field("ControlInput");
    EXPECT_TRUE(f->assign(p, cm::Value(1)).empty());
    EXPECT_EQ(p.ControlInput, InputType::Joystick);
    EXPECT_TRUE(f->assign(p, cm::Value(std::string("Keyboard"))).empty());
    EXPECT_EQ(p.ControlInput, InputType::Keyboard);
    EXPECT_FALSE(f->assign(p, cm::Value(std::string("Mouse"))).empty());
    EXPECT_EQ(f->read(p).as<int>(), 0);
}

TEST(Profiles, CopyingAnInputProfileCopiesTheCurvesKeyByKeyIntoItsOwnCurves) {
    InputSettingsProfile source;
    source.ControlInput = InputType::Joystick;
    source.KeyboardAxisNameRoll = "MyRoll";
    source.JoystickArmButton = 336;
    // Five keys in place of the default ones, so a copy that kept the target's own keys would show
    // up in the count.
    source.PitchInputCurve.keys.clear();
    for (int i = 0; i < 5; ++i) {
        cm::CurveKey k;
        k.time = i - 2.0f;
        k.value = (i - 2.0f) * 0.5f;
        k.inTangent = 0.1f * i;
        k.outTangent = -0.1f * i;
        // One key differs in its weighting, so copying a single mode to all keys would fail at
        // index 3.
        k.weighting = i == 3 ? cm::KeyWeighting::Both : cm::KeyWeighting::None;
        k.inWeight = 0.25f;
        k.outWeight = 0.75f;
        source.PitchInputCurve.keys.push_back(k);
    }
    InputSettingsProfile target;
    target.CopyFromOriginal(source);
    EXPECT_EQ(target.ControlInput, InputType::Joystick);
    EXPECT_EQ(target.KeyboardAxisNameRoll, "MyRoll");
    EXPECT_EQ(target.JoystickArmButton, 336);
    // The loop below indexes both lists up to 4, so a wrong size has to end the test here.
    ASSERT_EQ(target.PitchInputCurve.keys.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const cm::CurveKey& a = source.PitchInputCurve.keys[i];
        const cm::CurveKey& b = target.PitchInputCurve.keys[i];
        EXPECT_EQ(b.time, a.time);
        EXPECT_EQ(b.value, a.value);
        EXPECT_EQ(b.inTangent, a.inTangent);
        EXPECT_EQ(b.outTangent, a.outTangent);
        EXPECT_EQ(b.weighting, a.weighting);
        EXPECT_EQ(b.inWeight, a.inWeight);
        EXPECT_EQ(b.outWeight, a.outWeight);
    }
    // Time 0.7 lies between key 2 at time 0 and key 3 at time 1. If the two profiles shared their
    // keys, raising key 3 to 9 would change this value and the pop_back would shorten the target.
    float before = target.PitchInputCurve.evaluate(0.7f);
    source.PitchInputCurve.keys[3].value = 9;
    source.PitchInputCurve.keys.pop_back();
    EXPECT_EQ(target.PitchInputCurve.keys.size(), 5u);
    EXPECT_EQ(target.PitchInputCurve.evaluate(0.7f), before);
    // A curve left at its default in the source still has its two keys after the copy.
    EXPECT_EQ(target.ThrottleInputCurve.keys.size(), 2u);
}

TEST(Profiles, CopyingAWindProfile) {
    WindPhysicsProfile source;
    source.Multiplier = 0.3f;
    source.Pow = 1.5f;
    source.WindClip = "wind";
    source.SoundVolumeWindMultiplier = 0.01f;
    WindPhysicsProfile target;
    target.CopyFromOriginal(source);
    EXPECT_EQ(target.Multiplier, 0.3f);
    EXPECT_EQ(target.Pow, 1.5f);
    EXPECT_EQ(target.WindClip, "wind");
    EXPECT_EQ(target.SoundVolumeWindMultiplier, 0.01f);
}

}  // namespace
