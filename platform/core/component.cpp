/*
 * Most helpers reach the engine through the owning object, so they need an attached component and
 * cannot be used in a constructor.
 */
#include "platform/core/component.h"

#include <cassert>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace cm {

SceneObject& Component::object() const {
    assert(owner_ && "component is not attached to an object");
    return *owner_;
}

Transform& Component::transform() const { return object().transform(); }

Engine& Component::engine() const { return object().engine(); }

void Component::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    // The flag is already stored, so a component that is unattached, on a template or without an
    // id keeps the setting but gets no callbacks.
    if (!owner_ || !owner_->hasEngine() || owner_->isTemplate() || owner_->id() == 0) return;
    if (!owner_->activeInHierarchy()) return;
    if (e) {
        // Creation is run before enabling, so onEnabled can rely on what onCreated set up.
        engine().runCreated(*this);
        engine().runEnabled(*this);
    } else {
        engine().runDisabled(*this);
    }
}

bool Component::isActiveAndEnabled() const {
    // Testing owner_ first makes this safe to ask of an unattached component.
    return enabled_ && owner_ && owner_->activeInHierarchy();
}

void Component::invoke(const std::string& name, float delay) { engine().scheduleCall(*this, name, delay); }
// The address of a name cancels that operation's calls; null cancels them all.
void Component::cancelInvoke(const std::string& name) { engine().cancelCalls(*this, &name); }
void Component::cancelAllInvokes() { engine().cancelCalls(*this, nullptr); }
bool Component::isInvoking(const std::string& name) const { return engine().hasCall(*this, name); }
void Component::startRoutine(Routine routine) { engine().startRoutine(*this, std::move(routine)); }
void Component::stopAllRoutines() { engine().stopRoutines(*this); }
void Component::log(const std::string& line) const { engine().log.info(line); }
void Component::destroy(SceneObject& target, float delay) const { engine().destroy(target, delay); }

}  // namespace cm
