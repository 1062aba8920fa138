#pragma once
// The forward renderer: every enabled camera in order of depth draws the sky, the scene's
// built-in meshes (opaque first, then translucent ones from far to near) and the particle
// billboards, lit by one directional light (with a shadow map where the quality preset allows),
// a few point lights, ambient light and distance fog. The scene is drawn into an offscreen
// target at the preset's resolution scale and then stretched onto the window.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/meshes.h"
#include "frontend/view_math.h"

namespace cm {

class Engine;
class Camera;
class ParticleEffect;
struct SceneGather;

struct RenderStats {
    int cameras = 0;
    int instances = 0;
    int drawCalls = 0;
    int particles = 0;
};

class Renderer {
public:
    Renderer() = default;
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Needs a current GL context; `gles` picks the shader dialect. Returns false with `error`.
    bool init(bool gles, std::string& error);
    void shutdown();

    // Draws the gathered scene into the window's framebuffer 0, `width` x `height` pixels.
    void render(Engine& engine, const SceneGather& scene, int width, int height);

    const RenderStats& stats() const { return stats_; }

private:
    struct Instance {            // per-instance vertex data, 60 bytes
        float rotation[4];       // quaternion
        float position[3];
        float pattern;           // 1: the ground's grid
        float scale[3];
        float color[4];
    };
    struct SortedInstance {
        float distance;
        MeshKind mesh;
        Instance data;
    };
    // A renderer placed in the world once per frame; cameras and the shadow pass pick from these.
    struct WorldInstance {
        Instance data;
        Vec3 centre;
        float radius;
        MeshKind mesh;
        bool translucent;
        bool castShadows;
    };
    struct Particle {
        Vec3 position, velocity;
        float age, life;
    };
    struct Emitter {
        uint64_t objectId = 0;
        int plays = 0;
        float emitAccumulator = 0;
        float burstLeft = 0;     // seconds of emission left for a one-shot effect
        bool seen = false;
        std::vector<Particle> particles;
    };
    struct Lighting {
        Vec3 sunDirection{-0.35f, -0.85f, -0.4f};
        Vec3 sunColor{1, 0.97f, 0.9f};
        Vec3 ambient{0.35f, 0.38f, 0.42f};
        Vec3 sky{0.53f, 0.74f, 0.92f}, fog{0.7f, 0.78f, 0.86f};
        float fogStart = 150, fogEnd = 900;
        bool hasEnvironment = false;
        int pointCount = 0;
        float pointPosRange[4][4];
        float pointColor[4][3];
    };
    struct Program {
        unsigned id = 0;
        int viewProj = -1, lightViewProj = -1, sunDir = -1, sunColor = -1, ambient = -1, cameraPos = -1,
            fogColor = -1, fog = -1, shadows = -1, shadowMap = -1, shadowTexel = -1, pointCount = -1,
            pointPosRange = -1, pointColor = -1, skyTop = -1, skyHorizon = -1, invViewProj = -1,
            cameraRight = -1, cameraUp = -1, cameraForward = -1, shadowNormalOffset = -1;
    };

    bool buildPrograms(std::string& error);
    void buildMeshes();
    void ensureSceneTarget(int width, int height, int samples);
    void ensureShadowMap(int size);
    void gatherLighting(const SceneGather& scene, float drawDistance);
    void placeInstances(const SceneGather& scene);
    void simulateParticles(Engine& engine, const SceneGather& scene);
    float random01();
    void drawCamera(const Camera& camera, const SceneGather& scene, int width, int height, float drawDistance,
                    bool shadows);
    Mat4 drawShadowMap(Vec3 eye, Vec3 forward, float drawDistance);
    void uploadInstances(const Instance* data, size_t count);
    void drawBatch(MeshKind mesh, size_t firstInstance, size_t count);
    void setLightingUniforms(const Program& p, Vec3 eye, const Mat4& lightViewProj, bool shadows);
    void warnUnknownMesh(Engine& engine, const std::string& name);
    std::vector<std::string> warnedMeshes_;
    Engine* engine_ = nullptr;

    bool gles_ = true;
    bool ready_ = false;
    Program lit_, depth_, sky_, particle_;
    unsigned meshVao_[static_cast<int>(MeshKind::Count)] = {};
    unsigned meshVbo_[static_cast<int>(MeshKind::Count)] = {};
    unsigned meshIbo_[static_cast<int>(MeshKind::Count)] = {};
    int meshIndexCount_[static_cast<int>(MeshKind::Count)] = {};
    unsigned instanceBuffer_ = 0;
    size_t instanceCapacity_ = 0;
    unsigned emptyVao_ = 0;
    unsigned quadVao_ = 0, quadVbo_ = 0, particleBuffer_ = 0;
    size_t particleCapacity_ = 0;

    unsigned sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0;
    unsigned resolveFbo_ = 0, resolveColor_ = 0;   // a multisampled scene is resolved here first
    int sceneWidth_ = 0, sceneHeight_ = 0, sceneSamples_ = -1;
    int maxSamples_ = 0;
    unsigned shadowFbo_ = 0, shadowTexture_ = 0;
    int shadowSize_ = 0;

    Lighting lighting_;
    // Reused every frame.
    std::vector<Instance> instances_[static_cast<int>(MeshKind::Count)];
    std::vector<Instance> batch_;
    std::vector<WorldInstance> world_;
    size_t batchOffset_[static_cast<int>(MeshKind::Count)] = {};
    float shadowHalfSize_ = 50;
    std::vector<SortedInstance> translucent_;
    std::vector<float> particleData_;
    std::unordered_map<const ParticleEffect*, Emitter> emitters_;
    uint32_t rng_ = 0x9e3779b9u;
    RenderStats stats_;
};

}  // namespace cm
