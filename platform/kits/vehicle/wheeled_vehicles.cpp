/*
 * Turns what the driver asks into drive, brake, grip and steering values per wheel, and draws the
 * wheel objects where the simulation has them. A physics step builds the vehicle if that has not
 * happened yet, runs the shared drivetrain, lets the subclass add its own forces and then steps
 * the simulation, so the step works with fresh values. Wheel slots and simulated wheels are filled
 * in the same order and matched by index from then on. Frames only read the wheels' poses and move
 * the objects.
 */
#include "platform/kits/vehicle/wheeled_vehicles.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/rigid_body.h"

namespace cm {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kStill = 0.6f;   // below this speed the automatic may change direction

// Pull over engine speed: strong low down, a peak in the middle, nothing at the limiter.
ResponseCurve defaultTorqueCurve() {
    ResponseCurve c;
    // The curve starts at 0.65 rather than 0 so the vehicle can pull away from rest; the drop to 0
    // at the limiter fades the force out as a gear reaches its top speed.
    c.keys = {{0, 0.65f, 0, 1.2f}, {0.55f, 1.0f, 0, 0}, {0.85f, 0.9f, -1.2f, -1.2f}, {1.0f, 0, -8, 0}};
    return c;
}

}  // namespace

// ---- the drivetrain --------------------------------------------------------------------------

void WheeledVehicleController::onCreated() {
    object().tag = "Vehicle";
    if (torqueCurve.empty()) torqueCurve = defaultTorqueCurve();
}

void WheeledVehicleController::onStart() { build(); }

// A vehicle that exists is kept. Without a RigidBody this returns false and leaves vehicle_ empty,
// so the next physics step tries again.
bool WheeledVehicleController::build() {
    if (vehicle_) return true;
    body_ = object().getComponent<RigidBody>();
    if (!body_) {
        engine().log.error(engine().describe(*this) + ": needs a RigidBody on the same object to drive");
        return false;
    }
    // addWheel is called once per slot in this order, so slot i and simulated wheel i stay the
    // same wheel.
    wheels_ = wheelSlots();
    vehicle_.p = std::make_unique<WheeledVehicle>(*body_);
    const Transform& t = transform();
    const Quat inv = t.rotation().inverse();
    const int n = static_cast<int>(wheels_.size());
    // Mount each spring so that, loaded with its share of the weight, the wheel sits where the
    // model has it.
    float sag = n > 0 ? std::clamp(kGravity / (static_cast<float>(n) * std::max(suspensionStiffness, 1.0f)), 0.0f,
                                   suspensionTravel * 0.9f)
                      : 0;
    for (WheelSlot& w : wheels_) {
        const Transform& wt = w.object->transform();
        w.restPosition = inv * (wt.position() - t.position());
        w.restRotation = (inv * wt.rotation()).normalized();
        WheelSettings s;
        s.radius = wheelRadius;
        s.restLength = suspensionLength;
        s.travel = suspensionTravel;
        s.stiffness = suspensionStiffness;
        s.compressionDamping = suspensionDamping;
        s.reboundDamping = suspensionRebound;
        s.grip = grip;
        s.rollInfluence = rollInfluence;
        // With four wheels and a stiffness of 28 the sag is 9.81 / (4 * 28) = 0.088, so a 0.3 long
        // spring is mounted 0.212 above the modelled wheel centre. Sag stops at 90% of the travel,
        // which leaves a soft spring some room to move.
        s.mount = w.restPosition + Vec3{0, suspensionLength - sag, 0};
        vehicle_->addWheel(s);
    }
    return true;
}

// Gears split the top speed evenly: 40 over 5 gears gives 8, 16, 24, 32 and 40. Out-of-range gears
// are clamped, and fewer than one gear counts as one.
float WheeledVehicleController::gearTop(int g) const {
    int n = std::max(gears, 1);
    return topSpeed * static_cast<float>(std::clamp(g, 1, n)) / static_cast<float>(n);
}

