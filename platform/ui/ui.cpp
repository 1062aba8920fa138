/*
 * Publishes the UI components' fields to the type registry and holds what little behaviour they
 * have here. A Panel reports being switched on and off to UiSounds, which decides whether that is
 * heard; a Control counts a press, sounds it and runs its list of calls. registerUiTypes adds
 * these types, with Popup, UiSounds and TouchStick, to the registry under their names.
 */
#include "platform/ui/ui.h"

#include "platform/core/engine.h"
#include "platform/ui/popups.h"
#include "platform/ui/touch_stick.h"
#include "platform/ui/ui_sounds.h"

namespace cm {

void Canvas::registerType(TypeRegistration<Canvas>& type) {
    type.field("referenceWidth", &Canvas::referenceWidth)
        .field("referenceHeight", &Canvas::referenceHeight)
        .field("order", &Canvas::order)
        .field("safeArea", &Canvas::safeArea);
}

void UiRect::registerType(TypeRegistration<UiRect>& type) {
    type.field("anchorMin", &UiRect::anchorMin)
        .field("anchorMax", &UiRect::anchorMax)
        .field("pivot", &UiRect::pivot)
        .field("offset", &UiRect::offset)
        .field("size", &UiRect::size);
}

void Panel::registerType(TypeRegistration<Panel>& type) {
    type.field("color", &Panel::color)
        .field("image", &Panel::image)
        .field("shape", &Panel::shape)
        .field("sweep", &Panel::sweep)
        .field("border", &Panel::border);
}

// Passes on every switch of the component, small panels included; UiSounds::panelShown filters out
// what is no window.
void Panel::onEnabled() { UiSounds::panelShown(*this, true); }
void Panel::onDisabled() { UiSounds::panelShown(*this, false); }

void TextLabel::registerType(TypeRegistration<TextLabel>& type) {
    type.field("text", &TextLabel::text)
        .field("fontSize", &TextLabel::fontSize)
        .field("color", &TextLabel::color)
        .field("align", &TextLabel::align);
}

void Control::onPointerPress() {
    if (!interactable) return;
    // Counted and sounded before the calls run, because a call may destroy this control or load
    // another scene.
    ++presses_;
    UiSounds::controlPressed(engine());
    // Copy: a call may destroy this control or load a scene.
    auto calls = onPress;
    for (const auto& call : calls) runOperationCall(engine(), call);
}

// interactable is tested again here, so a control switched off between press and release runs its
// onPress calls but not its onRelease ones.
void Control::onPointerRelease() {
    if (!interactable || onRelease.empty()) return;
    // Copied for the same reason as in onPointerPress.
    auto calls = onRelease;
    for (const auto& call : calls) runOperationCall(engine(), call);
}

void Control::registerType(TypeRegistration<Control>& type) {
    type.field("onPress", &Control::onPress)
        .field("onRelease", &Control::onRelease)
        .field("label", &Control::label)
        .field("key", &Control::key)
        .field("color", &Control::color)
        .field("interactable", &Control::interactable)
        .field("image", &Control::image)
        .field("skin", &Control::skin)
        .field("closesOnEscape", &Control::closesOnEscape)
        .property("presses", &Control::presses);
}

void registerUiTypes(TypeRegistry& types) {
    types.add<Canvas>("Canvas");
    types.add<UiRect>("UiRect");
    types.add<Panel>("Panel");
    types.add<TextLabel>("TextLabel");
    types.add<Control>("Control");
    types.add<Popup>("Popup");
    types.add<UiSounds>("UiSounds");
    types.add<TouchStick>("TouchStick");
}

}  // namespace cm
