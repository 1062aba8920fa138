/*
 * Runs the crowd of walking agents on the current navigation mesh. Setting a mesh builds a new
 * Detour crowd and puts the registered agents into it; agents that register before there is a mesh
 * wait in the same list. Each update first passes on changed settings and outside moves, then
 * searches queued paths, steps the crowd, and last writes positions and rotations back to the
 * objects. The crowd and its queue hold plain agent pointers, so an agent has to be removed before
 * it goes.
 */
#include "platform/navigation/navigation_world.h"

#include <recastnavigation/DetourCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/navigation/agent.h"
#include "platform/navigation/detour_internal.h"
#include "platform/navigation/surface.h"

namespace cm {

using namespace nav_detail;

namespace nav_detail {

namespace {

// How hard each avoidance quality looks for a free way (Detour's adaptive sampling): more
// divisions, rings and depth see more and cost more.
void setAvoidanceQualities(dtCrowd& crowd) {
    dtObstacleAvoidanceParams p;
    // Starts from the crowd's own defaults, so the fields not set below keep sensible values. Slot
    // i serves avoidance quality i, as paramsOf uses the quality for the slot number.
    std::memcpy(&p, crowd.getObstacleAvoidanceParams(0), sizeof(p));
    const unsigned char divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
        p.velBias = 0.5f;
        p.adaptiveDivs = divs[i];
        p.adaptiveRings = rings[i];
        p.adaptiveDepth = depth[i];
        crowd.setObstacleAvoidanceParams(i, &p);
    }
}

// An area with no cost, or one of 0 or less, costs 1: with costs 1, 3, 0 area 1 costs 3 and the
// rest cost 1.
void setCosts(dtQueryFilter& f, int mask, const std::vector<float>& costs) {
    f.setIncludeFlags(includeFlagsFor(mask));
    f.setExcludeFlags(0);
    for (int a = 0; a < kNavAreaCount; ++a)
        f.setAreaCost(a, static_cast<size_t>(a) < costs.size() && costs[static_cast<size_t>(a)] > 0 ? costs[static_cast<size_t>(a)] : 1.0f);
}

}  // namespace

// Agents stay registered and keep wantsTarget and their destination, so setMesh can send them on
// their way again. A null mesh leaves no crowd and counts as success; a failure leaves no crowd
// either.
bool CrowdImpl::reset(const NavMesh* m, int cap, const std::vector<float>& costs) {
    crowd.reset();
    paths.reset();
    mesh = m;
    capacity = 0;
    filtersUsed = 0;
    // The flag has to match membership of the queue: left set, it would keep setDestination from
    // queueing the agent again.
    for (NavMeshAgent* a : requests) a->run_.requested = false;
    requests.clear();
    // The old slots went with the old crowd.
    for (NavMeshAgent* a : agents) a->run_.index = -1;
    if (!m) return true;
    crowd.reset(dtAllocCrowd());
    if (!crowd || !crowd->init(cap, 1.0f, m->impl().mesh.get())) {
        crowd.reset();
        return false;
    }
    capacity = cap;
    paths.reset(dtAllocNavMeshQuery());
    if (!paths || dtStatusFailed(paths->init(m->impl().mesh.get(), 16384))) {
        crowd.reset();
        paths.reset();
        return false;
    }
    // The longest corridor searchPaths can take, in polygons.
    scratch.resize(256);
    setAvoidanceQualities(*crowd);
    (void)filterFor(kNavAllAreas, costs);
    return true;
}

// Slots are handed out until the next reset and not given back. reset claims slot 0 for all areas
// first, which is what makes 0 the fallback once they run out. Costs are written when a mask first
// takes its slot, so new costs need a reset.
int CrowdImpl::filterFor(int mask, const std::vector<float>& costs) {
    for (int i = 0; i < filtersUsed; ++i)
        if (masks[i] == mask) return i;
    if (filtersUsed == DT_CROWD_MAX_QUERY_FILTER_TYPE) return 0;   // out of slots: all areas
    const int i = filtersUsed++;
    masks[i] = mask;
    setCosts(*crowd->getEditableFilter(i), mask, costs);
    return i;
}

dtCrowdAgentParams CrowdImpl::paramsOf(const NavMeshAgent& a, const std::vector<float>& costs) {
    dtCrowdAgentParams p{};
    p.radius = std::max(a.radius, 0.01f);
    p.height = std::max(a.height, 0.01f);
    p.maxAcceleration = std::max(a.acceleration, 0.0f);
    p.maxSpeed = std::max(a.speed, 0.0f);
    // The ranges grow with the agent: a radius of 0.5 looks 6 units around for neighbours and
    // walls and shortens its path over up to 15.
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION;
    if (a.avoidanceQuality >= 0) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    // Quality -1 clamps to slot 0, which goes unused because the avoidance flag above stays off.
    p.obstacleAvoidanceType = static_cast<unsigned char>(std::clamp(a.avoidanceQuality, 0, 3));
    p.queryFilterType = static_cast<unsigned char>(filterFor(a.areaMask, costs));
    p.userData = const_cast<NavMeshAgent*>(&a);
    return p;
}

// Detour's crowd finds paths through a queue that searches a hundred polygons a step for
// everybody: in a whole city that keeps walkers waiting for seconds. Here each request gets a
// whole search at once (a few a frame), and its agent is handed the finished corridor.
void CrowdImpl::searchPaths(int budget) {
    // Skipped and failed requests use up budget too. With 30 waiting and a budget of 24, the first
    // 24 leave the queue and 6 stay for the next step.
    size_t done = 0;
    for (; done < requests.size() && budget > 0; ++done, --budget) {
        NavMeshAgent& a = *requests[done];
        // Cleared before any `continue`, since every request passed here is erased below.
        a.run_.requested = false;
        dtCrowdAgent* ag = a.run_.index >= 0 ? crowd->getEditableAgent(a.run_.index) : nullptr;
        if (!ag || !ag->active || ag->state == DT_CROWDAGENT_STATE_INVALID) continue;
        const dtQueryFilter* filter = crowd->getFilter(ag->params.queryFilterType);
        dtPolyRef end = a.run_.targetPolygon;
        float endPos[3] = {a.run_.destination.x, a.run_.destination.y, a.run_.destination.z};
        int count = 0;
        const dtPolyRef start = ag->corridor.getFirstPoly();
        if (dtStatusFailed(paths->findPath(start, end, ag->npos, endPos, filter, scratch.data(), &count,
                                           static_cast<int>(scratch.size()))) ||
            count == 0) {
            // No path at all: the walk is given up and the agent stands.
            crowd->resetMoveTarget(a.run_.index);
            a.run_.wantsTarget = false;
            continue;
        }
        if (scratch[static_cast<size_t>(count - 1)] != end) {
            // Out of reach: it walks as near as it can get, and that is where it arrives.
            end = scratch[static_cast<size_t>(count - 1)];
            float nearest[3];
            bool over = false;
            if (dtStatusSucceed(paths->closestPointOnPoly(end, endPos, nearest, &over))) dtVcopy(endPos, nearest);
        }
        // Does by hand what the crowd does when its own queue delivers a path. The old walls are
        // forgotten, and the valid state makes the crowd steer along the corridor without asking
        // for a search.
        ag->corridor.setCorridor(endPos, scratch.data(), count);
        ag->boundary.reset();
        ag->partial = false;
        // `end` may be the nearest reachable polygon by now. It has to equal the corridor's last
        // one, or corridorLength would add a stretch beyond it.
        ag->targetRef = end;
        dtVcopy(ag->targetPos, endPos);
        ag->targetPathqRef = DT_PATHQ_INVALID;
        ag->targetReplan = false;
        ag->targetReplanTime = 0;
        ag->targetState = DT_CROWDAGENT_TARGET_VALID;
    }
    requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(done));
}

