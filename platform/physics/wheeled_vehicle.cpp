/*
 * Drives a rigid body with Bullet's ray-cast vehicle, even though the Bullet body under it may
 * come, go or be replaced between calls. Settings and inputs sit in arrays indexed by wheel
 * number, outside the Bullet vehicle, so they outlast each rebuild. step() matches the vehicle to
 * the live body, hands over the inputs, lets Bullet cast the wheels through WheelRaycaster and
 * copies the results into the wheel states. refreshPoses() fills in just the world poses of those
 * states, from where the body is at that moment.
 */
#include "platform/physics/wheeled_vehicle.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <vector>

#include "platform/physics/bullet_internal.h"
#include "platform/physics/casts_ignoring.h"

namespace cm {

using namespace physics_detail;

namespace physics_detail {

// Finds the road under a wheel: the nearest solid collider along the ray that is not part of
// the vehicle itself. Remembers what each wheel stands on, in the order the wheels cast.
struct WheelRaycaster : btVehicleRaycaster {
    const PhysicsWorld* world = nullptr;
    const SceneObject* self = nullptr;
    std::vector<SceneObject*> grounds;

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        Vec3 a = toCm(from), b = toCm(to);
        float length = distance(a, b);
        RaycastHit hit;
        if (!world || !raycastIgnoring(*world, self, a, b - a, length, hit)) {
            // A miss takes a slot too: readBack() pairs grounds[i] with wheel i, so skipping one
            // would shift the ground of the wheels after it.
            grounds.push_back(nullptr);
            return nullptr;
        }
        grounds.push_back(hit.object);
        result.m_hitPointInWorld = toBt(hit.point);
        result.m_hitNormalInWorld = toBt(hit.normal);
        // Bullet turns this fraction back into a length along the ray: a hit at 0.3 on a ray of
        // 0.6 gives 0.5. A ray of no length gives 0 instead of a division by zero.
        result.m_distFraction = length > 0 ? hit.distance / length : 0;
        // The vehicle only needs "something was hit"; the ground counts as fixed.
        return hit.collider ? static_cast<void*>(hit.collider) : static_cast<void*>(this);
    }
};

struct VehicleImpl {
    RigidBody* rb = nullptr;
    std::vector<WheelSettings> settings;
    std::vector<WheelState> states;
    std::vector<float> drive, brake, steer;
    // Null means no vehicle is built. ensure() compares this with the live body, so clearing it
    // forces a rebuild.
    btRigidBody* builtFor = nullptr;
    std::unique_ptr<btRaycastVehicle> vehicle;
    WheelRaycaster raycaster;
    // The centre of mass and the mass the Bullet wheels were last set up with, kept so that
    // ensure() can notice a change.
    Vec3 builtCom;
    float builtMass = -1;

    // Null unless a Bullet body exists and is in the world; callers take null as nothing to drive.
    btRigidBody* liveBody() const {
        BodyState* b = rb ? WorldImpl::stateOf(*rb) : nullptr;
        return b && b->inWorld && b->body ? b->body.get() : nullptr;
    }

    // The centre of mass in the body object's axes: wheel mounts are given from the object,
    // the ray-cast vehicle wants them from the centre of mass. (Read from the body itself: a
    // script that has just moved the object has not moved the body yet.)
    Vec3 localCom() const {
        BodyState* b = rb ? WorldImpl::stateOf(*rb) : nullptr;
        if (b) return b->com;
        // With no body state yet, the world centre of mass is brought into the object's axes by
        // taking off the position and then undoing the rotation.
        const Transform& t = rb->transform();
        return t.rotation().inverse() * (rb->worldCenterOfMass() - t.position());
    }

    // The limit is per wheel. With no limit set, a body of 1000 kg gets 4 * 1000 * 9.81 = 39240 N;
    // masses below 1 count as 1.
    float maxLoad(const WheelSettings& s) const {
        return s.maxLoad > 0 ? s.maxLoad : 4 * std::max(rb->mass, 1.0f) * 9.81f;
    }

    void tune(btWheelInfo& w, const WheelSettings& s) const {
        w.m_suspensionStiffness = s.stiffness;
        w.m_wheelsDampingCompression = s.compressionDamping;
        w.m_wheelsDampingRelaxation = s.reboundDamping;
        w.m_frictionSlip = s.grip;
        w.m_rollInfluence = s.rollInfluence;
        // Bullet takes the travel in centimetres, so 0.2 becomes 20.
        w.m_maxSuspensionTravelCm = s.travel * 100;
        w.m_maxSuspensionForce = maxLoad(s);
    }

