#pragma once
// Traffic: a spawner keeps the streets around its object (the player's camera) filled with kit
// cars that drive the road network by themselves. Cars keep to their lane on the right, take a
// random turn at every junction (waiting for crossing traffic), keep their distance, slow for the
// car ahead, for the player and for bends, and leave once they are far away and out of every
// camera's view; new ones appear further out, ahead of where the player is heading. The number of
// cars follows the graphics quality preset. Switching the spawner off stops cars coming and
// going; the ones out keep driving. Hitting a traffic car is a collision with a physical body.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/kits/vehicle/road_network.h"

namespace cm {

class DrivingHud;
class TrafficDriver;
class WheeledVehicleController;

class TrafficSpawner : public Component {
public:
    std::string roads = "city/roads.json";     // the road network file, in the content folder
    std::vector<Ref<SceneObject>> cars;         // traffic car templates, picked at random
    std::vector<int> population{6, 12, 20, 30}; // most cars at once, for each quality preset (Low .. Ultra)
    float spawnMin = 60;                        // new cars appear this far from the spawner's object or further
    float spawnMax = 180;
    float despawnDistance = 230;                // beyond this, once out of every camera's view, a car goes
    float hiddenBeyond = 150;                   // a place in view this far away counts as hidden (the fog)
    float spawnInterval = 0.25f;                // seconds between two new cars at the most
    float spawnHeight = 0.5f;                   // a new car's origin above the road
    float speedLimit = 12;                      // units per second on a straight road
    int seed = 7;                               // the traffic's own random numbers (the game's are left alone)

    void onCreated() override;
    void onEveryFrame() override;

    const RoadNetwork* network() const { return network_.get(); }
    // Drives this network instead of the file's (tests, tools).
    void setNetwork(std::shared_ptr<RoadNetwork> network);
    // The cars out now (removed ones are dropped as they go).
    const std::vector<Ref<TrafficDriver>>& traffic() const { return traffic_; }
    int limit() const;
    // Puts a car on `lane`, `along` units from its start, moving at `speed`; null without a template.
    TrafficDriver* spawnOn(int lane, float along, float speed = 0);
    std::mt19937& random() { return rng_; }

    // ---- for the drivers ----
    // A car asks to cross a junction along `path`, coming from `inLane`: granted unless a car
    // crossing it now, or one that asked earlier and still waits, comes from another lane and
    // passes within reach of the path (first come, first served: nobody waits forever).
    bool claimJunction(int node, TrafficDriver& car, int inLane, const std::vector<Vec3>& path);
    void releaseJunction(int node, TrafficDriver& car);
    // The player on foot, and the vehicle the player drives (either may be null).
    SceneObject* playerOnFoot() const;
    SceneObject* playerVehicle() const;

    static void registerType(TypeRegistration<TrafficSpawner>& type);

private:
    void despawnFarCars();
    void spawnAhead();
    Vec3 heading();

    // Looked up once a second at the most while missing.
    mutable Ref<SceneObject> player_;
    mutable Ref<DrivingHud> hud_;
    mutable uint64_t lookedForPlayerAt_ = 0;
    struct Claim {
        Ref<TrafficDriver> car;
        int inLane = -1;
        std::vector<Vec3> path;
    };
    std::shared_ptr<RoadNetwork> network_;
    std::vector<Ref<TrafficDriver>> traffic_;
    struct Junction {
        std::vector<Claim> crossing;
        std::vector<Claim> waiting;   // refused, oldest first
    };
    std::vector<Junction> junctions_;
    std::mt19937 rng_;
    float sinceSpawn_ = 0;
    Vec3 lastCentre_;
    Vec3 heading_{0, 0, 1};
    bool seen_ = false;
};

// The driver of one traffic car: follows its lane and the turns the spawner's network gives it,
// and works the car's throttle, brake and steering.
class TrafficDriver : public Component {
public:
    float lateralGrip = 3;      // units/s² of sideways pull it allows itself in a bend
    float comfortBrake = 3.5f;  // units/s² it plans to slow down with
    float gap = 3;              // room kept to the car ahead, bumper to bumper
    float lookAhead = 30;       // how far ahead it watches for cars and people
    // ---- watched while driving ----
    float targetSpeed = 0;
    float stuckFor = 0;         // seconds standing still while free to go

    void onCreated() override;
    void onEveryFrame() override;
    void onDestroyed() override;

    // Starts the drive on `lane` of the spawner's network, `along` units from the lane's start.
    void begin(TrafficSpawner& spawner, int lane, float along);
    int lane() const { return lane_; }
    // How far it has driven along its route since it began.
    float odometer() const { return progress_; }
    // Where it is and what it waits for, for a test that finds it stuck.
    std::string describeState() const;
    float cruiseSpeed() const { return cruise_; }
    WheeledVehicleController* controller() const { return controller_; }

    static void registerType(TypeRegistration<TrafficDriver>& type);

private:
    struct Point {
        Vec3 p;
        float s;    // distance along the route
    };
    struct Crossing {
        int node;
        int inLane;
        int outLane;
        float enter, leave;     // route distances where it starts and ends
        std::vector<Vec3> path;
        bool claimed = false;
        float speed = 1e9f;     // the most the bend allows
    };
    void extendRoute();
    void track();
    void drive(float dt);
    Vec3 pointAt(float s) const;
    float obstacleAhead() const;
    bool exitClear(const Crossing& c) const;
    void releaseAll();

    Ref<TrafficSpawner> spawner_;
    WheeledVehicleController* controller_ = nullptr;
    std::vector<Point> route_;
    std::vector<Crossing> crossings_;
    int lane_ = -1;             // the lane being driven now
    int lastLane_ = -1;         // the lane at the end of the route
    size_t segment_ = 0;        // route segment under the car
    float progress_ = 0;        // route distance at the car
    float cruise_ = 12;
    float reversing_ = 0;       // seconds left backing out of a jam
    float length_ = 4.5f;
    float halfWidth_ = 1;
    std::vector<std::pair<float, int>> laneStarts_;   // route distance where each lane begins
};

}  // namespace cm