// Must run before an agent goes or gives up its target, as the queue holds a bare pointer to it.
void CrowdImpl::forgetRequest(NavMeshAgent& a) {
    if (!a.run_.requested) return;
    a.run_.requested = false;
    requests.erase(std::remove(requests.begin(), requests.end(), &a), requests.end());
}

}  // namespace nav_detail

namespace {

// Whole path searches a frame at the most (each well under a millisecond in a city).
constexpr int kPathsPerStep = 24;
// How long an agent may want to walk without getting anywhere before it is placed afresh.
constexpr float kStallSeconds = 1.5f;

// The agent's place at mesh level; update adds baseOffset back when it writes the object.
Vec3 footOf(const NavMeshAgent& a) { return a.transform().position() - Vec3{0, a.baseOffset, 0}; }

}  // namespace

NavigationWorld::NavigationWorld(Engine& engine) : engine_(engine), crowd_(std::make_unique<CrowdImpl>()) {}

// The engine lets its services go after its objects: the agents are gone by now, and nothing of
// theirs is touched.
NavigationWorld::~NavigationWorld() = default;

NavigationWorld* NavigationWorld::of(Engine& engine) { return engine.services.get<NavigationWorld>(); }

void NavigationWorld::setMesh(std::shared_ptr<NavMesh> mesh, std::vector<float> areaCosts, const void* owner) {
    mesh_ = std::move(mesh);
    areaCosts_ = std::move(areaCosts);
    meshOwner_ = owner;
    // Doubles until at least 16 places are spare: 112 agents fit in 128, 113 need 256.
    int cap = 128;
    while (cap < static_cast<int>(crowd_->agents.size()) + 16) cap *= 2;
    crowd_->reset(mesh_.get(), cap, areaCosts_);
    if (!mesh_) return;
    for (NavMeshAgent* a : crowd_->agents) {
        dtCrowdAgentParams p = crowd_->paramsOf(*a, areaCosts_);
        Vec3 at = footOf(*a);
        a->run_.index = crowd_->crowd->addAgent(toDt(at), &p);
        a->run_.wroteOnce = false;
        // The old target polygon belongs to the old mesh, so the destination is looked up again on
        // this one. If nothing lies near it, the agent stands.
        if (a->run_.index >= 0 && a->run_.wantsTarget) a->setDestination(a->run_.destination);
    }
}

