/*
 * Runs a scene of objects and components frame by frame, turning elapsed real time into scaled
 * game time, component callbacks, physics steps, timers and coroutine steps. One list owns the
 * objects through shared pointers while child lists and the moved list hold raw ones, so
 * destroying an object only marks it and a later removal pass frees it. An id of zero means not
 * yet live: objects can be built or copied quietly, then makeLive gives them ids and sends the
 * created and enabled calls. Component callbacks run inside guarded, so an exception is logged and
 * the frame goes on.
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace cm {

Engine::Engine() {
    // The sink captures this engine's address, which stays valid because an Engine can be neither
    // copied nor moved.
    preferences.setWarningSink([this](const std::string& w) { log.warning(w); });
    input.defineDefaultAxes();
}

Engine::~Engine() {
    // Routines hold coroutine frames; free them before the objects they point into.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    // The physics world goes while the scene objects still exist, so its teardown never runs
    // against freed objects.
    physics_.reset();
    objects_.clear();
    templates_.clear();
}

bool Engine::suspended() const {
    // An empty function is skipped, and the first one to answer true ends the search, so later
    // ones may not be asked in a given frame.
    for (const auto& s : suspenders_)
        if (s && s()) return true;
    return false;
}

void Engine::setPhysics(std::unique_ptr<PhysicsServer> physics) { physics_ = std::move(physics); }

// ---- the frame loop ---------------------------------------------------------------------------

void Engine::runFrame(float realDeltaSeconds) {
    auto frameStart = std::chrono::steady_clock::now();
    ++frameCount_;
    // A negative delta becomes 0 and a long stall is cut short. With the default cap of 1/3 s, a 2
    // s hitch counts as 0.333 s, so at normal time scale it causes about 16 fixed steps of 0.02 s
    // instead of 100.
    float real = std::clamp(realDeltaSeconds, 0.0f, settings.maxFrameTime);
    unscaledDeltaTime_ = real;
    realTime_ += real;
    if (suspended()) {
        // Something outside the game has the whole screen (a full-screen advert, which on a
        // phone is an activity of its own with the game paused under it): no game time, no
        // physics, no calls of the game, no loads. Real time runs on (the advert networks count
        // it), and so do the polls that bring the advert to its end and the drawing of it.
        deltaTime_ = 0;
        ++suspendedFrames_;
        input.beginFrame(real);
        services.runPolls();
        if (onDraw) onDraw(*this);
        if (onFrameEnd) onFrameEnd(*this);
        stats_.frameMicros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - frameStart).count();
        return;
    }
    // The cap was applied before scaling, so a time scale of 2 can still advance game time by
    // 0.667 s in one frame.
    deltaTime_ = real * timeScale_;
    time_ += deltaTime_;

    input.beginFrame(real);   // 1
    startPhase();             // 2
    fixedPhase();             // 3
    pointerPhase();           // 4
    everyFramePhase();        // 5
    timersPhase();            // 6
    services.runPolls();
    afterFramePhase();        // 7
    if (onDraw) onDraw(*this);
    endOfFramePhase();        // 8
    if (onFrameEnd) onFrameEnd(*this);
    stats_.frameMicros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - frameStart).count();
}

// Builds the sort key of the call lists: the object's order in the high bits, the component's
// index in the low 20. Order 3 with index 2 gives 3 * 1048576 + 2 = 3145730, which sorts after
// every component of object 2. The index must stay below 1048576, and neither part may change
// while the component is listed, because removal computes the key again.
uint64_t Engine::callKey(const Component& c) {
    assert(c.owner_ && c.owner_->order_ != 0 && "a component of an object outside the scene");
    return (c.owner_->order_ << 20) | c.index_;
}

void Engine::joinCallLists(Component& c) {
    const uint64_t key = callKey(c);
    // A component that has already had its start call does not wait again, so disabling and
    // enabling it never repeats onStart.
    if (!c.started_) waitingStarts_.add(c, key);
    if (c.calls_ & kCallPhysicsStep) physicsStepCalls_.add(c, key);
    if (c.calls_ & kCallEveryFrame) everyFrameCalls_.add(c, key);
    if (c.calls_ & kCallAfterFrame) afterFrameCalls_.add(c, key);
}

void Engine::leaveCallLists(Component& c) {
    const uint64_t key = callKey(c);
    // Done without a test because the component may be disabled before its start call came; for
    // one already started the key is simply not in the list.
    waitingStarts_.remove(key);
    if (c.calls_ & kCallPhysicsStep) physicsStepCalls_.remove(key);
    if (c.calls_ & kCallEveryFrame) everyFrameCalls_.remove(key);
    if (c.calls_ & kCallAfterFrame) afterFrameCalls_.remove(key);
}

// The lists hold the components that are enabled on active objects; the checks here keep the
// frame's own rules (not before its start call, not once destroyed).
void Engine::runCalls(CallList& list, const char* what, void (Component::*call)()) {
    list.run([&](Component& c) {
        const SceneObject* o = c.owner_;
        // Tested at the moment of each call, since a callback earlier in the same run may have
        // destroyed, disabled or deactivated this component.
        if (o->destroyed_ || o->id_ == 0 || !c.enabled_ || !c.started_ || !o->activeInHierarchy()) return;
        guarded(c, what, [&] { (c.*call)(); });
    });
}

void Engine::startPhase() {
    // Components enabled since the last pass wait here, in scene order; one enabled later in
    // the pass (spawned by a start call) starts in the same pass if it comes later in the scene.
    if (waitingStarts_.empty()) return;
    waitingStarts_.run([&](Component& c) {
        waitingStarts_.remove(callKey(c));   // enabling it again puts it back
        const SceneObject* o = c.owner_;
        if (o->destroyed_ || o->id_ == 0 || !o->activeInHierarchy()) return;
        if (c.started_ || !c.created_ || !c.enabled_) return;
        // Set before the call, so an onStart that throws is logged once and not tried again, and
        // the component still gets its repeated calls from this frame on.
        c.started_ = true;
        guarded(c, "start", [&] { c.onStart(); });
    });
}

void Engine::fixedPhase() {
    if (deltaTime_ <= 0) return;
    auto start = std::chrono::steady_clock::now();
    // Game time is saved up and spent in whole steps, with the rest carried over. With a step of
    // 0.02 s, a frame of 0.05 s runs two steps and leaves 0.01; the next such frame has 0.06 and
    // runs three.
    fixedAccumulator_ += deltaTime_;
    // Read once per frame, so a callback that changes the setting affects the next frame. The step
    // must be above zero for the loop below to end.
    const double step = settings.fixedStep;
    // The small tolerance lets a sum that rounding left just short of a full step still count as
    // one; the accumulator may then end a hair below zero.
    while (fixedAccumulator_ + 1e-9 >= step) {
        fixedAccumulator_ -= step;
        inFixedStep_ = true;
        // Components go before the world advances, so what they change takes effect in this same
        // step, and the reports that follow describe its result.
        runCalls(physicsStepCalls_, "physics step", &Component::onPhysicsStep);
        if (physics_) {
            physics_->step(static_cast<float>(step));
            physics_->deliverReports();
        }
        inFixedStep_ = false;
        ++stats_.fixedSteps;
    }
    stats_.fixedStepMicros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void Engine::pointerPhase() {
    // The queue is taken over first, so a press or release queued by one of these callbacks waits
    // for the next frame's pointer phase.
    auto events = std::move(pointerEvents_);
    pointerEvents_.clear();
    for (auto& e : events) {
        // The lock keeps the control allocated while its callbacks run. An event whose control has
        // since been freed, destroyed or deactivated is dropped without a message.
        auto target = e.target.lock();
        if (!target || target->destroyed_ || !target->activeInHierarchy()) continue;
        const uint32_t wanted = e.press ? kCallPointerPress : kCallPointerRelease;
        if (e.press) pressing_ = target.get();
        // Indexed, with the size read again each round, because a callback may attach components
        // to this object and that would invalidate iterators.
        for (size_t k = 0; k < target->components_.size(); ++k) {
            Component& c = *target->components_[k];
            if (!c.enabled_ || !c.created_ || !(c.calls_ & wanted)) continue;
            if (e.press) guarded(c, "pointer press", [&] { c.onPointerPress(); });
            else guarded(c, "pointer release", [&] { c.onPointerRelease(); });
        }
        pressing_ = nullptr;
    }
}

void Engine::everyFramePhase() { runCalls(everyFrameCalls_, "every frame", &Component::onEveryFrame); }

void Engine::afterFramePhase() { runCalls(afterFrameCalls_, "after frame", &Component::onAfterFrame); }

void Engine::timersPhase() {
    // Timed destroys.
    if (!timedDestroys_.empty()) {
        std::vector<TimedDestroy> keep;
        for (auto& d : timedDestroys_) {
            auto o = d.object.lock();
            if (!o) continue;
            // This only marks the object and runs no component callback, so nothing can add to the
            // list being walked; the destroyed calls come with the removal at the end of the
            // frame.
            if (time_ + 1e-9 >= d.due) markDestroyed(*o);
            else keep.push_back(d);
        }
        timedDestroys_ = std::move(keep);
    }

    // Delayed calls that came due, earliest first.
    if (!calls_.empty()) {
        std::vector<DelayedCall> due, keep;
        // Split before any call is made, so an operation that schedules itself again with delay 0
        // lands in calls_ and runs next frame instead of looping here.
        for (auto& c : calls_) (time_ + 1e-9 >= c.due ? due : keep).push_back(c);
        calls_ = std::move(keep);
        // The scheduling number breaks ties because std::sort does not keep equal elements in
        // order: two calls due at 1.5 run in the order they were scheduled, both before one due at
        // 2.0.
        std::sort(due.begin(), due.end(), [](const DelayedCall& a, const DelayedCall& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        for (auto& c : due) {
            auto owner = c.owner.lock();
            if (!owner || owner->destroyed_) continue;
            std::string error;
            if (!callOperation(*c.component, c.name, Value{}, &error))
                log.error(describe(*c.component) + ": delayed call '" + c.name + "': " + error);
        }
    }

    // Routines waiting for the next frame or for seconds.
    if (!routines_.empty()) {
        // Taken out of the member first, because a resumed routine may start others, and
        // startRoutine appends those to routines_; they are joined on again below.
        auto current = std::move(routines_);
        routines_.clear();
        std::vector<RunningRoutine> keep;
        for (auto& r : current) {
            // A wait issued in this frame is never met here: a routine that asks for the next
            // frame during frame 10 resumes in frame 11. A routine that yields without naming a
            // wait is treated the same way.
            bool ready = r.frameIssued < frameCount_ &&
                         (r.kind == WaitKind::NextFrame || r.kind == WaitKind::None ||
                          (r.kind == WaitKind::Seconds && time_ + 1e-9 >= r.resumeAt));
            if (ready) resume(r, keep);
            else keep.push_back(r);
        }
        keep.insert(keep.end(), routines_.begin(), routines_.end());
        routines_ = std::move(keep);
    }
}

void Engine::endOfFramePhase() {
    if (!routines_.empty()) {
        auto current = std::move(routines_);
        routines_.clear();
        std::vector<RunningRoutine> keep;
        for (auto& r : current) {
            // The frame test allows equality, so a wait for the end of the frame issued earlier in
            // this frame is met now. A routine that asks for it again during this pass goes to
            // keep, and so waits for the next frame.
            if (r.kind == WaitKind::EndOfFrame && r.frameIssued <= frameCount_) resume(r, keep);
            else keep.push_back(r);
        }
        keep.insert(keep.end(), routines_.begin(), routines_.end());
        routines_ = std::move(keep);
    }
    removeDestroyed();
    if (!pendingScene_.empty()) {
        // The request is cleared before loading, so a request made while the new scene is being
        // built stays pending for the next frame instead of being wiped.
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        performSceneLoad(name);
    }
}

// ---- lifecycle calls ------------------------------------------------------------------------

void Engine::runCreated(Component& c) {
    // A component on an inactive object stays uncreated and can be created by a later call; once
    // created, further calls do nothing.
    if (c.created_ || c.destroyed_ || !c.owner_ || !c.owner_->activeInHierarchy()) return;
    c.created_ = true;
    guarded(c, "created", [&] { c.onCreated(); });
}

void Engine::runEnabled(Component& c) {
    // A destroyed object stays out of the call lists even if a component removed after it (a car
    // letting its driver out as it goes) activates it again: it is freed at the end of removal.
    if (!c.created_ || !c.enabled_ || c.destroyed_ || c.enabledCalled_ || c.owner_->destroyed_ ||
        !c.owner_->activeInHierarchy())
        return;
    // This flag pairs the two callbacks: onDisabled is sent only after onEnabled. It is set, and
    // the lists joined, before the callback, so an onEnabled that disables its own component finds
    // complete state to undo.
    c.enabledCalled_ = true;
    joinCallLists(c);
    guarded(c, "enabled", [&] { c.onEnabled(); });
}

void Engine::runDisabled(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    leaveCallLists(c);
    guarded(c, "disabled", [&] { c.onDisabled(); });
}

std::string Engine::describe(const Component& c) const {
    std::string where = c.attached() ? shownName(c.object().path()) : std::string("(unattached)");
    return where + " (" + types.nameOf(c) + ")";
}

// The first failure of a callback in full, then a count of its repeats at most once a second.
void Engine::reportFailure(Component& c, const char* what, const char* message) {
    // Real time is passed rather than game time, so the limit on repeated messages keeps running
    // while the time scale is zero.
    failureLog_.report(log, &c, c.attached() ? c.object().id() : 0, what, describe(c), message, realTime_);
}

// ---- objects --------------------------------------------------------------------------------

SceneObject& Engine::createObject(const std::string& name, SceneObject* parent, bool live) {
    auto o = std::make_shared<SceneObject>(this, name);
    // Without an id the object is already in the scene list but is skipped by find, the tag
    // searches, objects and the counts until makeLive gives it one.
    if (live) o->id_ = nextId_++;
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o.get());
    }
    SceneObject& ref = *o;
    enlist(std::move(o));
    return ref;
}

void Engine::enlist(std::shared_ptr<SceneObject> o) {
    // The order number is never reused or changed and decides scene order, while the slot is the
    // current index in objects_ and changes when the list is compacted.
    o->order_ = nextOrder_++;
    o->slot_ = objects_.size();
    objects_.push_back(std::move(o));
}

void Engine::compactObjects() {
    size_t kept = 0;
    for (auto& o : objects_) {
        if (!o) continue;
        // Written before the move, which may leave o empty. Survivors keep their relative order:
        // places A, empty, B become A in slot 0 and B in slot 1.
        o->slot_ = kept;
        objects_[kept++] = std::move(o);
    }
    objects_.resize(kept);
    emptyObjectPlaces_ = 0;
}

void Engine::noteMoved(SceneObject& o) {
    // Remembering its place in moved_ lets forgetMove find the entry without a search; -1 means
    // the object is not listed.
    o.movedSlot_ = static_cast<int32_t>(moved_.size());
    moved_.push_back(&o);
}

void Engine::takeMovedObjects(std::vector<SceneObject*>& out) {
    out.clear();
    out.swap(moved_);
    // Resetting the slots lets these objects be listed again after their next move. Entries
    // emptied by forgetMove are null and are filtered out below.
    for (auto*& o : out) {
        if (o) o->movedSlot_ = -1;
    }
    out.erase(std::remove(out.begin(), out.end(), nullptr), out.end());
}

void Engine::forgetMove(SceneObject& o) {
    if (o.movedSlot_ < 0) return;
    // The entry is emptied instead of erased, because erasing would shift the later entries and
    // make their objects' stored slots wrong.
    moved_[static_cast<size_t>(o.movedSlot_)] = nullptr;
    o.movedSlot_ = -1;
}

std::shared_ptr<SceneObject> Engine::makeTemplateObject(const std::string& name) {
    // A template is not put in the scene list and gets no id, so the returned pointer is its only
    // owner and scene searches do not see it.
    auto o = std::make_shared<SceneObject>(this, name);
    o->isTemplate_ = true;
    return o;
}

void Engine::makeLive(const std::vector<SceneObject*>& objs) {
    // Three passes on purpose: every object has its id before the first callback runs, and the
    // created calls of the whole group come before any enabled call, so onEnabled can rely on its
    // neighbours having been created.
    for (auto* o : objs)
        if (o->id_ == 0) o->id_ = nextId_++;
    for (auto* o : objs)
        if (o->activeInHierarchy())
            for (size_t k = 0; k < o->components_.size(); ++k) runCreated(*o->components_[k]);
    for (auto* o : objs)
        if (o->activeInHierarchy())
            for (size_t k = 0; k < o->components_.size(); ++k) runEnabled(*o->components_[k]);
}

void Engine::adopt(const std::vector<std::shared_ptr<SceneObject>>& objs) {
    std::vector<SceneObject*> raw;
    raw.reserve(objs.size());
    for (const auto& o : objs) {
        enlist(o);
        raw.push_back(o.get());
    }
    makeLive(raw);
}

// Copies an object tree: objects, then components, then references that pointed inside the
// original tree are turned to the copies.
class ObjectCloner {
public:
    explicit ObjectCloner(Engine& e) : engine_(e) {}

    SceneObject& copyTree(const SceneObject& src, SceneObject* parent, std::vector<SceneObject*>& made) {
        // Created without an id so no callback runs during the copy; the components must not wake
        // while their references still point at the original tree.
        SceneObject& dst = engine_.createObject(src.name, parent, false);
        dst.tag = src.tag;
        dst.active_ = src.active_;
        dst.transform_.setLocalPosition(src.transform_.localPosition());
        dst.transform_.setLocalRotation(src.transform_.localRotation());
        dst.transform_.setLocalScale(src.transform_.localScale());
        objects_[&src] = &dst;
        made.push_back(&dst);
        for (const auto& c : src.components_) {
            if (c->isDestroyed()) continue;
            const TypeInfo* t = engine_.types.find(std::type_index(typeid(*c)));
            if (!t || !t->clone) {
                engine_.log.error("spawn: " + src.path() + ": component " + engine_.types.nameOf(*c) +
                                  " cannot be copied; left out of the copy");
                // A component left out gets no entry in components_, so copied references to it
                // keep pointing at the original.
                continue;
            }
            auto copy = std::unique_ptr<Component>(static_cast<Component*>(t->clone(*c).release()));
            components_[c.get()] = copy.get();
            dst.place(std::move(copy));
        }
        for (auto* ch : src.children_) copyTree(*ch, &dst, made);
        return dst;
    }

    // Needs the whole tree copied first, since a field may refer to an object or component that is
    // copied later than its holder. Only fields registered with the type are turned.
    void remapReferences(const std::vector<SceneObject*>& made) {
        for (auto* o : made)
            for (auto& c : o->components_) {
                const TypeInfo* t = engine_.types.find(std::type_index(typeid(*c)));
                if (!t) continue;
                for (const auto& f : t->fields) {
                    bool refKind = f.kind == ValueKind::Object || f.kind == ValueKind::Component ||
                                   (f.kind == ValueKind::List && (f.elementKind == ValueKind::Object ||
                                                                  f.elementKind == ValueKind::Component));
                    if (!refKind) continue;
                    Value v = f.read(*c);
                    if (remap(v)) f.assign(*c, v);
                }
            }
    }

private:
    // Returns true only if the value changed. A reference to something outside the copied tree is
    // not in the maps and stays as it is.
    bool remap(Value& v) {
        if (v.is<SceneObject*>()) {
            auto it = objects_.find(v.as<SceneObject*>());
            if (it == objects_.end()) return false;
            v = it->second;
            return true;
        }
        if (v.is<Component*>()) {
            auto it = components_.find(v.as<Component*>());
            if (it == components_.end()) return false;
            v = it->second;
            return true;
        }
        if (v.is<ValueList>()) {
            ValueList l = v.as<ValueList>();
            bool any = false;
            // The compound assignment does not short-circuit, so every element is remapped even
            // after the first hit. The list is written back only if at least one changed.
            for (auto& e : l) any |= remap(e);
            if (any) v = l;
            return any;
        }
        return false;
    }

    Engine& engine_;
    std::unordered_map<const SceneObject*, SceneObject*> objects_;
    std::unordered_map<const Component*, Component*> components_;
};

SceneObject& Engine::spawn(const SceneObject& original, Vec3 position, Quat rotation, SceneObject* parent) {
    ObjectCloner cloner(*this);
    std::vector<SceneObject*> made;
    SceneObject& root = cloner.copyTree(original, parent, made);
    cloner.remapReferences(made);
    // The place is set after the parent link and before makeLive, so the created and enabled
    // callbacks already see the final world position and rotation.
    root.transform_.setPosition(position);
    root.transform_.setRotation(rotation);
    makeLive(made);
    return root;
}

SceneObject& Engine::spawn(const SceneObject& original) {
    return spawn(original, original.transform().position(), original.transform().rotation());
}

void Engine::markDestroyed(SceneObject& o) {
    if (o.isTemplate_) {
        log.error("destroy: " + o.path() + " is a template and cannot be destroyed");
        return;
    }
    std::vector<SceneObject*> stack{&o};
    while (!stack.empty()) {
        SceneObject* s = stack.back();
        stack.pop_back();
        // The flag test puts an object into dying_ once, even if it is destroyed again directly or
        // through a parent. A slot of SIZE_MAX means the object is not in the scene list, so there
        // is no place to free. The walk covers the whole subtree.
        if (!s->destroyed_ && s->slot_ != SIZE_MAX) dying_.push_back(s);
        s->destroyed_ = true;
        for (auto* ch : s->children_) stack.push_back(ch);
    }
}

void Engine::destroy(SceneObject& o, float delay) {
    // Due in game time, so the wait stands still while the game is paused or suspended. The weak
    // pointer lets the object be removed earlier by other means.
    if (delay > 0) timedDestroys_.push_back({o.weak_from_this(), time_ + delay});
    else markDestroyed(o);
}

void Engine::destroyComponent(Component& c) {
    if (c.destroyed_ || !c.owner_) return;
    c.destroyed_ = true;
    // Works although the component is already marked destroyed, because runDisabled looks only at
    // whether onEnabled was sent. The order for the component is therefore disabled, then
    // destroyed.
    runDisabled(c);
    c.enabled_ = false;
    if (c.created_) guarded(c, "destroyed", [&] { c.onDestroyed(); });
    // Comes after the callbacks, so delayed calls and routines they started are dropped too.
    cancelCalls(c, nullptr);
    stopRoutines(c);
}

void Engine::destroyNow(SceneObject& o) {
    if (o.isTemplate_) return markDestroyed(o);
    o.setActive(false);
    markDestroyed(o);
}

void Engine::keepAcrossLoads(SceneObject& o) {
    // A scene load looks for the survival flag only on the root of a tree, so a child has to
    // become a root for its own flag to count.
    if (o.parent_) o.setParent(nullptr, true);
    o.survivesLoads_ = true;
}

void Engine::removeObject(SceneObject& o) {
    for (auto& c : o.components_) {
        // A component that never had its created call gets no destroyed call, and one taken off by
        // destroyComponent has already had it.
        if (c->created_ && !c->destroyed_) {
            runDisabled(*c);
            guarded(*c, "destroyed", [&] { c->onDestroyed(); });
        }
    }
    if (physics_) physics_->objectRemoved(o);
    forgetMove(o);
    stopRoutinesOf(o);
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(),
                                [&](const DelayedCall& d) { return &d.component->object() == &o; }),
                 calls_.end());
}

void Engine::removeDestroyed() {
    if (dying_.empty()) return;
    // Objects destroyed while these are removed (a component's destroyed call) go next frame.
    std::vector<SceneObject*> dying;
    dying.swap(dying_);
    std::sort(dying.begin(), dying.end(), [](const SceneObject* a, const SceneObject* b) { return a->order_ < b->order_; });
    // Callbacks run for the whole group before any of it is freed, so a destroyed call may still
    // reach another dying object, its parent for example.
    for (auto* o : dying) removeObject(*o);
    for (auto* o : dying)
        if (o->parent_ && !o->parent_->destroyed_) o->parent_->removeChild(o);
    for (auto* o : dying) {
        // Emptying the place keeps the slots of the other objects valid. This is where the list's
        // ownership ends.
        objects_[o->slot_].reset();
        ++emptyObjectPlaces_;
    }
    // Compacts only when more than 64 places are empty and they are over half the list: 65 of 100
    // qualifies, 65 of 200 does not. This spreads the cost of the walk over many removals.
    if (emptyObjectPlaces_ > 64 && emptyObjectPlaces_ * 2 > objects_.size()) compactObjects();
}

SceneObject* Engine::find(const std::string& path) const {
    if (path.empty()) return nullptr;
    size_t slash = path.find('/');
    // For "A/B/C" this takes "A" and searches below it for "B/C"; without a slash the whole path
    // is the root's name. If a root called A lacks the descendant, the next root of that name is
    // tried. Inactive roots are matched too, unlike in the tag searches.
    std::string root = path.substr(0, slash);
    for (const auto& o : objects_) {
        if (!o || o->destroyed_ || o->parent_ || o->id_ == 0 || o->name != root) continue;
        if (slash == std::string::npos) return o.get();
        if (auto* d = o->findDescendant(path.substr(slash + 1))) return d;
    }
    return nullptr;
}

SceneObject* Engine::findWithTag(const std::string& tag) const {
    for (const auto& o : objects_)
        if (o && !o->destroyed_ && o->id_ != 0 && o->tag == tag && o->activeInHierarchy()) return o.get();
    return nullptr;
}

std::vector<SceneObject*> Engine::findAllWithTag(const std::string& tag) const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_)
        if (o && !o->destroyed_ && o->id_ != 0 && o->tag == tag && o->activeInHierarchy()) out.push_back(o.get());
    return out;
}

std::vector<SceneObject*> Engine::objects() const {
    std::vector<SceneObject*> out;
    out.reserve(objects_.size());
    for (const auto& o : objects_)
        if (o && o->id_ != 0) out.push_back(o.get());
    return out;
}

size_t Engine::objectCount() const {
    size_t n = 0;
    for (const auto& o : objects_)
        if (o && o->id_ != 0) ++n;
    return n;
}

size_t Engine::componentCount() const {
    size_t n = 0;
    for (const auto& o : objects_)
        if (o && o->id_ != 0) n += o->components_.size();
    return n;
}

// ---- scenes ---------------------------------------------------------------------------------

bool Engine::requestSceneLoad(const std::string& name) {
    if (!scenes.knows(name)) {
        log.error("Scene '" + shownName(name) + "' is not a known scene (the known scenes: " + scenes.names() + "); staying in '" +
                  currentScene_ + "'");
        return false;
    }
    // A second request in the same frame replaces the first, so only the last one loads.
    pendingScene_ = name;
    return true;
}

std::string Engine::loadSceneNow(const std::string& name) {
    const std::string* file = scenes.fileOf(name);
    if (!file) return "Scene '" + shownName(name) + "' is not a known scene (the known scenes: " + scenes.names() + ")";
    if (!sceneLoader_) return "no scene loader is installed";
    std::string error;
    // The file is read and checked before anything is destroyed, so a failure returns here with
    // the current scene untouched.
    auto build = sceneLoader_->prepare(*file, error);
    if (!build) return error;
    for (auto& o : objects_) {
        if (!o || o->destroyed_) continue;
        const SceneObject* root = o.get();
        while (root->parent_) root = root->parent_;
        if (!root->survivesLoads_) markDestroyed(*o);
    }
    pointerEvents_.clear();
    // The old objects get their destroyed calls and are freed before the new scene is built, while
    // currentScene_ still holds the old name.
    removeDestroyed();
    // Set before building, so code that runs during the build already reads the new scene's name.
    currentScene_ = name;
    ++scenesLoaded_;
    build(*this);
    return {};
}

void Engine::performSceneLoad(const std::string& name) {
    std::string error = loadSceneNow(name);
    if (!error.empty())
        log.error("Scene '" + name + "' could not be loaded: " + error + "; staying in '" + currentScene_ + "'");
}

// ---- operations, delayed calls and routines --------------------------------------------------

bool Engine::callOperation(Component& c, const std::string& name, const Value& arg, std::string* error) {
    const TypeInfo* t = types.find(std::type_index(typeid(c)));
    const OperationInfo* op = t ? t->operation(name) : nullptr;
    if (!op) {
        if (error) *error = "no operation '" + name + "' on " + types.nameOf(c);
        return false;
    }
    // An operation without a parameter accepts any argument and ignores the type, a float
    // parameter also takes an int, and an object parameter also takes an empty value, meaning no
    // object.
    bool fits = op->arg == ValueKind::None ||
                (op->arg == ValueKind::Bool && arg.is<bool>()) ||
                (op->arg == ValueKind::Int && (arg.is<int>())) ||
                (op->arg == ValueKind::Float && (arg.is<float>() || arg.is<int>())) ||
                (op->arg == ValueKind::String && arg.is<std::string>()) ||
                (op->arg == ValueKind::Object && (arg.is<SceneObject*>() || arg.is<std::monostate>()));
    if (!fits) {
        if (error) *error = "operation '" + name + "' takes a " + kindName(op->arg) + ", given " + arg.toString();
        return false;
    }
    // An exception inside the operation is logged by guarded and the result is still true; false
    // means only that the call could not be made.
    guarded(c, name.c_str(), [&] { op->call(c, arg); });
    return true;
}

void Engine::queuePointerPress(SceneObject& control) {
    if (onPointerQueued) onPointerQueued(control, true);
    pointerEvents_.push_back({control.weak_from_this(), true});
}

void Engine::queuePointerRelease(SceneObject& control) {
    if (onPointerQueued) onPointerQueued(control, false);
    pointerEvents_.push_back({control.weak_from_this(), false});
}

void Engine::scheduleCall(Component& c, const std::string& name, float delay) {
    const TypeInfo* t = types.find(std::type_index(typeid(c)));
    // Checked now so that a wrong name is reported where it is scheduled, not when it comes due.
    if (!t || !t->operation(name)) {
        log.error(describe(c) + ": cannot schedule unknown operation '" + name + "'");
        return;
    }
    // The due time is fixed here: at game time 10 a delay of 2.5 gives 12.5. A negative delay
    // counts as 0.
    calls_.push_back({c.object().weak_from_this(), &c, name, time_ + std::max(0.0f, delay), nextCallOrder_++});
}

void Engine::cancelCalls(Component& c, const std::string* name) {
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(),
                                [&](const DelayedCall& d) { return d.component == &c && (!name || d.name == *name); }),
                 calls_.end());
}

bool Engine::hasCall(const Component& c, const std::string& name) const {
    for (const auto& d : calls_)
        if (d.component == &c && d.name == name) return true;
    return false;
}

void Engine::resume(RunningRoutine r, std::vector<RunningRoutine>& keep) {
    auto owner = r.owner.lock();
    // Deactivating the owner ends the routine for good instead of pausing it: its frame is
    // destroyed the next time it would resume.
    if (!owner || owner->destroyed_ || !owner->activeInHierarchy()) {
        r.handle.destroy();
        return;
    }
    bool failed = false;
    guarded(*r.component, "routine", [&] {
        r.handle.resume();
        // An exception in a coroutine is stored in its promise, so it is thrown again here for
        // guarded to log it like any other callback failure.
        if (r.handle.done() && r.handle.promise().error) {
            failed = true;
            std::rethrow_exception(r.handle.promise().error);
        }
    });
    if (failed || r.handle.done()) {
        r.handle.destroy();
        return;
    }
    const WaitRequest& w = r.handle.promise().wait;
    r.kind = w.kind;
    // Counted from the moment of the wait, so a late resume pushes the next one back too. Only
    // waits for seconds use this value.
    r.resumeAt = time_ + w.seconds;
    r.frameIssued = frameCount_;
    keep.push_back(r);
}

void Engine::startRoutine(Component& c, Routine routine) {
    // The engine takes over the coroutine frame here and must destroy it on every path from now
    // on.
    Routine::Handle h = routine.release();
    if (!h) return;
    RunningRoutine r{c.object().weak_from_this(), &c, h, WaitKind::None, 0, frameCount_};
    std::vector<RunningRoutine> keep;
    // The first stretch runs at once, inside the caller, up to the first wait. A routine that
    // finishes without waiting is freed in resume and never reaches routines_.
    resume(r, keep);
    routines_.insert(routines_.end(), keep.begin(), keep.end());
}

void Engine::stopRoutines(Component& c) {
    for (auto& r : routines_)
        if (r.component == &c && r.handle) {
            r.handle.destroy();
            // The cleared handle marks the entry for the erase below, so the frame is not
            // destroyed twice.
            r.handle = {};
        }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RunningRoutine& r) { return !r.handle; }),
                    routines_.end());
}

void Engine::stopRoutinesOf(SceneObject& o) {
    for (auto& r : routines_)
        if (r.handle && &r.component->object() == &o) {
            r.handle.destroy();
            r.handle = {};
        }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RunningRoutine& r) { return !r.handle; }),
                    routines_.end());
}

}  // namespace cm

#include "platform/core/operation_call.h"

namespace cm {

// Runs a stored call on an object or on one of its components. An empty component name addresses
// the object itself, which knows two operations. Each failure is logged and the same text goes to
// error when the caller gave one.
bool runOperationCall(Engine& engine, const OperationCall& call, std::string* error) {
    auto fail = [&](const std::string& why) {
        std::string text = "call " + call.component + (call.component.empty() ? "" : ".") + call.op + ": " + why;
        engine.log.error(text);
        if (error) *error = text;
        return false;
    };
    SceneObject* target = call.target.get();
    if (!target) return fail("its target object is gone or was never set");
    if (call.component.empty()) {
        if (call.op == "SetActive") {
            // Anything but a bool that is true deactivates the object, including a missing
            // argument.
            target->setActive(call.arg.is<bool>() && call.arg.as<bool>());
            return true;
        }
        if (call.op == "Destroy") {
            engine.destroy(*target);
            return true;
        }
        return fail("objects have only SetActive and Destroy");
    }
    for (const auto& c : target->components()) {
        if (engine.types.nameOf(*c) != call.component) continue;
        std::string why;
        if (!engine.callOperation(*c, call.op, call.arg, &why)) return fail(why);
        // Returns straight after the first component of that name, so further ones are not called,
        // and the loop does not go on over a list the operation may have changed.
        return true;
    }
    return fail("no " + call.component + " on " + target->path());
}

}  // namespace cm
