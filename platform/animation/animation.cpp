/*
 * Plays named states from an AnimationSet by posing scene objects and calling operations on
 * components at set times. Each frame AnimationPlayer measures the ground speed if it has a
 * source, then advance works out the state's length, moves the time on, applies the pose and fires
 * the events passed. Model clips are mixed and faded per node, and keyed tracks are laid on top.
 * Events are matched to operations through the type registry and can call back into play, so
 * generation_ is compared around them to stop work on a state that has been replaced.
 */
#include "platform/animation/animation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/models/model.h"
#include "platform/render/render.h"

namespace cm {

void AnimationKey::registerType(TypeRegistration<AnimationKey>& type) {
    type.field("time", &AnimationKey::time).field("value", &AnimationKey::value);
}

void AnimationTrack::registerType(TypeRegistration<AnimationTrack>& type) {
    type.field("target", &AnimationTrack::target)
        .field("position", &AnimationTrack::position)
        .field("rotation", &AnimationTrack::rotation);
}

void AnimationEvent::registerType(TypeRegistration<AnimationEvent>& type) {
    type.field("time", &AnimationEvent::time)
        .field("op", &AnimationEvent::op)
        .field("component", &AnimationEvent::component)
        .field("arg", &AnimationEvent::arg)
        .field("optional", &AnimationEvent::optional);
}

void AnimationBlendClip::registerType(TypeRegistration<AnimationBlendClip>& type) {
    type.field("clip", &AnimationBlendClip::clip).field("speed", &AnimationBlendClip::speed);
}

void AnimationState::registerType(TypeRegistration<AnimationState>& type) {
    type.field("name", &AnimationState::name)
        .field("length", &AnimationState::length)
        .field("loop", &AnimationState::loop)
        .field("speed", &AnimationState::speed)
        .field("tracks", &AnimationState::tracks)
        .field("events", &AnimationState::events)
        .field("clip", &AnimationState::clip)
        .field("blend", &AnimationState::blend)
        .field("fade", &AnimationState::fade);
}

// The first state with the name wins when names repeat, and an unknown name gives null. The
// pointer leads into the states vector, so it must not be kept across a change to that vector.
const AnimationState* AnimationSet::state(const std::string& name) const {
    for (const auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

void AnimationSet::registerType(TypeRegistration<AnimationSet>& type) {
    type.field("entry", &AnimationSet::entry).field("states", &AnimationSet::states);
}

namespace {

// The keys around `time`: index of the left key and the blend towards the next one.
template <class Out, class Blend, class Convert>
Out sampleKeys(const std::vector<AnimationKey>& keys, float time, Convert convert, Blend blend) {
    // No keys gives a default value, so callers that want a part left alone must check for that
    // themselves, as applyPose does. The keys must be in rising time order.
    if (keys.empty()) return Out{};
    if (time <= keys.front().time) return convert(keys.front().value);
    if (time >= keys.back().time) return convert(keys.back().value);
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const AnimationKey& a = keys[i];
        const AnimationKey& b = keys[i + 1];
        if (time > b.time) continue;
        float span = b.time - a.time;
        // Keys at 1 and 3 sampled at 1.5 give s = 0.25. Keys at practically the same time would
        // divide by almost zero, so the right-hand one is taken whole.
        float s = span > 1e-6f ? (time - a.time) / span : 1.0f;
        return blend(convert(a.value), convert(b.value), s);
    }
    return convert(keys.back().value);
}

}  // namespace

Vec3 samplePosition(const std::vector<AnimationKey>& keys, float time) {
    return sampleKeys<Vec3>(keys, time, [](Vec3 v) { return v; },
                            [](Vec3 a, Vec3 b, float s) { return lerp(a, b, s); });
}

Quat sampleRotation(const std::vector<AnimationKey>& keys, float time) {
    // Keys hold Euler angles and are turned into quaternions before blending, so the turn runs
    // between two orientations and not angle by angle.
    return sampleKeys<Quat>(keys, time, [](Vec3 v) { return Quat::euler(v); },
                            [](const Quat& a, const Quat& b, float s) { return slerp(a, b, s); });
}

// ---- the player ----------------------------------------------------------------------------

void AnimationPlayer::onStart() {
    // Someone may already have played a state before this start (a start call earlier in the scene).
    if (current_.empty() && set && !set->entry.empty()) play(set->entry);
}

void AnimationPlayer::onEveryFrame() {
    float dt = engine().deltaTime();
    // Measured before advance, so the blend uses this frame's speed. Without a source,
    // speedParameter stays as it was last set.
    if (speedFrom) measureSpeed(dt);
    advance(dt);
}

void AnimationPlayer::measureSpeed(float dt) {
    Vec3 p = speedFrom->transform().position();
    if (havePosition_ && dt > 1e-5f) {
        Vec3 d = p - lastPosition_;
        // Only x and z count, so falling or riding a lift does not look like walking.
        float v = std::sqrt(d.x * d.x + d.z * d.z) / dt;
        if (v > 100) v = speedParameter;   // a teleport, not a step
        // Smoothed over about a tenth of a second, so one uneven frame does not twitch the legs.
        float k = std::min(1.0f, dt * 12);
        // At 60 frames a second k is 0.2, so a jump from 0 to 5 first gives 1. Easing alone would
        // only creep towards zero, hence the cut to 0 below 0.05.
        speedParameter += (v - speedParameter) * k;
        if (speedParameter < 0.05f) speedParameter = 0;
    }
    lastPosition_ = p;
    havePosition_ = true;
}

void AnimationPlayer::CrossFade(std::string stateName) {
    // Asking for the running state leaves it going, where play would restart it. The fade itself
    // is set up in play from the new state's own fade value.
    if (stateName == current_) return;
    play(stateName);
}

ModelRenderer* AnimationPlayer::modelRenderer() {
    if (ModelRenderer* m = model_.get()) return m;
    // The search is made once and a miss is remembered, so an object without a model is not
    // searched again every frame.
    if (lookedForModel_) return nullptr;
    lookedForModel_ = true;
    ModelRenderer* m = object().getComponentInChildren<ModelRenderer>();
    model_.reset(m);
    return m;
}

namespace {

// Weights of a speed blend at `speed`: linear between the two clips around it.
void blendWeights(const std::vector<AnimationBlendClip>& blend, float speed, float* weights) {
    size_t n = blend.size();
    for (size_t i = 0; i < n; ++i) weights[i] = 0;
    if (n == 0) return;
    // Speeds outside the range use the end clip alone. This and the search below rely on the clips
    // being listed in rising speed.
    if (speed <= blend.front().speed) { weights[0] = 1; return; }
    if (speed >= blend.back().speed) { weights[n - 1] = 1; return; }
    for (size_t i = 0; i + 1 < n; ++i) {
        float a = blend[i].speed, b = blend[i + 1].speed;
        if (speed > b) continue;
        // Clips at speeds 2 and 6 with speed 3 give t = 0.25, so the weights are 0.75 and 0.25.
        float t = b - a > 1e-6f ? (speed - a) / (b - a) : 1.0f;
        weights[i] = 1 - t;
        weights[i + 1] = t;
        return;
    }
}

constexpr size_t kMaxBlendClips = 8;

}  // namespace

float AnimationPlayer::stateLength(const AnimationState& s) {
    if (!s.playsModelClips()) return s.length;
    ModelRenderer* mr = modelRenderer();
    if (!mr || !mr->model) return s.length;
    if (!s.clip.empty()) {
        const ModelClip* c = mr->model->clip(s.clip);
        return c ? c->length : s.length;
    }
    float w[kMaxBlendClips];
    size_t n = std::min(s.blend.size(), kMaxBlendClips);
    blendWeights(s.blend, speedParameter, w);
    float length = 0;
    for (size_t i = 0; i < n; ++i) {
        const ModelClip* c = mr->model->clip(s.blend[i].clip);
        // A blend's length is the weighted mean of its clips: lengths 1.0 and 0.6 at weights 0.75
        // and 0.25 give 0.9. A clip the model lacks adds nothing, and a total near zero falls back
        // to the state's own length.
        length += w[i] * (c ? c->length : 0);
    }
    return length > 1e-4f ? length : s.length;
}

void AnimationPlayer::applyModelPose(const AnimationState& s, float t, float dt) {
    ModelRenderer* mr = modelRenderer();
    if (!mr || !mr->model) {
        std::string key = "nomodel";
        // This runs on every pose, so the key is remembered and the error is logged once per
        // player.
        if (std::find(warned_.begin(), warned_.end(), key) == warned_.end()) {
            warned_.push_back(key);
            engine().log.error(engine().describe(*this) + ": state '" + s.name + "' plays model clips, but " +
                               object().path() + " has no ModelRenderer");
        }
        return;
    }
    const Model& model = *mr->model;
    const size_t nodeCount = model.nodes.size();
    pose_.assign(nodeCount, NodePose{});
    weight_.assign(nodeCount, 0.0f);
    touched_.assign(nodeCount, 0);

    const ModelClip* clips[kMaxBlendClips] = {};
    float weights[kMaxBlendClips] = {};
    size_t n = 0;
    if (!s.clip.empty()) {
        clips[0] = model.clip(s.clip);
        weights[0] = 1;
        n = 1;
        if (!clips[0]) {
            std::string key = s.name + "/" + s.clip;
            if (std::find(warned_.begin(), warned_.end(), key) == warned_.end()) {
                warned_.push_back(key);
                engine().log.error(engine().describe(*this) + ": state '" + s.name + "' plays clip '" + s.clip + "', which " +
                                   model.assetPath + " does not have");
            }
        }
    } else {
        n = std::min(s.blend.size(), kMaxBlendClips);
        blendWeights(s.blend, speedParameter, weights);
        for (size_t i = 0; i < n; ++i) clips[i] = model.clip(s.blend[i].clip);
    }
    const float length = stateLength(s);
    // All clips are sampled at the same fraction of their length, which keeps their strides in
    // step. At t = 0.45 of a 0.9 blend the phase is 0.5, so a 1.0 clip is read at 0.5 and a 0.6
    // clip at 0.3.
    const float phase = length > 1e-6f ? t / length : 0.0f;
    for (size_t i = 0; i < n; ++i) {
        const ModelClip* c = clips[i];
        float w = weights[i];
        if (!c || w <= 1e-4f) continue;
        float ct = phase * c->length;
        for (const ModelChannel& ch : c->channels) {
            size_t node = static_cast<size_t>(ch.node);
            // A negative node index becomes a huge size_t in the cast, so this one test rejects
            // both ends.
            if (node >= nodeCount) continue;
            float v[4];
            sampleChannel(ch, ct, v);
            NodePose& p = pose_[node];
            if (weight_[node] == 0) {
                // Parts a clip does not key keep the node's bind transform.
                const ModelNode& mn = model.nodes[node];
                p = {mn.translation, mn.rotation, mn.scale};
            }
            // Weighted mean over the clips so far: this clip's share of what it adds.
            float k = w / (weight_[node] + w);
            // For weights 0.75 then 0.25, the first clip gets k = 1 and the second 0.25 / 1.0 =
            // 0.25, which leaves the mean in the right proportion.
            switch (ch.path) {
                case ModelChannel::Path::Translation: p.translation = lerp(p.translation, Vec3{v[0], v[1], v[2]}, k); break;
                case ModelChannel::Path::Scale: p.scale = lerp(p.scale, Vec3{v[0], v[1], v[2]}, k); break;
                case ModelChannel::Path::Rotation: p.rotation = slerp(p.rotation, Quat{v[0], v[1], v[2], v[3]}, k); break;
            }
        }
        // A node keyed on several paths counts once per clip.
        for (const ModelChannel& ch : c->channels) {
            size_t node = static_cast<size_t>(ch.node);
            if (node < nodeCount && touched_.size() == nodeCount && touched_[node] != i + 1) {
                // Stores the clip index plus one, because 0 is the reset value and has to mean
                // that no clip has counted this node yet.
                touched_[node] = static_cast<uint32_t>(i + 1);
                weight_[node] += w;
            }
        }
    }

    // The fade from the pose shown before this state.
    float f = 1;
    // The nodes still hold the last shown pose here, as they are written only in the final loop. A
    // state played in the middle of a fade therefore starts from the half-faded pose, without a
    // jump.
    if (fadePending_) {
        fadePending_ = false;
        fadeFrom_.assign(nodeCount, NodePose{});
        for (size_t i = 0; i < nodeCount; ++i)
            if (SceneObject* o = mr->node(static_cast<int>(i))) {
                const Transform& tr = o->transform();
                fadeFrom_[i] = {tr.localPosition(), tr.localRotation(), tr.localScale()};
            }
        fadeElapsed_ = 0;
    }
    if (fadeLength_ > 0 && fadeFrom_.size() == nodeCount) {
        fadeElapsed_ += dt;
        // With a fade of 0.3 seconds and a first step of 0.06, f is 0.2: a fifth of the new pose
        // over four fifths of the old.
        f = std::clamp(fadeElapsed_ / fadeLength_, 0.0f, 1.0f);
        if (f >= 1) fadeLength_ = 0;
    }
    for (size_t i = 0; i < nodeCount; ++i) {
        // A node that no clip keyed is left as it stands, so other code may move it.
        if (weight_[i] == 0) continue;
        SceneObject* o = mr->node(static_cast<int>(i));
        if (!o) continue;
        NodePose p = pose_[i];
        if (f < 1) {
            const NodePose& a = fadeFrom_[i];
            p.translation = lerp(a.translation, p.translation, f);
            p.rotation = slerp(a.rotation, p.rotation, f);
            p.scale = lerp(a.scale, p.scale, f);
        }
        Transform& tr = o->transform();
        tr.setLocalPosition(p.translation);
        tr.setLocalRotation(p.rotation);
        tr.setLocalScale(p.scale);
    }
}

// Either failure returns before anything changes, so the state already running goes on. Success
// only resets the bookkeeping; the pose follows at the next advance.
bool AnimationPlayer::play(const std::string& stateName) {
    if (!set) {
        engine().log.error(engine().describe(*this) + ": no animation set to play '" + stateName + "' from");
        return false;
    }
    if (!set->state(stateName)) {
        engine().log.error(engine().describe(*this) + ": animation set '" + set->assetPath + "' has no state '" +
                           stateName + "'");
        return false;
    }
    current_ = stateName;
    time_ = 0;
    startedState_ = false;
    ++plays_;
    // Tells advance and fireEvents that the state was replaced. Comparing names would miss a state
    // that restarts itself.
    ++generation_;
    const AnimationState* s = set->state(stateName);
    fadeLength_ = s->playsModelClips() ? std::max(s->fade, 0.0f) : 0.0f;
    fadePending_ = fadeLength_ > 0;
    return true;
}

void AnimationPlayer::setAnimationSet(std::shared_ptr<AnimationSet> newSet) {
    set = std::move(newSet);
    // With the name cleared, a null set or one without an entry state plays nothing, and the
    // objects stay in their last pose.
    current_.clear();
    time_ = 0;
    ++generation_;
    if (set && !set->entry.empty()) play(set->entry);
}

void AnimationPlayer::advance(float seconds) {
    if (current_.empty() || !set) return;
    // Keeps the clip alive even if an event hands this player another set.
    std::shared_ptr<AnimationSet> keep = set;
    const AnimationState* s = keep->state(current_);
    if (!s) return;
    const float length = std::max(stateLength(*s), 0.0f);
    float rate = s->speed;
    // Past the fastest clip of a blend the clip plays faster, so feet keep up with the ground.
    if (!s->blend.empty() && s->blend.back().speed > 0 && speedParameter > s->blend.back().speed)
        rate *= std::min(speedParameter / s->blend.back().speed, 2.0f);
    // With a fastest clip at 6 and a speed of 9 the rate grows by 1.5, and from 12 upwards by 2. A
    // negative rate stops the state instead of running it backwards.
    float step = std::max(seconds * rate, 0.0f);
    float from = time_;
    // Kept before the rate is applied, so fades last the same time whatever the state's speed.
    lastStep_ = std::max(seconds, 0.0f);

    // A looping state without length is handled here too, since the lap arithmetic below would
    // divide by zero. At the end the time stays at length and the pose is applied again on each
    // call.
    if (!s->loop || length <= 0) {
        float to = std::min(from + step, length);
        time_ = to;
        applyPose(*s, to);
        fireEvents(*s, from, to);
        return;
    }
    // Looping: fire up to the end, start over, and go on with what is left of the step.
    const uint64_t generation = generation_;
    float to = from + step;
    // With length 1, time 0.9 and step 0.3, events up to 1 fire first, then those from 0 to 0.2.
    // At most 16 laps fire their events in one call; fmod drops any whole laps left over.
    for (int laps = 0; to >= length && laps < 16; ++laps) {
        fireEvents(*s, from, length);
        // An event has started another state, whose time must not be overwritten with this one's.
        if (generation_ != generation) return;
        to -= length;
        from = 0;
        startedState_ = false;   // events at time 0 belong to the new lap
    }
    to = std::fmod(to, length);
    // Set before the events fire, because one of them may call play, which puts the time back to
    // 0.
    time_ = to;
    applyPose(*s, to);
    fireEvents(*s, from, to);
}

void AnimationPlayer::applyPose(const AnimationState& s, float t) {
    // Model clips go first, so a track aimed at the same object overrides the clip.
    if (s.playsModelClips()) applyModelPose(s, t, lastStep_);
    for (const auto& track : s.tracks) {
        SceneObject* target = track.target.empty() ? &object() : object().findDescendant(track.target);
        if (!target) {
            engine().log.error(engine().describe(*this) + ": state '" + s.name + "' moves '" + track.target +
                               "', which is not below " + object().path());
            continue;
        }
        if (!track.position.empty()) target->transform().setLocalPosition(samplePosition(track.position, t));
        if (!track.rotation.empty()) target->transform().setLocalRotation(sampleRotation(track.rotation, t));
    }
}

void AnimationPlayer::fireEvents(const AnimationState& s, float from, float to) {
    const bool includeFrom = !startedState_;
    // Set before the events run: one that calls play clears it again, and the new state then fires
    // its own events at time 0.
    startedState_ = true;
    const uint64_t generation = generation_;
    for (const auto& e : s.events) {
        // The start is left out except on the first pass, so an event on a frame boundary fires
        // once: steps 0 to 0.1 and 0.1 to 0.2 fire an event at 0.1 only in the first. Events due
        // together run in listed order, not by time.
        bool due = (includeFrom ? e.time >= from : e.time > from) && e.time <= to;
        if (!due) continue;
        callEvent(s, e);
        // The event played another state: the rest of this clip's events do not fire.
        if (generation_ != generation) return;
    }
}

namespace {

bool argumentFor(ValueKind kind, const std::string& text, Engine& engine, Value& out) {
    switch (kind) {
        case ValueKind::None: out = Value{}; return true;
        case ValueKind::String: out = text; return true;
        case ValueKind::Bool:
            if (text != "true" && text != "false") return false;
            out = text == "true";
            return true;
        case ValueKind::Int: {
            int i = 0;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
            // The whole text has to be a number in range: "12" passes, while "12a", "+5" and an
            // empty text do not.
            if (ec != std::errc() || p != text.data() + text.size()) return false;
            out = i;
            return true;
        }
        case ValueKind::Float: {
            char* end = nullptr;
            float f = std::strtof(text.c_str(), &end);
            // Besides empty or partly read text, this refuses "inf" and "nan", which strtof
            // accepts.
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(f)) return false;
            out = f;
            return true;
        }
        case ValueKind::Object:
            // Empty text deliberately passes an empty value, whereas a name that finds no object
            // is an error.
            if (text.empty()) { out = Value{}; return true; }
            if (SceneObject* o = engine.find(text)) { out = o; return true; }
            return false;
        default: return false;
    }
}

}  // namespace

void AnimationPlayer::callEvent(const AnimationState& s, const AnimationEvent& e) {
    Engine& eng = engine();
    const std::string where = eng.describe(*this) + ": event '" + e.op + "' of state '" + s.name + "'";
    bool reached = false;
    // Copy: an event may add or remove components.
    std::vector<Component*> components;
    for (const auto& c : object().components()) components.push_back(c.get());
    for (Component* c : components) {
        if (!e.component.empty() && eng.types.nameOf(*c) != e.component) continue;
        const TypeInfo* info = eng.types.find(std::type_index(typeid(*c)));
        const OperationInfo* op = info ? info->operation(e.op) : nullptr;
        if (!op) continue;
        // Set before the argument is checked, so a bad argument logs its own error without the one
        // about a missing operation. The loop goes on, so every matching component is called.
        reached = true;
        Value arg;
        if (!argumentFor(op->arg, e.arg, eng, arg)) {
            eng.log.error(where + ": argument \"" + e.arg + "\" does not fit (" + kindName(op->arg) + ")");
            continue;
        }
        std::string error;
        if (!eng.callOperation(*c, e.op, arg, &error)) eng.log.error(where + ": " + error);
    }
    // optional silences only this message; bad arguments and failed calls are still logged.
    if (!reached && !e.optional) eng.log.error(where + ": no component on " + object().path() + " has that operation");
}

void AnimationPlayer::registerType(TypeRegistration<AnimationPlayer>& type) {
    type.field("set", &AnimationPlayer::set)
        .field("speedFrom", &AnimationPlayer::speedFrom)
        .field("speedParameter", &AnimationPlayer::speedParameter)
        .property("state", &AnimationPlayer::currentState)
        .property("stateTime", &AnimationPlayer::stateTime)
        .property("plays", &AnimationPlayer::plays)
        .op("Play", &AnimationPlayer::Play)
        .op("CrossFade", &AnimationPlayer::CrossFade)
        .op("SetSpeed", &AnimationPlayer::SetSpeed);
}

// callEvent finds operations through the registry, so an event can reach AnimationPlayer's own
// Play or SetSpeed only once this type has been added.
void registerAnimationTypes(TypeRegistry& types) {
    types.add<AnimationSet>("AnimationSet");
    types.add<AnimationPlayer>("AnimationPlayer");
}

}  // namespace cm
