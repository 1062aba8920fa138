#pragma once
// Seeing the city through the player's own eyes: the player on foot switches between the
// third-person character (motor, user control, follow camera, the body drawn) and the
// first-person body (PlayerMove on the same capsule, PlayerLook on the eyes' camera, the
// pointer locked, the gun's controls shown). Both are the one Player object, so the character
// is always where the first-person body stood.

#include <optional>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/render/render.h"

namespace game {

class FirstPersonSwitch : public cm::Component {
public:
    cm::Ref<cm::Camera> thirdPersonCamera;   // the follow camera, off in first person
    cm::Ref<cm::SceneObject> eyes;           // the first-person camera with PlayerLook (a child)
    cm::Ref<cm::SceneObject> body;           // what is drawn of the character in third person
    cm::Ref<cm::SceneObject> firstPersonHud; // crosshair, counter, fire and reload
    cm::Ref<cm::SceneObject> thirdPersonHud; // the jump button
    cm::Ref<cm::SceneObject> fireControl;    // pressed by the fire button of the mouse
    int fireButton = cm::key::Mouse0;
    bool firstPerson = false;                // the mode to start in

    void onStart() override;
    void onEveryFrame() override;
    void onDisabled() override;

    void Toggle();
    void FirstPerson();
    void ThirdPerson();

    static void registerType(cm::TypeRegistration<FirstPersonSwitch>& type);

private:
    void apply(bool switchCameras);
    bool releaseFire_ = false;
    std::optional<float> followPitch_;   // the follow camera's pitch when first person began
};

}  // namespace game
