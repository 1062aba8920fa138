#pragma once
// The settings panel's own controls beside the graphics presets: master, music and effects volume
// in steps of a tenth (the engine's sound levels), full screen, and the window's size from a short
// list (the player's settings, platform/storage/player_settings.h). The settings file follows
// them as they change and gives them back at the next start; the labels show what is in force.

#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/ui/ui.h"

namespace cm {
class PlayerSettingsFile;
}

namespace game {

class SettingsPanel : public cm::Component {
public:
    cm::Ref<cm::TextLabel> quality;      // "Graphics: High"
    cm::Ref<cm::TextLabel> master;       // "80%"
    cm::Ref<cm::TextLabel> music;
    cm::Ref<cm::TextLabel> effects;
    cm::Ref<cm::Control> fullScreen;     // its label says "Full screen: on" or "off"
    cm::Ref<cm::Control> windowSize;     // its label says "Window 1280 x 720"
    cm::Ref<cm::TextLabel> savedIn;      // where the settings are kept

    void onEveryFrame() override;

    void MasterUp();
    void MasterDown();
    void MusicUp();
    void MusicDown();
    void EffectsUp();
    void EffectsDown();
    void ToggleFullScreen();
    void NextWindowSize();

    static void registerType(cm::TypeRegistration<SettingsPanel>& type);

private:
    cm::PlayerSettingsFile* settings() const;
};

}  // namespace game
