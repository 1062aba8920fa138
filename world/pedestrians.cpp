/*
 * Moves the city's pedestrians and keeps their number up around the player. Each pedestrian's
 * agent plans a path over the navigation mesh and its motor does the walking, frame by frame,
 * until a fast vehicle strikes it and the ragdoll takes over. The spawner waits for a navigation
 * mesh, puts out the first crowd in one go, then looks again at intervals to remove distant
 * pedestrians and add a few new ones. The two meet in one place: the spawner removes only objects
 * that still carry AICharacterControl1, which a struck pedestrian loses.
 */
#include "world/pedestrians.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/animation.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/kits/third_person_character.h"
#include "platform/navigation/agent.h"
#include "platform/navigation/navigation_world.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"

namespace game {

using cm::Vec3;

// ---- the pedestrian ---------------------------------------------------------------------------

void AICharacterControl1::onStart() {
    agent_ = object().getComponentInChildren<cm::NavMeshAgent>();
    character_ = object().getComponent<cm::CharacterMotor>();
    // The motor turns the pedestrian; the agent only carries it along its path.
    if (cm::NavMeshAgent* a = agent_.get()) {
        a->updateRotation = false;
        a->updatePosition = true;
    }
}

void AICharacterControl1::onEveryFrame() {
    cm::NavMeshAgent* a = agent_.get();
    if (!a || !a->enabled()) return;
    // While a path is being worked out the agent may look as if it stands still, and MuckAbout
    // would then replace the target it is still planning for.
    if (a->pathPending()) return;
    MuckAbout();
    cm::CharacterMotor* motor = character_.get();
    if (!motor) return;
    // The motor gets half of the agent's desired velocity, so 3 becomes 1.5. On arrival it gets a
    // zero move instead of no call, so that it does not go on with the last one.
    if (a->remainingDistance() > a->stoppingDistance) motor->Move(a->desiredVelocity() * 0.5f, false, false);
    else motor->Move(Vec3{}, false, false);
}

void AICharacterControl1::MuckAbout() {
    cm::NavMeshAgent* a = agent_.get();
    // A desired speed below 0.1 covers both arriving and being stuck, so a blocked pedestrian also
    // gets a new target.
    if (a && a->desiredVelocity().length() < 0.1f) a->setDestination(GetRandomTargetPoint());
}

// Draws a point in the box round the mesh and lets the navigation service move it to walkable
// ground nearby. The box is worked out on the first call only, so a mesh that changes later does
// not alter it.
Vec3 AICharacterControl1::GetRandomTargetPoint() {
    cm::NavigationWorld* nav = cm::NavigationWorld::of(engine());
    if (boundsSize < 0) {
        constexpr float inf = std::numeric_limits<float>::infinity();
        minBoundsPoint = {inf, inf, inf};
        maxBoundsPoint = {-inf, -inf, -inf};
        if (nav)
            for (const Vec3& v : nav->triangulation().vertices) {
                minBoundsPoint = {std::min(minBoundsPoint.x, v.x), std::min(minBoundsPoint.y, v.y), std::min(minBoundsPoint.z, v.z)};
                maxBoundsPoint = {std::max(maxBoundsPoint.x, v.x), std::max(maxBoundsPoint.y, v.y), std::max(maxBoundsPoint.z, v.z)};
            }
        // The diagonal of the box, which also marks it as worked out, since a distance is not
        // below 0. A mesh of 300 by 400 on flat ground gives 500.
        boundsSize = cm::distance(minBoundsPoint, maxBoundsPoint);
    }
    cm::Random& random = engine().random;
    const float x = random.range(minBoundsPoint.x, maxBoundsPoint.x);
    const float y = random.range(minBoundsPoint.y, maxBoundsPoint.y);
    const float z = random.range(minBoundsPoint.z, maxBoundsPoint.z);
    // The search's own verdict is not looked at: a miss gives whatever the service reports.
    cm::NavMeshHit hit;
    // The search reaches a hundredth of the diagonal: 5 for a diagonal of 500.
    if (nav) nav->samplePosition({x, y, z}, hit, boundsSize / 100, 1);
    else hit.position = {x, y, z};
    return hit.position;
}

void AICharacterControl1::onCollisionEnter(const cm::Collision& collision) {
    cm::Component* other = collision.otherCollider;
    // The tag is read from the object that holds the collider, so a vehicle's colliders need it on
    // their own objects.
    if (!other || other->object().tag != "Vehicle") return;
    auto* otherCollider = dynamic_cast<cm::Collider*>(other);
    cm::RigidBody* body = otherCollider ? otherCollider->attachedRigidBody() : nullptr;
    if (!body) return;
    // This is the vehicle's own speed, not the speed between the two; exactly 10 is not enough.
    if (!(body->velocity().length() > 10)) return;

    cm::Engine& e = engine();
    // The steps below still use this component's members, so they count on it lasting until the
    // function returns.
    e.destroyComponent(*this);
    // The upright body stops reacting to forces and its first collider stops blocking, so that
    // neither holds up or pushes the falling bones.
    if (auto* own = object().getComponent<cm::RigidBody>()) own->setKinematic(true);
    if (auto* first = object().getComponent<cm::Collider>()) first->setTrigger(true);
    // The animation would go on posing the bones, and the agent and motor would go on moving the
    // body, against the physics.
    if (auto* animation = object().getComponent<cm::AnimationPlayer>()) animation->setEnabled(false);
    if (cm::NavMeshAgent* a = agent_.get()) e.destroyComponent(*a);
    if (cm::CharacterMotor* motor = character_.get()) motor->setEnabled(false);
    DisableRagdoll(true);
    // The check for an empty list comes before the draw, since there would be no valid index to
    // pick.
    if (auto* sound = object().getComponent<cm::AudioSource>(); sound && !deathSoundClips.empty()) {
        const int k = e.random.range(0, static_cast<int>(deathSoundClips.size()));
        sound->clip = deathSoundClips[static_cast<size_t>(k)];
        sound->play();
    }
    e.destroy(object(), 10);
}

// True turns the ragdoll on, against what the name suggests: bodies stop being kinematic and
// colliders are enabled. Without a playerRoot nothing happens.
void AICharacterControl1::DisableRagdoll(bool active) {
    cm::SceneObject* root = playerRoot.get();
    if (!root) return;
    std::vector<cm::RigidBody*> bodies;
    std::vector<cm::Collider*> colliders;
    std::vector<cm::SceneObject*> stack{root};
    while (!stack.empty()) {
        cm::SceneObject* o = stack.back();
        stack.pop_back();
        // An inactive object is passed over together with everything below it.
        if (!o->activeInHierarchy()) continue;
        for (auto* rb : o->getComponents<cm::RigidBody>()) bodies.push_back(rb);
        for (auto* c : o->getComponents<cm::Collider>()) colliders.push_back(c);
        // Pushed in reverse so that the stack hands the children back in their own order.
        for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
    }
    for (cm::RigidBody* rb : bodies) rb->setKinematic(!active);
    for (cm::Collider* c : colliders) c->setEnabled(active);
}

void AICharacterControl1::registerType(cm::TypeRegistration<AICharacterControl1>& type) {
    type.field("playerRoot", &AICharacterControl1::playerRoot)
        .field("deathSoundClips", &AICharacterControl1::deathSoundClips)
        .property("boundsSize", &AICharacterControl1::bounds)
        .property("minBoundsPoint", &AICharacterControl1::boundsMin)
        .property("maxBoundsPoint", &AICharacterControl1::boundsMax);
}

// ---- the spawner ------------------------------------------------------------------------------

int PedestrianSpawner::limit() const {
    if (population.empty()) return 0;
    // A quality level outside the list uses its nearest end: with four entries, level 6 reads
    // entry 3. A negative entry counts as 0 below.
    const int q = std::clamp(engine().qualityLevel, 0, static_cast<int>(population.size()) - 1);
    return std::max(population[static_cast<size_t>(q)], 0);
}

// Skips dead references itself, so the number is right even between two clean-ups of spawned_.
size_t PedestrianSpawner::count() const {
    size_t n = 0;
    for (const auto& p : spawned_)
        if (p && !p->isDestroyed()) ++n;
    return n;
}

Vec3 PedestrianSpawner::centre() const {
    cm::SceneObject* p = player.get();
    return p ? p->transform().position() : transform().position();
}

// Tries up to 12 random places in the ring and spawns at the first with walkable ground near it.
// Returns false if there is no mesh, no template, an empty template reference or no luck in all
// tries.
bool PedestrianSpawner::spawnOne(float nearest, float farthest) {
    cm::NavigationWorld* nav = cm::NavigationWorld::of(engine());
    if (!nav || !nav->mesh() || pedestrians.empty()) return false;
    std::uniform_real_distribution<float> unit(0, 1);
    const Vec3 c = centre();
    for (int attempt = 0; attempt < 12; ++attempt) {
        // Even over the ring's area: the square root of a uniform draw between the radii squared.
        const float r = std::sqrt(nearest * nearest + unit(rng_) * (farthest * farthest - nearest * nearest));
        const float a = unit(rng_) * 2 * cm::kPi;
        const Vec3 at{c.x + r * std::sin(a), c.y, c.z + r * std::cos(a)};
        cm::NavMeshHit hit;
        // The point lies at the centre's height, so ground more than 4 above or below it is not
        // found and the try is lost.
        if (!nav->samplePosition(at, hit, 4, 1 << cm::kNavAreaWalkable)) continue;
        const auto& pick = pedestrians[std::uniform_int_distribution<size_t>(0, pedestrians.size() - 1)(rng_)];
        cm::SceneObject* t = pick.get();
        if (!t) return false;
        // Under the spawner, so that switching it off takes them all out of the city.
        cm::SceneObject& made = engine().spawn(*t, hit.position, cm::Quat::euler(0, unit(rng_) * 360, 0), &object());
        spawned_.emplace_back(&made);
        return true;
    }
    return false;
}

int PedestrianSpawner::spawnAround(int n) {
    int made = 0;
    // The inner radius of 8 keeps newcomers off the centre itself, and the minimum keeps it from
    // exceeding a smaller `radius`. A negative n, which Populate passes when there are too many,
    // spawns nothing.
    for (int i = 0; i < n; ++i) made += spawnOne(std::min(8.0f, radius), radius) ? 1 : 0;
    return made;
}

// The same seed gives the same series of draws; it has to be set before the first spawn.
void PedestrianSpawner::onStart() { rng_.seed(static_cast<uint32_t>(seed)); }

void PedestrianSpawner::onEveryFrame() {
    sinceCheck_ += engine().deltaTime();
    // Before the first crowd is out this does not hold anything back, so the mesh is looked for on
    // each frame; afterwards the interval applies.
    if (populated_ && sinceCheck_ < checkInterval) return;
    sinceCheck_ = 0;
    spawned_.erase(std::remove_if(spawned_.begin(), spawned_.end(), [](const auto& p) { return !p || p->isDestroyed(); }),
                   spawned_.end());
    if (!populated_) {
        cm::NavigationWorld* nav = cm::NavigationWorld::of(engine());
        if (!nav || !nav->mesh()) return;
        // Set even if some spawns fail; the regular looks below make up the missing ones.
        populated_ = true;
        Populate();
        return;
    }
    const Vec3 c = centre();
    for (auto& p : spawned_) {
        cm::SceneObject* o = p.get();
        if (!o || o->isDestroyed()) continue;
        Vec3 d = o->transform().position() - c;
        // Distance is measured on the ground only, so a player high above does not lose the crowd
        // below.
        d.y = 0;
        // Far behind: it goes, and a new one comes nearer the player.
        if (d.length() > despawnDistance && o->getComponent<AICharacterControl1>()) engine().destroy(*o);
    }
    const int missing = limit() - static_cast<int>(count());
    // A few at a time, so no frame pays for many.
    for (int i = 0; i < std::min(missing, 4); ++i) spawnOne(spawnMin, spawnMax);
}

void PedestrianSpawner::registerType(cm::TypeRegistration<PedestrianSpawner>& type) {
    type.field("pedestrians", &PedestrianSpawner::pedestrians)
        .field("population", &PedestrianSpawner::population)
        .field("player", &PedestrianSpawner::player)
        .field("radius", &PedestrianSpawner::radius)
        .field("spawnMin", &PedestrianSpawner::spawnMin)
        .field("spawnMax", &PedestrianSpawner::spawnMax)
        .field("despawnDistance", &PedestrianSpawner::despawnDistance)
        .field("checkInterval", &PedestrianSpawner::checkInterval)
        .field("seed", &PedestrianSpawner::seed)
        .op("Populate", &PedestrianSpawner::Populate)
        .check([](const PedestrianSpawner& s) {
            // Written as negated comparisons so that a NaN fails as well.
            if (!(s.radius > 0) || !(s.spawnMin >= 0) || !(s.spawnMax > s.spawnMin))
                return "fields 'radius', 'spawnMin', 'spawnMax': need 0 <= spawnMin < spawnMax and a radius above 0";
            return "";
        });
}

}  // namespace game
