#pragma once
// The engine: owns the scene's objects and runs the frame loop.
//
// Each frame, in this order:
//  1. input is polled (key transitions, axes, pointer);
//  2. components that have not started get their start call, in scene order;
//  3. fixed steps: every enabled component's physics step, the physics world advances, then
//     trigger and collision reports;
//  4. pointer press and release on on-screen controls;
//  5. every enabled component's per-frame call, in scene order;
//  6. delayed calls that came due; routines waiting for the next frame or for seconds;
//  7. after-frame calls (cameras follow), then the front end draws;
//  8. routines waiting for the end of the frame; destroyed objects are removed; a requested
//     scene load happens.
//
// The repeated calls (physics step, per frame, after frame) go only to the components whose
// class overrides them (ComponentCall), from lists kept in scene order as components are
// enabled, disabled and destroyed; start calls from the list of those waiting for one. Nothing
// in a frame walks every object.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/call_list.h"
#include "platform/core/component.h"
#include "platform/core/failure_log.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/reflection.h"
#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/storage/preference_store.h"

namespace cm {

struct EngineSettings {
    float fixedStep = 0.02f;          // seconds per physics step
    float maxFrameTime = 1.0f / 3.0f; // real frame time is capped to this before scaling
};

// The physics world, implemented in platform/physics; the frame loop only steps it.
class PhysicsServer {
public:
    virtual ~PhysicsServer() = default;
    // Pushes moved transforms in, advances the world by dt, writes moving bodies back.
    virtual void step(float dt) = 0;
    // Delivers the trigger and collision reports gathered by the last step.
    virtual void deliverReports() = 0;
    // The object is about to be removed: forget its bodies and pending reports.
    virtual void objectRemoved(SceneObject& object) { (void)object; }
};

// Reads and checks a scene file; on success returns the step that creates its objects.
class SceneLoaderHook {
public:
    virtual ~SceneLoaderHook() = default;
    virtual std::function<void(Engine&)> prepare(const std::string& file, std::string& error) = 0;
};

// Scene names and the files they come from; several names may name one scene.
class SceneRegistry {
public:
    void add(const std::string& name, const std::string& file) { files_[name] = file; }
    bool knows(const std::string& name) const { return files_.count(name) != 0; }
    const std::string* fileOf(const std::string& name) const {
        auto it = files_.find(name);
        return it == files_.end() ? nullptr : &it->second;
    }
    const std::map<std::string, std::string>& all() const { return files_; }
    // "Home, Map, Menu" for messages about a name the registry does not know.
    std::string names() const {
        std::string out;
        for (const auto& [name, file] : files_) out += (out.empty() ? "" : ", ") + name;
        return out.empty() ? "none" : out;
    }

private:
    std::map<std::string, std::string> files_;
};

// Type-keyed slots for engine services (physics, adverts, notifications, ...).
class ServiceSlots {
public:
    template <class T>
    void provide(std::shared_ptr<T> s) { slots_[typeid(T)] = std::move(s); }
    template <class T>
    T* get() const {
        auto it = slots_.find(typeid(T));
        return it == slots_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    // Services that deliver their events on the main thread (an advert finished loading) poll
    // here; the frame loop runs every poll once a frame, after the timers (step 6).
    void addPoll(std::function<void()> poll) { polls_.push_back(std::move(poll)); }
    void runPolls() {
        for (size_t i = 0; i < polls_.size(); ++i) polls_[i]();
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> slots_;
    std::vector<std::function<void()>> polls_;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    EngineSettings settings;
    TypeRegistry types;
    Log log;
    Random random;
    Input input;
    PreferenceStore preferences;
    ServiceSlots services;
    SceneRegistry scenes;
    float audioVolume = 1.0f;   // the global volume, 0..1
    // The player's own volumes (the settings file's), apart from the global volume above, which
    // the pause panel turns off and on: a sound plays at its own volume x the global volume x
    // master x music (a source marked `music`) or effects (every other source), each 0..1.
    struct SoundLevels {
        float master = 1, music = 1, effects = 1;
    } soundLevels;
    int qualityLevel = 2;       // index of the graphics quality preset
    bool inEditor = false;      // the "in the editor" query of the platform bridge

    // ---- time ----
    float deltaTime() const { return deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float fixedDeltaTime() const { return settings.fixedStep; }
    double time() const { return time_; }                 // game time since start
    double realTime() const { return realTime_; }         // unscaled time since start
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    uint64_t frameCount() const { return frameCount_; }
    // Inside onPhysicsStep and reports: true.
    bool inFixedStep() const { return inFixedStep_; }
    // Something that, while it answers true, has the whole screen and stands the game still (a
    // full-screen advert): such frames run only the input, the service polls and the drawing.
    void addSuspender(std::function<bool()> suspends) { suspenders_.push_back(std::move(suspends)); }
    bool suspended() const;
    uint64_t suspendedFrames() const { return suspendedFrames_; }

    // ---- the frame loop ----
    void runFrame(float realDeltaSeconds);
    struct Stats {
        double frameMicros = 0;      // summed over all frames
        double fixedStepMicros = 0;  // of which in fixed steps
        uint64_t fixedSteps = 0;
    };
    const Stats& stats() const { return stats_; }

    // ---- objects ----
    // A new empty object; when `live` its components get "when created" as they are attached.
    SceneObject& createObject(const std::string& name, SceneObject* parent = nullptr, bool live = true);
    // A copy of `original` and its children at a world position and rotation. Components are
    // copied with their field values; references into the copied tree point at the copies.
    SceneObject& spawn(const SceneObject& original, Vec3 position, Quat rotation, SceneObject* parent = nullptr);
    SceneObject& spawn(const SceneObject& original);
    // Destroys at the end of this frame, or after `delay` seconds of game time.
    void destroy(SceneObject& object, float delay = 0);
    // Deactivates at once and removes at the end of the frame.
    void destroyNow(SceneObject& object);
    // Takes one component off its object at once: it is disabled and told it is destroyed, its
    // delayed calls and routines are dropped, and from then on nothing calls or finds it (a call
    // of its own under way runs to its end). The object and its other components live on.
    void destroyComponent(Component& component);
    void keepAcrossLoads(SceneObject& object);
    // Brings freshly loaded, not yet live objects to life: "when created" for all, in order.
    void makeLive(const std::vector<SceneObject*>& objects);
    // Takes objects built outside the engine (a loaded scene, in scene order) and makes them live.
    void adopt(const std::vector<std::shared_ptr<SceneObject>>& objects);

    SceneObject* find(const std::string& path) const;
    SceneObject* findWithTag(const std::string& tag) const;
    std::vector<SceneObject*> findAllWithTag(const std::string& tag) const;
    template <class T>
    T* findComponent() const {
        for (const auto& o : objects_)
            if (o && !o->isDestroyed())
                if (auto* c = o->getComponent<T>()) return c;
        return nullptr;
    }
    template <class T>
    std::vector<T*> findComponents() const {
        std::vector<T*> out;
        for (const auto& o : objects_)
            if (o && !o->isDestroyed())
                for (auto* c : o->getComponents<T>()) out.push_back(c);
        return out;
    }
    // Every live object in scene order.
    std::vector<SceneObject*> objects() const;
    // The same objects without copying the list (the front end walks them every frame).
    template <class F>
    void forEachObject(F&& fn) const {
        for (const auto& o : objects_)
            if (o && o->id() != 0) fn(*o);
    }
    size_t objectCount() const;
    size_t componentCount() const;

    // Objects loaded from template files, kept for the whole run: each file's root and every
    // object of its tree (children are owned here, reached through the root).
    struct LoadedTemplate {
        std::shared_ptr<SceneObject> root;
        std::vector<std::shared_ptr<SceneObject>> objects;
    };
    std::map<std::string, LoadedTemplate>& templateLibrary() { return templates_; }
    std::shared_ptr<SceneObject> makeTemplateObject(const std::string& name);

    // ---- scenes ----
    void setSceneLoader(std::shared_ptr<SceneLoaderHook> loader) { sceneLoader_ = std::move(loader); }
    SceneLoaderHook* sceneLoader() const { return sceneLoader_.get(); }
    // Asks for a scene by name; it loads at the end of the frame. Unknown names are refused
    // with a log line and change nothing.
    bool requestSceneLoad(const std::string& name);
    // Loads now (for the first scene). Returns an error text, empty on success.
    std::string loadSceneNow(const std::string& name);
    const std::string& currentScene() const { return currentScene_; }
    int scenesLoaded() const { return scenesLoaded_; }

    // ---- moved objects (for the physics world) ----
    // Hands over the objects whose transform changed (theirs or a parent's) since the last call,
    // among those with a transform watcher on them or below them, each once, and clears the list.
    void takeMovedObjects(std::vector<SceneObject*>& out);
    // Takes `object` off that list (the physics world wrote the move itself).
    void forgetMove(SceneObject& object);
    // Counts components ever attached to this engine's objects: what an object's
    // componentCalls() says stays true while this does not change.
    uint64_t componentsAttached() const { return componentsAttached_; }

    // ---- physics and drawing ----
    void setPhysics(std::unique_ptr<PhysicsServer> physics);
    PhysicsServer* physics() const { return physics_.get(); }
    std::function<void(Engine&)> onDraw;   // the front end draws here (step 7)
    std::function<void(Engine&)> onFrameEnd; // after the frame (scripts, reports)

    // ---- operations by name ----
    // Calls a registered operation; returns false (and sets `error`) when it does not exist or
    // the argument kind does not fit.
    bool callOperation(Component& c, const std::string& name, const Value& arg, std::string* error = nullptr);
    // Pointer events from the front end or a script, delivered in step 4.
    void queuePointerPress(SceneObject& control);
    void queuePointerRelease(SceneObject& control);
    // Sees every pointer event as it is queued (a session recorder).
    std::function<void(SceneObject& control, bool press)> onPointerQueued;
    // While a press is being delivered: the object pressed (what opened a panel, say); else null.
    const SceneObject* pressing() const { return pressing_; }

    // Runs `fn` as a callback of `c`: an exception is logged with the object path and class.
    template <class F>
    void guarded(Component& c, const char* what, F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            reportFailure(c, what, e.what());
        } catch (...) {
            reportFailure(c, what, "unknown exception");
        }
    }
    std::string describe(const Component& c) const;

    // ---- internals for Component ----
    void scheduleCall(Component& c, const std::string& name, float delay);
    void cancelCalls(Component& c, const std::string* name);
    bool hasCall(const Component& c, const std::string& name) const;
    void startRoutine(Component& c, Routine routine);
    void stopRoutines(Component& c);
    void stopRoutinesOf(SceneObject& object);
    void runCreated(Component& c);
    void runEnabled(Component& c);
    void runDisabled(Component& c);

private:
    struct DelayedCall {
        std::weak_ptr<SceneObject> owner;
        Component* component;
        std::string name;
        double due;
        uint64_t order;
    };
    struct RunningRoutine {
        std::weak_ptr<SceneObject> owner;
        Component* component;
        Routine::Handle handle;
        WaitKind kind;
        double resumeAt;
        uint64_t frameIssued;
    };
    struct TimedDestroy {
        std::weak_ptr<SceneObject> object;
        double due;
    };
    struct PointerEvent {
        std::weak_ptr<SceneObject> target;
        bool press;
    };

    void startPhase();
    void fixedPhase();
    void pointerPhase();
    void everyFramePhase();
    void timersPhase();
    void afterFramePhase();
    void endOfFramePhase();
    void removeDestroyed();
    void performSceneLoad(const std::string& name);
    // Resumes a routine's step; keeps it if it waits again.
    void resume(RunningRoutine r, std::vector<RunningRoutine>& keep);
    void reportFailure(Component& c, const char* what, const char* message);
    void markDestroyed(SceneObject& o);
    void removeObject(SceneObject& o);
    // Puts an object into the scene's list; its place there is its scene order.
    void enlist(std::shared_ptr<SceneObject> o);
    void compactObjects();
    friend class SceneObject;
    void noteMoved(SceneObject& o);
    // Runs one of the frame loop's calls over the components whose class overrides it.
    void runCalls(CallList& list, const char* what, void (Component::*call)());
    static uint64_t callKey(const Component& c);
    void joinCallLists(Component& c);
    void leaveCallLists(Component& c);

    // In scene order; a removed object leaves an empty place until the list is compacted.
    std::vector<std::shared_ptr<SceneObject>> objects_;
    size_t emptyObjectPlaces_ = 0;
    uint64_t nextOrder_ = 1;
    std::vector<SceneObject*> dying_;      // marked for removal at the end of the frame
    std::vector<SceneObject*> moved_;      // see takeMovedObjects
    // Who gets each of the frame loop's repeated calls, and who waits for its start call.
    CallList physicsStepCalls_, everyFrameCalls_, afterFrameCalls_, waitingStarts_;
    std::map<std::string, LoadedTemplate> templates_;
    std::vector<DelayedCall> calls_;
    std::vector<RunningRoutine> routines_;
    std::vector<TimedDestroy> timedDestroys_;
    std::vector<PointerEvent> pointerEvents_;
    std::unique_ptr<PhysicsServer> physics_;
    std::shared_ptr<SceneLoaderHook> sceneLoader_;
    std::string pendingScene_;
    std::string currentScene_;
    int scenesLoaded_ = 0;

    float deltaTime_ = 0, unscaledDeltaTime_ = 0;
    double time_ = 0, realTime_ = 0, fixedAccumulator_ = 0;
    float timeScale_ = 1;
    uint64_t frameCount_ = 0;
    uint64_t suspendedFrames_ = 0;
    std::vector<std::function<bool()>> suspenders_;
    Stats stats_;
    FailureLog failureLog_;
    uint64_t nextId_ = 1;
    uint64_t nextCallOrder_ = 0;
    uint64_t componentsAttached_ = 0;
    bool inFixedStep_ = false;
    const SceneObject* pressing_ = nullptr;
};

}  // namespace cm
