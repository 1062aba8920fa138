// A floor moved by setting its place (a balloon's basket) carries the walker standing on it:
// up, sideways and down, and a floor sinking into the ground leaves the walker on the ground.
#include "platform/kits/moving_floor.h"
#include "tests/kits/kit_fixture.h"

namespace cm::testing {
namespace {

// Stands for the character motor: the walker falls under gravity and otherwise stays put.
class Falls : public Component {
public:
    void onPhysicsStep() override { object().getComponent<CharacterController>()->simpleMove({}); }
};

// Moves its object by `velocity` every physics step, the way the balloon is moved.
class Drifts : public Component {
public:
    Vec3 velocity;
    void onPhysicsStep() override {
        transform().setPosition(transform().position() + velocity * engine().fixedDeltaTime());
    }
};

class MovingFloorTest : public KitTest {
protected:
    MovingFloorTest() {
        ground();
        basket = &object("Basket", {0, 0.2f, 0});
        drift = &basket->addComponent<Drifts>();
        SceneObject& floor = object("Floor", {0, 0.2f, 0}, basket);
        floor.transform().setLocalPosition({0, -0.1f, 0});
        floor.addComponent<BoxCollider>().size = {2, 0.2f, 2};
        auto& inside = basket->addComponent<BoxCollider>();
        inside.isTrigger = true;
        inside.size = {1.8f, 1.5f, 1.8f};
        inside.center = {0, 0.75f, 0};
        carrier = &basket->addComponent<MovingFloor>();
        player = &walker({0, 0.3f, 0});
        player->addComponent<Falls>();
        seconds(0.5f);
    }
    Vec3 feet() const { return player->transform().position(); }

    SceneObject* basket = nullptr;
    Drifts* drift = nullptr;
    MovingFloor* carrier = nullptr;
    SceneObject* player = nullptr;
};

TEST_F(MovingFloorTest, ItCarriesItsRiderUpSidewaysAndDown) {
    ASSERT_EQ(carrier->riders(), 1u);
    struct Case {
        const char* name;
        Vec3 velocity;
    } cases[] = {{"up", {0, 10, 0}}, {"sideways", {10, 0, 0}}, {"diagonally", {0, 5, -10}}, {"down", {0, -10, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drift->velocity = c.velocity;
        seconds(1);
        drift->velocity = {};
        seconds(0.2f);
        Vec3 offset = feet() - basket->transform().position();
        EXPECT_NEAR(offset.x, 0, 0.05f);
        EXPECT_NEAR(offset.z, 0, 0.05f);
        EXPECT_NEAR(offset.y, 0.08f, 0.1f);   // standing on the floor, a skin above it
        EXPECT_EQ(carrier->riders(), 1u);
    }
}

TEST_F(MovingFloorTest, AFloorSinkingIntoTheGroundLeavesItsRiderStandingOnIt) {
    drift->velocity = {0, 5, 0};
    seconds(1);
    drift->velocity = {0, -10, 0};
    seconds(1.5f);
    EXPECT_LT(basket->transform().position().y, -5);
    EXPECT_NEAR(feet().y, 0.08f, 0.1f);
    EXPECT_EQ(carrier->riders(), 0u);
}

TEST_F(MovingFloorTest, BoardPutsThePlayerOnIt) {
    player->transform().setPosition({30, 0.1f, 30});
    seconds(0.5f);
    ASSERT_EQ(carrier->riders(), 0u);
    carrier->Board();
    seconds(0.5f);
    EXPECT_EQ(carrier->riders(), 1u);
    EXPECT_LT(distance(feet(), basket->transform().position()), 0.2f);
}

}  // namespace
}  // namespace cm::testing