void NavigationWorld::clearMesh(const void* owner) {
    // An owner whose mesh has been replaced by another's must not take the new one away.
    if (owner != meshOwner_) return;
    setMesh(nullptr, {}, nullptr);
}

// Same fallback as setCosts, so callers see the cost the path search uses.
float NavigationWorld::areaCost(int area) const {
    return area >= 0 && static_cast<size_t>(area) < areaCosts_.size() && areaCosts_[static_cast<size_t>(area)] > 0
               ? areaCosts_[static_cast<size_t>(area)]
               : 1.0f;
}

bool NavigationWorld::samplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask) const {
    if (!mesh_) {
        hit = NavMeshHit{};
        hit.position = source;
        return false;
    }
    return mesh_->samplePosition(source, hit, maxDistance, areaMask);
}

const NavMeshTriangulation& NavigationWorld::triangulation() const {
    // Static, so the reference returned without a mesh stays valid.
    static const NavMeshTriangulation kEmpty;
    return mesh_ ? mesh_->triangulation() : kEmpty;
}

// Without a crowd the agent is only listed, and setMesh places it later.
void NavigationWorld::addAgent(NavMeshAgent& a) {
    if (a.run_.registered) return;
    a.run_.registered = true;
    a.run_.index = -1;
    a.run_.wroteOnce = false;
    crowd_->agents.push_back(&a);
    if (!crowd_->crowd) return;
    dtCrowdAgentParams p = crowd_->paramsOf(a, areaCosts_);
    Vec3 at = footOf(a);
    a.run_.index = crowd_->crowd->addAgent(toDt(at), &p);
    // The agent is already in the list, so setMesh counts it: the 129th agent turns a crowd of 128
    // into one of 256. All agents get new slots, and walks under way are searched again.
    if (a.run_.index < 0) {
        // The crowd is full: a bigger one takes everybody again.
        setMesh(mesh_, areaCosts_, meshOwner_);
    }
}

void NavigationWorld::removeAgent(NavMeshAgent& a) {
    if (!a.run_.registered) return;
    // The queue is cleared before the agent is unlisted, so neither list keeps its pointer.
    crowd_->forgetRequest(a);
    if (a.run_.index >= 0 && crowd_->crowd) crowd_->crowd->removeAgent(a.run_.index);
    a.run_.index = -1;
    a.run_.registered = false;
    auto& list = crowd_->agents;
    list.erase(std::remove(list.begin(), list.end(), &a), list.end());
}

size_t NavigationWorld::agentCount() const { return crowd_->agents.size(); }

// Leaves out agents that hold a slot but found no mesh under them.
size_t NavigationWorld::agentsOnMesh() const {
    if (!crowd_->crowd) return 0;
    size_t n = 0;
    for (NavMeshAgent* a : crowd_->agents)
        if (a->isOnNavMesh()) ++n;
    return n;
}

