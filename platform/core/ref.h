#pragma once
// Ref<T>: a reference to a scene object or to a component on one that goes empty once the object
// is removed (at the end of the frame it was destroyed in). Fields set in the scene, spawned
// copies and the game's single-instance statics hold Refs, so a removed object is never touched.

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace cm {

class SceneObject;
class Component;

// Thrown when game code follows an empty reference; the engine logs it with the calling
// component's path and class, and the frame goes on.
class MissingReference : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::weak_ptr<SceneObject> weakHandleOf(SceneObject* object);
std::weak_ptr<SceneObject> weakOwnerOf(Component* component);
// A component destroyed on its own while its object lives on (Engine::destroyComponent).
bool isDestroyedComponent(const Component* component);

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : owner_(o.ownerHandle()), ptr_(o.rawPointer()), component_(o.componentPointer()) {}

    void reset(T* p = nullptr) {
        ptr_ = p;
        component_ = nullptr;
        if (!p) {
            owner_.reset();
        } else if constexpr (std::is_same_v<T, SceneObject>) {
            owner_ = weakHandleOf(p);
        } else {
            owner_ = weakOwnerOf(p);
            component_ = p;
        }
    }

    T* get() const {
        if (owner_.expired()) return nullptr;
        if (component_ && isDestroyedComponent(component_)) return nullptr;
        return ptr_;
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return &deref(); }
    T& operator*() const { return deref(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

    const std::weak_ptr<SceneObject>& ownerHandle() const { return owner_; }
    T* rawPointer() const { return ptr_; }
    const Component* componentPointer() const { return component_; }

private:
    T& deref() const {
        T* p = get();
        if (!p) throw MissingReference("a reference is empty (never set, or its object was destroyed)");
        return *p;
    }

    std::weak_ptr<SceneObject> owner_;
    T* ptr_ = nullptr;
    const Component* component_ = nullptr;   // the same pointer as a component (for the destroyed test)
};

// Follows `ref`, or throws MissingReference naming `field`. Operations that change global state
// (time scale, volume, scene loads, cameras, currency) take every reference they need this way
// before their first effect, so a missing one changes nothing.
template <class T>
T& required(const Ref<T>& ref, const char* field) {
    if (T* p = ref.get()) return *p;
    throw MissingReference(std::string(field) + " is not set in the scene (or its object was destroyed)");
}

}  // namespace cm
