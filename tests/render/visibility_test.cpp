// Seen by a camera: a sphere ahead of a camera that is on counts as seen, and stops counting the
// frame its camera goes off in any way (disabled, its object hidden, the camera or its object
// destroyed), and counts again when a camera comes back on.
#include "platform/render/visibility.h"

#include <gtest/gtest.h>

#include "platform/core/scene_object.h"

namespace cm {
namespace {

struct Case {
    const char* name;
    void (*change)(Engine&, SceneObject& cameraObject, Camera& camera);
    bool seen;
};

class SeenByACamera : public ::testing::TestWithParam<Case> {};

TEST_P(SeenByACamera, FollowsTheCamerasThatAreOn) {
    Engine engine;
    engine.log.echo = false;
    SceneObject& eye = engine.createObject("Eye");
    eye.addComponent<Camera>();
    engine.runFrame(1.0f / 60);
    const Vec3 ahead{0, 0, 20};   // a camera looks along its +z
    ASSERT_TRUE(sphereVisibleToAnyCamera(engine, ahead, 1));
    ASSERT_FALSE(sphereVisibleToAnyCamera(engine, Vec3{0, 0, -20}, 1)) << "behind it";

    GetParam().change(engine, eye, *eye.getComponent<Camera>());
    engine.runFrame(1.0f / 60);
    EXPECT_EQ(sphereVisibleToAnyCamera(engine, ahead, 1), GetParam().seen);
    EXPECT_EQ(enabledCameras(engine).size(), GetParam().seen ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SeenByACamera,
    ::testing::Values(
        Case{"nothing_changes", [](Engine&, SceneObject&, Camera&) {}, true},
        Case{"the_camera_disabled", [](Engine&, SceneObject&, Camera& c) { c.setEnabled(false); }, false},
        Case{"its_object_hidden", [](Engine&, SceneObject& o, Camera&) { o.setActive(false); }, false},
        Case{"the_camera_destroyed_alone", [](Engine& e, SceneObject&, Camera& c) { e.destroyComponent(c); }, false},
        Case{"its_object_destroyed", [](Engine& e, SceneObject& o, Camera&) { e.destroy(o); }, false},
        Case{"hidden_and_shown_again",
             [](Engine& e, SceneObject& o, Camera&) {
                 o.setActive(false);
                 e.runFrame(1.0f / 60);
                 o.setActive(true);
             },
             true},
        Case{"another_camera_comes_on_as_it_goes",
             [](Engine& e, SceneObject& o, Camera&) {
                 e.destroy(o);
                 e.createObject("Other").addComponent<Camera>();
             },
             true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cm
