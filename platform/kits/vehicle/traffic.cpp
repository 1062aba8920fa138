/*
 * Fills the surroundings of a moving centre with cars and steers each along a route that it grows
 * as it goes. The spawner owns the network, the list of live cars and a claim table for the
 * junctions, and all random choices draw on its one generator. Each frame a driver finds itself on
 * its route, lengthens the route, then works out a target speed and a steering angle. Drivers meet
 * through the spawner: they ask it for junctions, hand them back, and read its list to see one
 * another. Distances along a route are measured from where the drive began and are never
 * renumbered.
 */
#include "platform/kits/vehicle/traffic.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/kits/vehicle/vehicle_seat.h"
#include "platform/kits/vehicle/wheeled_vehicles.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/visibility.h"

namespace cm {

namespace {

constexpr float kCrossingReach = 2.8f;   // two paths through a junction this close would touch
constexpr float kCarRadius = 3.0f;       // a traffic car as a sphere, for "is it in view"

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }
float flatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Distance on the ground plane, heights ignored. The clamp makes a point past either end measure
// to that end, and a segment of no length is treated as the point a.
float pointToSegment(Vec3 p, Vec3 a, Vec3 b) {
    Vec3 ab = flat(b - a), ap = flat(p - a);
    float len2 = ab.lengthSquared();
    float t = len2 > 1e-9f ? std::clamp(dot(ap, ab) / len2, 0.0f, 1.0f) : 0;
    return (ap - ab * t).length();
}

// Tested both ways round, because a corner of one path can lie close to the middle of a long
// segment of the other while that segment's own ends are far off.
bool pathsTouch(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
    for (const Vec3& p : a)
        for (size_t i = 0; i + 1 < b.size(); ++i)
            if (pointToSegment(p, b[i], b[i + 1]) < kCrossingReach) return true;
    for (const Vec3& p : b)
        for (size_t i = 0; i + 1 < a.size(); ++i)
            if (pointToSegment(p, a[i], a[i + 1]) < kCrossingReach) return true;
    return false;
}

float uniform(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

}  // namespace

// ---- the spawner ---------------------------------------------------------------------------------

void TrafficSpawner::onCreated() {
    rng_.seed(static_cast<uint32_t>(seed));
    // The first measured movement then starts from here and not from the world's origin.
    lastCentre_ = transform().position();
    // A network handed over beforehand wins over the file.
    if (network_ || roads.empty()) return;
    auto net = std::make_shared<RoadNetwork>();
    std::string error;
    if (!net->load(engine(), roads, error)) {
        engine().log.error(engine().describe(*this) + ": " + error + "; no traffic");
        return;
    }
    setNetwork(net);
}

// The junction table is indexed by node number, so it has to be rebuilt with the network. Claims
// held on the old one are dropped, and a null network leaves the table empty.
void TrafficSpawner::setNetwork(std::shared_ptr<RoadNetwork> network) {
    network_ = std::move(network);
    junctions_.assign(network_ ? network_->nodes().size() : 0, {});
}

// A quality level outside the list takes the nearest entry: with {6, 12, 20, 30}, level 5 gives 30
// and level -1 gives 6. A negative entry counts as no cars.
int TrafficSpawner::limit() const {
    if (population.empty()) return 0;
    int i = std::clamp(engine().qualityLevel, 0, static_cast<int>(population.size()) - 1);
    return std::max(0, population[static_cast<size_t>(i)]);
}

SceneObject* TrafficSpawner::playerOnFoot() const {
    if (!player_ && (lookedForPlayerAt_ == 0 || engine().frameCount() > lookedForPlayerAt_ + 60)) {
        // Stored one higher than the frame, so that 0 can go on meaning "never looked". A search
        // at frame 100 stores 101, and the next comes at frame 162 at the earliest.
        lookedForPlayerAt_ = engine().frameCount() + 1;
        player_.reset(engine().findWithTag("Player"));
        hud_.reset(DrivingHud::of(engine()));
    }
    SceneObject* p = player_.get();
    // A player object that is switched off counts as nobody on foot.
    return p && p->activeInHierarchy() ? p : nullptr;
}

SceneObject* TrafficSpawner::playerVehicle() const {
    playerOnFoot();   // looks both up
    DrivingHud* h = hud_.get();
    VehicleSeat* seat = h ? h->current() : nullptr;
    return seat ? &seat->vehicleObject() : nullptr;
}

// Measures the movement since the previous call, so it has to run once a frame, even while there
// is no network to fill.
Vec3 TrafficSpawner::heading() {
    // Where the spawner's object is heading: the way it moves, or the way it looks.
    Vec3 centre = transform().position();
    float dt = engine().deltaTime();
    Vec3 moved = flat(centre - lastCentre_);
    lastCentre_ = centre;
    // Slower than 2 units a second is too little to tell a direction from, and 50 units or more in
    // one frame is a jump, not travel. In both cases the last heading stays, except on the first
    // call, which takes the way the object looks.
    if (dt > 0 && moved.length() / dt > 2 && moved.length() < 50) heading_ = moved.normalized();
    else if (!seen_) heading_ = flat(transform().forward()).normalized();
    seen_ = true;
    // A normalized vector has squared length 1, so anything under a half means no usable flat
    // direction was found, as when looking straight down.
    if (heading_.lengthSquared() < 0.5f) heading_ = {0, 0, 1};
    return heading_;
}

void TrafficSpawner::onEveryFrame() {
    // Cars destroyed elsewhere leave empty references. They must go first, because the loops that
    // remove and spawn cars use the entries without checking them.
    traffic_.erase(std::remove_if(traffic_.begin(), traffic_.end(), [](const Ref<TrafficDriver>& d) { return !d; }),
                   traffic_.end());
    heading();
    if (!network_ || network_->empty()) return;
    despawnFarCars();
    // The clock also runs while the streets are full, so a place that comes free later can be
    // filled at once.
    sinceSpawn_ += engine().deltaTime();
    if (static_cast<int>(traffic_.size()) < limit() && sinceSpawn_ >= spawnInterval) {
        sinceSpawn_ = 0;
        spawnAhead();
    }
}

void TrafficSpawner::despawnFarCars() {
    Vec3 centre = transform().position();
    for (auto it = traffic_.begin(); it != traffic_.end();) {
        TrafficDriver* d = it->get();
        Vec3 p = d->transform().position();
        float far = flatDistance(p, centre);
        bool upsideDown = dot(d->transform().up(), Vec3::up()) < 0.3f;
        bool lost = upsideDown || d->stuckFor > 20;
        // An overturned car need only be more than 40 units away, not the full despawn distance,
        // but it too must be out of view.
        bool goes = (far > despawnDistance || (lost && far > 40)) &&
                    !sphereVisibleToAnyCamera(engine(), p, kCarRadius);
        if (goes) {
            engine().destroy(d->object());
            it = traffic_.erase(it);
        } else {
            ++it;
        }
    }
    // Over the limit (the quality went down): the farthest car out of view goes, one a frame.
    if (static_cast<int>(traffic_.size()) > limit()) {
        auto farthest = traffic_.end();
        // Below any real distance, so even a car right at the centre can be chosen. If all are in
        // view, none goes this frame.
        float most = -1;
        for (auto it = traffic_.begin(); it != traffic_.end(); ++it) {
            Vec3 p = (*it)->transform().position();
            float far = flatDistance(p, centre);
            if (far > most && !sphereVisibleToAnyCamera(engine(), p, kCarRadius)) most = far, farthest = it;
        }
        if (farthest != traffic_.end()) {
            engine().destroy((*farthest)->object());
            traffic_.erase(farthest);
        }
    }
}

// Tries 24 random places and keeps the best of those that pass. When none does, nothing is spawned
// and the next try waits for another spawn interval.
void TrafficSpawner::spawnAhead() {
    const auto& lanes = network_->lanes();
    if (lanes.empty() || cars.empty()) return;
    Vec3 centre = transform().position();
    SceneObject* walker = playerOnFoot();
    SceneObject* driven = playerVehicle();
    int bestLane = -1;
    float bestAlong = 0, bestScore = -1e9f;
    std::uniform_int_distribution<int> pickLane(0, static_cast<int>(lanes.size()) - 1);
    for (int attempt = 0; attempt < 24; ++attempt) {
        int li = pickLane(rng_);
        const RoadNetwork::Lane& l = lanes[static_cast<size_t>(li)];
        // Keeps the range below valid: new cars stay 5 units clear of both lane ends.
        if (l.length < 12) continue;
        float along = uniform(rng_, 5, l.length - 5);
        Vec3 p = network_->pointOn(li, along);
        float d = flatDistance(p, centre);
        if (d < spawnMin || d > spawnMax) continue;
        // With the default distances, a place 60 to 150 units off must be out of view, while one
        // from 150 to 180 is taken without looking.
        if (d < hiddenBeyond && sphereVisibleToAnyCamera(engine(), p + Vec3{0, 1, 0}, kCarRadius)) continue;
        bool crowded = false;
        for (const auto& t : traffic_)
            if (flatDistance(t->transform().position(), p) < 18) crowded = true;
        if (walker && flatDistance(walker->transform().position(), p) < 20) crowded = true;
        if (driven && flatDistance(driven->transform().position(), p) < 25) crowded = true;
        if (crowded) continue;
        // The first part runs from -1 behind to 1 straight ahead, the random part up to 0.6. A
        // place dead ahead therefore always beats one square to the side, while places at similar
        // angles are mixed.
        float score = dot(flat(p - centre).normalized(), heading_) + uniform(rng_, 0, 0.6f);
        if (score > bestScore) bestScore = score, bestLane = li, bestAlong = along;
    }
    if (bestLane >= 0) spawnOn(bestLane, bestAlong, speedLimit * 0.5f);
}

// Checks only the lane number and the templates. Room on the road and the population limit are the
// caller's business, so a direct call can go over the limit.
TrafficDriver* TrafficSpawner::spawnOn(int lane, float along, float speed) {
    if (!network_ || lane < 0 || lane >= static_cast<int>(network_->lanes().size())) return nullptr;
    std::vector<SceneObject*> usable;
    for (const auto& c : cars)
        if (c) usable.push_back(c.get());
    if (usable.empty()) return nullptr;
    SceneObject* t = usable[std::uniform_int_distribution<size_t>(0, usable.size() - 1)(rng_)];
    const RoadNetwork::Lane& l = network_->lanes()[static_cast<size_t>(lane)];
    Vec3 at = network_->pointOn(lane, along) + Vec3{0, spawnHeight, 0};
    Vec3 dir = flat(l.direction).normalized();
    Quat facing = Quat::euler(0, std::atan2(dir.x, dir.z) * kRadToDeg, 0);
    SceneObject& car = engine().spawn(*t, at, facing);
    auto* driver = car.getComponent<TrafficDriver>();
    // A template may bring its own driver with its own tuning; only one without gets the default.
    if (!driver) driver = &car.addComponent<TrafficDriver>();
    driver->begin(*this, lane, along);
    if (auto* rb = car.getComponent<RigidBody>()) rb->setVelocity(dir * speed);
    traffic_.emplace_back(driver);
    return driver;
}

// Safe to repeat every frame: a car already crossing is granted again without a second entry, and
// a refused one keeps its place in the queue.
bool TrafficSpawner::claimJunction(int node, TrafficDriver& car, int inLane, const std::vector<Vec3>& path) {
    // A node outside the table has nobody to share with, so the car may go.
    if (node < 0 || node >= static_cast<int>(junctions_.size())) return true;
    Junction& j = junctions_[static_cast<size_t>(node)];
    auto gone = [](const Claim& c) { return !c.car; };
    // A car destroyed while holding or awaiting the junction would otherwise block it for good.
    j.crossing.erase(std::remove_if(j.crossing.begin(), j.crossing.end(), gone), j.crossing.end());
    j.waiting.erase(std::remove_if(j.waiting.begin(), j.waiting.end(), gone), j.waiting.end());
    for (const Claim& c : j.crossing)
        if (c.car.get() == &car) return true;
    // Following the car in front through the junction is the car-following's business.
    auto conflicts = [&](const Claim& c) { return c.inLane != inLane && pathsTouch(c.path, path); };
    bool refused = std::any_of(j.crossing.begin(), j.crossing.end(), conflicts);
    // Earlier askers count even though they are not moving yet. If A is crossing, B waits for A,
    // and C conflicts only with B, then C is refused as well; otherwise a stream of cars like C
    // could keep B waiting.
    for (const Claim& w : j.waiting) {
        if (w.car.get() == &car) break;   // only those who asked before
        if (conflicts(w)) refused = true;
    }
    auto mine = std::find_if(j.waiting.begin(), j.waiting.end(), [&](const Claim& c) { return c.car.get() == &car; });
    if (refused) {
        if (mine == j.waiting.end()) j.waiting.push_back({Ref<TrafficDriver>(&car), inLane, path});
        return false;
    }
    if (mine != j.waiting.end()) j.waiting.erase(mine);
    j.crossing.push_back({Ref<TrafficDriver>(&car), inLane, path});
    return true;
}

// Takes the car out of the queue as well as the crossing list, so a car that gives up does not
// hold back those behind it.
void TrafficSpawner::releaseJunction(int node, TrafficDriver& car) {
    if (node < 0 || node >= static_cast<int>(junctions_.size())) return;
    Junction& j = junctions_[static_cast<size_t>(node)];
    auto mineOrGone = [&](const Claim& c) { return !c.car || c.car.get() == &car; };
    j.crossing.erase(std::remove_if(j.crossing.begin(), j.crossing.end(), mineOrGone), j.crossing.end());
    j.waiting.erase(std::remove_if(j.waiting.begin(), j.waiting.end(), mineOrGone), j.waiting.end());
}

void TrafficSpawner::registerType(TypeRegistration<TrafficSpawner>& type) {
    type.field("roads", &TrafficSpawner::roads)
        .field("cars", &TrafficSpawner::cars)
        .field("population", &TrafficSpawner::population)
        .field("spawnMin", &TrafficSpawner::spawnMin)
        .field("spawnMax", &TrafficSpawner::spawnMax)
        .field("despawnDistance", &TrafficSpawner::despawnDistance)
        .field("hiddenBeyond", &TrafficSpawner::hiddenBeyond)
        .field("spawnInterval", &TrafficSpawner::spawnInterval)
        .field("spawnHeight", &TrafficSpawner::spawnHeight)
        .field("speedLimit", &TrafficSpawner::speedLimit)
        .field("seed", &TrafficSpawner::seed);
}

// ---- the driver -------------------------------------------------------------------------------------

void TrafficDriver::onCreated() {
    controller_ = object().getComponent<WheeledVehicleController>();
    // The collision box gives the size used for gaps and stopping lines, with z as the length. A
    // car without one keeps the default measures.
    if (auto* box = object().getComponent<BoxCollider>()) {
        length_ = box->size.z;
        halfWidth_ = box->size.x * 0.5f;
    }
}

void TrafficDriver::begin(TrafficSpawner& spawner, int lane, float along) {
    spawner_.reset(&spawner);
    const RoadNetwork* net = spawner.network();
    if (!net || lane < 0 || lane >= static_cast<int>(net->lanes().size())) return;
    // Looked up again in case the controller was not there yet when this component was created.
    if (!controller_) controller_ = object().getComponent<WheeledVehicleController>();
    if (controller_) controller_->setDriven(true);
    // Has to come before the crossings are cleared, since that list says which junctions to give
    // back.
    releaseAll();
    // A little different for each car: a limit of 12 gives between 10.2 and 12.6.
    cruise_ = spawner.speedLimit * uniform(spawner.random(), 0.85f, 1.05f);
    lane_ = lastLane_ = lane;
    const RoadNetwork::Lane& l = net->lanes()[static_cast<size_t>(lane)];
    route_.clear();
    crossings_.clear();
    laneStarts_.clear();
    float start = std::clamp(along, 0.0f, l.length);
    // The route starts at the car itself, at distance 0, and not at the start of the lane.
    route_.push_back({net->pointOn(lane, start), 0});
    route_.push_back({l.end, l.length - start});
    laneStarts_.push_back({0, lane});
    segment_ = 0;
    progress_ = 0;
    stuckFor = 0;
    reversing_ = 0;
    extendRoute();
}

// Adds turns and lanes until the route reaches 80 units past the car or the lane has no way on.
// Each round appends the junction path, then the next lane's far end.
void TrafficDriver::extendRoute() {
    TrafficSpawner* sp = spawner_.get();
    const RoadNetwork* net = sp ? sp->network() : nullptr;
    if (!net || route_.empty()) return;
    while (route_.back().s - progress_ < 80) {
        std::vector<int> next = net->nextLanes(lastLane_);
        if (next.empty()) break;
        // Drawn from the spawner's generator, which all its drivers share, so the order in which
        // cars ask affects the turns they get.
        int pick = next[std::uniform_int_distribution<size_t>(0, next.size() - 1)(sp->random())];
        const RoadNetwork::Lane& from = net->lanes()[static_cast<size_t>(lastLane_)];
        const RoadNetwork::Lane& to = net->lanes()[static_cast<size_t>(pick)];
        std::vector<Vec3> path = net->connection(lastLane_, pick);
        Crossing c;
        c.node = from.toNode;
        c.inLane = lastLane_;
        c.outLane = pick;
        c.enter = route_.back().s;
        // Starts at 1, taking the route's present end as the path's first point.
        for (size_t i = 1; i < path.size(); ++i)
            route_.push_back({path[i], route_.back().s + (path[i] - route_.back().p).length()});
        c.leave = route_.back().s;
        c.path = path;
        // A bend is taken no faster than its radius allows.
        float turn = std::acos(std::clamp(dot(flat(from.direction).normalized(), flat(to.direction).normalized()), -1.0f, 1.0f));
        if (turn > 0.3f) {
            float chord = flatDistance(path.front(), path.back());
            // The chord of an arc is 2 * radius * sin(turn / 2). A right-angle turn with a chord
            // of 10 has radius 7.1, and a grip of 3 then allows sqrt(3 * 7.1), about 4.6 units a
            // second.
            float radius = chord / std::max(2 * std::sin(std::min(turn, 3.0f) * 0.5f), 0.2f);
            c.speed = std::clamp(std::sqrt(lateralGrip * std::max(radius, 1.0f)), 3.0f, cruise_);
        }
        // Only a junction is shared with other cars.
        c.claimed = net->nodes()[static_cast<size_t>(c.node)].roads.size() < 3;
        crossings_.push_back(std::move(c));
        laneStarts_.push_back({route_.back().s, pick});
        route_.push_back({to.end, route_.back().s + (to.end - route_.back().p).length()});
        lastLane_ = pick;
    }
}

// Finds the nearest point of the route and takes the distance there as the car's progress.
void TrafficDriver::track() {
    if (route_.size() < 2) return;
    Vec3 pos = transform().position();
    // Searches from one segment behind the last match to ten ahead. A later stretch that comes
    // back past the same place is thus less likely to be mistaken for the present one.
    size_t lo = segment_ > 0 ? segment_ - 1 : 0;
    size_t hi = std::min(route_.size() - 2, segment_ + 10);
    float best = 1e30f;
    for (size_t i = lo; i <= hi; ++i) {
        Vec3 a = route_[i].p, b = route_[i + 1].p;
        Vec3 ab = flat(b - a);
        float len2 = ab.lengthSquared();
        float t = len2 > 1e-9f ? std::clamp(dot(flat(pos - a), ab) / len2, 0.0f, 1.0f) : 0;
        float d = (flat(pos - a) - ab * t).length();
        // At a corner two segments are equally near; the small margin keeps the earlier one
        // instead of letting rounding decide.
        if (d < best - 1e-4f) {
            best = d;
            segment_ = i;
            progress_ = route_[i].s + (route_[i + 1].s - route_[i].s) * t;
        }
    }
    // The starts are in rising order, so the last one passed is the lane that stays.
    for (const auto& [s, lane] : laneStarts_)
        if (s <= progress_) lane_ = lane;
    // Forget what is well behind.
    size_t drop = 0;
    while (drop + 2 < route_.size() && drop + 1 < segment_ && route_[drop + 1].s < progress_ - 20) ++drop;
    // The indices shift with the erased points, so the segment number moves too. The loop above
    // stops short of the current segment, which keeps this subtraction from going below zero.
    if (drop > 0) {
        route_.erase(route_.begin(), route_.begin() + static_cast<long>(drop));
        segment_ -= drop;
    }
    while (laneStarts_.size() > 1 && laneStarts_[1].first <= progress_ - 20) laneStarts_.erase(laneStarts_.begin());
}

// Searches from the current segment onwards. A distance before it gives that segment's start, and
// one past the end gives the last point.
Vec3 TrafficDriver::pointAt(float s) const {
    if (route_.empty()) return transform().position();
    for (size_t i = segment_; i + 1 < route_.size(); ++i) {
        if (route_[i + 1].s >= s) {
            float span = route_[i + 1].s - route_[i].s;
            float t = span > 1e-6f ? std::clamp((s - route_[i].s) / span, 0.0f, 1.0f) : 0;
            return lerp(route_[i].p, route_[i + 1].p, t);
        }
    }
    return route_.back().p;
}

// Returns the free room from front bumper to the nearest thing on the route, or 1e9 when there is
// none. The result is negative when the two already overlap along the route.
float TrafficDriver::obstacleAhead() const {
    TrafficSpawner* sp = spawner_.get();
    if (!sp || route_.size() < 2) return 1e9f;
    Vec3 pos = transform().position();
    float reach = lookAhead + length_;
    float best = 1e9f;
    // Something is in the way when it stands on the stretch of route ahead, not merely in front:
    // a turn's path bends away from what waits beside the junction.
    auto consider = [&](Vec3 p, float halfLength, float halfWidth) {
        // A cheap test on straight distance first, so far-off cars skip the walk along the
        // segments.
        if (flat(p - pos).lengthSquared() > (reach + halfLength) * (reach + halfLength)) return;
        float room = halfWidth_ + halfWidth + 0.3f;
        for (size_t i = segment_; i + 1 < route_.size() && route_[i].s < progress_ + reach; ++i) {
            Vec3 a = route_[i].p, b = route_[i + 1].p;
            Vec3 ab = flat(b - a);
            float len2 = ab.lengthSquared();
            float t = len2 > 1e-9f ? std::clamp(dot(flat(p - a), ab) / len2, 0.0f, 1.0f) : 0;
            if ((flat(p - a) - ab * t).length() > room) continue;
            float at = route_[i].s + (route_[i + 1].s - route_[i].s) * t;
            if (at <= progress_) continue;   // beside or behind the car's middle
            // Both positions are middles, so half of each length comes off: 20 units between two
            // cars 4.5 long leaves 15.5.
            best = std::min(best, at - progress_ - length_ * 0.5f - halfLength);
            // Segments are walked in order, so the first one that counts is where the route first
            // meets this object.
            return;
        }
    };
    for (const auto& other : sp->traffic()) {
        TrafficDriver* o = other.get();
        if (!o || o == this) continue;
        consider(o->transform().position(), o->length_ * 0.5f, o->halfWidth_);
    }
    // People and the player's car have no driver component to ask for a size, so fixed half
    // measures are used.
    if (SceneObject* walker = sp->playerOnFoot()) consider(walker->transform().position(), 0.4f, 0.4f);
    if (SceneObject* car = sp->playerVehicle()) consider(car->transform().position(), 2.3f, 1.0f);
    return best;
}

bool TrafficDriver::exitClear(const Crossing& c) const {
    // Do not block the junction: wait unless there is room for the whole car on the lane out.
    TrafficSpawner* sp = spawner_.get();
    const RoadNetwork* net = sp ? sp->network() : nullptr;
    if (!net || c.path.empty()) return true;
    const RoadNetwork::Lane& out = net->lanes()[static_cast<size_t>(c.outLane)];
    Vec3 dir = flat(out.direction).normalized(), side{dir.z, 0, -dir.x};
    Vec3 start = c.path.back();
    for (const auto& other : sp->traffic()) {
        TrafficDriver* o = other.get();
        if (!o || o == this || !o->controller_) continue;
        Vec3 rel = flat(o->transform().position() - start);
        float along = dot(rel, dir), across = std::fabs(dot(rel, side));
        // Only a car moving slower than 2 units a second blocks the exit, as a faster one is
        // expected to make room. For two cars 4.5 long, its middle must lie between 2.25 behind
        // and 7.75 past the start of the lane out, and within 1.5 to the side.
        if (across < 1.5f && along > -o->length_ * 0.5f && along < length_ + o->length_ * 0.5f + 1 &&
            std::fabs(o->controller_->speed) < 2)
            return false;
    }
    return true;
}

// The spawner may have gone before the car; its claims then went with it.
void TrafficDriver::releaseAll() {
    TrafficSpawner* sp = spawner_.get();
    for (Crossing& c : crossings_)
        if (sp) sp->releaseJunction(c.node, *this);
}

// Sets the target speed to the lowest that the bends, junctions and obstacles ahead allow, then
// turns it into pedals and steering. Needs fresh progress and a controller.
void TrafficDriver::drive(float dt) {
    TrafficSpawner* sp = spawner_.get();
    const float v = controller_->speed;
    // The speed from which the comfortable brake stops within the room, less a tenth as a margin.
    // With 7 units and a brake of 3.5 that is 7 * 0.9 = 6.3. Room of 0.3 or less, negative
    // included, means stop.
    auto stopWithin = [&](float room) { return room <= 0.3f ? 0.0f : std::sqrt(2 * comfortBrake * room) * 0.9f; };

    float target = cruise_;
    for (Crossing& c : crossings_) {
        if (c.leave < progress_) continue;
        float toEnter = c.enter - progress_;
        // The fastest speed that can still be braked down to the bend's by its start: 10 units
        // before a bend of 4.6, that is sqrt(4.6 * 4.6 + 70), about 9.5.
        if (c.speed < target) target = std::min(target, toEnter <= 0 ? c.speed : std::sqrt(c.speed * c.speed + 2 * comfortBrake * toEnter));
        if (!c.claimed) {
            // Braking distance, half the car and 3 units to spare. At 10 units a second this is
            // about 19.5, so a refusal still leaves room to stop before the line.
            float claimAt = v * v / (2 * comfortBrake) + length_ * 0.5f + 3;
            // The exit is checked first, so a car that could not leave the junction does not claim
            // it and shut others out.
            if (toEnter < claimAt && exitClear(c) && sp->claimJunction(c.node, *this, c.inLane, c.path)) c.claimed = true;
            // Wait at the line until the junction is free; nothing further on matters yet.
            if (!c.claimed) {
                // Progress is measured at the car's middle; half its length and 0.5 more bring the
                // front to rest just before the line.
                target = std::min(target, stopWithin(toEnter - length_ * 0.5f - 0.5f));
                break;
            }
        }
    }
    // Done with a junction once the whole car is through it.
    for (auto it = crossings_.begin(); it != crossings_.end();) {
        // With a length of 4.5 and a junction ending at 50, the claim is given back after 52.25.
        // Earlier, the tail could still be in another car's path.
        if (progress_ > it->leave + length_ * 0.5f) {
            if (sp) sp->releaseJunction(it->node, *this);
            it = crossings_.erase(it);
        } else {
            ++it;
        }
    }
    target = std::min(target, stopWithin(obstacleAhead() - gap));
    targetSpeed = target;

    // Steering: aim at a point on the route a little ahead.
    const Transform& t = transform();
    // Aims farther ahead at speed, which calms the steering; the lower bound keeps the aim from
    // falling right under a standing car.
    float reach = std::clamp(4.0f + 0.45f * std::fabs(v), 5.0f, 14.0f);
    Vec3 local = t.inverseTransformDirection(flat(pointAt(progress_ + reach) - t.position()));
    float d2 = local.x * local.x + local.z * local.z;
    // The circle that leaves along the car's axis and passes through the aim point has curvature
    // 2x / d². A point 1 to the side and 7 ahead gives 0.04, a radius of 25, and a wheelbase of
    // 2.8 then needs about 6.4 degrees.
    float curvature = d2 > 1e-4f ? 2 * local.x / d2 : 0;
    float wheelbase = controller_->wheelbase() > 0 ? controller_->wheelbase() : 2.8f;
    float wheelAngle = std::atan(curvature * wheelbase) * kRadToDeg;
    // Steering is a share of the lock available at this speed; the floor of 1 degree avoids
    // dividing by zero.
    float steer = std::clamp(wheelAngle / std::max(controller_->steerLockAt(v), 1.0f), -1.0f, 1.0f);

    DriverControls c;
    if (reversing_ > 0) {
        // Backing out of a jam, the wheels turned the other way.
        reversing_ -= dt;
        // From a standstill the brake pedal selects reverse, so this drives the car backwards.
        c.brake = 1;
        c.steer = -steer;
        controller_->setControls(c);
        return;
    }
    bool wantsToGo = target > 1.5f;
    // Waiting at a line or behind a car sets a low target, so it does not count as stuck. Any real
    // movement starts the count afresh.
    stuckFor = wantsToGo && std::fabs(v) < 0.3f ? stuckFor + dt : 0;
    if (stuckFor > 4) {
        reversing_ = 1.8f;
        stuckFor = 0;
    }
    c.steer = steer;
    // Between 0 and 0.4 over the target no pedal is pressed and the car coasts, which stops it
    // from flicking between throttle and brake. One unit under the target gives half throttle.
    float err = target - v;
    if (target < 0.3f && std::fabs(v) < 0.6f) {
        c.handbrake = true;   // waiting: held on the handbrake (the brake pedal would select reverse)
    } else if (err > 0) {
        c.throttle = std::clamp(0.15f + err * 0.35f, 0.0f, 1.0f);
    } else if (err < -0.4f) {
        c.brake = std::clamp(-err * 0.35f, 0.05f, 1.0f);
    }
    controller_->setControls(c);
}

void TrafficDriver::onEveryFrame() {
    if (!spawner_ || !controller_ || route_.empty()) return;
    // Progress must be up to date before the route is lengthened, since the 80 units are counted
    // from it, and before the driving, which measures everything ahead from it.
    track();
    extendRoute();
    drive(engine().deltaTime());
}

// Gives the junctions back at once, so waiting cars need not wait for the empty claims to be swept
// out.
void TrafficDriver::onDestroyed() { releaseAll(); }

// Reports the first crossing still on the list. Without one, the node, claimed and exitClear
// values read -1.
std::string TrafficDriver::describeState() const {
    char buf[512];
    const Crossing* c = crossings_.empty() ? nullptr : &crossings_.front();
    std::snprintf(buf, sizeof buf, "pos %.1f %.1f target %.2f v %.2f obst %.1f cross node %d enter %.1f leave %.1f prog %.1f claimed %d exitClear %d",
                  transform().position().x, transform().position().z, targetSpeed, controller_ ? controller_->speed : 0,
                  obstacleAhead(), c ? c->node : -1, c ? c->enter : 0, c ? c->leave : 0, progress_, c ? c->claimed : -1,
                  c ? exitClear(*c) : -1);
    return buf;
}

void TrafficDriver::registerType(TypeRegistration<TrafficDriver>& type) {
    type.field("lateralGrip", &TrafficDriver::lateralGrip)
        .field("comfortBrake", &TrafficDriver::comfortBrake)
        .field("gap", &TrafficDriver::gap)
        .field("lookAhead", &TrafficDriver::lookAhead)
        // Rewritten every frame; listed so scripts and dumps can watch the drive.
        .field("targetSpeed", &TrafficDriver::targetSpeed)
        .field("stuckFor", &TrafficDriver::stuckFor);
}

}  // namespace cm
