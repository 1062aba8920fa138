#include "platform/kits/third_person_character.h"

#include <cmath>

#include "platform/core/engine.h"

namespace cm {

void CharacterMotor::onCreated() { controller_ = object().getComponent<CharacterController>(); }

void CharacterMotor::setMove(Vec3 direction, bool run, bool jump) {
    direction.y = 0;
    float l = direction.length();
    wanted_ = l > 1 ? direction / l : direction;
    run_ = run;
    jump_ = jump_ || jump;
}

void CharacterMotor::onEveryFrame() {
    float dt = engine().deltaTime();
    if (dt <= 0) return;
    if (!controller_) controller_ = object().getComponent<CharacterController>();
    Vec3 horizontal = wanted_ * (run_ ? runSpeed : walkSpeed);
    if (controller_) {
        grounded_ = controller_->isGrounded();
        if (grounded_ && verticalSpeed_ < 0) verticalSpeed_ = -2;   // keep pressed onto slopes
        if (grounded_ && jump_) verticalSpeed_ = jumpSpeed;
        verticalSpeed_ -= gravity * dt;
        Vec3 delta = horizontal * dt + Vec3{0, verticalSpeed_ * dt, 0};
        Vec3 before = transform().position();
        controller_->move(delta);
        grounded_ = controller_->isGrounded();
        if (grounded_ && verticalSpeed_ < 0) verticalSpeed_ = 0;
        velocity_ = (transform().position() - before) / dt;
    } else {
        transform().setPosition(transform().position() + horizontal * dt);
        velocity_ = horizontal;
    }
    jump_ = false;
    if (wanted_.lengthSquared() > 1e-4f) {
        // Turn towards the walking direction.
        float want = std::atan2(wanted_.x, wanted_.z) * kRadToDeg;
        float have = transform().eulerAngles().y;
        float step = turnSpeed * dt;
        float d = deltaAngle(have, want);
        float turned = std::fabs(d) <= step ? want : have + (d > 0 ? step : -step);
        transform().setRotation(Quat::euler(0, turned, 0));
    }
}

void CharacterMotor::registerType(TypeRegistration<CharacterMotor>& type) {
    type.field("walkSpeed", &CharacterMotor::walkSpeed)
        .field("runSpeed", &CharacterMotor::runSpeed)
        .field("jumpSpeed", &CharacterMotor::jumpSpeed)
        .field("turnSpeed", &CharacterMotor::turnSpeed)
        .field("gravity", &CharacterMotor::gravity)
        .property("velocity", &CharacterMotor::velocity)
        .property("grounded", &CharacterMotor::grounded);
}

void CharacterUserControl::onCreated() { motor_ = object().getComponent<CharacterMotor>(); }

void CharacterUserControl::onEveryFrame() {
    if (!motor_) motor_ = object().getComponent<CharacterMotor>();
    if (!motor_) return;
    if (onlyWhileActive.rawPointer() && !(onlyWhileActive && onlyWhileActive->activeInHierarchy())) {
        motor_->setMove({}, false, false);
        return;
    }
    Input& in = engine().input;
    float h = in.axis("Horizontal"), v = in.axis("Vertical");
    Vec3 forward = Vec3::forward(), right = Vec3::right();
    if (auto* cam = cameraObject.get()) {
        forward = cam->transform().forward();
        forward.y = 0;
        forward = forward.normalized();
        if (forward.lengthSquared() < 1e-6f) forward = Vec3::forward();
        right = cross(Vec3::up(), forward);
    }
    Vec3 dir = forward * v + right * h;
    if (dir.length() > 1) dir = dir.normalized();   // diagonal input is not faster
    motor_->setMove(dir, in.key(key::LeftShift), in.keyDown(key::Space));
}

void CharacterUserControl::onDisabled() {
    if (motor_) motor_->setMove({}, false, false);
}

void CharacterUserControl::registerType(TypeRegistration<CharacterUserControl>& type) {
    type.field("cameraObject", &CharacterUserControl::cameraObject)
        .field("onlyWhileActive", &CharacterUserControl::onlyWhileActive);
}

void FollowCamera::onStart() {
    if (auto* t = target.get()) yaw = t->transform().eulerAngles().y;
}

void FollowCamera::onAfterFrame() {
    SceneObject* t = target.get();
    if (!t) return;
    Input& in = engine().input;
    float dt = engine().unscaledDeltaTime();
    yaw += in.axis("Mouse X") * turnSpeed * 0.05f + in.axis("Right_X") * turnSpeed * dt;
    pitch = std::clamp(pitch - in.axis("Mouse Y") * turnSpeed * 0.05f - in.axis("Right_Y") * turnSpeed * dt, -10.0f, 60.0f);
    Vec3 focus = t->transform().position() + Vec3{0, lookHeight, 0};
    Quat orbit = Quat::euler(pitch, yaw, 0);
    Vec3 wanted = focus - orbit * Vec3::forward() * distance + Vec3{0, height - lookHeight, 0};
    if (wanted.y < focus.y - lookHeight + 0.3f) wanted.y = focus.y - lookHeight + 0.3f;
    float k = 1 - std::exp(-smoothing * std::max(dt, 0.0f));
    Vec3 p = transform().position();
    transform().setPosition(distance > 0 && (p - wanted).length() < 50 ? lerp(p, wanted, k) : wanted);
    transform().lookAt(focus);
}

void FollowCamera::registerType(TypeRegistration<FollowCamera>& type) {
    type.field("target", &FollowCamera::target)
        .field("distance", &FollowCamera::distance)
        .field("height", &FollowCamera::height)
        .field("lookHeight", &FollowCamera::lookHeight)
        .field("turnSpeed", &FollowCamera::turnSpeed)
        .field("smoothing", &FollowCamera::smoothing)
        .field("yaw", &FollowCamera::yaw)
        .field("pitch", &FollowCamera::pitch);
}

void registerCharacterKitTypes(TypeRegistry& types) {
    types.add<CharacterMotor>("CharacterMotor");
    types.add<CharacterUserControl>("CharacterUserControl");
    types.add<FollowCamera>("FollowCamera");
}

}  // namespace cm
