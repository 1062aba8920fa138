// The swimming zone (the player swims in the water, vehicles in it raise the kit's force-exit
// flag) and the street props that fall when a vehicle hits them and stand again unseen.
#include "player/swimming.h"

#include "platform/audio/audio_source.h"
#include "platform/kits/third_person_character.h"
#include "platform/kits/vehicle/road_network.h"
#include "platform/kits/vehicle/roadside_props.h"
#include "platform/kits/vehicle/vehicle_kit.h"
#include "platform/kits/vehicle/vehicle_seat.h"
#include "platform/kits/vehicle/wheeled_vehicles.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/render.h"
#include "platform/scenefile/scene_file.h"
#include "tests/player/fixture.h"

namespace player_test {
namespace {

using cm::Vec3;

// ---- the swimming zone -----------------------------------------------------------------------------

class SwimmingZone : public PlayerWorld {
protected:
    SwimmingZone() {
        cm::VehicleKit::forceExit = false;
        general = std::make_shared<cm::AnimationSet>();
        swimming = std::make_shared<cm::AnimationSet>();
        cm::SceneObject& w = box("Water", {0, 36.6f, 0}, {100, 9.2f, 100});   // its top at 41.2
        w.tag = "Water";
        w.getComponent<cm::BoxCollider>()->isTrigger = true;
        zone = &w.addComponent<game::Animator_switch>();
        player = &object("Player", {0, 50, -80});
        player->tag = "Player";
        capsule(*player);
        motor = &player->addComponent<cm::CharacterMotor>();
        player->addComponent<cm::CharacterUserControl>();   // moves it every frame, as in play
        sound = &player->addComponent<cm::AudioSource>();
        cm::SceneObject& figure = object("Figure");
        figure.setParent(player, false);
        anim = &figure.addComponent<cm::AnimationPlayer>();
        anim->set = general;
        jump = &object("Jump");
        cm::SceneObject& cam = object("Camera", {0, 52, -86});
        camera = &cam.addComponent<cm::PlayerFollowCamera>();
        camera->target.reset(player);
        zone->General = general;
        zone->Swimming = swimming;
        zone->Player.reset(player);
        zone->Jump_button.reset(jump);
        zone->Main_camera.reset(camera);
        frames(2);
    }
    ~SwimmingZone() override { cm::VehicleKit::forceExit = false; }

    struct SetUp {
        std::shared_ptr<cm::AnimationSet> set;
        bool audio, jump;
        float height, multiplier;
    };
    void expectSetUp(const SetUp& s) {
        EXPECT_EQ(anim->set, s.set);
        EXPECT_EQ(sound->enabled(), s.audio);
        EXPECT_EQ(jump->activeSelf(), s.jump);
        EXPECT_EQ(motor->jumpAllowed, s.jump) << "the jump key goes with the button";
        EXPECT_FLOAT_EQ(camera->targetOffset.y, s.height);
        EXPECT_FLOAT_EQ(motor->moveSpeedMultiplier, s.multiplier);
    }
    cm::SceneObject& vehicle(const std::string& name, Vec3 at) {
        cm::SceneObject& v = box(name, at, {2, 1, 4});
        v.tag = "Vehicle";
        v.addComponent<cm::RigidBody>().isKinematic = true;
        return v;
    }

