#include "platform/animation/animation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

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
        .field("arg", &AnimationEvent::arg);
}

void AnimationState::registerType(TypeRegistration<AnimationState>& type) {
    type.field("name", &AnimationState::name)
        .field("length", &AnimationState::length)
        .field("loop", &AnimationState::loop)
        .field("speed", &AnimationState::speed)
        .field("tracks", &AnimationState::tracks)
        .field("events", &AnimationState::events);
}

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
    if (keys.empty()) return Out{};
    if (time <= keys.front().time) return convert(keys.front().value);
    if (time >= keys.back().time) return convert(keys.back().value);
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        const AnimationKey& a = keys[i];
        const AnimationKey& b = keys[i + 1];
        if (time > b.time) continue;
        float span = b.time - a.time;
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
    return sampleKeys<Quat>(keys, time, [](Vec3 v) { return Quat::euler(v); },
                            [](const Quat& a, const Quat& b, float s) { return slerp(a, b, s); });
}

// ---- the player ----------------------------------------------------------------------------

void AnimationPlayer::onStart() {
    // Someone may already have played a state before this start (a start call earlier in the scene).
    if (current_.empty() && set && !set->entry.empty()) play(set->entry);
}

void AnimationPlayer::onEveryFrame() { advance(engine().deltaTime()); }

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
    ++generation_;
    return true;
}

void AnimationPlayer::setAnimationSet(std::shared_ptr<AnimationSet> newSet) {
    set = std::move(newSet);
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
    const float length = std::max(s->length, 0.0f);
    float step = std::max(seconds * s->speed, 0.0f);
    float from = time_;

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
    for (int laps = 0; to >= length && laps < 16; ++laps) {
        fireEvents(*s, from, length);
        if (generation_ != generation) return;
        to -= length;
        from = 0;
        startedState_ = false;   // events at time 0 belong to the new lap
    }
    to = std::fmod(to, length);
    time_ = to;
    applyPose(*s, to);
    fireEvents(*s, from, to);
}

void AnimationPlayer::applyPose(const AnimationState& s, float t) {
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
    startedState_ = true;
    const uint64_t generation = generation_;
    for (const auto& e : s.events) {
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
            if (ec != std::errc() || p != text.data() + text.size()) return false;
            out = i;
            return true;
        }
        case ValueKind::Float: {
            char* end = nullptr;
            float f = std::strtof(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(f)) return false;
            out = f;
            return true;
        }
        case ValueKind::Object:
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
        reached = true;
        Value arg;
        if (!argumentFor(op->arg, e.arg, eng, arg)) {
            eng.log.error(where + ": argument \"" + e.arg + "\" does not fit (" + kindName(op->arg) + ")");
            continue;
        }
        std::string error;
        if (!eng.callOperation(*c, e.op, arg, &error)) eng.log.error(where + ": " + error);
    }
    if (!reached) eng.log.error(where + ": no component on " + object().path() + " has that operation");
}

void AnimationPlayer::registerType(TypeRegistration<AnimationPlayer>& type) {
    type.field("set", &AnimationPlayer::set)
        .property("state", &AnimationPlayer::currentState)
        .property("stateTime", &AnimationPlayer::stateTime)
        .property("plays", &AnimationPlayer::plays)
        .op("Play", &AnimationPlayer::Play);
}

void registerAnimationTypes(TypeRegistry& types) {
    types.add<AnimationSet>("AnimationSet");
    types.add<AnimationPlayer>("AnimationPlayer");
}

}  // namespace cm
