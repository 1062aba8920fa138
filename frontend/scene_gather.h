#pragma once
// One walk over the scene's objects per frame that sorts out what the front end draws and plays:
// cameras, mesh renderers, lights, the environment, particle effects, audio sources and canvases.
// The lists keep their storage from frame to frame.

#include <cstdint>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace cm {

class Engine;
class Component;
class Camera;
class MeshRenderer;
class Light;
class Environment;
class ParticleEffect;
class AudioSource;
class Canvas;

struct SceneGather {
    std::vector<Camera*> cameras;   // enabled, sorted by depth (scene order on ties)
    std::vector<MeshRenderer*> renderers;
    std::vector<Light*> lights;
    Environment* environment = nullptr;
    std::vector<ParticleEffect*> particles;
    std::vector<AudioSource*> audioSources;
    std::vector<Canvas*> canvases;  // sorted by order (scene order on ties)

    void collect(Engine& engine);

private:
    enum Kind : uint8_t { None, KCamera, KMesh, KLight, KEnvironment, KParticles, KAudio, KCanvas };
    Kind kindOf(const Component& c);
    // By the address of the class's type information: hashing its name (what a type_index does)
    // for every component of the scene every frame costs more than the rest of the walk.
    std::unordered_map<const std::type_info*, Kind> kinds_;
};

}  // namespace cm
