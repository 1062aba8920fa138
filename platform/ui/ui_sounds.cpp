/*
 * Decides which UI events are heard and plays them. The static entry points look up the UiSounds
 * that started last, held in an engine service, and give up when it is destroyed or inactive;
 * otherwise playSound picks a clip by number: 0 press, 1 open, 2 close. The same number selects
 * the audio source on one kept object and the counter that goes up. Nothing sounds until onStart
 * has run.
 */
#include "platform/ui/ui_sounds.h"

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/ui/popups.h"
#include "platform/ui/ui.h"

namespace cm {

namespace {

// Among the engine's services: the scene's UiSounds, and the object its sounds play from (one
// source each for presses, openings and closings).
struct UiSoundSlot {
    Ref<UiSounds> current;
    Ref<SceneObject> object;
};

UiSoundSlot& slotOf(Engine& engine) {
    // Created on first use, so callers never meet a missing slot.
    if (!engine.services.get<UiSoundSlot>()) engine.services.provide(std::make_shared<UiSoundSlot>());
    return *engine.services.get<UiSoundSlot>();
}

UiSounds* currentOf(Engine& engine) {
    UiSounds* s = slotOf(engine).current.get();
    return s && !s->object().isDestroyed() && s->isActiveAndEnabled() ? s : nullptr;
}

SceneObject& soundObject(Engine& engine) {
    UiSoundSlot& slot = slotOf(engine);
    // Reused while it lives; a destroyed one is replaced by a new object with three fresh sources.
    if (SceneObject* o = slot.object.get(); o && !o->isDestroyed()) return *o;
    SceneObject& o = engine.createObject("UI Sounds");
    engine.keepAcrossLoads(o);
    // playSound indexes these by its number, so there must be one for each of 0, 1 and 2.
    for (int i = 0; i < 3; ++i) o.addComponent<AudioSource>();
    slot.object.reset(&o);
    return o;
}

}  // namespace

void UiSounds::onStart() {
    // The scene's first frame shows and hides its panels as it sets itself up: no sound for that.
    quietUntilFrame_ = engine().frameCount();
    slotOf(engine()).current.reset(this);
}

void UiSounds::playSound(int which) {
    const std::string& clip = which == 0 ? press : which == 1 ? open : close;
    // An empty clip name mutes that sound, and its counter stays put.
    if (clip.empty()) return;
    AudioSource* s = soundObject(engine()).getComponents<AudioSource>()[static_cast<size_t>(which)];
    s->clip = clip;
    s->volume = volume;
    s->play();
    ++played_[which];
}

void UiSounds::controlPressed(Engine& engine) {
    if (UiSounds* s = currentOf(engine)) s->playSound(0);
}

bool UiSounds::isWindow(const Panel& panel) const {
    const SceneObject& o = panel.object();
    const SceneObject* parent = o.parent();
    if (!parent || !parent->getComponent<Canvas>()) return false;
    const UiRect* r = o.getComponent<UiRect>();
    if (!r) return true;   // fills its canvas
    bool stretchedX = r->anchorMax.x > r->anchorMin.x, stretchedY = r->anchorMax.y > r->anchorMin.y;
    // Each axis passes by stretching or by size: with the default panelSize of 240 by 140, an
    // unstretched 300 by 100 panel passes in width, fails in height and is no window.
    return (stretchedX || r->size.x >= panelSize.x) && (stretchedY || r->size.y >= panelSize.y);
}

void UiSounds::panelShown(Panel& panel, bool shown) {
    if (!panel.attached() || panel.object().isDestroyed()) return;   // a scene ending, or the panel going
    if (panel.object().getComponent<Popup>()) return;                  // its popup speaks for it
    Engine& engine = panel.engine();
    UiSounds* s = currentOf(engine);
    // The starting frame itself is silent too: started in frame 10, the first sound can come in
    // frame 11.
    if (!s || engine.frameCount() <= s->quietUntilFrame_) return;
    if (s->isWindow(panel)) s->playSound(shown ? 1 : 2);
}

void UiSounds::popupShown(Popup& popup, bool shown) {
    if (!popup.attached() || popup.object().isDestroyed()) return;
    Engine& engine = popup.engine();
    UiSounds* s = currentOf(engine);
    if (!s || engine.frameCount() <= s->quietUntilFrame_) return;
    s->playSound(shown ? 1 : 2);
}

void UiSounds::registerType(TypeRegistration<UiSounds>& type) {
    type.field("press", &UiSounds::press)
        .field("open", &UiSounds::open)
        .field("close", &UiSounds::close)
        .field("volume", &UiSounds::volume)
        .field("panelSize", &UiSounds::panelSize)
        .property("pressesPlayed", &UiSounds::pressesPlayed)
        .property("opensPlayed", &UiSounds::opensPlayed)
        .property("closesPlayed", &UiSounds::closesPlayed);
}

}  // namespace cm
