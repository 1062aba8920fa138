#pragma once
// The forward renderer. Every frame it places each mesh renderer of the scene once (built-in
// meshes and the primitives of models, skinned ones with their joint palettes), then every
// enabled camera in order of depth draws: the sky (sky_pass.cpp), the sun's shadow map fitted to
// the part of the view within the preset's shadow range (shadow_pass.cpp), the opaque meshes
// culled to the view and drawn one instanced call per mesh and material (opaque_pass.cpp), the
// translucent ones from far to near (translucent_pass.cpp) and the particles (particle_pass.cpp).
// The scene is drawn into an offscreen target at the preset's resolution scale and then
// stretched onto the window.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/gpu_meshes.h"
#include "frontend/gpu_textures.h"
#include "frontend/meshes.h"
#include "frontend/occlusion.h"
#include "frontend/view_math.h"
#include "frontend/world_poses.h"

namespace cm {

class Engine;
class Camera;
class MeshRenderer;
class ParticleEffect;
struct ModelPrimitive;
struct SceneGather;

struct RenderStats {
    int cameras = 0;
    int instances = 0;    // drawn, summed over cameras and the shadow map
    int drawCalls = 0;
    int triangles = 0;
    int culled = 0;       // renderers left out of a camera's view (frustum or draw distance)
    int placed = 0;       // renderers placed this frame (primitives of models count one each)
    int particles = 0;
    int shadowRedraws = 0;  // static shadow maps drawn again this frame
    int shadowMovers = 0;   // moving casters drawn into the shadow maps this frame
    int occluded = 0;       // renderers inside a view but hidden behind its nearest buildings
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
    // Leave out what the nearest buildings hide (on by default; off to compare).
    bool occlusionCulling = true;
    GpuTextures& textures() { return textures_; }

private:
    struct Instance {            // per-instance vertex data, 60 bytes
        float rotation[4];       // quaternion
        float position[3];
        float pattern;           // 1: the ground's grid; skinned: where its palette starts in the bound window
        float scale[3];
        float color[4];
    };
    // One mesh with one material: what an instanced draw draws.
    struct Batch {
        const GpuMesh* mesh = nullptr;
        unsigned texture = 0;    // 0: none (the untextured shader variant)
        Vec3 emissive;
        float alphaCutoff = 0;
        bool doubleSided = false;
        float textureOffset[2] = {0, 0};
        bool pattern = false;    // the ground's grid
        const ModelPrimitive* primitive = nullptr;   // a model's triangles, or
        int builtIn = -1;                            // a built-in mesh (MeshKind)
    };
    // A renderer's primitive placed in the world once per frame; passes pick from these.
    struct DrawItem {
        Instance data;
        const MeshRenderer* renderer;
        Vec3 centre;
        float radius;
        float bottom;            // the lowest height it reaches
        uint32_t batch;
        int jointBase;           // its first joint matrix in palettes_; -1: not skinned
        int jointCount;
        bool translucent;
        bool castShadows;
    };
    struct SortedItem {
        uint64_t key;            // opaque: batch and skin; translucent: distance, far first
        uint32_t item;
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
            fogColor = -1, fog = -1, shadows = -1, shadowMap = -1, pointCount = -1,
            pointPosRange = -1, pointColor = -1, skyTop = -1, skyHorizon = -1, invViewProj = -1,
            cameraRight = -1, cameraUp = -1, cameraForward = -1, shadowNormalOffset = -1, texture = -1,
            alphaCutoff = -1, emissive = -1, textureOffset = -1;
        uint64_t pass = 0;   // the pass whose view uniforms it holds
    };
    // What one camera sees this frame.
    struct View {
        Vec3 eye, forward, right, up;
        Mat4 viewProj;
        float nearPlane, farPlane, fov, aspect;
    };