void WheeledVehicleController::setDriven(bool driven) {
    driven_ = driven;
    // Clearing the controls keeps the last driver's pedals from acting again when someone else
    // takes the wheel.
    if (!driven) controls_ = {};
    if (body_) body_->wakeUp();
}

void WheeledVehicleController::onPhysicsStep() {
    if (!build() || !vehicle_->active()) return;
    float dt = engine().fixedDeltaTime();
    drivetrain(dt);
    extraForces(dt);
    vehicle_->step(dt);
    // The worst sliding wheel on the ground sets the value. WheelState's skid runs the other way,
    // 1 for full grip, hence the 1 minus; wheels in the air are left out.
    skid_ = 0;
    for (int i = 0; i < vehicle_->wheelCount(); ++i) {
        const WheelState& w = vehicle_->wheel(i);
        if (w.grounded) skid_ = std::max(skid_, std::clamp(1 - w.skid, 0.0f, 1.0f));
    }
}

void WheeledVehicleController::drivetrain(float dt) {
    WheeledVehicle& v = *vehicle_;
    const float fwd = v.forwardSpeed();
    speed = fwd;
    DriverControls c = driven_ ? controls_ : DriverControls{0, 0, 0, true};
    float throttle = clamp01(c.throttle), brakeIn = clamp01(c.brake);

    // The automatic: the brake pedal held at a standstill selects reverse after a moment; the
    // throttle held while stopped in reverse selects forward again.
    bool wantsBack = direction_ > 0 && brakeIn > 0.05f && throttle < 0.05f && fwd < kStill;
    // Both tests use the signed speed, so a car already rolling backwards may select reverse, and
    // one rolling forwards may leave it, without stopping first.
    bool wantsOn = direction_ < 0 && throttle > 0.05f && brakeIn < 0.05f && fwd > -kStill;
    stoppedFor_ = wantsBack || wantsOn ? stoppedFor_ + dt : 0;
    if (stoppedFor_ >= reverseDelay && (wantsBack || wantsOn)) {
        direction_ = -direction_;
        stoppedFor_ = 0;
    }
    // In reverse the pedals trade places, so the brake that is still held after the switch becomes
    // the one that drives backwards.
    float pedal = direction_ > 0 ? throttle : brakeIn;
    float brakePedal = direction_ > 0 ? brakeIn : throttle;
    // Speed in the selected direction. Rolling against it counts as 0, which leaves the engine at
    // idle and the forward gearbox in first.
    float along = std::max(0.0f, fwd * static_cast<float>(direction_));

    float force = 0;
    if (direction_ > 0) {
        // Leaving reverse, gear is still -1. The shift points lie apart so the gearbox does not
        // flutter: with a first gear that tops at 8, it goes up above 7.52 and comes back down
        // below 5.76.
        if (gear < 1) gear = 1;
        while (gear < gears && along > gearTop(gear) * 0.94f) ++gear;
        while (gear > 1 && along < gearTop(gear - 1) * 0.72f) --gear;
        float rpm = std::clamp(along / std::max(gearTop(gear), 0.1f), 0.0f, 1.0f);
        // Gears further up pull less (longer ratios).
        float ratio = std::pow(1.0f / static_cast<float>(gear), 0.6f);
        // The ratio falls with the gear: 1 in first, 0.66 in second, 0.38 in fifth. Flooring the
        // curve at 0 keeps a curve that dips below zero from pushing backwards.
        force = driveForce * std::max(0.0f, torqueCurve.evaluate(rpm)) * ratio * pedal;
        if (along > topSpeed * 1.02f) force = 0;
        // Pressing the pedal in first gear reports up to 0.35 of the range even at a standstill.
        // This affects the reported value, not the force, which was taken from rpm.
        engineSpeed = std::max(rpm, pedal * 0.35f * (gear == 1 ? 1.0f : 0.0f));
    } else {
        gear = -1;
        float rpm = std::clamp(along / std::max(reverseSpeed, 0.1f), 0.0f, 1.0f);
        force = -driveForce * 0.7f * std::max(0.0f, torqueCurve.evaluate(rpm)) * pedal;
        if (along > reverseSpeed) force = 0;
        engineSpeed = std::max(rpm, pedal * 0.35f);
    }
    if (brakePedal > 0.05f) force = 0;   // both pedals: the brake wins

    int n = v.wheelCount();
    int fronts = 0, rears = 0;
    for (const WheelSlot& w : wheels_) (w.front ? fronts : rears)++;
    bool frontDriven = drive == "front" || drive == "all" || rears == 0;
    bool rearDriven = drive == "rear" || drive == "all" || fronts == 0;
    int drivenCount = (frontDriven ? fronts : 0) + (rearDriven ? rears : 0);

    float mass = body_ ? std::max(body_->mass, 1.0f) : 1.0f;
    float rolling = rollingResistance * mass * kGravity / static_cast<float>(std::max(n, 1));
    float lock = steerLockAt(fwd);
    float wantSteer = std::clamp(c.steer, -1.0f, 1.0f) * lock;
    steering_ = moveTowardsf(steering_, wantSteer, steerSpeed * dt);

    for (int i = 0; i < n; ++i) {
        const WheelSlot& w = wheels_[static_cast<size_t>(i)];
        bool driving = w.front ? frontDriven : rearDriven;
        bool handbraked = c.handbrake && !w.front;
        float wheelForce = driving && !handbraked && drivenCount > 0 ? force / static_cast<float>(drivenCount) : 0;
        int axle = std::max(w.front ? fronts : rears, 1);
        // Braking shifts weight forward, so with two axles the front takes 60%: a full pedal of
        // 10000 newtons gives 3000 per front wheel and 2000 per rear one on a four-wheeler.
        float share = fronts > 0 && rears > 0 ? (w.front ? 0.6f : 0.4f) : 1.0f;
        float braking = brakeForce * brakePedal * share / static_cast<float>(axle);
        if (handbraked) braking = std::max(braking, handbrakeForce / static_cast<float>(axle));
        // Parked, the front wheels hold as well: 750 newtons per wheel with four wheels and a
        // brakeForce of 10000.
        if (!driven_) braking = std::max(braking, brakeForce * 0.3f / static_cast<float>(n));
        v.setDriveForce(i, wheelForce);
        v.setBrakeForce(i, std::max(braking, rolling));
        v.setGrip(i, handbraked ? grip * handbrakeGrip : grip);
        v.setSteering(i, w.front ? steering_ : 0);
    }

    if (body_) {
        Vec3 vel = body_->velocity();
        float s = vel.length();
        if (s > 0.01f) body_->addForce(vel * (-airDrag * s));
        if (v.groundedWheels() > 0 && downforce > 0) body_->addForce(transform().up() * (-downforce * s * s));
    }
}

