/*
 * Moves the player between walking and driving and keeps the on-screen controls in step. A trigger
 * at the door offers the seat through its own button or the shared HUD; getting in swaps the
 * walker for the vehicle, and getting out reverses that at a spot found by physics queries. The
 * HUD keeps the offers, the seat being driven and the pedal counts, and works out from them what
 * is visible. Seats report to the HUD last, once their own state, the cameras and the controls
 * have changed.
 */
#include "platform/kits/vehicle/vehicle_seat.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/kits/vehicle/follow_camera.h"
#include "platform/kits/vehicle/vehicle_kit.h"
#include "platform/kits/vehicle/wheeled_vehicles.h"
#include "platform/physics/casts_ignoring.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/rigid_body.h"

namespace cm {

namespace {

// The force-exit flag belongs to the scene it was raised in: the vehicle that raised it never
// reports leaving the water once its scene is gone, so a new scene starts with it down.
void lowerForceExitOnNewScene(Engine& engine) {
    static const Engine* lastEngine = nullptr;
    static int lastScene = -1;
    if (lastEngine == &engine && lastScene == engine.scenesLoaded()) return;
    // Only the first seat created after a scene load gets here; the others match the remembered
    // count and return above, so they can't lower a flag raised since.
    if (lastEngine == &engine) VehicleKit::forceExit = false;
    lastEngine = &engine;
    lastScene = engine.scenesLoaded();
}

}  // namespace

// ---- the seat ---------------------------------------------------------------------------------

void VehicleSeat::onCreated() { lowerForceExitOnNewScene(engine()); }

void VehicleSeat::onStart() {
    show(enterButton, false);
    show(exitButton, false);
    if (auto* c = vehicleCamera.get()) c->setEnabled(false);
    setControls(false);
}

SceneObject* VehicleSeat::riderObject() {
    // The object found by tag is kept in rider, so the search runs again only when that reference
    // is empty or its object has gone.
    if (!rider) rider.reset(engine().findWithTag("Player"));
    return rider.get();
}

SceneObject& VehicleSeat::vehicleObject() const {
    for (SceneObject* o = &object(); o; o = o->parent())
        if (o->getComponent<RigidBody>()) return *o;
    // With no rigid body up the chain the seat's own object stands in, so callers always get an
    // object.
    return object();
}

WheeledVehicleController* VehicleSeat::driveController() const {
    return vehicleObject().getComponent<WheeledVehicleController>();
}

DrivingHud* VehicleSeat::hud() {
    if (!lookedForHud_ || !hud_) {
        lookedForHud_ = true;
        hud_.reset(DrivingHud::of(engine()));
    }
    return hud_.get();
}

bool VehicleSeat::isRider(Component& volume) {
    SceneObject* r = riderObject();
    return r && volume.attached() && isSameOrBelow(&volume.object(), r);
}

void VehicleSeat::onTriggerEnter(Component& otherVolume) {
    if (!isRider(otherVolume)) return;
    atDoor_ = true;
    if (seated_) return;
    // The HUD takes the offer even while the force-exit flag is up: its refresh hides the prompt
    // until the flag falls. An own button has to check the flag here.
    if (enterButton) show(enterButton, !VehicleKit::forceExit);
    else if (auto* h = hud()) h->offer(*this);
}

void VehicleSeat::onTriggerLeave(Component& otherVolume) {
    if (!isRider(otherVolume)) return;
    atDoor_ = false;
    show(enterButton, false);
    if (auto* h = hud()) h->withdraw(*this);
}

void VehicleSeat::onEveryFrame() {
    // Comes first so that the button updates below already see the seat as empty.
    if (seated_ && VehicleKit::forceExit) leave(true);
    // Own exit control: shown while the driver may get out.
    if (seated_ && maxExitHeight > 0) show(exitButton, mayLeave());
    // Own prompt: hidden while nobody may get in.
    if (!seated_ && enterButton && atDoor_) show(enterButton, !VehicleKit::forceExit);
}

void VehicleSeat::onDisabled() {
    // A vehicle taken away with its driver in it lets the driver out first.
    if (seated_) leave(true);
    // Uses the HUD already found rather than searching for one while the seat is being switched
    // off.
    if (auto* h = hud_.get()) h->withdraw(*this);
    atDoor_ = false;
}

void VehicleSeat::setControls(bool on) {
    for (auto& c : controls)
        if (Component* p = c.get()) p->setEnabled(on);
    // VehicleUserControl and VehicleSound both go by this flag: without it the pedals are ignored
    // and the engine is silent.
    if (auto* car = driveController()) car->setDriven(on);
}

void VehicleSeat::resetLevers() {
    for (const std::string& a : resetAxes) engine().input.resetAxis(a);
}

VehicleSeat::Views VehicleSeat::views(DrivingHud* h, bool strict) const {
    Views v;
    // The raw pointer tells a camera that was never set from one whose object has gone. A vanished
    // camera still picks this branch, so the view doesn't fall through to the follow camera.
    if (vehicleCamera.rawPointer()) {   // set in the scene: the vehicle's own camera
        v.vehicle = strict ? &required(vehicleCamera, "vehicleCamera") : vehicleCamera.get();
        v.rider = strict ? &required(riderCamera, "riderCamera") : riderCamera.get();
    } else if (h && h->followCamera.rawPointer()) {
        v.follow = strict ? &required(h->followCamera, "followCamera (of the DrivingHud)") : h->followCamera.get();
    }
    return v;
}

void VehicleSeat::Enter() {
    SceneObject* walker = riderObject();
    if (seated_ || !walker || VehicleKit::forceExit) return;
    DrivingHud* h = hud();
    if (h && h->current()) return;   // already driving something else
    // Resolved before any state changes: further down, a failing required() would leave the seat
    // taken and the walker hidden.
    const Views v = views(h, true);
    seated_ = true;
    walker->setActive(false);
    // Done before the controls come on, so axis values left over from walking don't drive the
    // vehicle.
    resetLevers();
    setControls(true);
    if (v.vehicle) {
        if (v.rider) v.rider->setEnabled(false);
        v.vehicle->setEnabled(true);
    } else if (v.follow) {
        v.follow->followVehicle(&vehicleObject());
        // The walker may have been looking through its own eyes: the follow camera shows now.
        if (auto* view = v.follow->object().getComponent<Camera>()) view->setEnabled(true);
    }
    show(enterButton, false);
    show(exitButton, true);
    if (h) {
        h->withdraw(*this);
        h->seatTaken(this);
    }
}

bool VehicleSeat::findExitSpot(Vec3& feet) {
    auto* world = PhysicsWorld::of(engine());
    SceneObject* walker = riderObject();
    const SceneObject& vehicle = vehicleObject();
    // Body size assumed for a walker without a CharacterController.
    float radius = 0.4f, height = 1.8f;
    if (walker)
        if (auto* cc = walker->getComponent<CharacterController>()) radius = cc->radius, height = cc->height;
    const Transform& t = transform();
    const Vec3 centre = vehicle.transform().position();
    Vec3 door = t.transformPoint(exitOffset);
    // The same door on the vehicle's other side.
    Vec3 local = vehicle.transform().inverseTransformPoint(door);
    // Flipping x in the vehicle's axes crosses to the other side: a door at (-1.8, 0, 0.5) becomes
    // (1.8, 0, 0.5).
    Vec3 mirrored = vehicle.transform().transformPoint({-local.x, local.y, local.z});
    // With the default offset of -1.8 the reach is 3.3, which puts the spots behind and ahead 4.8
    // from the vehicle's origin.
    float reach = std::max(2.0f, std::fabs(exitOffset.x) + 1.5f);
    Vec3 behind = centre - vehicle.transform().forward() * (reach + 1.5f);
    Vec3 ahead = centre + vehicle.transform().forward() * (reach + 1.5f);
    // Without physics there is nothing to test against, so the door is taken as it is, at the
    // seat's height.
    if (!world) {
        feet = {door.x, t.position().y, door.z};
        return true;
    }
    // Tried in order of preference; the first spot to pass every test wins.
    for (Vec3 spot : {door, mirrored, behind, ahead}) {
        // Nothing solid between the vehicle and the spot (no stepping through a wall)...
        Vec3 from = centre + Vec3{0, 0.6f, 0};
        Vec3 across{spot.x - from.x, 0, spot.z - from.z};
        RaycastHit wall;
        float span = across.length();
        // The sweep is level and ignores the vehicle itself, whose body would otherwise block
        // every spot. A span near zero has no usable direction and is skipped.
        if (span > 0.01f && sphereCastIgnoring(*world, &vehicle, from, radius * 0.8f, across, span, wall)) continue;
        // ...ground under it, however far down (a helicopter lands its pilot on the ground)...
        RaycastHit ground;
        // Starting 2 above the higher of spot and vehicle finds ground that rises beside the
        // vehicle as well as ground below it.
        Vec3 top{spot.x, std::max(spot.y, centre.y) + 2.0f, spot.z};
        if (!raycastIgnoring(*world, &vehicle, top, {0, -1, 0}, 1000, ground)) continue;
        // Refuses slopes steeper than about 53 degrees, where the normal's upward part drops below
        // 0.6.
        if (ground.normal.y < 0.6f) continue;
        // The small lift keeps the standing room test from touching the very ground the walker
        // stands on.
        Vec3 candidate = ground.point + Vec3{0, 0.05f, 0};
        // ...and room to stand there.
        if (capsuleBlocked(*world, walker, candidate, radius, height)) continue;
        feet = candidate;
        return true;
    }
    return false;
}

bool VehicleSeat::mayLeave() {
    if (maxExitHeight <= 0) return true;
    auto* world = PhysicsWorld::of(engine());
    if (!world) return true;
    const SceneObject& vehicle = vehicleObject();
    RaycastHit ground;
    Vec3 from = vehicle.transform().position();
    // The ray is only as long as the limit, so any hit means low enough: with a limit of 5, ground
    // 4 below allows the exit and ground 6 below doesn't.
    return raycastIgnoring(*world, &vehicle, from, {0, -1, 0}, maxExitHeight, ground);
}

void VehicleSeat::Leave() { leave(false); }

void VehicleSeat::leave(bool forced) {
    SceneObject* walker = riderObject();
    if (!seated_ || !walker) return;
    if (!forced && !mayLeave()) return;   // too high up: the pilot stays in
    DrivingHud* h = hud();
    // A forced exit (the water, the vehicle taken away) lets the driver out whatever has gone.
    const Views v = views(h, !forced);
    Vec3 feet;
    if (!findExitSpot(feet)) {
        // Hemmed in on every side: stand on the roof rather than inside a wall.
        const SceneObject& v = vehicleObject();
        feet = v.transform().position() + Vec3{0, 2.0f, 0};
    }
    // Cleared before the walker is active again, since onTriggerEnter makes no offer while the
    // seat counts as taken.
    seated_ = false;
    // Placed while still inactive, so the walker reappears at the exit and not where it got in.
    walker->transform().setPosition(feet);
    // Only the heading is copied; a vehicle on its side or roof must not tip the walker over.
    walker->transform().setRotation(Quat::euler(0, vehicleObject().transform().eulerAngles().y, 0));
    walker->setActive(true);
    setControls(false);
    resetLevers();
    if (v.vehicle) {
        v.vehicle->setEnabled(false);
        if (v.rider) v.rider->setEnabled(true);
    } else if (v.follow) {
        v.follow->followPlayer();
    }
    show(exitButton, false);
    // A seat that isn't the HUD's current one must not end another seat's drive.
    if (h && h->current() == this) h->seatTaken(nullptr);
}

void VehicleSeat::registerType(TypeRegistration<VehicleSeat>& type) {
    type.field("rider", &VehicleSeat::rider)
        .field("riderCamera", &VehicleSeat::riderCamera)
        .field("vehicleCamera", &VehicleSeat::vehicleCamera)
        .field("enterButton", &VehicleSeat::enterButton)
        .field("exitButton", &VehicleSeat::exitButton)
        .field("exitOffset", &VehicleSeat::exitOffset)
        .field("controls", &VehicleSeat::controls)
        .field("resetAxes", &VehicleSeat::resetAxes)
        .field("showDrivingPanel", &VehicleSeat::showDrivingPanel)
        .field("maxExitHeight", &VehicleSeat::maxExitHeight)
        .op("Enter", &VehicleSeat::Enter)
        .op("Leave", &VehicleSeat::Leave);
}

// ---- the driving HUD ----------------------------------------------------------------------------

DrivingHud* DrivingHud::of(Engine& engine) { return engine.findComponent<DrivingHud>(); }

void DrivingHud::onStart() {
    if (auto* b = enterButton.get()) b->setActive(false);
    if (auto* b = exitButton.get()) b->setActive(false);
    if (auto* p = drivingPanel.get()) p->setActive(false);
}

// With offers from seats A and B, in that order, B is returned; A comes back once B is withdrawn,
// disabled or taken.
VehicleSeat* DrivingHud::offered() const {
    // The latest offer that can still be taken.
    for (auto it = offers_.rbegin(); it != offers_.rend(); ++it)
        if (VehicleSeat* s = it->get(); s && s->isActiveAndEnabled() && !s->seated()) return s;
    return nullptr;
}

void DrivingHud::offer(VehicleSeat& seat) {
    // Removing an earlier offer first keeps each seat in the list once and moves it to the newest
    // place.
    withdraw(seat);
    offers_.emplace_back(&seat);
    refresh();
}

void DrivingHud::withdraw(VehicleSeat& seat) {
    // Also sweeps out seats that no longer exist.
    offers_.erase(std::remove_if(offers_.begin(), offers_.end(),
                                 [&](const Ref<VehicleSeat>& r) { return !r || r.get() == &seat; }),
                  offers_.end());
    refresh();
}

void DrivingHud::seatTaken(VehicleSeat* seat) {
    current_.reset(seat);
    if (seat) {
        for (auto& o : hideWhileDriving)
            if (SceneObject* p = o.get(); p && p->activeSelf()) {
                p->setActive(false);
                hidden_.emplace_back(p);
            }
    } else {
        for (int& h : held_) h = 0;   // nothing stays pressed for the next drive
        for (auto& o : hidden_)
            if (SceneObject* p = o.get()) p->setActive(true);
        hidden_.clear();
    }
    refresh();
}

// Runs every frame as well as on each change, so it calls setActive only where the state differs.
void DrivingHud::refresh() {
    VehicleSeat* driving = current_.get();
    bool canEnter = !driving && offered() && !VehicleKit::forceExit;
    if (auto* b = enterButton.get(); b && b->activeSelf() != canEnter) b->setActive(canEnter);
    // A seat with its own exit button shows that one itself, so the shared one stays away.
    bool sharedExit = driving && !driving->exitButton;
    if (auto* b = exitButton.get(); b && b->activeSelf() != sharedExit) b->setActive(sharedExit);
    bool panel = driving && driving->showDrivingPanel;
    if (auto* p = drivingPanel.get(); p && p->activeSelf() != panel) p->setActive(panel);
    bool handbrake = panel && driving->hasHandbrake();
    if (auto* b = handbrakeControl.get(); b && b->activeSelf() != handbrake) b->setActive(handbrake);
}

void DrivingHud::onEveryFrame() {
    if (current_.rawPointer() && !current_) current_.reset();   // the vehicle was removed
    // Needed each frame because the force-exit flag and a seat being disabled can change the
    // answer without a call to the HUD.
    refresh();
}

void DrivingHud::EnterOffered() {
    if (VehicleSeat* s = offered()) s->Enter();
}

void DrivingHud::LeaveCurrent() {
    // Goes through the unforced exit, so the height limit still applies.
    if (VehicleSeat* s = current_.get()) s->Leave();
}

void DrivingHud::hold(Pedal p, bool down) {
    int& h = held_[static_cast<int>(p)];
    // A count, not a flag: with two buttons on one pedal, releasing one leaves 1 and the pedal
    // stays down. The floor of 0 absorbs a release that comes after seatTaken has cleared the
    // counts.
    h = std::max(0, h + (down ? 1 : -1));
}

bool DrivingHud::pedalOf(const std::string& name, Pedal& out) {
    // Must stay in the order of the Pedal enum, since the index found is cast straight to it. On
    // no match out is left unset.
    static const char* const names[] = {"throttle", "brake", "left", "right", "handbrake"};
    for (int i = 0; i < static_cast<int>(Pedal::Count); ++i)
        if (name == names[i]) {
            out = static_cast<Pedal>(i);
            return true;
        }
    return false;
}

void DrivingHud::registerType(TypeRegistration<DrivingHud>& type) {
    type.field("enterButton", &DrivingHud::enterButton)
        .field("exitButton", &DrivingHud::exitButton)
        .field("drivingPanel", &DrivingHud::drivingPanel)
        .field("followCamera", &DrivingHud::followCamera)
        .field("handbrakeControl", &DrivingHud::handbrakeControl)
        .field("hideWhileDriving", &DrivingHud::hideWhileDriving)
        .op("EnterOffered", &DrivingHud::EnterOffered)
        .op("LeaveCurrent", &DrivingHud::LeaveCurrent);
}

}  // namespace cm
