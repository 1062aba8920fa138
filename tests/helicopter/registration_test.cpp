// What scenes and scripts can reach on the helicopter's components by name.
#include <gtest/gtest.h>

#include "helicopter/game/camera_follow.h"
#include "helicopter/physics/helicopter_controller.h"
#include "helicopter/register_types.h"
#include "platform/core/engine.h"

namespace {

using Controller = HelicopterController::physics::HelicopterController;

// Looks up the helicopter's types by name in a registry filled by registerHelicopterTypes, then
// uses the entries on real objects: an operation called on a controller and a field read from a
// camera. Each lookup is asserted before use, since a missing name comes back as null.
TEST(HelicopterRegistration, ToggleArmedIsAnOperationThatFlipsOnAnArmKey) {
    cm::Engine engine;
    engine.log.echo = false;
    registerHelicopterTypes(engine.types);
    const cm::TypeInfo* info = engine.types.find("HelicopterController");
    ASSERT_NE(info, nullptr);
    const cm::OperationInfo* op = info->operation("ToggleArmed");
    ASSERT_NE(op, nullptr);

    auto& body = engine.createObject("Helicopter");
    body.setActive(false);   // only the operation runs
    auto& heli = body.addComponent<Controller>();
    heli._settingsInput = std::make_shared<HelicopterController::profiles::InputSettingsProfile>();
    engine.input.pressKey(32);
    // The input frame is advanced by hand, so the press counts for this frame without an engine
    // frame running. Key 32 is the profile's default KeyboardArmButton.
    engine.input.beginFrame(0.02f);
    op->call(heli, cm::Value());
    EXPECT_FALSE(heli._armed);
}

TEST(HelicopterRegistration, TheCameraShowsWhereItIsHeading) {
    cm::TypeRegistry types;
    registerHelicopterTypes(types);
    const cm::TypeInfo* info = types.find("CameraFollow");
    ASSERT_NE(info, nullptr);
    const cm::FieldInfo* f = info->field("_cameraWantedPosition");
    ASSERT_NE(f, nullptr);
    HelicopterController::game::CameraFollow camera;
    camera._cameraWantedPosition = {1, 2, 3};
    // The three components differ, so a mixed-up order would not read 3 here.
    EXPECT_EQ(f->read(camera).as<cm::Vec3>().z, 3);
}

}  // namespace
