/*
 * Gives a component its place in Detour's crowd and turns its requests into crowd state. Enabling
 * registers the agent with the navigation world; a destination is snapped to the mesh and queued,
 * and the world's update later searches the path and steers. The queries look the crowd agent up
 * afresh through run_.index, because a rebuild of the crowd or a warp can change that index.
 * Without a world, a mesh or a slot they fall back to neutral answers.
 */
#include "platform/navigation/agent.h"

#include <algorithm>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/navigation/detour_internal.h"
#include "platform/navigation/navigation_world.h"

namespace cm {

using namespace nav_detail;

namespace {

// The one gate to Detour's agent: null for no world, no crowd (no mesh set), no slot, or a slot
// not in use. The pointer belongs to the crowd and must not be kept across a warp or a mesh
// change.
const dtCrowdAgent* crowdAgentOf(const NavigationWorld* w, int index) {
    if (!w || index < 0 || !w->crowd().crowd) return nullptr;
    const dtCrowdAgent* ag = w->crowd().crowd->getAgent(index);
    return ag && ag->active ? ag : nullptr;
}

bool pending(const dtCrowdAgent& ag) {
    return ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING || ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

NavigationWorld* NavMeshAgent::world() const {
    return attached() && object().hasEngine() ? NavigationWorld::of(engine()) : nullptr;
}

void NavMeshAgent::onEnabled() {
    if (object().isTemplate()) return;
    if (auto* w = world()) w->addAgent(*this);
}

void NavMeshAgent::onDisabled() {
    if (auto* w = world()) w->removeAgent(*this);
}

// May follow onDisabled; removeAgent returns at once for an agent no longer registered.
void NavMeshAgent::onDestroyed() {
    if (auto* w = world()) w->removeAgent(*this);
}

bool NavMeshAgent::setDestination(Vec3 target) {
    NavigationWorld* w = world();
    const dtCrowdAgent* ag = crowdAgentOf(w, run_.index);
    if (!ag || ag->state == DT_CROWDAGENT_STATE_INVALID || !target.isFinite()) return false;
    dtCrowd& crowd = *w->crowd().crowd;
    const dtNavMeshQuery* query = crowd.getNavMeshQuery();
    // Half sizes of the search box around the target. The default radius 0.5 and height 2 give 1,
    // 2, 1, so a target 1.5 above the floor is still found.
    const float reach[3] = {std::max(radius * 2, 1.0f), std::max(height, 2.0f), std::max(radius * 2, 1.0f)};
    dtPolyRef ref = 0;
    float point[3];
    query->findNearestPoly(toDt(target), reach, crowd.getFilter(ag->params.queryFilterType), &ref, point);
    if (!ref) {
        // A refused target also ends the walk under way. The queued request has to go too, or the
        // next step would search a path to the old destination.
        w->crowd().forgetRequest(*this);
        crowd.resetMoveTarget(run_.index);
        run_.wantsTarget = false;
        return false;
    }
    // The snapped point is kept, not the caller's, so destination() can differ from what was asked
    // for.
    run_.destination = fromDt(point);
    run_.targetPolygon = ref;
    run_.wantsTarget = true;
    // The flag keeps an agent in the queue once. A second call before the search only replaces the
    // destination and keeps the agent's turn.
    if (!run_.requested) {
        run_.requested = true;
        w->crowd().requests.push_back(this);
    }
    return true;
}

void NavMeshAgent::resetPath() {
    NavigationWorld* w = world();
    if (w) w->crowd().forgetRequest(*this);
    if (crowdAgentOf(w, run_.index)) w->crowd().crowd->resetMoveTarget(run_.index);
    run_.wantsTarget = false;
}

bool NavMeshAgent::warp(Vec3 position) {
    NavigationWorld* w = world();
    if (!w || !run_.registered || !w->crowd().crowd) return false;
    CrowdImpl& c = w->crowd();
    // Detour places an agent on the mesh when it is added, so moving one means giving up its slot
    // and taking another.
    if (run_.index >= 0) c.crowd->removeAgent(run_.index);
    dtCrowdAgentParams p = c.paramsOf(*this, w->areaCosts());
    run_.index = c.crowd->addAgent(toDt(position), &p);
    run_.wroteOnce = false;
    const dtCrowdAgent* ag = crowdAgentOf(w, run_.index);
    if (!ag) return false;
    if (updatePosition) {
        transform().setPosition(fromDt(ag->npos) + Vec3{0, baseOffset, 0});
        // Stores where Detour really put it, not the position asked for: update compares the
        // object with this and would otherwise take the difference for an outside move and warp
        // again.
        run_.written = fromDt(ag->npos);
        run_.wroteOnce = true;
    }
    // The corridor went with the old slot, so an unfinished walk is queued again from the new
    // place.
    if (run_.wantsTarget) setDestination(run_.destination);
    return ag->state != DT_CROWDAGENT_STATE_INVALID;
}

bool NavMeshAgent::pathPending() const {
    const dtCrowdAgent* ag = crowdAgentOf(world(), run_.index);
    // `requested` covers the world's own queue, pending() the states of Detour's.
    return ag && run_.wantsTarget && (run_.requested || pending(*ag));
}

// Can be true together with pathPending(): after a new destination the agent follows its old
// corridor until the new search is done.
bool NavMeshAgent::hasPath() const {
    const dtCrowdAgent* ag = crowdAgentOf(world(), run_.index);
    return ag && run_.wantsTarget && ag->targetState == DT_CROWDAGENT_TARGET_VALID;
}

bool NavMeshAgent::isOnNavMesh() const {
    const dtCrowdAgent* ag = crowdAgentOf(world(), run_.index);
    return ag && ag->state != DT_CROWDAGENT_STATE_INVALID;
}

Vec3 NavMeshAgent::desiredVelocity() const {
    const dtCrowdAgent* ag = crowdAgentOf(world(), run_.index);
    if (!ag || !run_.wantsTarget || ag->targetState != DT_CROWDAGENT_TARGET_VALID) return {};
    return fromDt(ag->nvel);
}

Vec3 NavMeshAgent::velocity() const {
    const dtCrowdAgent* ag = crowdAgentOf(world(), run_.index);
    return ag ? fromDt(ag->vel) : Vec3{};
}

float NavMeshAgent::remainingDistance() const {
    const dtCrowdAgent* ag = crowdAgentOf(world(), run_.index);
    if (!ag || !run_.wantsTarget) return 0;
    // Infinity while the length is unknown, so a test against stoppingDistance doesn't take a
    // waiting agent for one that has arrived. Without a target the answer is 0.
    if (run_.requested || pending(*ag)) return std::numeric_limits<float>::infinity();
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return 0;
    return corridorLength(*ag);
}

Vec3 NavMeshAgent::nextPosition() const {
    const dtCrowdAgent* ag = crowdAgentOf(world(), run_.index);
    // Outside the crowd it is the object's place lowered by baseOffset: an object at height 1.5
    // with offset 0.5 gives 1.
    return ag ? fromDt(ag->npos) : transform().position() - Vec3{0, baseOffset, 0};
}

void NavMeshAgent::SetDestinationTo(SceneObject* target) {
    if (target) setDestination(target->transform().position());
}

void NavMeshAgent::registerType(TypeRegistration<NavMeshAgent>& type) {
    type.field("speed", &NavMeshAgent::speed)
        .field("angularSpeed", &NavMeshAgent::angularSpeed)
        .field("acceleration", &NavMeshAgent::acceleration)
        .field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .field("radius", &NavMeshAgent::radius)
        .field("height", &NavMeshAgent::height)
        .field("baseOffset", &NavMeshAgent::baseOffset)
        .field("avoidanceQuality", &NavMeshAgent::avoidanceQuality)
        .field("areaMask", &NavMeshAgent::areaMask)
        .field("updatePosition", &NavMeshAgent::updatePosition)
        .field("updateRotation", &NavMeshAgent::updateRotation)
        .property("destination", &NavMeshAgent::destination)
        .property("pathPending", &NavMeshAgent::pathPending)
        .property("hasPath", &NavMeshAgent::hasPath)
        .property("isOnNavMesh", &NavMeshAgent::isOnNavMesh)
        .property("desiredVelocity", &NavMeshAgent::desiredVelocity)
        .property("velocity", &NavMeshAgent::velocity)
        .property("remainingDistance", &NavMeshAgent::remainingDistance)
        .op("SetDestinationTo", &NavMeshAgent::SetDestinationTo)
        .op("ResetPath", &NavMeshAgent::resetPath)
        .check([](const NavMeshAgent& a) {
            // Written as a negated comparison so that NaN is refused as well. The first failing
            // check gives the message, an empty string means no error.
            if (!(a.speed >= 0)) return "field 'speed': must be 0 or more";
            if (!(a.radius > 0)) return "field 'radius': must be greater than 0";
            if (!(a.height > 0)) return "field 'height': must be greater than 0";
            if (!(a.stoppingDistance >= 0)) return "field 'stoppingDistance': must be 0 or more";
            if (a.avoidanceQuality < -1 || a.avoidanceQuality > 3) return "field 'avoidanceQuality': must be -1 to 3";
            return "";
        });
}

}  // namespace cm
