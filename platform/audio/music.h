#pragma once
// Music that goes on across scene loads. Each scene names its tune with a SceneMusic; the one
// music player (an object kept across loads, made when first needed) plays it on the music
// volume, looping. A scene whose tune is the one already playing lets it play on (the menu's tune
// goes on through the loading screen); another tune fades the old one out and starts from its
// beginning; an empty tune fades to silence. Fades run in real time, so a paused game fades too
// (the pause panel's global volume still silences it).

#include <string>

#include "platform/core/component.h"

namespace cm {

class AudioSource;

class SceneMusic : public Component {
public:
    std::string clip;          // the scene's tune: a clip of content/sounds ("" for none)
    float volume = 0.6f;
    float fadeSeconds = 0.8f;  // out with the old tune, and in with this one

    void onStart() override;

    static void registerType(TypeRegistration<SceneMusic>& type);
};

class MusicPlayer : public Component {
public:
    void onEveryFrame() override;

    // Asks for a tune (see SceneMusic).
    void request(const std::string& clip, float volume, float fadeSeconds);
    // The tune playing or fading in ("" for none).
    const std::string& playing() const;
    const std::string& wanted() const { return wanted_; }
    float level() const { return level_; }

    // The one player, made (and kept across loads) on first use.
    static MusicPlayer& of(Engine& engine);

    static void registerType(TypeRegistration<MusicPlayer>& type);

private:
    AudioSource& source();

    std::string wanted_;
    float wantedVolume_ = 0.6f, fadeSeconds_ = 0.8f;
    float level_ = 0;   // 0..1 of the wanted volume
};

}  // namespace cm
