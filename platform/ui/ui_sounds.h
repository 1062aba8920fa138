#pragma once
// The sounds of the on-screen UI: a tap for every press of a control (by pointer, finger or its
// key), and a sound for a panel opening and another for one closing. One UiSounds in a scene
// serves all of its UI. The sounds play from an object kept across scene loads, so a control
// that loads a scene is still heard.
//
// A panel is a window of the UI: a popup (Popup: the pause panel, the shop, a prompt), which
// opens when it comes to the screen (a popup waiting behind another sounds when its turn comes)
// and closes when it leaves it; or an element directly under a canvas, with a Panel, at least
// `panelSize` reference pixels each way or stretched over its canvas (the full map; not a small
// badge or the balances' strip), which opens when it comes into view and closes when it goes out
// of it, however that happens (its own object or its canvas switched). What the scene's first
// frame sets up, and a scene's end, make no sound.

#include <string>

#include "platform/core/component.h"

namespace cm {

class AudioSource;
class Panel;
class Popup;

class UiSounds : public Component {
public:
    std::string press = "ui_press";   // clips of content/sounds
    std::string open = "ui_open";
    std::string close = "ui_close";
    float volume = 0.7f;
    Vec3 panelSize{240, 140, 0};

    void onStart() override;

    // Called by the controls and panels themselves.
    static void controlPressed(Engine& engine);
    static void panelShown(Panel& panel, bool shown);
    static void popupShown(Popup& popup, bool shown);
    // Whether the element with this panel is one of the UI's windows (see above).
    bool isWindow(const Panel& panel) const;

    int pressesPlayed() const { return played_[0]; }
    int opensPlayed() const { return played_[1]; }
    int closesPlayed() const { return played_[2]; }

    static void registerType(TypeRegistration<UiSounds>& type);

private:
    void playSound(int which);

    uint64_t quietUntilFrame_ = 0;
    int played_[3] = {};
};

}  // namespace cm
