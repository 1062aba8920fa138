#pragma once
// The helicopter's flight controller, on the helicopter body: every frame it reads the pilot and
// the arm keys; every physics step it measures the body's rates, runs the three rate controllers,
// mixes the thrust over the four lift points and applies lift, shaft torque, yaw force and drag.

#include <memory>

#include "helicopter/core/core.h"
#include "helicopter/physics/pid.h"
#include "helicopter/profiles/profiles.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace cm {
class RigidBody;
}

namespace HelicopterController::physics {

class HelicopterController : public cm::Component {
public:
    // "Settings"
    bool _armed = true;
    std::shared_ptr<profiles::InputSettingsProfile> _settingsInput;
    std::shared_ptr<profiles::HelicopterPhysicsProfile> _settingsHelicopter;
    std::shared_ptr<profiles::WindPhysicsProfile> _settingsWind;
    cm::Ref<cm::SceneObject> _com;            // its local position is the centre of mass
    cm::Ref<cm::SceneObject> _forcePointYaw;  // yaw force acts along its forward axis
    cm::Ref<cm::SceneObject> _rearPoint;      // lift acts along each point's up axis
    cm::Ref<cm::SceneObject> _frontPoint;
    cm::Ref<cm::SceneObject> _leftPoint;
    cm::Ref<cm::SceneObject> _rightPoint;
    // "Info": watched while flying.
    cm::Vec3 _localAngularVelocity{};   // deg/s about the body's own axes
    cm::Vec3 _globalVelocity{};         // km/h
    float _speed = 0;                   // km/h
    core::Core::InputHandler _inputHandler;

    cm::RigidBody* rb = nullptr;
    PIDController pidControllerYaw;
    PIDController pidControllerPitch;
    PIDController pidControllerRoll;
    core::Core::WindClass windClass;
    core::Core::Mixer mixer;
    float controlYaw = 0;
    float controlPitch = 0;
    float controlRoll = 0;

    void onCreated() override;
    void onEveryFrame() override;
    void onPhysicsStep() override;

    // Read by the sound and rotor components every frame.
    const core::Core::Mixer& Mixer() const { return mixer; }
    float ControlYaw() const { return controlYaw; }
    float Speed() const { return _speed; }
    const std::shared_ptr<profiles::HelicopterPhysicsProfile>& SettingsHelicopter() const {
        return _settingsHelicopter;
    }

    // Flips _armed when either arm key goes down this frame (once, even if both do).
    void ToggleArmed();

    static void registerType(cm::TypeRegistration<HelicopterController>& type);
};

}  // namespace HelicopterController::physics
