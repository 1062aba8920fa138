#include "platform/render/render.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace cm {

void Camera::registerType(TypeRegistration<Camera>& type) {
    type.field("fieldOfView", &Camera::fieldOfView)
        .field("nearPlane", &Camera::nearPlane)
        .field("farPlane", &Camera::farPlane)
        .field("depth", &Camera::depth)
        .field("clearSky", &Camera::clearSky)
        .field("background", &Camera::background);
}

void MeshRenderer::registerType(TypeRegistration<MeshRenderer>& type) {
    type.field("mesh", &MeshRenderer::mesh)
        .field("size", &MeshRenderer::size)
        .field("offset", &MeshRenderer::offset)
        .field("color", &MeshRenderer::color)
        .field("castShadows", &MeshRenderer::castShadows);
}

void Light::registerType(TypeRegistration<Light>& type) {
    type.field("kind", &Light::kind)
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("range", &Light::range);
}

void Environment::registerType(TypeRegistration<Environment>& type) {
    type.field("sky", &Environment::sky)
        .field("ambient", &Environment::ambient)
        .field("fog", &Environment::fog)
        .field("fogStart", &Environment::fogStart)
        .field("fogEnd", &Environment::fogEnd);
}

void ParticleEffect::registerType(TypeRegistration<ParticleEffect>& type) {
    type.field("color", &ParticleEffect::color)
        .field("rate", &ParticleEffect::rate)
        .field("lifetime", &ParticleEffect::lifetime)
        .field("speed", &ParticleEffect::speed)
        .field("particleSize", &ParticleEffect::particleSize)
        .field("playOnStart", &ParticleEffect::playOnStart)
        .field("loop", &ParticleEffect::loop)
        .property("plays", &ParticleEffect::plays)
        .property("playing", &ParticleEffect::isPlaying)
        .op("Play", &ParticleEffect::play)
        .op("Stop", &ParticleEffect::stop);
}

void Spin::onEveryFrame() { transform().rotate({0, degreesPerSecond * engine().deltaTime(), 0}); }

void Spin::registerType(TypeRegistration<Spin>& type) { type.field("degreesPerSecond", &Spin::degreesPerSecond); }

namespace {
constexpr QualityPreset kPresets[] = {
    {"Low", 0.6f, false, 250},
    {"Medium", 0.8f, false, 500},
    {"High", 1.0f, true, 900},
    {"Ultra", 1.0f, true, 1600},
};
}  // namespace

const QualityPreset& qualityPreset(int index) {
    int n = qualityPresetCount();
    return kPresets[std::clamp(index, 0, n - 1)];
}

int qualityPresetCount() { return static_cast<int>(sizeof kPresets / sizeof kPresets[0]); }

void registerRenderTypes(TypeRegistry& types) {
    types.add<Camera>("Camera");
    types.add<MeshRenderer>("MeshRenderer");
    types.add<Light>("Light");
    types.add<Environment>("Environment");
    types.add<ParticleEffect>("ParticleEffect");
    types.add<Spin>("Spin");
}

}  // namespace cm
