#pragma once
// Two hold-to-press controls that report while they are held: a camera test button and the
// nitro button of the driving panel. Each class's flag is shared by all its instances; nothing
// else in the game reads either flag, so the buttons do nothing beyond their log lines.
// `CommonOnScreenControl` marks the on-screen control panels and does nothing at all.

#include "platform/core/component.h"

namespace game {

class Cameratest : public cm::Component {
public:
    static inline bool ispressed = false;

    void onPointerPress() override { ispressed = true; }
    void onPointerRelease() override { ispressed = false; }
    void onEveryFrame() override {
        if (ispressed) log("Pressed");
    }
    // Bound to a control's press in a scene; the pointer event it would carry is not needed.
    void pres() { ispressed = true; }

    static void registerType(cm::TypeRegistration<Cameratest>& type) { type.op("pres", &Cameratest::pres); }
};

class pressed : public cm::Component {
public:
    static inline bool ispressed = false;

    void onPointerPress() override { ispressed = true; }
    void onPointerRelease() override { ispressed = false; }
    void onEveryFrame() override {
        if (ispressed) log("Pressed nitro");
    }
    void pres() { ispressed = true; }

    static void registerType(cm::TypeRegistration<pressed>& type) { type.op("pres", &pressed::pres); }
};

class CommonOnScreenControl : public cm::Component {};

}  // namespace game