void NavigationWorld::update(float dt) {
    dtCrowd* crowd = crowd_->crowd.get();
    // Written so that a NaN step is skipped along with zero and negative ones.
    if (!crowd || !(dt > 0)) return;
    // Agents whose object was moved by somebody else start again from where it is now; settings
    // written since the last step apply.
    for (NavMeshAgent* a : crowd_->agents) {
        if (a->run_.index < 0) continue;
        const float now[6] = {a->speed, a->acceleration, a->radius, a->height, static_cast<float>(a->avoidanceQuality),
                              static_cast<float>(a->areaMask)};
        // Only settings copied into Detour are compared. stoppingDistance, angularSpeed and
        // baseOffset are read from the component each step.
        if (!std::equal(std::begin(now), std::end(now), std::begin(a->run_.applied))) {
            dtCrowdAgentParams p = crowd_->paramsOf(*a, areaCosts_);
            crowd->updateAgentParameters(a->run_.index, &p);
            std::copy(std::begin(now), std::end(now), std::begin(a->run_.applied));
        }
        // Before the first write `written` means nothing, so there is nothing to compare. The
        // small tolerance keeps rounding in the transform from counting as a move.
        if (a->updatePosition && a->run_.wroteOnce) {
            const Vec3 foot = footOf(*a);
            if (distance(foot, a->run_.written) > 0.01f) a->warp(foot);
        }
    }
    // Comes before the crowd step, so a path found now is walked in this same frame, including
    // those queued by the warps above.
    crowd_->searchPaths(kPathsPerStep);
    crowd->update(dt, nullptr);
    for (NavMeshAgent* a : crowd_->agents) {
        if (a->run_.index < 0) continue;
        const dtCrowdAgent* ag = crowd->getAgent(a->run_.index);
        if (!ag || !ag->active || ag->state == DT_CROWDAGENT_STATE_INVALID) continue;
        // Arrived. With stoppingDistance 0 and radius 0.5 it stops within 0.375. A queued request
        // is left alone, because the corridor still belongs to the previous destination.
        if (a->run_.wantsTarget && !a->run_.requested && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
            corridorLength(*ag) <= std::max(a->stoppingDistance, 0.75f * a->radius)) {
            crowd->resetMoveTarget(a->run_.index);
            a->run_.wantsTarget = false;
        }
        Vec3 at = fromDt(ag->npos);
        // Detour's crowd can wedge an agent against a polygon edge, its corridor pointing through
        // it: it wants to walk and gets nowhere. Placed afresh where it stands, with its path
        // searched again, it walks on.
        if (a->run_.wantsTarget && !a->run_.requested && dtVlen(ag->nvel) > 0.3f) {
            // Headway is measured from the last marked place, not from frame to frame, so jitter
            // on the spot doesn't reset the clock.
            if (distance(at, a->run_.progressFrom) > 0.25f) {
                a->run_.progressFrom = at;
                a->run_.stalledFor = 0;
            } else if ((a->run_.stalledFor += dt) > kStallSeconds) {
                a->run_.stalledFor = 0;
                a->warp(at);
                // `ag` points to the slot warp just gave up, and warp has already placed the
                // object.
                continue;
            }
        } else {
            a->run_.progressFrom = at;
            a->run_.stalledFor = 0;
        }
        if (a->updatePosition) {
            a->transform().setPosition(at + Vec3{0, a->baseOffset, 0});
            // The place without baseOffset, to match footOf in the next step's comparison.
            a->run_.written = at;
            a->run_.wroteOnce = true;
        }
        Vec3 v = fromDt(ag->vel);
        // Only the heading counts, so slopes don't tilt the object. Below 0.1 units per second it
        // keeps its heading, as the direction of so small a velocity is mostly noise.
        v.y = 0;
        if (a->updateRotation && v.lengthSquared() > 0.01f) {
            // Heading 0 looks along +z and 90 along +x, hence x before z.
            float want = std::atan2(v.x, v.z) * kRadToDeg;
            float have = a->transform().eulerAngles().y;
            float step = a->angularSpeed * dt;
            float d = deltaAngle(have, want);
            // At 120 degrees per second and a step of 0.05 s it turns 6 degrees: from 80 towards
            // 90 it reaches 86, then lands exactly on 90 instead of swinging past.
            float turned = std::fabs(d) <= step ? want : have + (d > 0 ? step : -step);
            a->transform().setRotation(Quat::euler(0, turned, 0));
        }
    }
}

NavigationWorld& installNavigation(Engine& engine) {
    auto world = std::make_shared<NavigationWorld>(engine);
    engine.services.provide<NavigationWorld>(world);
    // The poll holds the world weakly, so it doesn't keep it alive, and it steps the world only
    // while that is still the engine's current one.
    std::weak_ptr<NavigationWorld> weak = world;
    Engine* e = &engine;
    engine.services.addPoll([weak, e] {
        auto w = weak.lock();
        if (w && w.get() == NavigationWorld::of(*e)) w->update(e->deltaTime());
    });
    // A folder already set is kept.
    if (world->cacheFolder.empty()) world->cacheFolder = defaultNavigationCacheFolder();
    return *world;
}

std::string defaultNavigationCacheFolder() {
    // A variable counts only when it holds an absolute path; an empty or relative one is passed
    // over. With neither usable the result is empty.
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') return std::string(x) + "/cobblemoor";
    if (const char* h = std::getenv("HOME"); h && *h == '/') return std::string(h) + "/.cache/cobblemoor";
    return "";
}

void registerNavigationTypes(TypeRegistry& types) {
    types.add<NavMeshAgent>("NavMeshAgent");
    types.add<NavMeshSurface>("NavMeshSurface");
}

}  // namespace cm
