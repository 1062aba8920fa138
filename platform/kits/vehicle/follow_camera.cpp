#include "platform/kits/vehicle/follow_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/casts_ignoring.h"

namespace cm {

namespace {
constexpr float kSkin = 0.05f;   // kept between the camera's sphere and what it touched
}

SceneObject* PlayerFollowCamera::followed() const {
    if (SceneObject* v = vehicle_.get()) return v;
    return target.get();
}

Vec3 PlayerFollowCamera::focus() const {
    SceneObject* f = followed();
    if (!f) return transform().position();
    if (f == vehicle_.get()) return f->transform().position() + vehicleOffset;
    return f->transform().position() + targetOffset;
}

void PlayerFollowCamera::followVehicle(SceneObject* vehicle) {
    if (vehicle == vehicle_.get()) return;
    vehicle_.reset(vehicle);
    // Start behind the new target's heading, at the new distance.
    if (SceneObject* f = followed()) yaw = f->transform().eulerAngles().y;
    sinceLook_ = 0;
    current_ = -1;
}

void PlayerFollowCamera::onStart() {
    place(true);
}

void PlayerFollowCamera::onAfterFrame() { place(false); }

void PlayerFollowCamera::place(bool snap) {
    SceneObject* f = followed();
    if (!f) return;
    Input& in = engine().input;
    float dt = engine().unscaledDeltaTime();
    float lookX = in.axis("Mouse X") * 0.05f + in.axis("Right_X") * dt;
    float lookY = in.axis("Mouse Y") * 0.05f + in.axis("Right_Y") * dt;
    yaw += lookX * turnSpeed;
    pitch = std::clamp(pitch - lookY * turnSpeed, minPitch, maxPitch);
    bool looking = std::fabs(lookX) + std::fabs(lookY) > 1e-5f;
    sinceLook_ = looking ? 0 : sinceLook_ + dt;

    bool driving = f == vehicle_.get();
    if (driving && sinceLook_ > alignDelay) {
        // Swing behind the way the vehicle points (or the way it moves, when it reverses slowly
        // the camera stays put rather than spinning round).
        float heading = f->transform().eulerAngles().y;
        float k = 1 - std::exp(-alignSpeed * dt);
        yaw += deltaAngle(yaw, heading) * k;
        pitch += (12 - pitch) * k;
    }
    yaw = wrapDegrees360(yaw);

    Vec3 centre = focus();
    Vec3 back = -(Quat::euler(pitch, yaw, 0) * Vec3::forward());
    float wanted = driving ? vehicleDistance : distance;
    float allowed = wanted;
    bool blocked = false;
    if (auto* world = PhysicsWorld::of(engine())) {
        // The sphere starts at the focus, inside the followed thing: pass through it.
        RaycastHit hit;
        if (sphereCastIgnoring(*world, f, centre, collisionRadius, back, wanted, hit)) {
            // Never past what it touched, even nearer than minDistance: with the player's back to
            // a wall the camera comes to the player's head rather than into the wall.
            allowed = std::max(0.0f, hit.distance - kSkin);
            blocked = true;
        }
    }
    if (!blocked) allowed = std::max(allowed, std::min(minDistance, wanted));
    if (snap || current_ < 0 || allowed < current_) current_ = allowed;   // pulled in at once
    else current_ = std::min(allowed, current_ + returnSpeed * std::max(dt, 0.0f));

    Vec3 eye = centre + back * current_;
    if (!PhysicsWorld::of(engine())) {
        // Without a physics world, at least stay above the followed thing's feet.
        float floor = f->transform().position().y + 0.3f;
        if (eye.y < floor) eye.y = floor;
    }
    transform().setPosition(eye);
    transform().lookAt(centre);
}

void PlayerFollowCamera::registerType(TypeRegistration<PlayerFollowCamera>& type) {
    type.field("target", &PlayerFollowCamera::target)
        .field("targetOffset", &PlayerFollowCamera::targetOffset)
        .field("distance", &PlayerFollowCamera::distance)
        .field("vehicleOffset", &PlayerFollowCamera::vehicleOffset)
        .field("vehicleDistance", &PlayerFollowCamera::vehicleDistance)
        .field("turnSpeed", &PlayerFollowCamera::turnSpeed)
        .field("yaw", &PlayerFollowCamera::yaw)
        .field("pitch", &PlayerFollowCamera::pitch)
        .field("minPitch", &PlayerFollowCamera::minPitch)
        .field("maxPitch", &PlayerFollowCamera::maxPitch)
        .field("collisionRadius", &PlayerFollowCamera::collisionRadius)
        .field("minDistance", &PlayerFollowCamera::minDistance)
        .field("returnSpeed", &PlayerFollowCamera::returnSpeed)
        .field("alignDelay", &PlayerFollowCamera::alignDelay)
        .field("alignSpeed", &PlayerFollowCamera::alignSpeed)
        .op("FollowVehicle", &PlayerFollowCamera::FollowVehicle)
        .op("FollowPlayer", &PlayerFollowCamera::FollowPlayer)
        .op("SetTargetHeight", &PlayerFollowCamera::SetTargetHeight);
}

}  // namespace cm
