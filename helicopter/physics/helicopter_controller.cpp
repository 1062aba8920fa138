/*
 * Flies the body in two rhythms: frames gather input and the armed flag, physics steps turn them
 * into forces. The input handler carries the latest stick values from one to the other, so several
 * steps may run on the same values. Within a step the order matters: rates are measured first, the
 * PID controllers compare them with the commanded rates, the mixer turns their outputs into ESC
 * values, and the forces come last. The control outputs and the mixer stay readable between steps
 * for rotors and sound.
 */
#include "helicopter/physics/helicopter_controller.h"

#include "platform/core/engine.h"
#include "platform/physics/rigid_body.h"

namespace HelicopterController::physics {

namespace {

// The scene must supply these; a missing one is reported for this component and the frame goes on.
template <class P>
auto& required(const P& p, const char* what) {
    // For example, a missing wind profile is reported as "HelicopterController: _settingsWind is
    // not set".
    if (!p) throw cm::MissingReference(std::string("HelicopterController: ") + what + " is not set");
    return *p;
}

}  // namespace

// The body is looked up once here and may be null; onPhysicsStep checks it before use. The mixer
// keeps a pointer to the engine's log, so the engine has to outlive it.
void HelicopterController::onCreated() {
    rb = object().getComponent<cm::RigidBody>();
    _inputHandler = core::Core::InputHandler();
    pidControllerYaw = PIDController();
    pidControllerPitch = PIDController();
    pidControllerRoll = PIDController();
    windClass = core::Core::WindClass();
    mixer = core::Core::Mixer();
    mixer.fixedDeltaTime = engine().fixedDeltaTime();
    mixer.log = &engine().log;
}

void HelicopterController::onEveryFrame() {
    _inputHandler.Refresh(required(_settingsInput, "_settingsInput"), engine().input, engine().deltaTime());
    // Key presses are read per frame, because a frame may contain no physics step or several,
    // which would lose a press or count it twice.
    ToggleArmed();
}

void HelicopterController::ToggleArmed() {
    const cm::Input& input = engine().input;
    const profiles::InputSettingsProfile& settings = required(_settingsInput, "_settingsInput");
    if (input.keyDown(settings.JoystickArmButton) || input.keyDown(settings.KeyboardArmButton))
        _armed = !_armed;
}

void HelicopterController::onPhysicsStep() {
    const float dt = engine().fixedDeltaTime();
    // The profiles and the body are checked before any state is written or force added, so a
    // missing one leaves the step without effect.
    const profiles::HelicopterPhysicsProfile& heli = required(_settingsHelicopter, "_settingsHelicopter");
    const profiles::WindPhysicsProfile& wind = required(_settingsWind, "_settingsWind");
    required(rb, "a RigidBody on the same object");
    const cm::Transform& body = transform();
    mixer.fixedDeltaTime = dt;

    // Rates go from rad/s in world axes to deg/s in body axes, the unit of the profile's maximum
    // speeds: 1 rad/s becomes about 57.3.
    _localAngularVelocity = body.inverseTransformDirection(rb->angularVelocity()) * 57.29578f;
    cm::Vec3 v = rb->velocity();
    // Metres per second to km/h: 10 m/s gives 36. The wind calculation below receives this km/h
    // vector, so its drag settings are tuned to that unit.
    _globalVelocity = v * 3.6f;
    _speed = v.length() * 3.6f;

    rb->setCenterOfMass(_com->transform().localPosition());

    pidControllerYaw.UpdateSettings(heli.PidYaw);
    pidControllerPitch.UpdateSettings(heli.PidPitch);
    pidControllerRoll.UpdateSettings(heli.PidRoll);

    windClass.Refresh(_globalVelocity, wind.Multiplier, wind.Pow, rb->mass);

    if (_armed) {
        // The stick asks for a rate, not an angle: yaw input 0.5 with MaxYawSpeed 160 makes a
        // target of 80 deg/s.
        controlYaw = pidControllerYaw.Refresh(dt, heli.MaxYawSpeed * _inputHandler.Yaw, _localAngularVelocity.y);
        controlPitch = pidControllerPitch.Refresh(dt, heli.MaxPitchRollSpeed * _inputHandler.Pitch,
                                                  _localAngularVelocity.x);
        // Negated: a positive roll command asks for a right-side-down rate.
        controlRoll = pidControllerRoll.Refresh(dt, heli.MaxPitchRollSpeed * _inputHandler.Roll,
                                                -_localAngularVelocity.z);
    } else {
        // Refresh is not called while disarmed, so the last outputs would otherwise linger here
        // and keep driving the mixer, the tail rotor and the yaw sound.
        controlYaw = controlPitch = controlRoll = 0;
    }

    mixer.Refresh(_inputHandler.Throttle, heli.MinEscSigal, heli.MaxEscDifference, controlPitch,
                  controlRoll, _armed);

    // Follows ShaftValue alone, whatever the armed flag says.
    rb->addTorque(body.up() * (heli.MainShaftTorqueEffect * mixer.ShaftValue));

    // Each of the four points carries a quarter of the total: with ThrottleForce 13734.001 and an
    // ESC value of 1, about 3433.5 along that point's own up axis. Because the force acts at the
    // point's position, unequal ESC values tilt the body.
    const float F = heli.ThrottleForce * 0.25f;
    auto lift = [&](const cm::Ref<cm::SceneObject>& point, float esc) {
        const cm::Transform& p = point->transform();
        rb->addForceAtPosition(p.up() * (F * esc), p.position());
    };
    lift(_rearPoint, mixer.ESC_Value_Rear);
    lift(_frontPoint, mixer.ESC_Value_Front);
    lift(_leftPoint, mixer.ESC_Value_Left);
    lift(_rightPoint, mixer.ESC_Value_Right);

    if (_armed) {
        const cm::Transform& yawPoint = _forcePointYaw->transform();
        // Positive yaw output pushes against the point's forward axis: output 2 with YawForce 500
        // gives 1000 backwards.
        rb->addForceAtPosition(-(yawPoint.forward() * (controlYaw * heli.YawForce)), yawPoint.position());
    }

    rb->addForce(windClass.WindForce());
}

void HelicopterController::registerType(cm::TypeRegistration<HelicopterController>& type) {
    type.field("_armed", &HelicopterController::_armed)
        .field("_settingsInput", &HelicopterController::_settingsInput)
        .field("_settingsHelicopter", &HelicopterController::_settingsHelicopter)
        .field("_settingsWind", &HelicopterController::_settingsWind)
        .field("_com", &HelicopterController::_com)
        .field("_forcePointYaw", &HelicopterController::_forcePointYaw)
        .field("_rearPoint", &HelicopterController::_rearPoint)
        .field("_frontPoint", &HelicopterController::_frontPoint)
        .field("_leftPoint", &HelicopterController::_leftPoint)
        .field("_rightPoint", &HelicopterController::_rightPoint)
        // "Info": rewritten every step; listed so scripts and dumps can watch the flight.
        .field("_localAngularVelocity", &HelicopterController::_localAngularVelocity)
        .field("_globalVelocity", &HelicopterController::_globalVelocity)
        .field("_speed", &HelicopterController::_speed)
        .op("ToggleArmed", &HelicopterController::ToggleArmed);
}

}  // namespace HelicopterController::physics
