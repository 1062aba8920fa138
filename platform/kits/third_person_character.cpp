/*
 * Turns a wished-for move into turning, motion and animation. The user control reads input each
 * frame, makes it relative to the camera and hands it to Move, which picks a character controller,
 * a rigid body or neither to carry it out. The chosen path leaves grounded_, jumping_ and
 * verticalSpeed_ behind; updateState derives the state from them, and animate turns that state
 * into a clip, so the three must run in this order. The motor has no frame update of its own, so
 * gravity on the controller path advances only through Move.
 */
#include "platform/kits/third_person_character.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"

namespace cm {

namespace {

// Air time before a character that left the ground without jumping counts as falling: a step
// down a kerb is not a fall.
constexpr float kFallDelay = 0.12f;
// Moves shorter than this stand.
constexpr float kLeastMove = 0.05f;

}  // namespace

// ---- the motor ---------------------------------------------------------------------------------

void CharacterMotor::onCreated() {
    controller_ = object().getComponent<CharacterController>();
    body_ = object().getComponent<RigidBody>();
}

const char* CharacterMotor::stateName(State s) {
    switch (s) {
    case State::Idle: return "idle";
    case State::Walking: return "walking";
    case State::Running: return "running";
    case State::Jumping: return "jumping";
    case State::Falling: return "falling";
    case State::Landing: return "landing";
    }
    return "?";
}

float CharacterMotor::speedFor(float amount) const {
    float walkAt = std::clamp(walkAmount, 0.01f, 1.0f);
    if (amount <= walkAt) return walkSpeed * amount / walkAt;
    if (walkAt >= 1) return walkSpeed;
    return walkSpeed + (runSpeed - walkSpeed) * (amount - walkAt) / (1 - walkAt);
}

void CharacterMotor::Move(Vec3 move, bool crouch, bool jump) {
    Engine& e = engine();
    // Callers may run in the physics step or in the frame update, so the time step has to match
    // the one this call stands for.
    float dt = e.inFixedStep() ? e.fixedDeltaTime() : e.deltaTime();
    move.y = 0;
    float length = move.length();
    if (length > 1) {
        move = move / length;
        length = 1;
    }
    Vec3 direction = length > 1e-6f ? move / length : Vec3{};
    amount_ = crouch ? length * 0.5f : length;
    if (crouch || !jumpAllowed) jump = false;
    // Returning here also keeps moveWithController from dividing by a zero dt; the last velocity
    // and state stay as they were.
    if (dt <= 0) {   // paused: nothing moves
        animate();
        return;
    }
    if (amount_ >= kLeastMove) turnTowards(direction, amount_, dt);
    Vec3 horizontal = direction * (amount_ >= kLeastMove ? speedFor(amount_) * moveSpeedMultiplier : 0.0f);

    // Looked up again while null, so a component added after onCreated is still found.
    if (!controller_) controller_ = object().getComponent<CharacterController>();
    if (!body_) body_ = object().getComponent<RigidBody>();
    if (controller_ && controller_->isActiveAndEnabled() && controller_->inWorld()) {
        moveWithController(*controller_, horizontal, jump, dt);
    } else if (body_ && body_->isActiveAndEnabled() && body_->inWorld() && !body_->isKinematic) {
        moveWithBody(*body_, horizontal, jump);
    } else {
        // Someone else moves it (a navigation agent, a parent): turn and animate only.
        grounded_ = true;
        jumping_ = false;
        verticalSpeed_ = 0;
        velocity_ = horizontal;
    }
    updateState(amount_, dt);
    animate();
}

// In the air only the amount and velocity are cleared: the state and verticalSpeed_ stay, so the
// next Move carries on with the same fall.
void CharacterMotor::Stop() {
    amount_ = 0;
    velocity_ = {};
    if (grounded_) {
        state_ = State::Idle;
        landingLeft_ = 0;
    }
    animate();
}

void CharacterMotor::turnTowards(Vec3 direction, float amount, float dt) {
    float want = std::atan2(direction.x, direction.z) * kRadToDeg;
    float have = transform().eulerAngles().y;
    // Turning slows as the move gets longer: with the defaults an amount of 0.5 gives 540 degrees
    // per second, or 10.8 degrees in a step of 0.02 s.
    float speed = stationaryTurnSpeed + (movingTurnSpeed - stationaryTurnSpeed) * clamp01(amount);
    float step = speed * dt;
    float d = deltaAngle(have, want);
    float turned = std::fabs(d) <= step ? want : have + (d > 0 ? step : -step);
    // Built from the yaw alone, so any pitch or roll the object had is dropped and the character
    // stands upright.
    transform().setRotation(Quat::euler(0, turned, 0));
}

void CharacterMotor::moveWithController(CharacterController& cc, Vec3 horizontal, bool jump, float dt) {
    // Still rising from a jump counts as in the air, even when the ground is within reach.
    bool onGround = cc.isGrounded() && verticalSpeed_ <= 0;
    Vec3 delta = horizontal * dt;
    if (onGround && jump) {
        verticalSpeed_ = jumpSpeed;
        jumping_ = true;
        onGround = false;
    }
    if (onGround) {
        // Pressed down a little more than a walkable slope falls away under the feet, so the
        // feet stay on it going downhill; off an edge the fall starts next frame.
        verticalSpeed_ = 0;
        // At 4 units per second and a dt of 0.02 this presses down 0.08 * 1.2 + 0.02 = 0.116,
        // unless stepOffset is smaller. The cap itself never goes below 0.02.
        delta.y = -std::min(std::max(cc.stepOffset, 0.02f), horizontal.length() * dt * 1.2f + 0.02f);
    } else {
        // Gravity is taken off before the speed is used, on the take-off step too: a jump at 6
        // with gravity 20 and a dt of 0.02 rises 5.6 * 0.02 = 0.112 in its first step.
        verticalSpeed_ -= gravity * dt;
        delta.y = verticalSpeed_ * dt;
    }
    Vec3 before = transform().position();
    int flags = cc.move(delta);
    if ((flags & CollidedAbove) && verticalSpeed_ > 0) verticalSpeed_ = 0;   // a head hit
    grounded_ = cc.isGrounded() && verticalSpeed_ <= 0;
    if (grounded_) verticalSpeed_ = 0;
    // Measured from where the object really ended up, so a character held by a wall reports little
    // or no speed whatever was asked.
    Vec3 moved = transform().position() - before;
    velocity_ = Vec3{moved.x, 0, moved.z} / dt;
}

bool CharacterMotor::bodyOnGround(const RigidBody& rb) const {
    auto* world = PhysicsWorld::of(engine());
    if (!world) return false;
    // A ray from the centre of the capsule's lower end sphere: rays from inside the capsule do
    // not see it.
    Vec3 from = transform().position() + Vec3{0, 0.1f, 0};
    float reach = 0.25f;
    if (auto* capsule = rb.object().getComponent<CapsuleCollider>()) {
        Vec3 s = transform().lossyScale();
        float r = capsule->radius * std::max(std::fabs(s.x), std::fabs(s.z));
        // The height can't be less than two radii, or the end sphere's centre would lie above the
        // capsule's. For radius 0.3 and height 1.8 at scale 1 the ray starts 0.6 below the centre
        // and reaches 0.45, which is 0.15 past the feet.
        float half = std::max(capsule->height * std::fabs(s.y) * 0.5f, r);
        from = transform().transformPoint(capsule->center) - Vec3{0, half - r, 0};
        reach = r + 0.15f;
    }
    RaycastHit hit;
    // A normal with y above 0.5 means a slope of less than 60 degrees; steeper faces don't count
    // as ground.
    return world->raycast(from, {0, -1, 0}, reach, hit) && hit.normal.y > 0.5f;
}

void CharacterMotor::moveWithBody(RigidBody& rb, Vec3 horizontal, bool jump) {
    Vec3 v = rb.velocity();
    // The ray still finds the ground just after take-off, so a body rising faster than 0.5 is
    // taken as airborne and cannot jump again.
    bool onGround = bodyOnGround(rb) && v.y <= 0.5f;
    v.x = horizontal.x;
    v.z = horizontal.z;
    if (onGround && jump) {
        v.y = jumpSpeed;
        jumping_ = true;
        onGround = false;
    }
    rb.setVelocity(v);
    grounded_ = onGround;
    verticalSpeed_ = v.y;
    // This is the speed asked for, not one measured as on the controller path, so it does not drop
    // when the body is blocked.
    velocity_ = horizontal;
}

void CharacterMotor::updateState(float amount, float dt) {
    if (!grounded_) {
        airTime_ += dt;
        landingLeft_ = 0;
        if (jumping_ && verticalSpeed_ > 0) state_ = State::Jumping;
        else if (jumping_ || airTime_ > kFallDelay) state_ = State::Falling;
        return;
    }
    bool wasAirborne = state_ == State::Jumping || state_ == State::Falling;
    // airTime_ still holds the length of the flight here, so it must be read before the reset
    // below. It covers the whole time off the ground, the rise of a jump included.
    if (wasAirborne && airTime_ >= minFallTime) landingLeft_ = landingTime;
    airTime_ = 0;
    jumping_ = false;
    if (landingLeft_ > 0) {
        landingLeft_ -= dt;
        state_ = State::Landing;
        return;
    }
    // The small tolerance keeps a move of exactly walkAmount walking when normalising and scaling
    // have left it slightly longer.
    state_ = amount < kLeastMove ? State::Idle : amount <= walkAmount + 1e-3f ? State::Walking : State::Running;
}

void CharacterMotor::animate() {
    if (!animator_) animator_ = object().getComponentInChildren<AnimationPlayer>();
    if (!animator_ || !animator_->set) return;
    const AnimationSet& set = *animator_->set;
    auto groundState = [&]() -> const std::string& {
        return amount_ < kLeastMove ? idleState : amount_ <= walkAmount + 1e-3f ? walkState : runState;
    };
    const std::string* wanted = nullptr;
    switch (state_) {
    case State::Idle: wanted = &idleState; break;
    case State::Walking: wanted = &walkState; break;
    case State::Running: wanted = &runState; break;
    case State::Jumping: wanted = &jumpState; break;
    case State::Falling: wanted = &fallState; break;
    // A set without a landing state shows the idle, walk or run that fits the current move
    // instead.
    case State::Landing: wanted = set.state(landState) ? &landState : &groundState(); break;
    }
    if (!set.state(*wanted)) return;   // a set of its own: leave it playing
    // The set is compared as well as the name: after a swap the same state name has to be played
    // again on the new set.
    if (animator_->currentState() == *wanted && animatedSet_ == animator_->set) return;
    animator_->play(*wanted);
    animationState_ = *wanted;
    animatedSet_ = animator_->set;
}

void CharacterMotor::registerType(TypeRegistration<CharacterMotor>& type) {
    type.field("walkSpeed", &CharacterMotor::walkSpeed)
        .field("runSpeed", &CharacterMotor::runSpeed)
        .field("walkAmount", &CharacterMotor::walkAmount)
        .field("jumpSpeed", &CharacterMotor::jumpSpeed)
        .field("gravity", &CharacterMotor::gravity)
        .field("movingTurnSpeed", &CharacterMotor::movingTurnSpeed)
        .field("stationaryTurnSpeed", &CharacterMotor::stationaryTurnSpeed)
        .field("landingTime", &CharacterMotor::landingTime)
        .field("minFallTime", &CharacterMotor::minFallTime)
        .field("moveSpeedMultiplier", &CharacterMotor::moveSpeedMultiplier)
        .field("jumpAllowed", &CharacterMotor::jumpAllowed)
        .field("idleState", &CharacterMotor::idleState)
        .field("walkState", &CharacterMotor::walkState)
        .field("runState", &CharacterMotor::runState)
        .field("jumpState", &CharacterMotor::jumpState)
        .field("fallState", &CharacterMotor::fallState)
        .field("landState", &CharacterMotor::landState)
        .property("velocity", &CharacterMotor::velocity)
        .property("grounded", &CharacterMotor::grounded)
        .op("Stop", &CharacterMotor::Stop);
}

// ---- the user control --------------------------------------------------------------------------

void CharacterUserControl::onCreated() { motor_ = object().getComponent<CharacterMotor>(); }

void CharacterUserControl::onEveryFrame() {
    if (!motor_) motor_ = object().getComponent<CharacterMotor>();
    if (!motor_) return;
    // Tests the raw pointer so that a reference never filled in means no restriction, while one
    // that is filled in but tests false blocks the controls. The empty Move still goes out, so a
    // character in the air keeps falling.
    if (onlyWhileActive.rawPointer() && !(onlyWhileActive && onlyWhileActive->activeInHierarchy())) {
        jumpRequested_ = false;
        motor_->Move({}, false, false);
        return;
    }
    Input& in = engine().input;
    float h = in.axis(horizontalAxis), v = in.axis(verticalAxis);
    Vec3 forward = Vec3::forward(), right = Vec3::right();
    if (auto* cam = cameraObject.get()) {
        forward = cam->transform().forward();
        forward.y = 0;
        forward = forward.normalized();
        if (forward.lengthSquared() < 1e-6f) forward = Vec3::forward();   // looking straight down
        right = cross(Vec3::up(), forward);
    }
    Vec3 move = forward * v + right * h;
    if (move.length() > 1) move = move.normalized();   // diagonal input is not faster
    // This walkAmount is the control's own field; if it is set above the motor's, plain walking
    // already counts as running there.
    move *= in.key(runKey) ? 1.0f : walkAmount;
    bool jump = in.keyDown(jumpKey) || jumpRequested_;
    // Cleared whether or not the motor takes the jump, so a press in mid-air is not saved up for
    // the landing.
    jumpRequested_ = false;
    motor_->Move(move, false, jump);
}

// No Move follows from here once disabled, so without Stop the motor would keep its last velocity
// and walking animation.
void CharacterUserControl::onDisabled() {
    jumpRequested_ = false;
    if (motor_) motor_->Stop();
}

void CharacterUserControl::registerType(TypeRegistration<CharacterUserControl>& type) {
    type.field("cameraObject", &CharacterUserControl::cameraObject)
        .field("onlyWhileActive", &CharacterUserControl::onlyWhileActive)
        .field("horizontalAxis", &CharacterUserControl::horizontalAxis)
        .field("verticalAxis", &CharacterUserControl::verticalAxis)
        .field("runKey", &CharacterUserControl::runKey)
        .field("jumpKey", &CharacterUserControl::jumpKey)
        .field("walkAmount", &CharacterUserControl::walkAmount)
        .op("Jump", &CharacterUserControl::Jump);
}

void registerCharacterKitTypes(TypeRegistry& types) {
    types.add<CharacterMotor>("CharacterMotor");
    types.add<CharacterUserControl>("CharacterUserControl");
}

}  // namespace cm
