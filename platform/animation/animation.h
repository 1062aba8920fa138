#pragma once
// Animation sets and the player that runs them.
//
// An animation set is an asset (content/animation/*.json) of named states. Each state is a clip:
// keyframed local positions and rotations of the player's object or of objects below it, and
// events that call an operation of a component on the player's object at a time of the clip.
// An AnimationPlayer on an object plays one state of its set at a time, in game time, and may be
// given another set while the game runs.
//
//   { "type": "AnimationSet", "fields": {
//       "entry": "Idle",
//       "states": [ { "name": "Camera", "length": 2,
//                     "tracks": [ { "target": "Rig", "position": [ {"time": 0, "value": [0, 2, -6]} ] } ],
//                     "events": [ { "time": 2, "op": "Open", "component": "test" } ] } ] } }

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"

namespace cm {

// One key of a curve of vectors: a local position, or local Euler angles in degrees.
struct AnimationKey : Struct {
    float time = 0;
    Vec3 value;

    static void registerType(TypeRegistration<AnimationKey>& type);
};

// The keys of one object of the clip. `target` is a path below the player's object ("" is the
// object itself). A track without position keys leaves the position alone, likewise rotation.
struct AnimationTrack : Struct {
    std::string target;
    std::vector<AnimationKey> position;
    std::vector<AnimationKey> rotation;

    static void registerType(TypeRegistration<AnimationTrack>& type);
};

// At `time` the clip calls `op` on the components of the player's object that have it (only the
// one of type `component` when named), with `arg` converted to the operation's argument kind.
struct AnimationEvent : Struct {
    float time = 0;
    std::string op;
    std::string component;
    std::string arg;

    static void registerType(TypeRegistration<AnimationEvent>& type);
};

// A named state and its clip. A looping clip starts over after `length` seconds; a clip that
// does not loop holds its last pose.
struct AnimationState : Struct {
    std::string name;
    float length = 1;
    bool loop = false;
    float speed = 1;
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;

    static void registerType(TypeRegistration<AnimationState>& type);
};

class AnimationSet : public Asset {
public:
    std::string entry;   // the state played when the set is given to a player ("" plays none)
    std::vector<AnimationState> states;

    const AnimationState* state(const std::string& name) const;

    static void registerType(TypeRegistration<AnimationSet>& type);
};

// Linear between keys; before the first key and after the last the end key holds.
Vec3 samplePosition(const std::vector<AnimationKey>& keys, float time);
// Spherical between keys given as Euler angles.
Quat sampleRotation(const std::vector<AnimationKey>& keys, float time);

class AnimationPlayer : public Component {
public:
    std::shared_ptr<AnimationSet> set;   // set in the scene

    void onStart() override;
    void onEveryFrame() override;

    // Plays the state from its start. An unknown state (or no set) is logged and changes nothing.
    bool play(const std::string& stateName);
    // Gives the player another set and plays its entry state (or nothing when it has none).
    void setAnimationSet(std::shared_ptr<AnimationSet> newSet);
    // Advances the playing state by `seconds` of clip time: moves the targets, fires events.
    void advance(float seconds);

    const std::string& currentState() const { return current_; }
    float stateTime() const { return time_; }
    int plays() const { return plays_; }

    // Scene and control entry point: Play("next").
    void Play(std::string stateName) { play(stateName); }

    static void registerType(TypeRegistration<AnimationPlayer>& type);

private:
    void applyPose(const AnimationState& s, float t);
    void fireEvents(const AnimationState& s, float from, float to);
    void callEvent(const AnimationState& s, const AnimationEvent& e);

    std::string current_;
    float time_ = 0;
    bool startedState_ = false;   // the first advance fires events at time 0
    int plays_ = 0;
    uint64_t generation_ = 0;     // changes with every play: an event that plays another state stops the old one
};

void registerAnimationTypes(TypeRegistry& types);

}  // namespace cm
