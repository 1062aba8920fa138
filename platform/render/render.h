#pragma once
// What the world looks like, as data: cameras, mesh renderers, lights, the sky and particle
// effects. The front end draws them; headless runs ignore them.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/models/model.h"

namespace cm {

// Cameras draw in order of depth, lowest first; a disabled camera draws nothing.
class Camera : public Component {
public:
    float fieldOfView = 60;   // vertical, degrees
    float nearPlane = 0.3f;
    float farPlane = 2000;
    float depth = 0;
    bool clearSky = true;      // false: draw over what earlier cameras drew
    // false: the camera draws none of the world, only orders the canvases drawn through it (the
    // pause panel's camera).
    bool drawsWorld = true;
    Color background{0.53f, 0.74f, 0.92f, 1};
    // Textures of its view the camera keeps for materials that read them, as flags: 1 its depth.
    // The desktop renderer's materials read none, so it draws the same whatever they ask.
    int depthTextureMode = 0;

    void onEnabled() override;
    void onDisabled() override;
    static void registerType(TypeRegistration<Camera>& type);
};

// The cameras that are on (enabled, their objects active), in the order they came on. Kept as
// cameras switch on and off, so what looks through every camera each frame does not walk the scene.
const std::vector<Camera*>& enabledCameras(Engine& engine);

// The camera the world is seen through: the enabled camera of an active object tagged
// "MainCamera", else the enabled one drawn first (lowest depth, scene order on ties); null when
// there is none. It walks the scene: look it up once, not every frame.
Camera* mainCamera(Engine& engine);

// A mesh in one colour: a built-in one, or one mesh of a model. `mesh` is "box", "sphere",
// "cylinder", "capsule", "plane" or "ground"; `size` scales the unit mesh before the object's own
// scale. With `model` set it draws that model's mesh `modelMesh` instead, its materials tinted by
// `color` (a model's node renderers start white). A skinned mesh follows its `joints`.
class MeshRenderer : public Component {
public:
    std::string mesh = "box";
    Vec3 size{1, 1, 1};
    Vec3 offset{0, 0, 0};
    Color color{0.8f, 0.8f, 0.8f, 1};
    bool castShadows = true;
    std::shared_ptr<Model> model;
    std::string modelMesh;
    std::vector<Ref<SceneObject>> joints;   // the skin's joints, in the skin's order

    // The model mesh drawn, or -1 (resolved from `modelMesh` on first use).
    int meshIndex() const;
    int skinIndex = -1;      // the model's skin that `joints` follow; -1: not skinned
    void setModelMesh(std::shared_ptr<Model> m, int index);

    static void registerType(TypeRegistration<MeshRenderer>& type);

private:
    mutable int meshIndex_ = -1;
    mutable bool meshLooked_ = false;
};

// Shows a model: when the object is built its nodes become child objects (named after the nodes,
// so scene references and components reach a rotor, a wheel or a door by path), each node with a
// mesh drawing it with a MeshRenderer. A child already written in the file under a node's name is
// that node: it takes the node's transform and mesh. Clips play through an AnimationPlayer.
class ModelRenderer : public Component {
public:
    std::shared_ptr<Model> model;
    Color color{1, 1, 1, 1};     // tint given to every node renderer
    bool castShadows = true;
    std::vector<Ref<SceneObject>> nodes;   // filled when built: one object per model node

    // The object of node `index` (null when gone).
    SceneObject* node(int index) const;
    SceneObject* node(const std::string& name) const;

    // Builds the node objects below this object (done by the scene-file loader; call it when
    // adding a ModelRenderer from code). Returns an error text, empty on success.
    std::string buildNodes(const ChildMaker& make);
    std::string buildNodes();

    static void registerType(TypeRegistration<ModelRenderer>& type);

private:
    bool built_ = false;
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
    float drawDistance;     // nothing farther is drawn; fog ends there
    float shadowDistance;   // the shadow map covers the view up to this far
    bool multisample;       // 4x multisampling (smoothed edges)
};
const QualityPreset& qualityPreset(int index);
int qualityPresetCount();

// The materials a renderer (a MeshRenderer or a ModelRenderer) draws with. They are the model's,
// shared with every other renderer of that model, so a change shows on all of them (a scrolling
// water surface). A built-in mesh has none.
std::vector<ModelMaterial*> sharedMaterials(Component& renderer);

void registerRenderTypes(TypeRegistry& types);

}  // namespace cm
