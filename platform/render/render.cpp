/*
 * Names the fields of the visual components for the type registry and holds the logic behind them;
 * nothing here draws. Cameras put themselves into a list kept per engine as they switch on and
 * off, while mainCamera() searches the scene at each call. ModelRenderer::buildNodes() turns a
 * model's node tree into scene objects and hands the nodes with a mesh to MeshRenderers, linked by
 * mesh index. sharedMaterials() then finds the materials behind either kind of renderer, and the
 * quality presets are a fixed table read by index.
 */
#include "platform/render/render.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"

namespace cm {

void Camera::registerType(TypeRegistration<Camera>& type) {
    type.field("fieldOfView", &Camera::fieldOfView)
        .field("nearPlane", &Camera::nearPlane)
        .field("farPlane", &Camera::farPlane)
        .field("depth", &Camera::depth)
        .field("clearSky", &Camera::clearSky)
        .field("drawsWorld", &Camera::drawsWorld)
        .field("background", &Camera::background)
        .field("depthTextureMode", &Camera::depthTextureMode);
}

namespace {

// Services are looked up by type, so the list gets a type of its own.
struct EnabledCameras {
    std::vector<Camera*> cameras;
};

// Makes the list on first use, so callers need no setup and each engine has its own.
EnabledCameras& enabledCameraList(Engine& engine) {
    auto* list = engine.services.get<EnabledCameras>();
    if (!list) {
        engine.services.provide(std::make_shared<EnabledCameras>());
        list = engine.services.get<EnabledCameras>();
    }
    return *list;
}

}  // namespace

// A camera leaves the list whenever it stops being on, destroyed with its object or alone
// included, so the list never holds a camera that is gone.
void Camera::onEnabled() {
    auto& list = enabledCameraList(engine()).cameras;
    // A camera already listed keeps its place and is not added twice.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Camera::onDisabled() {
    auto& list = enabledCameraList(engine()).cameras;
    // The others keep their order, and a camera that is not listed changes nothing. One switched
    // off and on again goes to the end.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<Camera*>& enabledCameras(Engine& engine) { return enabledCameraList(engine).cameras; }

Camera* mainCamera(Engine& engine) {
    Camera* first = nullptr;
    for (Camera* c : engine.findComponents<Camera>()) {
        if (!c->isActiveAndEnabled()) continue;
        // The first tagged camera wins at once, whatever its depth. Otherwise the strict
        // comparison below keeps the earlier of two equal depths: 0, -1, -1 picks the second
        // camera.
        if (c->object().tag == "MainCamera") return c;
        if (!first || c->depth < first->depth) first = c;
    }
    return first;
}

// The pointers lead into the model's own materials array, so they hold while the model lives and
// that array is not resized. Each material appears once, in order of first use: primitives using
// 2, 0, 2 give 2, 0.
std::vector<ModelMaterial*> sharedMaterials(Component& renderer) {
    std::vector<ModelMaterial*> out;
    auto add = [&](Model& m, int mesh) {
        auto take = [&](int material) {
            // Skips an index outside the array, such as -1 on a primitive with no material.
            if (material < 0 || material >= static_cast<int>(m.materials.size())) return;
            ModelMaterial* mat = &m.materials[static_cast<size_t>(material)];
            if (std::find(out.begin(), out.end(), mat) == out.end()) out.push_back(mat);
        };
        // A negative mesh asks for the whole model, which is how a ModelRenderer gets its
        // materials; a MeshRenderer gets those of its one mesh.
        if (mesh < 0) {
            for (size_t i = 0; i < m.materials.size(); ++i) take(static_cast<int>(i));
            return;
        }
        if (mesh < static_cast<int>(m.meshes.size()))
            for (const ModelPrimitive& p : m.meshes[static_cast<size_t>(mesh)].primitives) take(p.material);
    };
    if (auto* model = dynamic_cast<ModelRenderer*>(&renderer)) {
        if (model->model) add(*model->model, -1);
    } else if (auto* mesh = dynamic_cast<MeshRenderer*>(&renderer)) {
        // The index is checked here because add() would read -1 as the whole model.
        if (mesh->model && mesh->meshIndex() >= 0) add(*mesh->model, mesh->meshIndex());
    }
    return out;
}

namespace {
// What scripts read as a renderer's texture offset: its first material's (u, v as x, y).
Vec3 textureOffsetOf(const Component& renderer) {
    // The cast is needed because sharedMaterials() takes a non-const component; here the materials
    // are just read.
    auto materials = sharedMaterials(const_cast<Component&>(renderer));
    if (materials.empty()) return {};
    return {materials[0]->textureOffset[0], materials[0]->textureOffset[1], 0};
}
}  // namespace

// skinIndex is not registered, unlike joints; buildNodes() sets it from the model.
void MeshRenderer::registerType(TypeRegistration<MeshRenderer>& type) {
    type.field("mesh", &MeshRenderer::mesh)
        .field("size", &MeshRenderer::size)
        .field("offset", &MeshRenderer::offset)
        .field("color", &MeshRenderer::color)
        .field("castShadows", &MeshRenderer::castShadows)
        .field("model", &MeshRenderer::model)
        .field("modelMesh", &MeshRenderer::modelMesh)
        .field("joints", &MeshRenderer::joints)
        .property("textureOffset", [](const MeshRenderer& r) { return textureOffsetOf(r); });
}

int MeshRenderer::meshIndex() const {
    if (!model) return -1;
    // The name is looked up once and a failure is remembered too, so changing modelMesh or model
    // afterwards does not change the index; setModelMesh() does. Asking before a model is set does
    // not use up the lookup.
    if (!meshLooked_) {
        meshLooked_ = true;
        if (meshIndex_ < 0) meshIndex_ = model->meshIndex(modelMesh);
    }
    return meshIndex_;
}

// The index decides and the name follows from it, so meshes that share a name or have none still
// draw correctly. An index outside the model is kept as given, with an empty name.
void MeshRenderer::setModelMesh(std::shared_ptr<Model> m, int index) {
    model = std::move(m);
    meshIndex_ = index;
    meshLooked_ = true;
    modelMesh = model && index >= 0 && index < static_cast<int>(model->meshes.size())
                    ? model->meshes[static_cast<size_t>(index)].name : std::string();
}

SceneObject* ModelRenderer::node(int index) const {
    if (index < 0 || index >= static_cast<int>(nodes.size())) return nullptr;
    return nodes[static_cast<size_t>(index)].get();
}

SceneObject* ModelRenderer::node(const std::string& name) const {
    return model ? node(model->nodeIndex(name)) : nullptr;
}

// Builds at most once per component. The flag is set before the model is checked, so a call
// without a model also uses up the build.
std::string ModelRenderer::buildNodes(const ChildMaker& make) {
    if (built_) return {};
    built_ = true;
    if (!model) return {};
    const Model& m = *model;
    // One slot per model node, at the node's own index, which joints and node() rely on. A node
    // that no root leads to keeps an empty slot.
    nodes.assign(m.nodes.size(), Ref<SceneObject>());
    // Parents before children: walk down from the roots.
    std::vector<std::pair<int, SceneObject*>> todo;
    // Roots hang directly below this object. The list is used as a stack, so a root 0 with
    // children 1 and 2 is visited as 0, 2, 1; a child is pushed only once its parent object
    // exists.
    for (int r : m.roots) todo.push_back({r, &object()});
    while (!todo.empty()) {
        auto [index, parent] = todo.back();
        todo.pop_back();
        const ModelNode& n = m.nodes[static_cast<size_t>(index)];
        SceneObject& o = make(*parent, n.name);
        // Set on adopted objects as well, so the model's transform replaces the one they had.
        o.transform().setLocalPosition(n.translation);
        o.transform().setLocalRotation(n.rotation);
        o.transform().setLocalScale(n.scale);
        nodes[static_cast<size_t>(index)].reset(&o);
        for (int c : n.children) todo.push_back({c, &o});
    }
    // A second pass, because a skin may name any node as a joint and their objects must exist by
    // then.
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const ModelNode& n = m.nodes[i];
        SceneObject* o = nodes[i].get();
        if (n.mesh < 0 || !o) continue;
        // A MeshRenderer already showing this model is taken over with its other settings;
        // renderers of other meshes on the same object are left alone.
        MeshRenderer* r = nullptr;
        for (MeshRenderer* existing : o->getComponents<MeshRenderer>())
            if (existing->model == model) r = existing;
        if (!r) r = &o->addComponent<MeshRenderer>();
        r->setModelMesh(model, n.mesh);
        // Copied at build time: a later change to this component's colour or shadows does not
        // reach the nodes.
        r->color = color;
        r->castShadows = castShadows;
        if (n.skin >= 0) {
            r->skinIndex = n.skin;
            // Cleared first, as an adopted renderer may already hold joints. The skin's order is
            // kept, because the skin refers to its joints by position.
            r->joints.clear();
            for (int j : m.skins[static_cast<size_t>(n.skin)].joints) r->joints.emplace_back(nodes[static_cast<size_t>(j)].get());
        }
    }
    return {};
}

// Takes an existing child with the node's name, else creates one.
std::string ModelRenderer::buildNodes() {
    Engine& e = engine();
    return buildNodes([&e](SceneObject& parent, const std::string& name) -> SceneObject& {
        if (SceneObject* existing = parent.findChild(name)) return *existing;
        return e.createObject(name, &parent);
    });
}

void ModelRenderer::registerType(TypeRegistration<ModelRenderer>& type) {
    type.field("model", &ModelRenderer::model)
        .field("color", &ModelRenderer::color)
        .field("castShadows", &ModelRenderer::castShadows)
        .field("nodes", &ModelRenderer::nodes)
        .property("textureOffset", [](const ModelRenderer& r) { return textureOffsetOf(r); })
        .onBuild(&ModelRenderer::buildNodes);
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

// The play count rises at each Play, even while already playing, so comparing counts reveals a
// restart that "playing" alone would hide.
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

// Scaled by frame time, so the speed does not depend on the frame rate: 90 degrees per second over
// 0.02 s turns 1.8 degrees.
void Spin::onEveryFrame() { transform().rotate({0, degreesPerSecond * engine().deltaTime(), 0}); }

void Spin::registerType(TypeRegistration<Spin>& type) { type.field("degreesPerSecond", &Spin::degreesPerSecond); }

namespace {
// Values follow the field order of QualityPreset. A row's position is its index, so a row put in
// the middle renumbers those after it.
constexpr QualityPreset kPresets[] = {
    {"Low", 0.6f, false, 250, 0, false},
    {"Medium", 1.0f, false, 450, 0, false},
    {"High", 1.0f, true, 600, 60, false},
    {"Ultra", 1.0f, true, 1600, 140, true},
};
}  // namespace

// An index out of range takes the nearest end: -1 gives Low and 9 gives Ultra.
const QualityPreset& qualityPreset(int index) {
    int n = qualityPresetCount();
    return kPresets[std::clamp(index, 0, n - 1)];
}

// Taken from the table's size, so a new row needs no change here.
int qualityPresetCount() { return static_cast<int>(sizeof kPresets / sizeof kPresets[0]); }

void registerRenderTypes(TypeRegistry& types) {
    types.add<Camera>("Camera");
    types.add<MeshRenderer>("MeshRenderer");
    types.add<ModelRenderer>("ModelRenderer");
    types.add<Light>("Light");
    types.add<Environment>("Environment");
    types.add<ParticleEffect>("ParticleEffect");
    types.add<Spin>("Spin");
}

}  // namespace cm
