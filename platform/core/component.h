#pragma once
// The base of every component: the callbacks the engine makes at the moments of the frame loop,
// and the helpers a component uses to reach its object and the engine.

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/core/math.h"
#include "platform/core/reflection.h"
#include "platform/core/routine.h"

namespace cm {

class SceneObject;
class Transform;
class Engine;

// A physical contact report between two bodies.
struct Collision {
    SceneObject* other = nullptr;
    Component* otherCollider = nullptr;
    Vec3 point;
    Vec3 normal;             // pointing from the other body towards this one
    Vec3 relativeVelocity;   // this body's velocity minus the other's, at first contact
    float impulse = 0;
};

// The callbacks a component class can override that the engine calls over and over. The frame
// loop and the physics reports call a component only for those its class overrides; which they
// are is read from the class where it is known (addComponent, the type registry, copies). A
// component attached any other way is called for all of them.
enum ComponentCall : uint32_t {
    kCallPhysicsStep = 1u << 0,
    kCallEveryFrame = 1u << 1,
    kCallAfterFrame = 1u << 2,
    kCallPointerPress = 1u << 3,
    kCallPointerRelease = 1u << 4,
    kCallTriggerEnter = 1u << 5,
    kCallTriggerStay = 1u << 6,
    kCallTriggerLeave = 1u << 7,
    kCallCollisionEnter = 1u << 8,
    kCallCollisionStay = 1u << 9,
    kCallCollisionLeave = 1u << 10,
    kCallTriggers = kCallTriggerEnter | kCallTriggerStay | kCallTriggerLeave,
    kCallCollisions = kCallCollisionEnter | kCallCollisionStay | kCallCollisionLeave,
    kCallAll = (1u << 11) - 1,
};

class Component : public Reflected {
public:
    Component() = default;
    // Copies carry the designer's values, not the place in a scene: a copied component starts
    // unattached and un-created.
    Component(const Component& o) : Reflected(), calls_(o.calls_), enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    // ---- callbacks, in the order of the frame loop ----
    virtual void onCreated() {}          // when created (before any start call of its scene)
    virtual void onEnabled() {}
    virtual void onDisabled() {}
    virtual void onStart() {}            // once before its first frame
    virtual void onPhysicsStep() {}      // every fixed step, before the physics world advances
    virtual void onTriggerEnter(Component& otherVolume) { (void)otherVolume; }
    virtual void onTriggerStay(Component& otherVolume) { (void)otherVolume; }
    virtual void onTriggerLeave(Component& otherVolume) { (void)otherVolume; }
    virtual void onCollisionEnter(const Collision& c) { (void)c; }
    virtual void onCollisionStay(const Collision& c) { (void)c; }
    virtual void onCollisionLeave(const Collision& c) { (void)c; }
    virtual void onPointerPress() {}
    virtual void onPointerRelease() {}
    virtual void onEveryFrame() {}
    virtual void onAfterFrame() {}       // after every per-frame call: cameras follow here
    virtual void onDestroyed() {}

    // ---- the object and the engine ----
    SceneObject& object() const;
    Transform& transform() const;
    Engine& engine() const;
    bool attached() const { return owner_ != nullptr; }

    // The ComponentCall bits of the callbacks this component's class overrides.
    uint32_t calls() const { return calls_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
    // Destroyed on its own (Engine::destroyComponent): it gets no more callbacks, lookups pass it
    // by and references to it read as empty; its memory goes with its object.
    bool isDestroyed() const { return destroyed_; }
    // Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // ---- delayed calls and routines (dropped when the object is destroyed) ----
    // Calls the registered operation `name` of this component after `delay` seconds of game time.
    void invoke(const std::string& name, float delay);
    void cancelInvoke(const std::string& name);
    void cancelAllInvokes();
    bool isInvoking(const std::string& name) const;
    // Runs the routine's first step now; later steps as it asks.
    void startRoutine(Routine routine);
    void stopAllRoutines();

    // ---- conveniences ----
    void log(const std::string& line) const;
    void destroy(SceneObject& target, float delay = 0) const;

private:
    friend class SceneObject;
    friend class Engine;
    friend class ObjectCloner;
    template <class T>
    friend void stampComponentCalls(T& component);
    uint32_t calls_ = kCallAll;
    uint32_t index_ = 0;           // its place among its object's components
    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;   // onEnabled delivered and not yet matched by onDisabled
    bool destroyed_ = false;
};

// The ComponentCall bits of the callbacks T overrides, read from the member types: a callback T
// does not override is still Component's own. One T hides or cannot name counts as overridden.
template <class T>
constexpr uint32_t overriddenCalls() {
    uint32_t calls = 0;
#define CM_OVERRIDES(bit, name, ...)                                                              \
    if constexpr (requires { &T::name; }) {                                                        \
        if constexpr (!std::is_same_v<decltype(&T::name), void (Component::*)(__VA_ARGS__)>) calls |= bit; \
    } else {                                                                                       \
        calls |= bit;                                                                              \
    }
    CM_OVERRIDES(kCallPhysicsStep, onPhysicsStep)
    CM_OVERRIDES(kCallEveryFrame, onEveryFrame)
    CM_OVERRIDES(kCallAfterFrame, onAfterFrame)
    CM_OVERRIDES(kCallPointerPress, onPointerPress)
    CM_OVERRIDES(kCallPointerRelease, onPointerRelease)
    CM_OVERRIDES(kCallTriggerEnter, onTriggerEnter, Component&)
    CM_OVERRIDES(kCallTriggerStay, onTriggerStay, Component&)
    CM_OVERRIDES(kCallTriggerLeave, onTriggerLeave, Component&)
    CM_OVERRIDES(kCallCollisionEnter, onCollisionEnter, const Collision&)
    CM_OVERRIDES(kCallCollisionStay, onCollisionStay, const Collision&)
    CM_OVERRIDES(kCallCollisionLeave, onCollisionLeave, const Collision&)
#undef CM_OVERRIDES
    return calls;
}

template <class T>
void stampComponentCalls(T& component) {
    static_assert(std::is_base_of_v<Component, T>);
    component.calls_ = overriddenCalls<T>();
}

}  // namespace cm
