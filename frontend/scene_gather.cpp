/*
 * Walks the engine's objects once per call and sorts their enabled components into lists of plain
 * pointers by kind. The kind of a class is found by a chain of casts the first time one turns up
 * and remembered by class afterwards, across calls. The lists are emptied first, so they describe
 * only the latest walk; cameras and canvases are then put in order.
 */
#include "frontend/scene_gather.h"

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace cm {

SceneGather::Kind SceneGather::kindOf(const Component& c) {
    // Taken through a reference, typeid gives the object's actual class, so one answer serves
    // every component of that class.
    const std::type_info* t = &typeid(c);
    auto it = kinds_.find(t);
    if (it != kinds_.end()) return it->second;
    Kind k = None;
    if (dynamic_cast<const Camera*>(&c)) k = KCamera;
    else if (dynamic_cast<const MeshRenderer*>(&c)) k = KMesh;
    else if (dynamic_cast<const Light*>(&c)) k = KLight;
    else if (dynamic_cast<const Environment*>(&c)) k = KEnvironment;
    else if (dynamic_cast<const ParticleEffect*>(&c)) k = KParticles;
    else if (dynamic_cast<const AudioSource*>(&c)) k = KAudio;
    else if (dynamic_cast<const Canvas*>(&c)) k = KCanvas;
    // None is remembered too, so classes that match nothing skip the casts next time.
    kinds_.emplace(t, k);
    return k;
}

void SceneGather::collect(Engine& engine) {
    cameras.clear();
    renderers.clear();
    lights.clear();
    environment = nullptr;
    particles.clear();
    audioSources.clear();
    canvases.clear();
    engine.forEachObject([this](SceneObject& o) {
        if (o.components().empty() || !o.activeInHierarchy()) return;
        for (const auto& cp : o.components()) {
            Component& c = *cp;
            if (!c.enabled()) continue;
            switch (kindOf(c)) {
                // The static casts rely on kindOf having proved the type by dynamic_cast.
                case KCamera: cameras.push_back(static_cast<Camera*>(&c)); break;
                case KMesh: renderers.push_back(static_cast<MeshRenderer*>(&c)); break;
                case KLight: lights.push_back(static_cast<Light*>(&c)); break;
                case KEnvironment:
                    // The first enabled environment in walk order wins; later ones are ignored.
                    if (!environment) environment = static_cast<Environment*>(&c);
                    break;
                case KParticles: particles.push_back(static_cast<ParticleEffect*>(&c)); break;
                case KAudio: audioSources.push_back(static_cast<AudioSource*>(&c)); break;
                case KCanvas: canvases.push_back(static_cast<Canvas*>(&c)); break;
                case None: break;
            }
        }
    });
    // Few of each: insertion sorts keep scene order on ties and allocate nothing.
    for (size_t i = 1; i < cameras.size(); ++i)
        for (size_t j = i; j > 0 && cameras[j - 1]->depth > cameras[j]->depth; --j) std::swap(cameras[j - 1], cameras[j]);
    for (size_t i = 1; i < canvases.size(); ++i)
        for (size_t j = i; j > 0 && canvases[j - 1]->order > canvases[j]->order; --j) std::swap(canvases[j - 1], canvases[j]);
}

}  // namespace cm
