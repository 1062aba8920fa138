#pragma once
// The helicopter's chase camera: straight behind the helicopter's heading at its height
// (whatever its pitch), or a view from above; Return or joystick button 5 switches.

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace HelicopterController::game {

class CameraFollow : public cm::Component {
public:
    // A fixed underlying type: a scene may hold any integer here, and unknown modes are ignored.
    enum CameraModes : int { flying = 0, parking = 1 };

    CameraModes _cameraMode = flying;
    int _keyboardCameraToggle = 13;   // Return
    int _joystickCameraToggle = 335;  // joystick button 5
    cm::Ref<cm::SceneObject> follower;
    cm::Vec3 _offsetLook{};           // only y is used: height of the point looked at
    float _yOffset = 3;
    float _behindDistance = 10;
    cm::Vec3 _cameraWantedPosition{};
    float _cameraFollowSpeed = 5;

    void onEveryFrame() override;
    void onPhysicsStep() override;

    // The offsets of the last step, for watching and tests.
    cm::Vec3 offsetAlongForward() const { return x; }
    cm::Vec3 verticalCorrection() const { return y; }

    static void registerType(cm::TypeRegistration<CameraFollow>& type);

private:
    cm::Vec3 x{};
    cm::Vec3 y{};
};

}  // namespace HelicopterController::game

template <>
struct cm::FieldTraits<HelicopterController::game::CameraFollow::CameraModes>
    : cm::ScalarTraits<HelicopterController::game::CameraFollow::CameraModes> {
    using E = HelicopterController::game::CameraFollow::CameraModes;
    static constexpr ValueKind kind = ValueKind::Int;
    static std::string set(E& m, const Value& v) {
        if (v.is<int>()) { m = static_cast<E>(v.as<int>()); return {}; }
        if (v.is<std::string>()) {
            if (v.as<std::string>() == "flying") { m = E::flying; return {}; }
            if (v.as<std::string>() == "parking") { m = E::parking; return {}; }
        }
        return "expected 0 (flying) or 1 (parking)";
    }
    static Value get(const E& m) { return static_cast<int>(m); }
};
