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

std::string percent(float v) { return std::to_string(static_cast<int>(std::lround(v * 100))) + "%"; }

}  // namespace

cm::PlayerSettingsFile* SettingsPanel::settings() const { return engine().services.get<cm::PlayerSettingsFile>(); }

void SettingsPanel::onEveryFrame() {
    cm::PlayerSettingsFile* file = settings();
    if (!file) return;
    const cm::PlayerSettings& s = file->values;
    if (auto* t = quality.get()) t->text = std::string("Graphics: ") + cm::qualityPreset(engine().qualityLevel).name;
    if (auto* t = master.get()) t->text = percent(s.masterVolume);
    if (auto* t = music.get()) t->text = percent(s.musicVolume);
    if (auto* t = effects.get()) t->text = percent(s.effectsVolume);
    if (auto* c = fullScreen.get()) c->label = std::string("Full screen: ") + (s.fullScreen ? "on" : "off");
    if (auto* c = windowSize.get())
        c->label = "Window " + std::to_string(s.windowWidth) + " x " + std::to_string(s.windowHeight);
    if (auto* t = savedIn.get()) t->text = file->inMemory() ? "Settings kept for this run only" : "Saved in " + file->path();
}

void SettingsPanel::MasterUp() { if (auto* f = settings()) f->values.masterVolume = stepped(f->values.masterVolume, 1); }
void SettingsPanel::MasterDown() { if (auto* f = settings()) f->values.masterVolume = stepped(f->values.masterVolume, -1); }
void SettingsPanel::MusicUp() { if (auto* f = settings()) f->values.musicVolume = stepped(f->values.musicVolume, 1); }
void SettingsPanel::MusicDown() { if (auto* f = settings()) f->values.musicVolume = stepped(f->values.musicVolume, -1); }
void SettingsPanel::EffectsUp() { if (auto* f = settings()) f->values.effectsVolume = stepped(f->values.effectsVolume, 1); }
void SettingsPanel::EffectsDown() { if (auto* f = settings()) f->values.effectsVolume = stepped(f->values.effectsVolume, -1); }
void SettingsPanel::ToggleFullScreen() { if (auto* f = settings()) f->values.fullScreen = !f->values.fullScreen; }

void SettingsPanel::NextWindowSize() {
    cm::PlayerSettingsFile* f = settings();
    if (!f) return;
    // The next size up from the one in force (one not in the list goes to the first).
    size_t next = 0;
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