    std::shared_ptr<cm::AnimationSet> general, swimming;
    game::Animator_switch* zone = nullptr;
    cm::SceneObject* player = nullptr;
    cm::CharacterMotor* motor = nullptr;
    cm::AudioSource* sound = nullptr;
    cm::AnimationPlayer* anim = nullptr;
    cm::SceneObject* jump = nullptr;
    cm::PlayerFollowCamera* camera = nullptr;
};

TEST_F(SwimmingZone, ThePlayerSwimsInTheWaterAndWalksAgainOnLeaving) {
    // Dropped in from above, it is put at the water line once, on entering.
    player->transform().setPosition({0, 41.0f, 0});   // its feet just in
    for (int i = 0; i < 5 && anim->set != swimming; ++i) frames(1);
    expectSetUp({swimming, false, false, 2.2f, 9});
    EXPECT_NEAR(player->transform().position().y, 40.7f, 0.03f);
    frames(10);
    EXPECT_LT(player->transform().position().y, 40.5f);   // not held there by the zone
    player->transform().setPosition({0, 50, -80});
    frames(2);
    expectSetUp({general, true, true, 1.7f, 1});
    zone->GetCar();
    expectSetUp({general, true, true, 1.7f, 1.3f});
}

TEST_F(SwimmingZone, TheFirstVehicleOutLowersTheFlagThoughAnotherIsStillIn) {
    cm::SceneObject& a = vehicle("CarA", {0, 60, 20});
    cm::SceneObject& b = vehicle("CarB", {10, 60, 20});
    frames(2);
    a.transform().setPosition({0, 38, 20});
    frames(2);
    EXPECT_TRUE(cm::VehicleKit::forceExit);
    EXPECT_TRUE(getBool(*zone, "havasar"));
    b.transform().setPosition({10, 38, 20});
    frames(2);
    a.transform().setPosition({0, 60, 20});
    frames(2);
    EXPECT_FALSE(cm::VehicleKit::forceExit);   // CarB is still in the water
    EXPECT_FALSE(getBool(*zone, "havasar"));
    // Something else in the water changes nothing.
    cm::SceneObject& crate = box("Crate", {20, 60, 20}, {1, 1, 1});
    crate.addComponent<cm::RigidBody>().isKinematic = true;
    frames(1);
    crate.transform().setPosition({20, 38, 20});
    frames(2);
    EXPECT_FALSE(cm::VehicleKit::forceExit);
    expectSetUp({general, true, true, 1.7f, 1});
}

TEST_F(SwimmingZone, ADriverInACarThatGoesIntoTheWaterIsPutOut) {
    auto loader = std::make_shared<cm::SceneFileLoader>(engine, std::string(COBBLE_SOURCE_DIR) + "/content");
    std::string error;
    auto t = loader->loadTemplate("templates/cars/car5.json", error);
    ASSERT_TRUE(t) << error;
    box("Quay", {0, 49.5f, -80}, {60, 1, 60});   // dry land south of the water
    cm::SceneObject& car = engine.spawn(*t, {0, 50.6f, -70}, cm::Quat::identity());
    frames(30);
    auto* seat = car.getComponentInChildren<cm::VehicleSeat>();
    ASSERT_TRUE(seat);
    player->transform().setPosition({-2, 50.05f, -70});
    frames(2);
    seat->Enter();
    frames(2);
    ASSERT_TRUE(seat->seated());
    // Over the edge it goes (moved in by hand: the water volume is what counts).
    car.transform().setPosition({0, 40.5f, 5});
    frames(2);
    EXPECT_TRUE(cm::VehicleKit::forceExit);
    EXPECT_FALSE(seat->seated());
    EXPECT_TRUE(player->activeSelf());
    seat->Enter();
    EXPECT_FALSE(seat->seated());   // nobody gets in while the flag is up
}

// ---- the street props ---------------------------------------------------------------------------

class StreetProp : public PlayerWorld {
protected:
    StreetProp() {
        ground();
        lamp = &object("Lamp", {0, 0, 20});
        auto& post = lamp->addComponent<cm::BoxCollider>();
        post.size = {0.3f, 3, 0.3f};
        post.center = {0, 1.5f, 0};
        auto& reach = lamp->addComponent<cm::BoxCollider>();
        reach.size = {1.4f, 3, 1.4f};
        reach.center = {0, 1.5f, 0};
        reach.isTrigger = true;
        auto& mesh = lamp->addComponent<cm::MeshRenderer>();
        mesh.size = {0.3f, 3, 0.3f};
        mesh.offset = {0, 1.5f, 0};
        rig = &lamp->addComponent<game::AddRig>();
        cm::SceneObject& eye = object("Eye", {6, 2, 14});
        cam = &eye.addComponent<cm::Camera>();
        eye.transform().lookAt({0, 1.5f, 20});
        frames(2);
    }
    // A heavy box sliding into the lamp at 10 units a second.
    cm::SceneObject& ram(const std::string& tag) {
        cm::SceneObject& v = box("Ram", {0, 0.6f, 12}, {2, 1, 3});
        v.tag = tag;
        auto& rb = v.addComponent<cm::RigidBody>();
        rb.mass = 1200;
        rb.setVelocity({0, 0, 10});
        return v;
    }
    // Runs until the lamp is hit (a body is added), for at most two seconds.
    void hit() {
        for (int i = 0; i < 100 && !lamp->getComponent<cm::RigidBody>(); ++i) frames(1);
    }
    float tilt() const { return cm::angleBetween(lamp->transform().rotation(), cm::Quat::identity()); }

