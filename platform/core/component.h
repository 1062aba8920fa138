#pragma once
// The base of every component: the callbacks the engine makes at the moments of the frame loop,
// and the helpers a component uses to reach its object and the engine.

#include <string>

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

class Component : public Reflected {
public:
    Component() = default;
    // Copies carry the designer's values, not the place in a scene: a copied component starts
    // unattached and un-created.
    Component(const Component& o) : Reflected(), enabled_(o.enabled_) {}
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

    bool enabled() const { return enabled_; }
    void setEnabled(bool e);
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
    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;   // onEnabled delivered and not yet matched by onDisabled
};

}  // namespace cm
