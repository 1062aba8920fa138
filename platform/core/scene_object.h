#pragma once
// A scene object: name, tag, active flag, parent and children, a transform and components.
// Objects are owned by the engine (or by the template library, for templates) and are reached
// from game code through Ref<SceneObject>, which goes empty when the object is removed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/transform.h"

namespace cm {

class Engine;

class SceneObject : public std::enable_shared_from_this<SceneObject> {
public:
    SceneObject(Engine* engine, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    std::string name;
    std::string tag = "Untagged";

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // The object's own flag.
    bool activeSelf() const { return active_; }
    // Active and every parent active: only then do its components get callbacks.
    bool activeInHierarchy() const;
    // Activating runs "when created" for components that never had it, then their enabled call.
    void setActive(bool active);

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    // Reparents, keeping the world position and rotation when `keepWorld`.
    void setParent(SceneObject* parent, bool keepWorld = true);
    SceneObject* findChild(const std::string& name) const;
    // "a/b/c" below this object.
    SceneObject* findDescendant(const std::string& path) const;
    // Path from the scene root, "Parent/Child".
    std::string path() const;

    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        stampComponentCalls(*c);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    // Attaches an already created component; runs "when created" at once if the object is live
    // and active.
    Component& attach(std::unique_ptr<Component> component);

    template <class T>
    T* getComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInChildren() const {
        if (auto* t = getComponent<T>()) return t;
        for (auto* ch : children_)
            if (auto* t = ch->getComponentInChildren<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroyed()) out.push_back(t);
        return out;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // The ComponentCall bits overridden by any of its components.
    uint32_t componentCalls() const { return componentCalls_; }

    // ---- transform watching: the physics world follows the objects it has colliders on ----
    // While an object or one below it has a watcher, a change of its transform (or a parent's
    // change that moves it) is noted once in the engine's list of moved objects.
    void addTransformWatcher();
    void removeTransformWatcher();
    int transformWatchers() const { return watchers_; }
    // Watchers on this object and on the objects below it.
    int transformWatchersInTree() const { return watchedInTree_; }
    bool moveNoted() const { return movedSlot_ >= 0; }

    Engine& engine() const;
    bool hasEngine() const { return engine_ != nullptr; }
    // Destroy was asked for; the object is still readable until the end of the frame.
    bool isDestroyed() const { return destroyed_; }
    // Not a live scene object: a template, or the source of a spawn.
    bool isTemplate() const { return isTemplate_; }
    bool survivesLoads() const { return survivesLoads_; }
    uint64_t id() const { return id_; }
    // For the scene-file loader: objects built as templates never get callbacks.
    void markAsTemplate() { isTemplate_ = true; }

private:
    friend class Engine;
    friend class ObjectCloner;
    friend class Transform;

    void onActivationChanged(bool wasActiveInHierarchy);
    void removeChild(SceneObject* child);
    // Its transform changed: tell the engine when someone watches it.
    void transformChanged();
    // Adds a component at the end, with no lifecycle call (attach and copies make those).
    Component& place(std::unique_ptr<Component> component);

    Engine* engine_;
    Transform transform_;
    bool active_ = true;
    bool destroyed_ = false;
    bool isTemplate_ = false;
    bool survivesLoads_ = false;
    uint64_t id_ = 0;
    uint64_t order_ = 0;         // scene order: when it joined the engine's list
    size_t slot_ = SIZE_MAX;     // its place in the engine's list
    uint32_t componentCalls_ = 0;
    int watchers_ = 0, watchedInTree_ = 0;
    int32_t movedSlot_ = -1;     // its place in the engine's list of moved objects, or -1
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace cm
