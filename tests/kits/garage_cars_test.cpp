// The garage's eight car templates, driven on a flat floor: each stands on its wheels, answers
// the throttle and the brake, and the dearer cars are the faster ones.
#include <cstdio>

#include "platform/audio/audio_source.h"
#include "platform/render/render.h"
#include "platform/kits/vehicle/water_reload.h"
#include "platform/scenefile/scene_file.h"
#include "tests/kits/kit_fixture.h"

namespace cm::testing {
namespace {

struct Drive {
    float after3s = 0, distance3s = 0, brakeDistance = 0, top = 0;
};

class GarageCarsTest : public KitTest {
protected:
    GarageCarsTest() {
        registerRenderTypes(engine.types);
        registerAudioTypes(engine.types);
        loader = std::make_shared<SceneFileLoader>(engine, std::string(COBBLE_SOURCE_DIR) + "/content");
        SceneObject& g = object("Ground", {0, -0.5f, 0});
        g.addComponent<BoxCollider>().size = {200, 1, 5000};
    }

    Drive drive(int carNumber) {
        std::string error;
        auto t = loader->loadTemplate("templates/cars/car" + std::to_string(carNumber) + ".json", error);
        EXPECT_TRUE(t) << error;
        Drive r;
        if (!t) return r;
        SceneObject& car = engine.spawn(*t, {0, 0.6f, -2400}, Quat::identity());
        auto* c = car.getComponent<CarController>();
        EXPECT_TRUE(c);
        if (!c) return r;
        seconds(2);
        EXPECT_EQ(c->vehicle()->groundedWheels(), 4) << "car " << carNumber;
        EXPECT_EQ(car.tag, "Vehicle");
        c->setDriven(true);
        float z0 = car.transform().position().z;
        c->setControls({1, 0, 0, false});
        seconds(3);
        r.after3s = c->speed;
        r.distance3s = car.transform().position().z - z0;
        float z1 = car.transform().position().z;
        c->setControls({0, 1, 0, false});
        for (int i = 0; i < 600 && c->speed > 0.05f; ++i) frames(1);
        r.brakeDistance = car.transform().position().z - z1;
        c->setControls({1, 0, 0, false});
        seconds(40);
        r.top = c->speed;
        EXPECT_GT(dot(car.transform().up(), Vec3::up()), 0.99f) << "car " << carNumber;
        EXPECT_NEAR(car.transform().position().x, 0, 1.0f) << "car " << carNumber << " drifts off a straight line";
        engine.destroy(car);
        frames(1);
        return r;
    }

    std::shared_ptr<SceneFileLoader> loader;
};

TEST_F(GarageCarsTest, EachCarDrivesAndTheDearerOnesAreFaster) {
    Drive runs[9];
    for (int n = 1; n <= 8; ++n) {
        runs[n] = drive(n);
        std::printf("car %d: %.1f units/s after 3 s in %.1f m, stops in %.1f m, top %.1f units/s\n", n,
                    runs[n].after3s, runs[n].distance3s, runs[n].brakeDistance, runs[n].top);
        EXPECT_GT(runs[n].after3s, 7) << "car " << n;
        EXPECT_LT(runs[n].brakeDistance, runs[n].distance3s) << "car " << n;
    }
    // The four cars for sale, cheapest first, are each faster than the one before, and every
    // free car is slower than the cheapest one for sale.
    for (int n = 2; n <= 4; ++n) {
        EXPECT_GT(runs[n].top, runs[n - 1].top + 3) << "car " << n;
        EXPECT_GT(runs[n].after3s, runs[n - 1].after3s) << "car " << n;
    }
    for (int n = 5; n <= 8; ++n) EXPECT_LT(runs[n].top, runs[1].top) << "car " << n;
}

}  // namespace
}  // namespace cm::testing

namespace cm::testing {
namespace {

TEST_F(GarageCarsTest, TheRewardMotorbikeRidesLeansAndFallsWhenLeft) {
    std::string error;
    auto t = loader->loadTemplate("templates/vehicles/motorbike.json", error);
    ASSERT_TRUE(t) << error;
    SceneObject& moto = engine.spawn(*t, {0, 0.6f, -2400}, Quat::identity());
    auto* bike = moto.getComponent<BikeController>();
    ASSERT_TRUE(bike);
    EXPECT_EQ(moto.tag, "Vehicle");
    frames(1);
    bike->setDriven(true);   // as its seat does when the rider gets on
    seconds(2);
    EXPECT_EQ(bike->vehicle()->groundedWheels(), 2);
    EXPECT_GT(dot(moto.transform().up(), Vec3::up()), 0.99f);
    bike->setControls({1, 0, 0, false});
    seconds(3);
    EXPECT_GT(bike->speed, 9);
    bike->setControls({0.5f, 0, 0.8f, false});
    seconds(1.5f);
    EXPECT_GT(bike->lean, 8);   // into the turn
    SceneObject* bar = moto.findDescendant("Handlebar");
    ASSERT_TRUE(bar);
    EXPECT_GT(deltaAngle(moto.transform().eulerAngles().y, bar->transform().eulerAngles().y), 1);   // turned right
    bike->setControls({0, 1, 0, false});
    for (int i = 0; i < 400 && bike->speed > 0.05f; ++i) frames(1);
    bike->setControls({});
    seconds(1);
    EXPECT_LT(std::fabs(bike->speed), 0.1f);
    EXPECT_GT(dot(moto.transform().up(), Vec3::up()), 0.95f);
    bike->setDriven(false);
    seconds(3);
    EXPECT_GT(std::fabs(bike->lean), 60);
}

}  // namespace
}  // namespace cm::testing

namespace cm::testing {
namespace {

// Every car and bike of the kit in the content: the garage's, the reward motorbike and the
// traffic's. Each reloads the scene on "Water" and is tagged "Vehicle".
TEST_F(GarageCarsTest, EveryKitVehicleTemplateReloadsOnWater) {
    std::vector<std::string> files;
    for (int n = 1; n <= 8; ++n) files.push_back("templates/cars/car" + std::to_string(n) + ".json");
    files.push_back("templates/vehicles/motorbike.json");
    for (const char* t : {"hatchback", "taxi", "van", "saloon", "pickup"}) files.push_back(std::string("templates/traffic/") + t + ".json");
    for (const std::string& f : files) {
        std::string error;
        auto t = loader->loadTemplate(f, error);
        ASSERT_TRUE(t) << error;
        EXPECT_NE(t->getComponent<WheeledVehicleController>(), nullptr) << f;
        EXPECT_NE(t->getComponent<WaterReload>(), nullptr) << f;
        EXPECT_EQ(t->tag, "Vehicle") << f;
    }
}

}  // namespace
}  // namespace cm::testing