float WheeledVehicleController::steerLockAt(float forwardSpeed) const {
    // Linear in speed and the same in both directions: half of top speed gives 34 - 29 * 0.5 =
    // 19.5 degrees.
    return steerAngle + (steerAngleAtTopSpeed - steerAngle) * clamp01(std::fabs(forwardSpeed) / std::max(topSpeed, 0.1f));
}

float WheeledVehicleController::wheelbase() const {
    float front = 0, rear = 0;
    int nf = 0, nr = 0;
    for (const WheelSlot& w : wheels_) {
        if (w.front) front += w.restPosition.z, ++nf;
        else rear += w.restPosition.z, ++nr;
    }
    return nf && nr ? front / static_cast<float>(nf) - rear / static_cast<float>(nr) : 0;
}

void WheeledVehicleController::onEveryFrame() {
    if (!vehicle_ || !vehicle_->active()) return;
    vehicle_->refreshPoses();
    for (int i = 0; i < vehicle_->wheelCount() && i < static_cast<int>(wheels_.size()); ++i) {
        SceneObject* o = wheels_[static_cast<size_t>(i)].object.get();
        if (!o) continue;
        const WheelState& w = vehicle_->wheel(i);
        o->transform().setPosition(w.centre);
        // The modelled turn is applied first, then the simulated one; without it a wheel would
        // lose the orientation it was modelled with.
        o->transform().setRotation(w.rotation * wheels_[static_cast<size_t>(i)].restRotation);
    }
}

