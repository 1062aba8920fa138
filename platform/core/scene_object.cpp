/*
 * Keeps the scene tree consistent while objects are reparented, switched on or off and given
 * components. An object counts as active only if it and its ancestors all are, so both setActive
 * and setParent sample that state before changing anything and pass it to onActivationChanged,
 * which has the engine start or stop the subtree's components. Each object also carries a count of
 * transform watchers in its subtree, kept up along the parent chain, which decides whether a move
 * is reported to the engine.
 */
#include "platform/core/scene_object.h"

#include <algorithm>
#include <cassert>

#include "platform/core/engine.h"

namespace cm {

// Gives an empty handle for null, and also for an object no shared_ptr owns.
std::weak_ptr<SceneObject> weakHandleOf(SceneObject* object) {
    return object ? object->weak_from_this() : std::weak_ptr<SceneObject>();
}

bool isDestroyedComponent(const Component* component) { return component && component->isDestroyed(); }

std::weak_ptr<SceneObject> weakOwnerOf(Component* component) {
    if (!component || !component->attached()) return {};
    return component->object().weak_from_this();
}

SceneObject::SceneObject(Engine* engine, std::string n)
    : name(std::move(n)), engine_(engine), transform_(*this) {}

SceneObject::~SceneObject() = default;

Engine& SceneObject::engine() const {
    assert(engine_ && "a scene object outside any engine");
    return *engine_;
}

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void SceneObject::setActive(bool active) {
    if (active_ == active) return;
    // Must be read before active_ changes, or the comparison in onActivationChanged would see no
    // difference.
    bool was = activeInHierarchy();
    active_ = active;
    onActivationChanged(was);
}

// Delivers created / enabled / disabled to this subtree after an activation change.
void SceneObject::onActivationChanged(bool wasActiveInHierarchy) {
    bool now = activeInHierarchy();
    // Switching on a child under an inactive parent leaves its effective state unchanged, so
    // nothing is delivered. Templates and objects with id 0 are skipped too.
    if (now == wasActiveInHierarchy || !engine_ || isTemplate_ || id_ == 0) return;
    std::vector<SceneObject*> stack{this};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Skipping before the push below leaves out the child's whole subtree. The starting object
        // is exempt because its own flag is already false when it is being switched off.
        if (o != this && !o->active_) continue;   // an inactive child keeps its own state
        if (now) {
            // Two passes, so every component on the object is created before the first one is
            // enabled.
            for (auto& c : o->components_) engine_->runCreated(*c);
            for (auto& c : o->components_) engine_->runEnabled(*c);
        } else {
            for (auto& c : o->components_) engine_->runDisabled(*c);
            engine_->stopRoutinesOf(*o);
        }
        for (auto* ch : o->children_) stack.push_back(ch);
    }
}

void SceneObject::setParent(SceneObject* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    // Starting at newParent itself also refuses making an object its own parent; the call then
    // returns with nothing changed.
    for (SceneObject* p = newParent; p; p = p->parent_)
        if (p == this) return;   // refusing a cycle
    bool was = activeInHierarchy();
    // World values are taken while the old parent still applies; after relinking they would be
    // computed from the new one.
    Vec3 wp = transform_.position();
    Quat wr = transform_.rotation();
    Vec3 ws = transform_.lossyScale();
    if (parent_) parent_->removeChild(this);
    // The old ancestors lose this subtree's watchers before parent_ changes, and the new ones gain
    // them after. Moving a subtree with 2 watchers from A to B under one root takes A from 2 to 0,
    // B from 0 to 2, and the root down and back to 2.
    for (SceneObject* p = parent_; p && watchedInTree_; p = p->parent_) p->watchedInTree_ -= watchedInTree_;
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    for (SceneObject* p = parent_; p && watchedInTree_; p = p->parent_) p->watchedInTree_ += watchedInTree_;
    transformChanged();   // its world place follows the new parent unless kept below
    if (keepWorld) {
        transform_.setPosition(wp);
        transform_.setRotation(wr);
        Vec3 ps = parent_ ? parent_->transform_.lossyScale() : Vec3::one();
        // Divides out the parent's scale per axis: world 6 under a parent scale of 2 gives local
        // 3. An axis where the parent is 0 takes the world value, avoiding division by zero.
        transform_.setLocalScale({ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                  ps.z != 0 ? ws.z / ps.z : ws.z});
    }
    onActivationChanged(was);
}

// Ancestors are counted too, since moving any of them moves this object. Each call needs one
// matching removeTransformWatcher.
void SceneObject::addTransformWatcher() {
    ++watchers_;
    for (SceneObject* o = this; o; o = o->parent_) ++o->watchedInTree_;
}

void SceneObject::removeTransformWatcher() {
    assert(watchers_ > 0);
    --watchers_;
    for (SceneObject* o = this; o; o = o->parent_) --o->watchedInTree_;
}

void SceneObject::transformChanged() {
    if (watchedInTree_ > 0 && movedSlot_ < 0 && engine_) engine_->noteMoved(*this);
}

void SceneObject::removeChild(SceneObject* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

SceneObject* SceneObject::findChild(const std::string& n) const {
    for (auto* c : children_)
        if (c->name == n) return c;
    return nullptr;
}

SceneObject* SceneObject::findDescendant(const std::string& p) const {
    const SceneObject* cur = this;
    size_t start = 0;
    // The bound includes p.size() so that a trailing slash still looks up an empty last name. For
    // "arm/hand" the steps find arm, then hand inside it; the first match at each level is final,
    // with no backtracking.
    while (cur && start <= p.size()) {
        size_t slash = p.find('/', start);
        std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        cur = cur->findChild(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<SceneObject*>(cur);
}

// Siblings may share a name, so a path need not be unique.
std::string SceneObject::path() const {
    std::string p = name;
    for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name + "/" + p;
    return p;
}

Component& SceneObject::place(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.owner_ = this;
    // Taken before the push, so it equals the component's position in the list: the third one gets
    // 2.
    c.index_ = static_cast<uint32_t>(components_.size());
    componentCalls_ |= c.calls_;
    components_.push_back(std::move(component));
    if (engine_) ++engine_->componentsAttached_;
    return c;
}

Component& SceneObject::attach(std::unique_ptr<Component> component) {
    // Placed first, so the component already has its owner when the created and enabled calls run.
    Component& c = place(std::move(component));
    // Live objects (id set by the engine) bring new components to life at once.
    if (engine_ && id_ != 0 && !isTemplate_ && activeInHierarchy()) {
        engine_->runCreated(c);
        engine_->runEnabled(c);
    }
    return c;
}

}  // namespace cm