    bool buildPrograms(std::string& error);
    void ensureSceneTarget(int width, int height, int samples);
    // The sun's shadow map of one camera (shadow_pass.cpp): the casters that stand still drawn
    // once into `staticMap` while the box and they stay put; `map`, which the view reads, is a copy
    // of it with the casters that move drawn over it.
    struct ShadowMap {
        unsigned fbo = 0, texture = 0;
        unsigned staticFbo = 0, staticTexture = 0;
        int size = 0;
        bool boxValid = false;
        Vec3 sunDirection;
        float radius = 0;                          // half the box's side, world units
        float centreX = 0, centreY = 0, depth = 0;   // the box's middle in the sun's view
        float texelWorld = 0.1f;
        Mat4 lightViewProj;
        bool staticDrawn = false;
        uint64_t staticSignature = 0;              // of the static casters drawn into it
        bool holdsMovers = false;                  // `map` has moving casters over the static ones
        uint64_t lastUsed = 0;
    };
    struct CasterHistory {
        float pose[11];          // the instance's rotation, position, pattern and scale
        uint64_t stillSince = 0, lastSeen = 0;
        bool settled = false;         // counted as standing still from the start
        uint64_t settleFrames = 60;   // how long it must keep still to count as standing still
    };
    ShadowMap& shadowMapFor(const Camera& camera, int baseSize);
    bool isMovingCaster(const DrawItem& d, const float*& stillPose);
    bool shadowMayBeSeen(const DrawItem& d, const View& view, const Frustum& viewFrustum, float shadowDistance) const;
    void releaseShadowMaps();
    void gatherLighting(const SceneGather& scene, float drawDistance);
    void gatherPointLights(const SceneGather& scene, Vec3 eye, float drawDistance);
    void placeInstances(const SceneGather& scene);
    void placeRenderer(const MeshRenderer& r);
    int skinPalette(const MeshRenderer& r, int& jointCount);
    uint32_t batchFor(const void* key, const Batch& make);
    void uploadSkinPalettes();
    void simulateParticles(Engine& engine, const SceneGather& scene);
    float random01();
    void drawCamera(const Camera& camera, const SceneGather& scene, int width, int height, float drawDistance,
                    float shadowDistance, bool shadows, int shadowMapSize);

    // The items `visible_` one view sees (view_culling.cpp).
    void cullToView(const View& view);
    void drawOccluder(const DrawItem& d);
    // The passes, one file each.
    void drawSky(const Camera& camera, const View& view);
    Mat4 drawShadowMap(const Camera& camera, const View& view, float shadowDistance, int mapSize);
    void drawOpaque(const View& view, const Mat4& lightViewProj, bool shadows);
    void drawTranslucent(const View& view, const Mat4& lightViewProj, bool shadows);
    void drawParticles(const View& view);

    // Draws sorted items, one instanced call per run of one batch (skinned items one by one).
    // `beginPass` first says what view the programs draw for.
    void beginPass(const View* view, const Mat4& viewProj, const Mat4& lightViewProj, bool shadows, bool depthOnly);
    void drawSorted(const std::vector<SortedItem>& sorted);
    Program& programFor(bool skinned, const Batch& batch);
    // Opaque items sorted by mesh and material, the nearest batch first and near to far in it,
    // so that the depth test spares hidden fragments.
    void sortNearFirst(Vec3 eye);
    void uploadInstances(const Instance* data, size_t count);
    void bindInstances(size_t firstInstance);
    void setLightingUniforms(const Program& p, Vec3 eye, const Mat4& lightViewProj, bool shadows);
    void warnOnce(const std::string& key, const std::string& message);
    std::vector<std::string> warned_;
    Engine* engine_ = nullptr;