void WheeledVehicleController::onDisabled() {
    if (vehicle_)
        for (int i = 0; i < vehicle_->wheelCount(); ++i) vehicle_->setDriveForce(i, 0);
}

void WheeledVehicleController::registerType(TypeRegistration<WheeledVehicleController>& type) {
    type.field("topSpeed", &WheeledVehicleController::topSpeed)
        .field("driveForce", &WheeledVehicleController::driveForce)
        .field("torqueCurve", &WheeledVehicleController::torqueCurve)
        .field("gears", &WheeledVehicleController::gears)
        .field("reverseSpeed", &WheeledVehicleController::reverseSpeed)
        .field("reverseDelay", &WheeledVehicleController::reverseDelay)
        .field("brakeForce", &WheeledVehicleController::brakeForce)
        .field("handbrakeForce", &WheeledVehicleController::handbrakeForce)
        .field("handbrakeGrip", &WheeledVehicleController::handbrakeGrip)
        .field("grip", &WheeledVehicleController::grip)
        .field("drive", &WheeledVehicleController::drive)
        .field("steerAngle", &WheeledVehicleController::steerAngle)
        .field("steerAngleAtTopSpeed", &WheeledVehicleController::steerAngleAtTopSpeed)
        .field("steerSpeed", &WheeledVehicleController::steerSpeed)
        .field("airDrag", &WheeledVehicleController::airDrag)
        .field("rollingResistance", &WheeledVehicleController::rollingResistance)
        .field("downforce", &WheeledVehicleController::downforce)
        .field("wheelRadius", &WheeledVehicleController::wheelRadius)
        .field("suspensionLength", &WheeledVehicleController::suspensionLength)
        .field("suspensionTravel", &WheeledVehicleController::suspensionTravel)
        .field("suspensionStiffness", &WheeledVehicleController::suspensionStiffness)
        .field("suspensionDamping", &WheeledVehicleController::suspensionDamping)
        .field("suspensionRebound", &WheeledVehicleController::suspensionRebound)
        .field("rollInfluence", &WheeledVehicleController::rollInfluence)
        // Rewritten every step; listed so scripts and dumps can watch the drive.
        .field("speed", &WheeledVehicleController::speed)
        .field("gear", &WheeledVehicleController::gear)
        .field("engineSpeed", &WheeledVehicleController::engineSpeed);
}

// ---- cars ------------------------------------------------------------------------------------

std::vector<WheeledVehicleController::WheelSlot> CarController::wheelSlots() const {
    // Empty fields make no slot, so a slot's index does not tell which wheel it is; the front and
    // left flags do.
    std::vector<WheelSlot> out;
    auto add = [&](const Ref<SceneObject>& r, bool front, bool left) {
        if (r) out.push_back({r, front, left, {}, {}});
    };
    add(wheelFrontLeft, true, true);
    add(wheelFrontRight, true, false);
    add(wheelRearLeft, false, true);
    add(wheelRearRight, false, false);
    return out;
}

void CarController::extraForces(float) {
    if (!body_ || antiRoll <= 0) return;
    WheeledVehicle& v = *vehicle_;
    // The spring readings come from the previous step, since the simulation steps after this. At
    // 1200 kg and 20 per kilogram, a difference of 0.05 gives 24000 * 0.05 = 1200 newtons up on
    // one side and down on the other.
    const float k = antiRoll * std::max(body_->mass, 1.0f);
    const Vec3 up = transform().up();
    // Each axle: the side whose spring is further in is lifted, the other pressed down.
    for (bool front : {true, false}) {
        int left = -1, right = -1;
        for (size_t i = 0; i < wheels_.size(); ++i)
            if (wheels_[i].front == front) (wheels_[i].left ? left : right) = static_cast<int>(i);
        if (left < 0 || right < 0) continue;
        const WheelState& l = v.wheel(left);
        const WheelState& r = v.wheel(right);
        float f = k * (l.compression - r.compression);
        if (l.grounded) body_->addForceAtPosition(up * f, transform().transformPoint(wheels_[static_cast<size_t>(left)].restPosition));
        if (r.grounded) body_->addForceAtPosition(up * -f, transform().transformPoint(wheels_[static_cast<size_t>(right)].restPosition));
    }
}