    cm::SceneObject* lamp = nullptr;
    game::AddRig* rig = nullptr;
    cm::Camera* cam = nullptr;
};

TEST_F(StreetProp, HitWhileSeenItFallsFreezesAfterFiveSecondsAndStandsAgainOnceUnseen) {
    cm::SceneObject& car = ram("Vehicle");
    hit();
    frames(10);
    engine.destroy(car);   // it drives on
    ASSERT_TRUE(rig->waiting());
    ASSERT_NE(rig->body(), nullptr);
    EXPECT_FLOAT_EQ(rig->body()->mass, 90);
    frames(110);
    EXPECT_GT(tilt(), 45);   // knocked over
    ASSERT_NE(rig->body(), nullptr);
    // Five seconds after the hit the body goes: it lies still wherever it came to rest.
    frames(132);
    EXPECT_EQ(rig->body(), nullptr);
    Vec3 lying = lamp->transform().position();
    frames(50);
    EXPECT_EQ(lamp->transform().position(), lying);
    EXPECT_EQ(logCount("-"), 0);   // still in view
    // Turn the camera away: it stands at its place at once.
    cam->transform().lookAt({0, 2, -100});
    frames(1);
    EXPECT_EQ(lamp->transform().position(), Vec3(0, 0, 20));
    EXPECT_LT(tilt(), 0.01f);
    EXPECT_EQ(logCount("-"), 1);
    EXPECT_FALSE(rig->waiting());
}

TEST_F(StreetProp, HitUnseenItIsBackOnTheNextFrame) {
    cam->setEnabled(false);
    ram("Vehicle");
    hit();
    ASSERT_NE(lamp->getComponent<cm::RigidBody>(), nullptr);
    EXPECT_FALSE(rig->waiting());   // put back already, long before its five seconds
    EXPECT_EQ(logCount("-"), 1);
    EXPECT_EQ(rig->body(), nullptr);
    EXPECT_EQ(lamp->transform().position(), Vec3(0, 0, 20));
}

TEST_F(StreetProp, ASecondHitWithinTheFiveSecondsGivesNoSecondBody) {
    ram("Vehicle");
    hit();
    ASSERT_NE(rig->body(), nullptr);
    cm::SceneObject& again = box("Again", {0, 0.6f, 14}, {2, 1, 3});
    again.tag = "Vehicle";
    again.addComponent<cm::RigidBody>().setVelocity({0, 0, 8});
    frames(50);
    EXPECT_EQ(lamp->getComponents<cm::RigidBody>().size(), 1u);
}

TEST_F(StreetProp, OnlyAVehicleKnocksItOver) {
    ram("Untagged");
    frames(100);
    EXPECT_FALSE(rig->waiting());
    EXPECT_EQ(lamp->getComponent<cm::RigidBody>(), nullptr);
    EXPECT_LT(tilt(), 0.01f);
}

}  // namespace
}  // namespace player_test

namespace player_test {
namespace {

// ---- street furniture along the roads -------------------------------------------------------------

TEST_F(PlayerWorld, PropsStandOnThePavementsClearOfJunctionsAndWalls) {
    ground();
    cm::RoadNetwork net;
    std::string error;
    // An L of two 120-unit roads, 10 wide.
    ASSERT_TRUE(net.parse(R"({"nodes": [{"id": "a", "position": [0, 0, 0]}, {"id": "b", "position": [0, 0, 120]},
                                         {"id": "c", "position": [120, 0, 120]}],
                             "roads": [{"from": "a", "to": "b"}, {"from": "b", "to": "c"}]})", "t", error)) << error;
    // A kiosk right where the first prop on the east side of the first road would go.
    box("Kiosk", {5.9f, 1, 14}, {2, 2, 2});
    auto loader = std::make_shared<cm::SceneFileLoader>(engine, std::string(COBBLE_SOURCE_DIR) + "/content");
    auto lamp = loader->loadTemplate("templates/props/lamp.json", error);
    ASSERT_TRUE(lamp) << error;
    cm::SceneObject& street = object("Street");
    auto& placer = street.addComponent<cm::RoadsideProps>();
    placer.roads.clear();
    placer.props.emplace_back(lamp.get());
    frames(1);
    int n = placer.placeAlong(net);
    // Per side: 14, 74 (the staggered side 44, 104); 92 of each road is free of the nodes.
    EXPECT_EQ(n, 2 * 4 - 1);
    for (cm::SceneObject* p : street.children()) {
        Vec3 at = p->transform().position();
        EXPECT_NEAR(net.offRoadDistance(at), 0.9f, 0.01f) << at.x << " " << at.z;
        for (const auto& node : net.nodes()) EXPECT_GE(distance(at, node.position), 13.9f);
        EXPECT_GT(distance(at, Vec3(5.9f, 0, 14)), 1.0f);   // not in the kiosk
        EXPECT_NE(p->getComponent<game::AddRig>(), nullptr);
        // It faces the road: a step forward is a step towards it.
        EXPECT_LT(net.offRoadDistance(at + p->transform().forward() * 0.5f), 0.9f);
    }
}

}  // namespace
}  // namespace player_test