    // A null body just drops the old vehicle, after which ensure() returns false. Bullet keeps the
    // turn angle in its own wheels, so spin restarts from zero after a build.
    void build(btRigidBody* body) {
        vehicle.reset();
        builtFor = body;
        if (!body) return;
        raycaster.world = PhysicsWorld::of(rb->engine());
        raycaster.self = &rb->object();
        btRaycastVehicle::btVehicleTuning tuning;
        vehicle = std::make_unique<btRaycastVehicle>(tuning, body, &raycaster);
        // Right, up and forward as axis numbers: x, y, z.
        vehicle->setCoordinateSystem(0, 1, 2);
        builtCom = localCom();
        builtMass = rb->mass;
        for (const WheelSettings& s : settings) {
            // Mounts are shifted to start at the centre of mass: a mount at height 0.2 with the
            // centre at 0.5 becomes -0.3. The ray points down, and the axle points to -x because
            // Bullet takes up crossed with the axle as the wheel's forward, which gives +z.
            btWheelInfo& w = vehicle->addWheel(toBt(s.mount - builtCom), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                               s.restLength, s.radius, tuning, false);
            tune(w, s);
        }
        for (int i = 0; i < vehicle->getNumWheels(); ++i) vehicle->updateWheelTransform(i, false);
    }

    // Keeps the Bullet vehicle on the body that exists now, with the mounts where they belong.
    bool ensure() {
        btRigidBody* body = liveBody();
        if (body != builtFor) build(body);
        if (!vehicle) return false;
        Vec3 com = localCom();
        // The squared test lets shifts under 0.0001 pass. Mass counts because the default load
        // limit depends on it. The wheels are changed in place, so they keep their suspension and
        // turn angle, which a rebuild would lose.
        if ((com - builtCom).lengthSquared() > 1e-8f || rb->mass != builtMass) {
            builtCom = com;
            builtMass = rb->mass;
            for (size_t i = 0; i < settings.size(); ++i) {
                btWheelInfo& w = vehicle->getWheelInfo(static_cast<int>(i));
                w.m_chassisConnectionPointCS = toBt(settings[i].mount - com);
                w.m_maxSuspensionForce = maxLoad(settings[i]);
            }
        }
        return true;
    }

    void readBack() {
        for (int i = 0; i < vehicle->getNumWheels(); ++i) {
            const btWheelInfo& w = vehicle->getWheelInfo(i);
            WheelState& s = states[static_cast<size_t>(i)];
            // Off the ground, ground is null, compression and load read 0 and skid reads 1,
            // whatever Bullet holds. On the ground, a rest length of 0.3 with a current length of
            // 0.22 gives a compression of 0.08.
            s.grounded = w.m_raycastInfo.m_isInContact;
            s.contactPoint = toCm(w.m_raycastInfo.m_contactPointWS);
            s.contactNormal = toCm(w.m_raycastInfo.m_contactNormalWS);
            s.ground = s.grounded && static_cast<size_t>(i) < raycaster.grounds.size() ? raycaster.grounds[static_cast<size_t>(i)] : nullptr;
            s.suspensionLength = static_cast<float>(w.m_raycastInfo.m_suspensionLength);
            s.compression = s.grounded ? settings[static_cast<size_t>(i)].restLength - s.suspensionLength : 0;
            s.load = s.grounded ? static_cast<float>(w.m_wheelsSuspensionForce) : 0;
            s.skid = s.grounded ? static_cast<float>(w.m_skidInfo) : 1;
            s.spin = static_cast<float>(w.m_rotation) * kRadToDeg;
        }
    }
};

}  // namespace physics_detail

WheeledVehicle::WheeledVehicle(RigidBody& body) : impl_(std::make_unique<VehicleImpl>()) { impl_->rb = &body; }
WheeledVehicle::~WheeledVehicle() = default;

// The five arrays must grow together, since the returned number indexes them all.
int WheeledVehicle::addWheel(const WheelSettings& s) {
    VehicleImpl& v = *impl_;
    v.settings.push_back(s);
    v.states.emplace_back();
    v.drive.push_back(0);
    v.brake.push_back(0);
    v.steer.push_back(0);
    v.builtFor = nullptr;   // rebuilt with the new wheel at the next step
    v.vehicle.reset();
    return static_cast<int>(v.settings.size()) - 1;
}

