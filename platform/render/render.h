#pragma once
// What the world looks like, as data: cameras, mesh renderers, lights, the sky and particle
// effects. The front end draws them; headless runs ignore them.

#include <string>

#include "platform/core/component.h"

namespace cm {

// Cameras draw in order of depth, lowest first; a disabled camera draws nothing.
class Camera : public Component {
public:
    float fieldOfView = 60;   // vertical, degrees
    float nearPlane = 0.3f;
    float farPlane = 2000;
    float depth = 0;
    bool clearSky = true;      // false: draw over what earlier cameras drew
    Color background{0.53f, 0.74f, 0.92f, 1};

    static void registerType(TypeRegistration<Camera>& type);
};

// A built-in mesh in one colour. `mesh` is "box", "sphere", "cylinder", "capsule", "plane" or
// "ground"; `size` scales the unit mesh before the object's own scale.
class MeshRenderer : public Component {
public:
    std::string mesh = "box";
    Vec3 size{1, 1, 1};
    Vec3 offset{0, 0, 0};
    Color color{0.8f, 0.8f, 0.8f, 1};
    bool castShadows = true;

    static void registerType(TypeRegistration<MeshRenderer>& type);
};

class Light : public Component {
public:
    std::string kind = "directional";   // "directional" or "point"
    Color color{1, 0.97f, 0.9f, 1};
    float intensity = 1;
    float range = 10;                    // point lights

    static void registerType(TypeRegistration<Light>& type);
};

// Sky colour, ambient light and distance fog of the scene.
class Environment : public Component {
public:
    Color sky{0.53f, 0.74f, 0.92f, 1};
    Color ambient{0.35f, 0.38f, 0.42f, 1};
    Color fog{0.7f, 0.78f, 0.86f, 1};
    float fogStart = 150;
    float fogEnd = 900;

    static void registerType(TypeRegistration<Environment>& type);
};

// A burst or stream of billboards (splashes, sparks, smoke).
class ParticleEffect : public Component {
public:
    Color color{1, 1, 1, 0.8f};
    float rate = 20;        // particles per second while playing
    float lifetime = 1;
    float speed = 2;
    float particleSize = 0.3f;
    bool playOnStart = false;
    bool loop = true;

    void onStart() override { if (playOnStart) play(); }
    void play() { playing_ = true; ++plays_; }
    void stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    int plays() const { return plays_; }

    static void registerType(TypeRegistration<ParticleEffect>& type);

private:
    bool playing_ = false;
    int plays_ = 0;
};

// Turns its object steadily about its own up axis (pickups, signs).
class Spin : public Component {
public:
    float degreesPerSecond = 90;
    void onEveryFrame() override;
    static void registerType(TypeRegistration<Spin>& type);
};

// The graphics quality presets, by index; the front end applies the one in Engine::qualityLevel.
struct QualityPreset {
    const char* name;
    float resolutionScale;
    bool shadows;
    float drawDistance;
};
const QualityPreset& qualityPreset(int index);
int qualityPresetCount();

void registerRenderTypes(TypeRegistry& types);

}  // namespace cm
