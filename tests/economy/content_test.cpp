// The city's shop and the fortune panel as the content builds them: the wheel's artwork, the
// eight cars, the price labels and the skill bar's marks.
#include <gtest/gtest.h>

#include <cmath>

#include "app/game_setup.h"
#include "economy/garage.h"
#include "economy/map_manager.h"
#include "economy/prize_wheel.h"
#include "fixture.h"
#include "platform/core/engine.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/ui.h"

namespace economy_test {
namespace {

struct CityContent : ::testing::Test {
    cm::Engine engine;
    CityContent() {
        engine.log.echo = false;
        resetStatics();
        game::SetupOptions options;
        options.dataDir = "-";
        auto setup = game::setupEngine(engine, options);
        EXPECT_EQ(setup.error, "");
        EXPECT_EQ(engine.loadSceneNow("Map"), "");
        engine.runFrame(1.0f / 60.0f);
    }
    ~CityContent() override { resetStatics(); }
};

// Turning the wheel to i x 30 degrees brings segment i under the pointer at the top: the
// segment then stands upright.
TEST_F(CityContent, WheelArtworkPutsSegmentIUnderThePointerAtITimes30Degrees) {
    cm::SceneObject* wheelObject = engine.find("FortuneCanvas/FortunePanel/Wheel");
    ASSERT_NE(wheelObject, nullptr);
    auto* wheel = wheelObject->getComponent<game::SpinWheel>();
    ASSERT_NE(wheel, nullptr);
    ASSERT_EQ(wheel->prize.size(), 12u);
    EXPECT_FALSE(wheel->animationCurves.empty());
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        cm::SceneObject* segment = wheelObject->findChild("Segment" + std::to_string(i));
        ASSERT_NE(segment, nullptr);
        wheelObject->transform().setEulerAngles({0, 0, 30.0f * i});
        cm::Vec3 up = segment->transform().up();
        EXPECT_NEAR(up.x, 0, 1e-4);
        EXPECT_NEAR(up.y, 1, 1e-4);
        // The segment is a wedge of one segment's width whose tip is the wheel's centre and which
        // points along the segment's up: straight up at the pointer.
        auto* rect = segment->getComponent<cm::UiRect>();
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->offset, (cm::Vec3{0, 0, 0}));
        EXPECT_EQ(rect->pivot, (cm::Vec3{0.5f, 0, 0}));
        auto* panel = segment->getComponent<cm::Panel>();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->shape, "wedge");
        EXPECT_FLOAT_EQ(panel->sweep, 30);
    }
}

TEST_F(CityContent, GarageHasEightRealCarsAndFourPriceLabels) {
    auto* garage = engine.findComponent<game::CarInstatiate>();
    ASSERT_NE(garage, nullptr);
    ASSERT_EQ(garage->Car.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        cm::SceneObject* car = garage->Car[i].get();
        ASSERT_NE(car, nullptr);
        EXPECT_TRUE(car->isTemplate());
        EXPECT_EQ(car->tag, "Vehicle");
        EXPECT_NE(car->getComponent<cm::RigidBody>(), nullptr);
        auto* chassis = car->getComponent<cm::BoxCollider>();
        ASSERT_NE(chassis, nullptr);
        EXPECT_FALSE(chassis->isTrigger);
        EXPECT_NE(car->findDescendant("Wheels/WheelFrontLeft"), nullptr);
    }
    const char* prices[] = {"10000", "15000", "20000", "35000"};
    cm::Ref<cm::TextLabel>* labels[] = {&garage->c1t, &garage->c2t, &garage->c3t, &garage->c4t};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(*labels[i]);
        EXPECT_EQ((*labels[i])->text, prices[i]);
    }
}

TEST_F(CityContent, SkillBarHasFiveMarksShownNoneAtStart) {
    auto* m = engine.findComponent<game::manager>();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->done.size(), 5u);
    for (auto& mark : m->done) {
        ASSERT_TRUE(mark);
        EXPECT_FALSE(mark->activeSelf());
    }
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 0);
}

}  // namespace
}  // namespace economy_test
