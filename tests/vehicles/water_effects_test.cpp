// The water's feedback: the boat's gate counter, the player's splash, ripples (at most one every
// 1.2 s, with the water's sound) and star bursts, and the scrolling water surface.
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "missions/boat_mission.h"
#include "platform/audio/audio_source.h"
#include "platform/models/model.h"
#include "tests/vehicles/fixture.h"
#include "vehicles/water_effects.h"

namespace game::testing {
namespace {

// ---- the boat's gate counter ---------------------------------------------------------------------

class GateCounterTest : public VehiclesTest {
protected:
    // The gate count is shared by the whole program and not held by the component, so it is
    // cleared before each test and again afterwards. The boat is kinematic, because the tests
    // place it themselves.
    void SetUp() override {
        VehiclesTest::SetUp();
        boatMission::wallNumber = 0;
        boat = &object("Boat", {0, 0, -20});
        boat->tag = "Ship";
        auto& rb = boat->addComponent<cm::RigidBody>();
        rb.isKinematic = true;
        boat->addComponent<cm::BoxCollider>().size = {2, 1, 5};
        // The counter sits on the boat, so it is the boat's own box meeting a gate's volume that
        // makes it count.
        counter = &boat->addComponent<NaviVra>();
        sound = &object("Confirm", {}, boat).addComponent<cm::AudioSource>();
        counter->confirm.reset(sound);
        frame();
    }
    void TearDown() override {
        boatMission::wallNumber = 0;
        VehiclesTest::TearDown();
    }
    cm::SceneObject* boat = nullptr;
    NaviVra* counter = nullptr;
    cm::AudioSource* sound = nullptr;
};

// A gate counts when the boat enters it. The 5 unit boat overlaps the 1 unit gate for several of
// its one-unit moves, yet one pass gives 1. Coming back is a new entry and gives 2. Only the tag
// "darpas" counts.
TEST_F(GateCounterTest, EachGateItPassesCountsAndSoundsAndAGateLeftStandingCountsAgain) {
    struct Case {
        const char* name;
        const char* tag;
        bool andBack;
        int count;
    } cases[] = {{"a gate, once", "darpas", false, 1},
                 {"the same gate there and back", "darpas", true, 2},
                 {"a buoy with another tag", "direction", true, 0},
                 {"an untagged volume", "Untagged", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boatMission::wallNumber = 0;
        cm::SceneObject& gate = volume("Gate", c.tag, {0, 0, 0}, {6, 4, 1});
        int played = 0;
        // Steps of one unit are much shorter than the stretch of overlap, so the boat cannot jump
        // over the gate between two frames.
        for (float z = -20; z <= 20; z += 1) {
            boat->transform().setPosition({0, 0, z});
            frame();
            // The sound is stopped as soon as it is heard, so one play is not counted in two
            // frames and the next play is noticed as new.
            if (sound->isPlaying()) ++played, sound->stop();
        }
        if (c.andBack)
            for (float z = 20; z >= -20; z -= 1) {
                boat->transform().setPosition({0, 0, z});
                frame();
                if (sound->isPlaying()) ++played, sound->stop();
            }
        EXPECT_EQ(boatMission::wallNumber, c.count);
        EXPECT_EQ(played, c.count);
        EXPECT_FALSE(gate.isDestroyed()) << "the counter never removes a gate";
        engine.destroy(gate);
        // The frame lets the old gate go before the next case puts another in the same place.
        frame();
    }
}

// ---- splashes, ripples and star bursts -----------------------------------------------------------

class PlayerInWaterTest : public VehiclesTest {
protected:
    // The lake's surface lies at y = 0 and it spans 30 to 70 on z, so the player starts outside it
    // and {0, -1, 50} puts its feet under water. The three effects are templates; the component
    // makes copies of them in the scene.
    void SetUp() override {
        VehiclesTest::SetUp();
        volume("Lake", "Water", {0, -2, 50}, {40, 4, 40});
        player = &walker({0, 1, 0});
        effects = &player->addComponent<Mard_Jur>();
        effects->jurClone.reset(&effect("Splash"));
        effects->Star.reset(&effect("StarBurst"));
        effects->ripple.reset(&effect("Ripple"));
        sound = &object("WaterSound", {}, player).addComponent<cm::AudioSource>();
        effects->jur.reset(sound);
        frame();
    }
    // Runs frames of 1/60 s, noting when each copy of each effect appeared and went.
    void watch(float seconds) {
        int n = static_cast<int>(seconds * 60 + 0.5f);
        for (int i = 0; i < n; ++i) {
            frame(1, 1.0f / 60.0f);
            // The ids seen in this frame are collected first, so that a copy known from earlier
            // but absent now can be recorded as gone.
            std::set<uint64_t> now;
            for (auto* o : engine.objects()) {
                if (o->isDestroyed()) continue;
                // Copies are recognised by name, which relies on a copy having the same name as
                // its template.
                if (o->name != "Splash" && o->name != "StarBurst" && o->name != "Ripple") continue;
                now.insert(o->id());
                if (!born.count(o->id())) {
                    born[o->id()] = engine.time();
                    kind[o->id()] = o->name;
                    copies.push_back(o);
                    if (o->name == "Ripple") {
                        rippleTimes.push_back(engine.time());
                        soundWithRipple.push_back(sound->isPlaying());
                        // Stopping the sound here means that finding it playing at the next ripple
                        // shows that the ripple started it again.
                        sound->stop();
                    }
                }
            }
            // A copy's end is the first frame that no longer finds it, so times are only exact to
            // within a frame.
            for (auto& [id, t] : born)
                if (!now.count(id) && !died.count(id)) died[id] = engine.time();
        }
    }
    // Entries stay in the map after a copy has gone, so this counts every copy seen so far, not
    // those still there.
    int count(const std::string& name) const {
        int n = 0;
        for (auto& [id, k] : kind) n += k == name;
        return n;
    }
    // Gives the time between the first and last sight of one finished copy. The -1 for none
    // finished cannot be taken for a real duration, so the tests that compare it fail.
    double lifetime(const std::string& name) const {
        for (auto& [id, k] : kind)
            if (k == name && died.count(id)) return died.at(id) - born.at(id);
        return -1;
    }

    cm::SceneObject* player = nullptr;
    Mard_Jur* effects = nullptr;
    cm::AudioSource* sound = nullptr;
    std::map<uint64_t, double> born, died;
    std::map<uint64_t, std::string> kind;
    std::vector<cm::SceneObject*> copies;
    std::vector<double> rippleTimes;
    std::vector<bool> soundWithRipple;
};

TEST_F(PlayerInWaterTest, GettingInSplashesOnceAndStayingRipplesNoOftenerThanEveryOnePointTwoSeconds) {
    player->transform().setPosition({0, -1, 50});
    watch(6.1f);
    EXPECT_EQ(count("Splash"), 1);
    // With a ripple every 1.2 s from the entry on, 6.1 s has room for at most six, at 0, 1.2, 2.4,
    // 3.6, 4.8 and 6.0. The lower limit makes sure there are gaps to check below.
    ASSERT_GE(rippleTimes.size(), 4u);
    EXPECT_LE(rippleTimes.size(), 6u);
    for (size_t i = 1; i < rippleTimes.size(); ++i) {
        double gap = rippleTimes[i] - rippleTimes[i - 1];
        EXPECT_GE(gap, 1.2 - 1e-6) << "ripple " << i;
        // At the first physics step after the cooldown: within a frame of it.
        EXPECT_LT(gap, 1.2 + 1.0 / 60.0 + 0.02 + 1e-6) << "ripple " << i;
    }
    for (bool played : soundWithRipple) EXPECT_TRUE(played) << "each ripple plays the water's sound";
}

TEST_F(PlayerInWaterTest, EveryEntryGivesItsOwnSplash) {
    // The entries are a second apart, less than the ripples' 1.2 s, so three splashes also show
    // that splashes do not wait for that cooldown.
    for (int entry = 0; entry < 3; ++entry) {
        player->transform().setPosition({0, -1, 50});
        watch(0.5f);
        player->transform().setPosition({0, 1, 0});
        watch(0.5f);
    }
    EXPECT_EQ(count("Splash"), 3);
}

TEST_F(PlayerInWaterTest, EachEffectLastsItsTimeAndIsTurnedAQuarterAboutItsOwnX) {
    volume("Marker", "direction", {20, 1, 0}, {3, 3, 3});
    player->transform().setPosition({20, 0.5f, 0});   // the star burst
    watch(0.2f);
    player->transform().setPosition({0, -1, 50});     // the splash and the first ripple
    // The stay in the water is far shorter than 1.2 s, so no second ripple can start and each
    // effect has exactly one copy to time.
    watch(0.2f);
    player->transform().setPosition({0, 1, 0});
    // This must outlast the longest effect, the splash at 2 s, or its end would not be recorded.
    watch(3);
    struct Case {
        const char* name;
        double seconds;
    } cases[] = {{"StarBurst", 1.0}, {"Splash", 2.0}, {"Ripple", 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(count(c.name), 1);
        EXPECT_NEAR(lifetime(c.name), c.seconds, 1.0 / 60.0 + 1e-6);
    }
}

TEST_F(PlayerInWaterTest, TheCopiesStartWhereThePlayerIsTurnedAndPlaying) {
    player->transform().setPosition({0, -1, 50});
    // Two frames make about 0.033 s, more than one physics step of 0.02 s, so the entry has been
    // noticed by now.
    frame(2, 1.0f / 60.0f);   // the next physics step
    // Without this flag the test would pass when there was no splash at all, since the loop would
    // check nothing.
    bool seen = false;
    for (auto* o : engine.objects()) {
        if (o->name != "Splash" || o->isDestroyed()) continue;
        seen = true;
        EXPECT_LT(cm::distance(o->transform().position(), player->transform().position()), 0.5f);
        // A quarter turn about x carries the effect's up direction from y to z, so its dot product
        // with z is 1.
        EXPECT_NEAR(cm::dot(o->transform().up(), {0, 0, 1}), 1, 1e-4f);   // y turned onto z
        EXPECT_TRUE(o->getComponent<cm::ParticleEffect>()->isPlaying());
    }
    EXPECT_TRUE(seen);
}

TEST_F(PlayerInWaterTest, SplashesAndStarsIgnoreTheRippleCooldown) {
    player->transform().setPosition({0, -1, 50});
    watch(0.2f);
    // The entry has just made one splash and one ripple. With the cooldown still running, the two
    // direct calls bring the splashes to 2 and the star bursts to 1, while the ripples stay at 1.
    ASSERT_TRUE(effects->coolingDown());
    effects->Explode();
    effects->SS();
    watch(0.1f);
    EXPECT_EQ(count("Splash"), 2);
    EXPECT_EQ(count("StarBurst"), 1);
    EXPECT_EQ(count("Ripple"), 1);
}

// ---- the scrolling surface -----------------------------------------------------------------------

class ScrollerTest : public VehiclesTest {
protected:
    // The model has one material and one mesh that uses it, which is enough for a renderer to have
    // something to scroll. The camera carries the name under which the scroller's depth request is
    // tested.
    void SetUp() override {
        VehiclesTest::SetUp();
        model = std::make_shared<cm::Model>();
        model->materials.push_back({});
        cm::ModelMesh mesh;
        mesh.name = "Tile";
        cm::ModelPrimitive p;
        p.material = 0;
        mesh.primitives.push_back(p);
        model->meshes.push_back(mesh);
        camera = &object("Main Camera").addComponent<cm::Camera>();
    }
    // Every surface made here uses the same model and so the same material, which means two active
    // ones would write to the same offset.
    WaterScroller& surface(float speed) {
        cm::SceneObject& s = object("Water");
        auto& r = s.addComponent<cm::MeshRenderer>();
        r.model = model;
        r.modelMesh = "Tile";
        auto& w = s.addComponent<WaterScroller>();
        w.scrollSpeed = speed;
        return w;
    }
    // Read from the model itself and not from a renderer, because the shared material is where the
    // scroller writes.
    const float* offset() const { return model->materials[0].textureOffset; }

    std::shared_ptr<cm::Model> model;
    cm::Camera* camera = nullptr;
};

TEST_F(ScrollerTest, TheOffsetFollowsTheTimeTheSecondAxisTenTimesFaster) {
    struct Case {
        const char* name;
        float speed;
    } cases[] = {{"the default", 0.1f}, {"standing still", 0}, {"the other way", -0.25f}, {"fast", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaterScroller& w = surface(c.speed);
        frame(37, 1.0f / 60.0f);
        // The offset depends on the whole running time, including earlier cases. It is not
        // wrapped: in the last case about 2.49 s at speed 2 gives about 4.97 on the second axis
        // and a tenth of that on the first.
        double t = engine.time();
        EXPECT_NEAR(offset()[0], t * c.speed / 10, 1e-5);
        EXPECT_NEAR(offset()[1], t * c.speed, 1e-5);
        // Left active, this surface would keep writing its own speed's offset into the material
        // the next case checks.
        w.object().setActive(false);
    }
}

TEST_F(ScrollerTest, ItIsWorkedOutFromTheTimeSoTheFrameRateMakesNoDifference) {
    surface(0.1f);
    frame(300, 1.0f / 60.0f);   // 5 s at 60 frames a second
    // The values are copied because offset() points into the live material.
    float at60[2] = {offset()[0], offset()[1]};
    double t60 = engine.time();

    cm::Engine other;
    other.log.echo = false;
    SetupOptions options;
    options.contentRoot = COBBLE_SOURCE_DIR "/content";
    options.dataDir = "-";
    ASSERT_EQ(setupEngine(other, options).error, "");
    // The second engine gets its own copy of the model, so its scrolling cannot change the
    // material that the first engine's surface writes to.
    auto model2 = std::make_shared<cm::Model>(*model);
    cm::SceneObject& s = other.createObject("Water");
    auto& r = s.addComponent<cm::MeshRenderer>();
    r.model = model2;
    r.modelMesh = "Tile";
    // The speed is left at its default here, so the comparison also expects that default to be the
    // 0.1 given to the first surface.
    s.addComponent<WaterScroller>();
    other.runFrame(0.02f);   // as this test's engine began
    for (int i = 0; i < 35; ++i) other.runFrame(1.0f / 7.0f);   // the same 5 s at 7 frames a second
    // The offsets can only be compared if both engines have reached the same time, so a difference
    // stops the test here.
    ASSERT_NEAR(other.time(), t60, 1e-6);
    EXPECT_NEAR(model2->materials[0].textureOffset[0], at60[0], 1e-5);
    EXPECT_NEAR(model2->materials[0].textureOffset[1], at60[1], 1e-5);
    EXPECT_NEAR(at60[1], 0.502f, 1e-4f);   // 5.02 s at 0.1 a second
}

TEST_F(ScrollerTest, ASurfaceLaidInTilesScrollsThroughItsTilesSharedMaterial) {
    cm::SceneObject& lake = object("Lake");
    // The scroller sits on a parent that has no renderer of its own, so it has to find the
    // material through its children.
    auto& w = lake.addComponent<WaterScroller>();
    w.scrollSpeed = 0.2f;
    for (int i = 0; i < 3; ++i) {
        auto& r = object("Tile", {50.0f * static_cast<float>(i), 0, 0}, &lake).addComponent<cm::MeshRenderer>();
        r.model = model;
        r.modelMesh = "Tile";
    }
    frame(50, 1.0f / 60.0f);
    // The offset is set from the time and not added to, so three tiles sharing one material do not
    // make it scroll three times as fast.
    EXPECT_NEAR(offset()[1], engine.time() * 0.2, 1e-5);
    EXPECT_EQ(camera->depthTextureMode, 1);
}

TEST_F(ScrollerTest, ItAsksTheMainCameraForItsDepthKeepingTheOtherFlags) {
    camera->depthTextureMode = 4;
    surface(0.1f);
    frame();
    // The depth request is the bit with value 1, joined to what was there: 4 and 1 give 5.
    // Assigning it outright would have lost the 4.
    EXPECT_EQ(camera->depthTextureMode, 5);
}

TEST_F(ScrollerTest, ASurfaceWithoutAMaterialAsksNothing) {
    cm::SceneObject& s = object("Plain");
    s.addComponent<cm::MeshRenderer>();   // a built-in mesh
    s.addComponent<WaterScroller>();
    frame(10);
    EXPECT_EQ(camera->depthTextureMode, 0);
}

TEST_F(ScrollerTest, TheOffsetIsTheSharedMaterialsSoEveryTileOfTheModelScrolls) {
    surface(0.1f);
    cm::SceneObject& other = object("OtherTile");
    auto& r = other.addComponent<cm::MeshRenderer>();
    r.model = model;
    r.modelMesh = "Tile";
    frame(30, 1.0f / 60.0f);
    std::vector<cm::ModelMaterial*> seen = cm::sharedMaterials(r);
    // The size is checked first because the lines below read the first element.
    ASSERT_EQ(seen.size(), 1u);
    // After 0.02 + 30/60 = 0.52 s at 0.1 the offset is about 0.052, seen here through a renderer
    // that has no scroller of its own.
    EXPECT_GT(seen[0]->textureOffset[1], 0.04f);
    EXPECT_FALSE(seen[0]->setTextureOffset("_BumpMap", 1, 1)) << "only the main texture has a slot";
    EXPECT_GT(seen[0]->textureOffset[1], 0.04f);
}

}  // namespace
}  // namespace game::testing
