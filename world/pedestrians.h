#pragma once
// The city's pedestrians. AICharacterControl1 is a pedestrian's brain: it wanders from one
// random point of the navigation mesh to the next, walking with the character motor, until a
// vehicle hits it hard enough; then it goes limp as a ragdoll, cries out and is gone 10 seconds
// later. PedestrianSpawner keeps the pavements and squares around the player filled with them.

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace cm {
class NavMeshAgent;
class CharacterMotor;
}  // namespace cm

namespace game {

class AICharacterControl1 : public cm::Component {
private:
    cm::Ref<cm::NavMeshAgent> agent_;         // found once before the first frame (this object or below)
    cm::Ref<cm::CharacterMotor> character_;   // found once before the first frame (this object)

public:
    cm::Ref<cm::SceneObject> playerRoot;        // set in the scene: the root of the ragdoll's bones
    std::vector<std::string> deathSoundClips;   // set in the scene: one is played at random

private:
    // The box round the navigation mesh, worked out once per pedestrian at its first target.
    cm::Vec3 minBoundsPoint;
    cm::Vec3 maxBoundsPoint;
    float boundsSize = -std::numeric_limits<float>::infinity();   // below 0: not worked out yet

public:
    cm::NavMeshAgent* agent() const { return agent_.get(); }
    cm::CharacterMotor* character() const { return character_.get(); }
    float bounds() const { return boundsSize; }
    cm::Vec3 boundsMin() const { return minBoundsPoint; }
    cm::Vec3 boundsMax() const { return maxBoundsPoint; }

    void onStart() override;
    void onEveryFrame() override;
    void onCollisionEnter(const cm::Collision& collision) override;

    static void registerType(cm::TypeRegistration<AICharacterControl1>& type);

protected:
    // Picks a new destination when the pedestrian is (nearly) standing.
    virtual void MuckAbout();

private:
    cm::Vec3 GetRandomTargetPoint();
    // Only ever called with true: the bones fall under physics and collide.
    void DisableRagdoll(bool active);
};

// Keeps up to population[quality preset] pedestrians (copies of the templates, picked at
// random) on the walkable ground round the player: the first ones anywhere within `radius`,
// later ones (replacing those knocked down or left far behind) between spawnMin and spawnMax
// away. They are the spawner's children: hiding its object takes them all out of the city. The
// spawner draws from its own random numbers, so the game's shared ones are the pedestrians' alone.
class PedestrianSpawner : public cm::Component {
public:
    std::vector<cm::Ref<cm::SceneObject>> pedestrians;   // templates
    std::vector<int> population{30, 60, 100, 150};      // most at once, per quality preset (Low .. Ultra)
    cm::Ref<cm::SceneObject> player;                      // the centre; none: the spawner's own place
    float radius = 150;                                   // the first ones stand this near
    float spawnMin = 60;                                  // later ones appear this far or further...
    float spawnMax = 150;                                 // ...and no further
    float despawnDistance = 230;                          // farther than this, one goes
    float checkInterval = 0.5f;                           // seconds between two looks
    int seed = 11;

    void onStart() override;
    void onEveryFrame() override;

    int limit() const;
    // The pedestrians out now.
    size_t count() const;
    const std::vector<cm::Ref<cm::SceneObject>>& spawned() const { return spawned_; }
    // Puts `n` more pedestrians out now, anywhere within `radius` of the centre (tests, tools).
    int spawnAround(int n);

    void Populate() { spawnAround(limit() - static_cast<int>(count())); }

    static void registerType(cm::TypeRegistration<PedestrianSpawner>& type);

private:
    cm::Vec3 centre() const;
    bool spawnOne(float nearest, float farthest);

    std::vector<cm::Ref<cm::SceneObject>> spawned_;
    std::mt19937 rng_;
    float sinceCheck_ = 0;
    bool populated_ = false;
};

}  // namespace game
