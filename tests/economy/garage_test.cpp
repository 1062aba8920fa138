// The garage: paid cars 1 to 4 bought once, free cars 5 to 8, copies at the spawn place, the
// price labels and the shop closing.
#include "economy/garage.h"

#include "fixture.h"
#include "platform/ui/ui.h"

namespace economy_test {
namespace {

using game::CarInstatiate;

// templates keeps shared ownership for the whole test, since the garage is handed plain pointers
// from t.get(). labels and prices share an index, car number minus one.
struct GarageFixture : EconomyFixture {
    std::vector<std::shared_ptr<cm::SceneObject>> templates;
    cm::TextLabel* labels[4] = {};
    CarInstatiate* garage = nullptr;
    cm::SceneObject* carrier = nullptr;
    const char* prices[4] = {"10000", "15000", "20000", "35000"};

    // The shop as a scene builds it: eight templates, four price labels, the carrier turned 90.
    void build() {
        // Template i is named Car(i + 1), so index 0 holds Car1. The names and the tag matter:
        // copiesOf and copies find the spawned cars by them.
        for (int i = 0; i < 8; ++i) {
            auto t = engine.makeTemplateObject("Car" + std::to_string(i + 1));
            t->tag = "Vehicle";
            templates.push_back(t);
        }
        for (int i = 0; i < 4; ++i) {
            auto& label = make("Price" + std::to_string(i + 1)).addComponent<cm::TextLabel>();
            label.text = prices[i];
            labels[i] = &label;
        }
        carrier = &make("Garage");
        carrier->transform().setEulerAngles({0, 90, 0});
        garage = &carrier->addComponent<CarInstatiate>();
        // The order must follow the car numbers, because the garage picks a template by its place
        // in this list.
        for (auto& t : templates) garage->Car.push_back(t.get());
        garage->c1t = labels[0];
        garage->c2t = labels[1];
        garage->c3t = labels[2];
        garage->c4t = labels[3];
    }
    // A copy keeps the name and tag of its template. The templates carry the same tag but are not
    // found, as the count of 0 after a refused purchase shows.
    int copiesOf(int car) const {
        int n = 0;
        for (auto* o : engine.findAllWithTag("Vehicle"))
            if (o->name == "Car" + std::to_string(car)) ++n;
        return n;
    }
    int copies() const { return static_cast<int>(engine.findAllWithTag("Vehicle").size()); }
    // car runs from 1 to 8 and is not checked; car 1 calls ops[0].
    void press(int car) {
        void (CarInstatiate::*ops[])() = {&CarInstatiate::Car1, &CarInstatiate::Car2, &CarInstatiate::Car3,
                                          &CarInstatiate::Car4, &CarInstatiate::Car5, &CarInstatiate::Car6,
                                          &CarInstatiate::Car7, &CarInstatiate::Car8};
        (garage->*ops[car - 1])();
    }
};

struct PaidCase {
    const char* name;
    int car;
    int coins;
    bool buys;
};
// Each price is tried with one coin too few, then cars 1 to 3 with the exact sum, which must be
// enough. Car 4 is bought with 40000 instead, so 40000 - 35000 = 5000 must remain.
const PaidCase kPaidCases[] = {
    {"car 1 with one coin short changes nothing", 1, 9999, false},
    {"car 1 with exactly its price is bought", 1, 10000, true},
    {"car 2 with one coin short changes nothing", 2, 14999, false},
    {"car 2 with exactly its price is bought", 2, 15000, true},
    {"car 3 with one coin short changes nothing", 3, 19999, false},
    {"car 3 with exactly its price is bought", 3, 20000, true},
    {"car 4 with one coin short changes nothing", 4, 34999, false},
    {"car 4 with more than its price keeps the change", 4, 40000, true},
};

struct PaidCarTest : GarageFixture, ::testing::WithParamInterface<PaidCase> {};

TEST_P(PaidCarTest, IsBoughtOnlyWithEnoughCoins) {
    const PaidCase& c = GetParam();
    const int price[] = {10000, 15000, 20000, 35000};
    const char* keys[] = {"C11", "C22", "C33", "C44"};
    build();
    frame();
    game::Money::money = c.coins;
    press(c.car);
    // Copied after the press, since the array holds values and would not follow the garage's
    // fields.
    const int owned[] = {garage->c1, garage->c2, garage->c3, garage->c4};
    if (c.buys) {
        // A purchase must show in every place at once. Car 2 with 15000 coins leaves 0, sets c2
        // and the stored C22 to 1, spawns one Car2, turns its label to FREE and lowers closeShop.
        // No frame runs in between, so all of this happens inside the call.
        EXPECT_EQ(game::Money::money, c.coins - price[c.car - 1]);
        EXPECT_EQ(owned[c.car - 1], 1);
        EXPECT_EQ(engine.preferences.getInt(keys[c.car - 1]), 1);
        EXPECT_EQ(copiesOf(c.car), 1);
        EXPECT_EQ(copies(), 1);
        EXPECT_EQ(labels[c.car - 1]->text, "FREE");
        EXPECT_FALSE(game::manager::closeShop);
    } else {
        EXPECT_EQ(game::Money::money, c.coins);
        EXPECT_EQ(owned[c.car - 1], 0);
        EXPECT_EQ(engine.preferences.getInt(keys[c.car - 1]), 0);
        EXPECT_EQ(copies(), 0);
        EXPECT_EQ(labels[c.car - 1]->text, prices[c.car - 1]);
        // The flag is still true from resetStatics, so a refused purchase leaves the shop open.
        EXPECT_TRUE(game::manager::closeShop);
    }
}

INSTANTIATE_TEST_SUITE_P(Garage, PaidCarTest, ::testing::ValuesIn(kPaidCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(GarageFixture, CopyAppearsAtTheSpawnPlaceWithTheCarriersRotation) {
    build();
    frame();
    garage->Car5();
    ASSERT_NE(garage->huga.get(), nullptr);
    cm::Vec3 p = garage->huga->transform().position();
    EXPECT_FLOAT_EQ(p.x, 1352);
    EXPECT_FLOAT_EQ(p.y, 51);
    EXPECT_FLOAT_EQ(p.z, 1576);
    // The 90 is the angle that build gave the carrier; the template itself was never turned.
    EXPECT_NEAR(garage->huga->transform().eulerAngles().y, 90, 1e-3);
    EXPECT_FALSE(garage->huga->isTemplate());
}

TEST_F(GarageFixture, OwnedCarCostsNothingAndAddsAnotherCopy) {
    build();
    frame();
    game::Money::money = 10000;
    garage->Car1();
    EXPECT_EQ(game::Money::money, 0);
    cm::SceneObject* first = garage->huga.get();
    // The full price is handed over again, so a second charge would show as 0 coins instead of
    // 10000. closeShop is raised too, because the first purchase already lowered it.
    game::Money::money = 10000;
    game::manager::closeShop = true;
    garage->Car1();
    EXPECT_EQ(game::Money::money, 10000);
    EXPECT_EQ(copiesOf(1), 2);
    // The first copy still exists, as the count of 2 shows, so a different address really means a
    // different object.
    EXPECT_NE(garage->huga.get(), first);   // huga follows the newest copy
    EXPECT_FALSE(game::manager::closeShop);
}

TEST_F(GarageFixture, FreeCarsSpawnWithNoCoins) {
    build();
    frame();
    for (int car = 5; car <= 8; ++car) {
        SCOPED_TRACE(car);
        // Raised before each press, or the first free car would hide a later one that fails to
        // close the shop.
        game::manager::closeShop = true;
        press(car);
        EXPECT_EQ(copiesOf(car), 1);
        EXPECT_FALSE(game::manager::closeShop);
    }
    EXPECT_EQ(game::Money::money, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(labels[i]->text, prices[i]);
}

TEST_F(GarageFixture, OwnedCarsReadFreeFromTheFirstFrameAfterARestart) {
    // The store is filled before the first frame because the garage reads its ownership when it
    // starts. Just cars 1 and 4 are marked, so labels 2 and 3 must keep their prices.
    engine.preferences.setInt("C11", 1);
    engine.preferences.setInt("C44", 1);
    build();
    frame();
    EXPECT_EQ(labels[0]->text, "FREE");
    EXPECT_EQ(labels[1]->text, "15000");
    EXPECT_EQ(labels[2]->text, "20000");
    EXPECT_EQ(labels[3]->text, "FREE");
    EXPECT_EQ(garage->c1, 1);
    EXPECT_EQ(garage->c4, 1);
    // Owned from the store: spawns with no coins at all.
    garage->Car4();
    EXPECT_EQ(copiesOf(4), 1);
}

TEST_F(GarageFixture, MissingTemplateIsReportedAndTakesNoCoins) {
    build();
    // Two templates remain, at indexes 0 and 1. Car3 needs index 2 and Car8 index 7, so both miss.
    garage->Car.resize(2);
    frame();
    // More than the 20000 that car 3 costs, so the refusal can come only from the missing
    // template. The template must be checked before coins, ownership or store are touched.
    game::Money::money = 50000;
    garage->Car3();
    EXPECT_EQ(game::Money::money, 50000);
    EXPECT_EQ(garage->c3, 0);
    EXPECT_EQ(engine.preferences.getInt("C33"), 0);
    EXPECT_TRUE(game::manager::closeShop);
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 1);
    // A free car is checked in the same way, and each press adds one error of its own.
    garage->Car8();
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 2);
    EXPECT_EQ(copies(), 0);
}

}  // namespace
}  // namespace economy_test
