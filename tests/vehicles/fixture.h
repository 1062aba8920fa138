#pragma once
// A small world for the balloon, the jetpack and the water's effects: the game's types, real
// physics (one fixed step of 0.02 s), recording advert networks that are both ready, and helpers
// for walkers, volumes and effect templates.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/render.h"
#include "platform/services/install.h"
#include "services/advertising.h"

namespace game::testing {

class VehiclesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.log.echo = false;
        SetupOptions options;
        options.contentRoot = COBBLE_SOURCE_DIR "/content";
        options.dataDir = "-";
        ASSERT_EQ(setupEngine(engine, options).error, "");
        services = cm::installRecordingServices(engine);
        Ad::ad.reset();
        engine.createObject("Adverts").addComponent<Ad>();
        frame();
        ASSERT_TRUE(Ad::ad);
        services.interstitials->setInterstitialLoaded(true);
        services.video->setReady(true);
        services.interstitials->clearCalls();
        services.video->clearCalls();
    }
    void TearDown() override { Ad::ad.reset(); }

    void frame(int n = 1, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) engine.runFrame(dt);
    }
    void seconds(float s, float dt = 0.02f) { frame(static_cast<int>(s / dt + 0.5f), dt); }

    cm::SceneObject& object(const std::string& name, cm::Vec3 at = {}, cm::SceneObject* parent = nullptr) {
        cm::SceneObject& o = engine.createObject(name, parent);
        o.transform().setPosition(at);
        return o;
    }
    // A trigger box of `size` centred on `at`, tagged `tag`.
    cm::SceneObject& volume(const std::string& name, const std::string& tag, cm::Vec3 at, cm::Vec3 size) {
        cm::SceneObject& o = object(name, at);
        o.tag = tag;
        auto& box = o.addComponent<cm::BoxCollider>();
        box.size = size;
        box.isTrigger = true;
        return o;
    }
    // A walker tagged "Player" with its capsule, feet at `feet`.
    cm::SceneObject& walker(cm::Vec3 feet, const std::string& name = "Player") {
        cm::SceneObject& p = object(name, feet);
        p.tag = "Player";
        auto& cc = p.addComponent<cm::CharacterController>();
        cc.radius = 0.4f;
        cc.height = 1.8f;
        cc.center = {0, 0.9f, 0};
        return p;
    }
    // An effect template (no live part of the scene): a particle effect on an empty root.
    cm::SceneObject& effect(const std::string& name) {
        auto o = engine.makeTemplateObject(name);
        o->addComponent<cm::ParticleEffect>().loop = false;
        templates_.push_back(o);
        return *o;
    }
    int live(const std::string& name) {
        int n = 0;
        for (auto* o : engine.objects())
            if (o->name == name && !o->isDestroyed() && o->activeSelf()) ++n;
        return n;
    }
    int videoShows() const { return services.video->count("video.show"); }
    int interstitialShows() const { return services.interstitials->count("interstitial.show"); }

    cm::Engine engine;
    cm::RecordingServices services;

private:
    std::vector<std::shared_ptr<cm::SceneObject>> templates_;
};

}  // namespace game::testing
