#pragma once
// Animation sets and the player that runs them.
//
// An animation set is an asset (content/animation/*.json) of named states. Each state is a clip:
// keyframed local positions and rotations of the player's object or of objects below it, and
// events that call an operation of a component on the player's object at a time of the clip.
// An AnimationPlayer on an object plays one state of its set at a time, in game time, and may be
// given another set while the game runs.
//
// A state may instead play clips of a model (the first ModelRenderer on the player's object or
// below it): `clip` names one clip; `blend` lists clips blended by the player's speed parameter
// (walk at 1.6, run at 5: at 3.3 half of each), all kept in step. Entering such a state fades
// from the pose shown over `fade` seconds. Clips never move the model's root (no root motion).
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
#include "platform/core/ref.h"

namespace cm {

class ModelRenderer;
struct ModelClip;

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
// An `optional` event is for whoever listens (footsteps on the figures that have a footstep
// player): no component having the operation is no error.
struct AnimationEvent : Struct {
    float time = 0;
    std::string op;
    std::string component;
    std::string arg;
    bool optional = false;

    static void registerType(TypeRegistration<AnimationEvent>& type);
};

// One clip of a speed blend: it has the full weight when the speed parameter is `speed`.
struct AnimationBlendClip : Struct {
    std::string clip;
    float speed = 0;

    static void registerType(TypeRegistration<AnimationBlendClip>& type);
};

// A named state and its clip. A looping clip starts over after `length` seconds (a model clip's
// own length for `clip` and `blend` states); a clip that does not loop holds its last pose.
struct AnimationState : Struct {
    std::string name;
    float length = 1;
    bool loop = false;
    float speed = 1;
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;
    std::string clip;
    std::vector<AnimationBlendClip> blend;   // in order of speed
    float fade = 0.25f;                      // seconds of cross-fade into a model-clip state

    bool playsModelClips() const { return !clip.empty() || !blend.empty(); }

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
    Ref<SceneObject> speedFrom;          // when set, its ground speed is the speed parameter
    float speedParameter = 0;            // drives `blend` states (units per second)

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
    // Plays the state unless it is already playing (for code that picks a state every frame).
    void CrossFade(std::string stateName);
    void SetSpeed(float speed) { speedParameter = speed; }

    static void registerType(TypeRegistration<AnimationPlayer>& type);

private:
    struct NodePose {
        Vec3 translation;
        Quat rotation;
        Vec3 scale{1, 1, 1};
    };
    ModelRenderer* modelRenderer();
    float stateLength(const AnimationState& s);
    void applyModelPose(const AnimationState& s, float t, float dt);
    void measureSpeed(float dt);
    void applyPose(const AnimationState& s, float t);
    void fireEvents(const AnimationState& s, float from, float to);
    void callEvent(const AnimationState& s, const AnimationEvent& e);

    std::string current_;
    float time_ = 0;
    bool startedState_ = false;   // the first advance fires events at time 0
    int plays_ = 0;
    uint64_t generation_ = 0;     // changes with every play: an event that plays another state stops the old one

    Ref<ModelRenderer> model_;
    bool lookedForModel_ = false;
    std::vector<NodePose> fadeFrom_;   // the pose shown when a model-clip state began
    std::vector<NodePose> pose_;
    std::vector<float> weight_;
    std::vector<uint32_t> touched_;
    float fadeElapsed_ = 0, fadeLength_ = 0, lastStep_ = 0;
    bool fadePending_ = false;
    Vec3 lastPosition_;
    bool havePosition_ = false;
    std::vector<std::string> warned_;
};

void registerAnimationTypes(TypeRegistry& types);

}  // namespace cm
