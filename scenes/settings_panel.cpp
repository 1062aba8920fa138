/*
 * Shows the current settings and changes them from the panel's controls. The controls write only
 * values, and onEveryFrame() rebuilds the texts from them, so a change needs no refresh call.
 * Quality and volumes are read from the engine, window size and full screen from the
 * PlayerSettingsFile service. Without that service the texts stay as they are and the window
 * controls do nothing, while the volume controls still work.
 */
#include "scenes/settings_panel.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/storage/player_settings.h"

namespace game {

namespace {

struct WindowSize {
    int width, height;
};
// The sizes the window button goes through, in turn.
constexpr WindowSize kWindowSizes[] = {{800, 600}, {1024, 768}, {1280, 720}, {1600, 900}, {1920, 1080}};

// A volume a tenth up or down, kept on the tenths and within 0..1.
float stepped(float v, int tenths) { return std::clamp(std::round(v * 10 + static_cast<float>(tenths)) / 10, 0.0f, 1.0f); }

// Rounds to the nearest whole percent instead of cutting off: 0.456 gives "46%", not "45%".
std::string percent(float v) { return std::to_string(static_cast<int>(std::lround(v * 100))) + "%"; }

}  // namespace

// Looked up on each call and may be null, so callers test the result first.
cm::PlayerSettingsFile* SettingsPanel::settings() const { return engine().services.get<cm::PlayerSettingsFile>(); }

void SettingsPanel::onEveryFrame() {
    cm::PlayerSettingsFile* file = settings();
    if (!file) return;
    const cm::PlayerSettings& s = file->values;
    if (auto* t = quality.get()) t->text = std::string("Graphics: ") + cm::qualityPreset(engine().qualityLevel).name;
    const cm::Engine::SoundLevels& levels = engine().soundLevels;
    // Each reference is tested on its own, so a panel can leave out some of its texts.
    if (auto* t = master.get()) t->text = percent(levels.master);
    if (auto* t = music.get()) t->text = percent(levels.music);
    if (auto* t = effects.get()) t->text = percent(levels.effects);
    if (auto* c = fullScreen.get()) c->label = std::string("Full screen: ") + (s.fullScreen ? "on" : "off");
    if (auto* c = windowSize.get())
        c->label = "Window " + std::to_string(s.windowWidth) + " x " + std::to_string(s.windowHeight);
    if (auto* t = savedIn.get()) t->text = file->inMemory() ? "Settings kept for this run only" : "Saved in " + file->path();
}

// The volumes in force are the engine's; the settings file follows them.
void SettingsPanel::MasterUp() { engine().soundLevels.master = stepped(engine().soundLevels.master, 1); }
// Rounding comes after the step: 0.75 becomes 7.5 - 1 = 6.5, rounds to 7 and gives 0.7. At 0 the
// result -0.1 is clamped back to 0.
void SettingsPanel::MasterDown() { engine().soundLevels.master = stepped(engine().soundLevels.master, -1); }
void SettingsPanel::MusicUp() { engine().soundLevels.music = stepped(engine().soundLevels.music, 1); }
void SettingsPanel::MusicDown() { engine().soundLevels.music = stepped(engine().soundLevels.music, -1); }
void SettingsPanel::EffectsUp() { engine().soundLevels.effects = stepped(engine().soundLevels.effects, 1); }
void SettingsPanel::EffectsDown() { engine().soundLevels.effects = stepped(engine().soundLevels.effects, -1); }
// Flips the stored value only; nothing here touches the window itself.
void SettingsPanel::ToggleFullScreen() { if (auto* f = settings()) f->values.fullScreen = !f->values.fullScreen; }

void SettingsPanel::NextWindowSize() {
    cm::PlayerSettingsFile* f = settings();
    if (!f) return;
    // The next size up from the one in force (one not in the list goes to the first).
    size_t next = 0;
    // Width and height must both match. 1280 x 720 at index 2 leads to index 3, 1600 x 900; the
    // last, index 4, wraps through 5 % 5 = 0 to 800 x 600.
    for (size_t i = 0; i < std::size(kWindowSizes); ++i)
        if (kWindowSizes[i].width == f->values.windowWidth && kWindowSizes[i].height == f->values.windowHeight)
            next = (i + 1) % std::size(kWindowSizes);
    f->values.windowWidth = kWindowSizes[next].width;
    f->values.windowHeight = kWindowSizes[next].height;
}

void SettingsPanel::registerType(cm::TypeRegistration<SettingsPanel>& type) {
    type.field("quality", &SettingsPanel::quality)
        .field("master", &SettingsPanel::master)
        .field("music", &SettingsPanel::music)
        .field("effects", &SettingsPanel::effects)
        .field("fullScreen", &SettingsPanel::fullScreen)
        .field("windowSize", &SettingsPanel::windowSize)
        .field("savedIn", &SettingsPanel::savedIn)
        .op("MasterUp", &SettingsPanel::MasterUp)
        .op("MasterDown", &SettingsPanel::MasterDown)
        .op("MusicUp", &SettingsPanel::MusicUp)
        .op("MusicDown", &SettingsPanel::MusicDown)
        .op("EffectsUp", &SettingsPanel::EffectsUp)
        .op("EffectsDown", &SettingsPanel::EffectsDown)
        .op("ToggleFullScreen", &SettingsPanel::ToggleFullScreen)
        .op("NextWindowSize", &SettingsPanel::NextWindowSize);
}

}  // namespace game