    bool gles_ = true;
    bool ready_ = false;
    // By variant: 1 skinned, 2 alpha mask, 4 shadows, 8 textured, 16 the ground's grid (alone or
    // with shadows), 32 skinned with one joint a vertex.
    static constexpr int kSkinned = 1, kAlphaMask = 2, kShadows = 4, kTextured = 8, kPattern = 16, kRigid = 32;
    Program lit_[64];
    Program depth_[3];   // 1 skinned, 2 skinned with one joint a vertex
    Program sky_, particle_;
    struct PassContext {
        const View* view = nullptr;
        Mat4 viewProj, lightViewProj;
        bool shadows = false, depthOnly = false;
        uint64_t serial = 0;
    } pass_;
    std::vector<float> batchNear_;
    std::vector<uint32_t> batchRank_;
    GpuMeshes meshes_;
    GpuTextures textures_;
    unsigned instanceBuffer_ = 0;
    size_t instanceCapacity_ = 0;
    unsigned jointBuffer_ = 0;
    size_t jointCapacity_ = 0;     // bytes
    // Skinned items are drawn many to a call: a call binds a window of the joint matrices, which
    // starts at a multiple of `jointAlign_` and holds `jointWindow_` of them, and each instance
    // says where its own palette starts in it.
    int jointAlign_ = 4;
    int jointWindow_ = 256;
    struct DrawRun {
        size_t first, count;
        int windowStart;
    };
    std::vector<DrawRun> runs_;
    static constexpr int kDrawsPerFlush = 24;
    int drawsSinceFlush_ = 0;
    unsigned emptyVao_ = 0;
    unsigned quadVao_ = 0, quadVbo_ = 0, particleBuffer_ = 0;
    size_t particleCapacity_ = 0;

    unsigned sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0;
    unsigned resolveFbo_ = 0, resolveColor_ = 0;   // a multisampled scene is resolved here first
    int sceneWidth_ = 0, sceneHeight_ = 0, sceneSamples_ = -1;
    unsigned targetFbo_ = 0;         // where the cameras draw this frame
    bool directToWindow_ = false;
    bool windowHasDepth_ = false;
    int maxSamples_ = 0;
    std::unordered_map<const Camera*, ShadowMap> shadowMaps_;
    const ShadowMap* currentShadow_ = nullptr;   // the one the camera being drawn reads
    std::unordered_map<const MeshRenderer*, CasterHistory> casters_;
    std::vector<SortedItem> movers_;
    float shadowTexelWorld_ = 0.1f;
    uint64_t frame_ = 0;
    uint64_t sceneStartFrame_ = 0;   // the frame the scene now shown was first drawn
    int scenesLoaded_ = 0;

    Lighting lighting_;
    // Reused every frame.
    std::vector<Batch> batches_;
    std::unordered_map<const void*, uint32_t> batchIndex_;   // built-in meshes' batches
    // What a model primitive draws with, looked up once per primitive and frame.
    struct PrimitiveDraw {
        GpuMesh* mesh = nullptr;
        const void* image = nullptr;   // the picture `texture` was made from
        unsigned texture = 0;
        uint32_t batch = 0;
        uint64_t batchFrame = 0;       // the frame `batch` belongs to
    };
    std::unordered_map<const ModelPrimitive*, PrimitiveDraw> primitiveDraws_;
    std::vector<DrawItem> items_;
    std::vector<SortedItem> sorted_;
    std::vector<uint32_t> visible_;
    std::vector<std::pair<float, uint32_t>> occluders_;   // screen share, item
    OcclusionBuffer occlusion_;
    bool occlusionReady_ = false;   // occlusion_ holds the view being drawn
    float lowestPoint_ = 0;         // the bottom of the lowest thing placed (and never above 0)
    // How low a mesh placed with rotation `q` and scale `s` about `centre` reaches.
    static float bottomOf(const GpuMesh& g, Vec3 centre, const Quat& q, Vec3 s);
    std::vector<MeshData> builtInData_;   // the built-in meshes' triangles, for occluders
    std::vector<Instance> upload_;
    std::vector<float> palettes_;   // joint matrices (16 floats), one skin's after another
    std::unordered_map<const MeshRenderer*, int> paletteOf_;   // where each skin's begin
    WorldPoses poses_;
    std::vector<float> particleData_;
    std::unordered_map<const ParticleEffect*, Emitter> emitters_;
    uint32_t rng_ = 0x9e3779b9u;
    RenderStats stats_;
};

}  // namespace cm
