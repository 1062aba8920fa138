#pragma once
// A sound the game drives: which clip, how loud, how high, looping or not. The front end mixes
// every playing source; the engine keeps a record of each play so tests can read it back.

#include <string>

#include "platform/core/component.h"

namespace cm {

class AudioSource : public Component {
public:
    std::string clip;          // a clip name from content/sounds, or a generated one ("hum", "chime", ...)
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnStart = false;
    bool playOnEnable = false; // plays every time it is enabled or its object shown (a sound zone's music)
    float spatialBlend = 0;    // 0 plain stereo, 1 full 3D falloff from the listener
    float minDistance = 1;
    float maxDistance = 500;
    bool music = false;        // on the player's music volume; otherwise on the effects volume

    void onStart() override;
    void onEnabled() override { if (playOnEnable) play(); }
    void onDisabled() override { playing_ = false; }

    void play();
    void stop();
    void pause() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    // How many times play() was called since creation.
    int playCount() const { return playCount_; }
    // Bumps on every play(); the mixer restarts the clip when it changes.
    int playSerial() const { return playCount_; }
    double lastPlayTime() const { return lastPlayTime_; }

    static void registerType(TypeRegistration<AudioSource>& type);

private:
    bool playing_ = false;
    int playCount_ = 0;
    double lastPlayTime_ = -1;
};

void registerAudioTypes(TypeRegistry& types);

}  // namespace cm