void CarController::registerType(TypeRegistration<CarController>& type) {
    TypeRegistry::inherit<WheeledVehicleController>(type);
    type.field("wheelFrontLeft", &CarController::wheelFrontLeft)
        .field("wheelFrontRight", &CarController::wheelFrontRight)
        .field("wheelRearLeft", &CarController::wheelRearLeft)
        .field("wheelRearRight", &CarController::wheelRearRight)
        .field("antiRoll", &CarController::antiRoll);
}

// ---- bikes -------------------------------------------------------------------------------------

std::vector<WheeledVehicleController::WheelSlot> BikeController::wheelSlots() const {
    std::vector<WheelSlot> out;
    if (wheelFront) out.push_back({wheelFront, true, false, {}, {}});
    if (wheelRear) out.push_back({wheelRear, false, false, {}, {}});
    return out;
}

void BikeController::extraForces(float) {
    if (!body_) return;
    const Transform& t = transform();
    // Lean: positive when the right side is down.
    float sideUp = std::clamp(dot(t.right(), Vec3::up()), -1.0f, 1.0f);
    // Right side down makes the dot product negative, so the sign is turned: -0.5 gives a lean of
    // 30 degrees. The clamp before it keeps rounding from handing asin a value outside its range.
    float leanNow = -std::asin(sideUp);
    lean = leanNow * kRadToDeg;
    // Acts on the change alone, so the push is given once per release, and a bike nobody has
    // driven yet gets none.
    if (driven() != wasDriven_) {
        wasDriven_ = driven();
        // Let go, it tips towards its stand (the left).
        if (!driven()) body_->addTorque(t.forward() * 0.6f, ForceMode::VelocityChange);
    }
    if (!driven()) return;
    float fwd = vehicle_ ? vehicle_->forwardSpeed() : 0;
    // Full steer at half of leanFullSpeed asks for 17.5 of the 35 degrees, so a slow bike stays
    // nearly upright.
    float want = std::clamp(controls().steer, -1.0f, 1.0f) * maxLean * kDegToRad *
                 clamp01(std::fabs(fwd) / std::max(leanFullSpeed, 0.1f));
    if (fwd < 0) want = 0;
    float leanRate = -dot(body_->angularVelocity(), t.forward());
    // A damped spring towards the wanted lean: 0.1 radians off gives 16 radians per second
    // squared, less 24 times the rate at which it is already leaning over.
    float accel = balanceStiffness * (want - leanNow) - balanceDamping * leanRate;
    // A positive turn about forward lifts the right side: lean right is the negative one.
    body_->addTorque(t.forward() * -accel, ForceMode::Acceleration);
}

void BikeController::onEveryFrame() {
    WheeledVehicleController::onEveryFrame();
    SceneObject* bar = handlebar.get();
    if (!bar) return;
    // The rest pose is taken once, before the first turn. Reading it each frame would add the
    // steering on top of the frame before.
    if (!barKnown_) {
        barRest_ = bar->transform().localRotation();
        barKnown_ = true;
    }
    bar->transform().setLocalRotation(barRest_ * Quat::euler(0, steering(), 0));
}

void BikeController::registerType(TypeRegistration<BikeController>& type) {
    TypeRegistry::inherit<WheeledVehicleController>(type);
    type.field("wheelFront", &BikeController::wheelFront)
        .field("wheelRear", &BikeController::wheelRear)
        .field("handlebar", &BikeController::handlebar)
        .field("maxLean", &BikeController::maxLean)
        .field("leanFullSpeed", &BikeController::leanFullSpeed)
        .field("balanceStiffness", &BikeController::balanceStiffness)
        .field("balanceDamping", &BikeController::balanceDamping)
        .field("lean", &BikeController::lean);
}

}  // namespace cm
