#include "vehicles/water_effects.h"

#include <vector>

#include "missions/boat_mission.h"
#include "platform/core/engine.h"

namespace game {

// ---- the boat's gate counter -------------------------------------------------------------------

void NaviVra::onTriggerEnter(cm::Component& otherVolume) {
    if (otherVolume.object().tag != "darpas") return;
    if (auto* sound = confirm.get()) sound->play();
    boatMission::wallNumber += 1;
}

// ---- splashes, ripples and stars ----------------------------------------------------------------

void Mard_Jur::onTriggerEnter(cm::Component& otherVolume) {
    const std::string& tag = otherVolume.object().tag;
    if (tag == "Water") Explode();
    if (tag == "direction") SS();
}

// Every physics step while the player stays in the water; the cooldown keeps the ripples apart.
void Mard_Jur::onTriggerStay(cm::Component& otherVolume) {
    if (otherVolume.object().tag == "Water" && i == 0) ripples();
}

cm::SceneObject* Mard_Jur::burst(const cm::Ref<cm::SceneObject>& effect, float seconds) {
    cm::SceneObject* original = effect.get();
    if (!original) return nullptr;
    cm::SceneObject& copy = engine().spawn(*original, transform().position(), cm::Quat{});
    copy.transform().rotate({90, 0, 0});
    // The effect's particle system is every emitter in the copy, its own and its children's.
    std::vector<cm::SceneObject*> stack{&copy};
    while (!stack.empty()) {
        cm::SceneObject* o = stack.back();
        stack.pop_back();
        for (auto* particles : o->getComponents<cm::ParticleEffect>()) particles->play();
        for (auto* child : o->children()) stack.push_back(child);
    }
    destroy(copy, seconds);
    return &copy;
}

void Mard_Jur::Explode() { burst(jurClone, 2); }

void Mard_Jur::SS() { burst(Star, 1); }

void Mard_Jur::ripples() {
    burst(ripple, 1.5f);
    if (auto* sound = jur.get()) sound->play();
    i = 1;
    invoke("rembo", 1.2f);
}

void Mard_Jur::registerType(cm::TypeRegistration<Mard_Jur>& type) {
    type.field("jurClone", &Mard_Jur::jurClone)
        .field("Star", &Mard_Jur::Star)
        .field("ripple", &Mard_Jur::ripple)
        .field("jur", &Mard_Jur::jur)
        .property("coolingDown", &Mard_Jur::coolingDown)
        .op("Explode", &Mard_Jur::Explode)
        .op("SS", &Mard_Jur::SS)
        .op("ripples", &Mard_Jur::ripples)
        .op("rembo", &Mard_Jur::rembo);
}

// ---- the scrolling surface ----------------------------------------------------------------------

// Its own renderer, or for a surface laid in tiles the first tile's: they share one material.
cm::Component* WaterScroller::renderer() {
    if (!renderer_) {
        if (auto* model = object().getComponent<cm::ModelRenderer>()) renderer_.reset(model);
        else if (auto* mesh = object().getComponentInChildren<cm::MeshRenderer>()) renderer_.reset(mesh);
    }
    return renderer_.get();
}

void WaterScroller::onEveryFrame() {
    cm::Component* r = renderer();
    if (!r) return;
    std::vector<cm::ModelMaterial*> materials = cm::sharedMaterials(*r);
    // Every material the desktop draws is supported: a surface with a material of its own asks
    // the main camera for its depth as well. The camera is looked up again at most once a second.
    if (!materials.empty()) {
        if (!mainCamera_ || !mainCamera_->isActiveAndEnabled()) {
            if (lookedForCameraAt_ == 0 || engine().frameCount() >= lookedForCameraAt_ + 60) {
                lookedForCameraAt_ = engine().frameCount();
                mainCamera_.reset(cm::mainCamera(engine()));
            }
        }
        if (auto* camera = mainCamera_.get()) camera->depthTextureMode |= 1;
    }
    // Worked out from the time itself, never added up, so it cannot drift with the frame rate.
    const double t = engine().time();
    const float u = static_cast<float>(t * scrollSpeed / 10.0);
    const float v = static_cast<float>(t * scrollSpeed);
    for (cm::ModelMaterial* m : materials) m->setTextureOffset("_MainTex", u, v);
}

}  // namespace game