int WheeledVehicle::wheelCount() const { return static_cast<int>(impl_->settings.size()); }
const WheelSettings& WheeledVehicle::settings(int i) const { return impl_->settings.at(static_cast<size_t>(i)); }

// Written twice on purpose: the stored setting survives a rebuild, and the live wheel takes the
// new grip without one. A bad index throws at the first line.
void WheeledVehicle::setGrip(int i, float grip) {
    impl_->settings.at(static_cast<size_t>(i)).grip = grip;
    if (impl_->vehicle && i < impl_->vehicle->getNumWheels()) impl_->vehicle->getWheelInfo(i).m_frictionSlip = grip;
}

// The three setters just store a value, which step() applies and which holds until it is set
// again. A bad index throws, and a negative brake counts as zero.
void WheeledVehicle::setSteering(int i, float degrees) { impl_->steer.at(static_cast<size_t>(i)) = degrees; }
void WheeledVehicle::setDriveForce(int i, float n) { impl_->drive.at(static_cast<size_t>(i)) = n; }
void WheeledVehicle::setBrakeForce(int i, float n) { impl_->brake.at(static_cast<size_t>(i)) = std::max(0.0f, n); }

void WheeledVehicle::step(float dt) {
    VehicleImpl& v = *impl_;
    // Written as a negation so that a NaN dt is turned away as well as zero and negative ones.
    if (!(dt > 0) || !v.ensure()) return;
    btRigidBody& body = *v.builtFor;
    if (body.isKinematicObject() || body.getInvMass() == 0) return;
    bool asked = false;
    for (size_t i = 0; i < v.settings.size(); ++i) {
        if (v.drive[i] != 0) asked = true;
        // Compared with the steering last applied, so wheels held at 10 degrees do not keep a
        // parked body awake, while turning them does. The brake is left out: braking alone wakes
        // nothing.
        if (std::fabs(v.steer[i] - v.states[i].steering) > 0.01f) asked = true;
    }
    if (!body.isActive()) {
        if (!asked) return;   // parked and left alone: let it sleep
        body.activate(true);
    }
    // Inputs must be in place before updateVehicle(), which uses them. A brake of 3000 N over a
    // step of 0.02 s is passed on as an impulse of 60.
    for (int i = 0; i < v.vehicle->getNumWheels(); ++i) {
        size_t k = static_cast<size_t>(i);
        v.vehicle->setSteeringValue(v.steer[k] * kDegToRad, i);
        v.vehicle->applyEngineForce(v.drive[k], i);
        // Bullet's brake is the most impulse the tyre may take out in one step.
        v.vehicle->setBrake(v.brake[k] * dt, i);
        v.states[k].steering = v.steer[k];
    }
    // Emptied before each update, because the casts append one entry per wheel and the first must
    // land at index 0.
    v.raycaster.grounds.clear();
    v.vehicle->updateVehicle(dt);
    v.readBack();
}

// Uses the suspension lengths from the last step with the body's present position, so call it
// after the body has moved. Without a live body the old poses stay.
void WheeledVehicle::refreshPoses() {
    VehicleImpl& v = *impl_;
    if (!v.ensure()) return;
    for (int i = 0; i < v.vehicle->getNumWheels(); ++i) {
        v.vehicle->updateWheelTransform(i, false);
        const btTransform& t = v.vehicle->getWheelTransformWS(i);
        WheelState& s = v.states[static_cast<size_t>(i)];
        s.centre = toCm(t.getOrigin());
        s.rotation = toCm(t.getRotation());
    }
}

const WheelState& WheeledVehicle::wheel(int i) const { return impl_->states.at(static_cast<size_t>(i)); }

int WheeledVehicle::groundedWheels() const {
    int n = 0;
    for (const WheelState& s : impl_->states) n += s.grounded;
    return n;
}

// Sideways and vertical motion drop out: a velocity of (3, 0, 4) with forward along +z gives 4.
float WheeledVehicle::forwardSpeed() const {
    const RigidBody& rb = *impl_->rb;
    return dot(rb.velocity(), rb.transform().forward());
}

bool WheeledVehicle::active() const { return impl_->liveBody() != nullptr; }
RigidBody& WheeledVehicle::body() const { return *impl_->rb; }

}  // namespace cm
