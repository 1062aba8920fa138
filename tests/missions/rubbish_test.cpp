// The rubbish collection: the collecting volume records each piece two seconds after it comes
// in, removes it at once, and keeps nothing between runs; the player carries pieces there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_setup.h"
#include "missions/rubbish.h"
#include "platform/core/engine.h"
#include "platform/kits/third_person_character.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"

namespace {

using game::trashmanager;

// Turns the N of a "zibilN" tag into the address of the matching counter, so the tests can loop
// over fifteen separately named members. The members are static, so the pointers hold with no
// trashmanager alive. n must lie in 1 to 15: flagOf(1) reads slot 0 and flagOf(15) slot 14, with
// no check for anything else.
int* flagOf(int n) {
    int* flags[15] = {&trashmanager::m1, &trashmanager::m2, &trashmanager::m3, &trashmanager::m4, &trashmanager::m5,
                      &trashmanager::m6, &trashmanager::m7, &trashmanager::m8, &trashmanager::m9, &trashmanager::m10,
                      &trashmanager::m11, &trashmanager::m12, &trashmanager::m13, &trashmanager::m14, &trashmanager::m15};
    return flags[n - 1];
}

// Static flags outlive the engine of a single test, so without this a piece recorded in one test
// would still count in the next. allbools is lowered too, because left true it would wipe the
// flags at the next contact.
void clearFlags() {
    for (int n = 1; n <= 15; ++n) *flagOf(n) = 0;
    trashmanager::allbools = false;
}

class RubbishTest : public ::testing::Test {
protected:
    RubbishTest() {
        clearFlags();
        engine.log.echo = false;
        game::SetupOptions options;
        options.dataDir = "-";
        options.cacheDir = "-";
        // An ASSERT macro returns from its function and so cannot be used in a constructor; EXPECT
        // reports a failed setup and carries on.
        EXPECT_EQ(game::setupEngine(engine, options).error, "");
        cm::SceneObject& pad = engine.createObject("Pad");
        pad.transform().setPosition({0, 1.5f, 0});
        pad.addComponent<cm::BoxCollider>().isTrigger = true;
        // Kept so that deliver() can call the trigger handler directly, without moving a piece
        // through the physics world.
        manager = &pad.addComponent<trashmanager>();
        cm::SceneObject& ground = engine.createObject("Ground");
        auto& g = ground.addComponent<cm::BoxCollider>();
        g.size = {100, 1, 100};
        // One unit thick and centred half a unit down, so its top face is at y = 0, the height at
        // which pieces and player are placed.
        g.center = {0, -0.5f, 0};
    }
    ~RubbishTest() override { clearFlags(); }

    // A loose piece lying at `at`.
    cm::SceneObject& piece(const std::string& tag, cm::Vec3 at) {
        cm::SceneObject& p = engine.createObject("Piece");
        p.tag = tag;
        p.transform().setPosition(at);
        p.addComponent<cm::RigidBody>().mass = 2;
        auto& box = p.addComponent<cm::BoxCollider>();
        box.size = {0.4f, 0.4f, 0.4f};
        // Half the box's height, which puts its underside at the object's origin: a piece placed
        // at y = 0 just touches the ground.
        box.center = {0, 0.2f, 0};
        return p;
    }
    // The piece comes into the collecting volume.
    void deliver(cm::SceneObject& p) { manager->onTriggerEnter(*p.getComponent<cm::BoxCollider>()); }
    // Runs whole frames of 0.02 s. Adding 0.5 before the cast rounds to the nearest frame count
    // instead of cutting off, so 2.1 s is 105 frames and 0.15 s comes out as 8 frames, or 0.16 s.
    void seconds(float s) {
        for (int i = 0; i < static_cast<int>(s * 50 + 0.5f); ++i) engine.runFrame(0.02f);
    }

    cm::Engine engine;
    trashmanager* manager = nullptr;
};

// All fifteen pieces go through one engine in turn, so flags raised in earlier rounds stay up and
// the total grows by one each round.
TEST_F(RubbishTest, EachPieceRaisesOnlyItsOwnFlagTwoSecondsAfterItsDelivery) {
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE("zibil" + std::to_string(n));
        cm::SceneObject& p = piece("zibil" + std::to_string(n), {10, 0, 10});
        // A Ref turns false once its object is destroyed, so it can be tested after the removal,
        // when `p` must no longer be touched.
        cm::Ref<cm::SceneObject> gone(&p);
        seconds(0.1f);
        deliver(p);
        seconds(0.1f);
        EXPECT_FALSE(gone) << "the piece is removed at once";
        EXPECT_EQ(*flagOf(n), 0) << "but recorded only later";
        // Brings the time since delivery to 1.9 s, just short of the delay; the next wait carries
        // it past 2 s.
        seconds(1.8f);
        EXPECT_EQ(*flagOf(n), 0) << "1.9 s after";
        seconds(0.15f);
        EXPECT_EQ(*flagOf(n), 1);
        // Flags below n were raised by earlier rounds, so only the ones above it must still be
        // down.
        for (int other = 1; other <= 15; ++other)
            if (other > n) { EXPECT_EQ(*flagOf(other), 0) << "flag " << other; }
        EXPECT_EQ(trashmanager::recorded(), n);
    }
}

TEST_F(RubbishTest, OnlyTheFirstPieceWritesToTheLog) {
    for (int n : {2, 7, 15}) {
        deliver(piece("zibil" + std::to_string(n), {10, 0, 10}));
        // Waits out the delay, so a line written when the flag is raised would be caught as well
        // as one written on contact.
        seconds(2.1f);
    }
    EXPECT_EQ(engine.log.count("yooooo"), 0);
    deliver(piece("zibil1", {10, 0, 10}));
    // No frame has run since the delivery, so the line is written by the contact itself and not by
    // the delayed recording.
    EXPECT_EQ(engine.log.count("yooooo"), 1);
}

TEST_F(RubbishTest, ASecondPieceWithTheSameTagIsTakenAndTheFlagStaysUp) {
    cm::Ref<cm::SceneObject> first(&piece("zibil4", {10, 0, 10}));
    cm::Ref<cm::SceneObject> second(&piece("zibil4", {12, 0, 10}));
    deliver(*first);
    seconds(2.1f);
    EXPECT_EQ(trashmanager::m4, 1);
    deliver(*second);
    // The second piece schedules the same delayed call although its flag is already up; the flag
    // then ends at 1 again and does not count up to 2.
    EXPECT_TRUE(manager->isInvoking("chors"));
    seconds(2.1f);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(trashmanager::m4, 1);
}

TEST_F(RubbishTest, AnythingElseIsNeitherRemovedNorCounted) {
    // Near misses on purpose: numbers just outside 1 to 15, a capital letter, and the bare word
    // with no number.
    for (const char* tag : {"Player", "Untagged", "zibil0", "zibil16", "Zibil3", "zibil"}) {
        SCOPED_TRACE(tag);
        cm::SceneObject& other = piece(tag, {10, 0, 10});
        cm::Ref<cm::SceneObject> kept(&other);
        deliver(other);
        // Longer than the delay, so a recording wrongly scheduled for this tag would show in the
        // count.
        seconds(2.1f);
        EXPECT_TRUE(kept);
        EXPECT_EQ(trashmanager::recorded(), 0);
    }
}

TEST_F(RubbishTest, TheResetRequestClearsEveryFlagAtTheNextContact) {
    trashmanager::m3 = trashmanager::m9 = 1;
    trashmanager::allbools = true;
    deliver(piece("Untagged", {10, 0, 10}));   // any contact at all
    EXPECT_EQ(trashmanager::recorded(), 0);
    // allbools is not raised again here, yet the next contact clears m2 as well: the request stays
    // in force after it has been served once.
    trashmanager::m2 = 1;
    deliver(piece("zibil5", {10, 0, 10}));
    EXPECT_EQ(trashmanager::m2, 0);
    seconds(2.1f);
    // The clearing happens on contact and the recording two seconds later, so the piece that
    // triggers a reset is still counted.
    EXPECT_EQ(trashmanager::m5, 1);
}

TEST_F(RubbishTest, TheFlagsAreNotStored) {
    // No frame runs between the deliveries, so fifteen delays are pending together and none may
    // displace another.
    for (int n = 1; n <= 15; ++n) deliver(piece("zibil" + std::to_string(n), {10, 0, 10}));
    seconds(2.1f);
    EXPECT_EQ(trashmanager::recorded(), 15);
    // Flushing first means that a value still waiting to be written would be seen too.
    engine.preferences.flush();
    EXPECT_TRUE(engine.preferences.values().empty());
}

// ---- carrying --------------------------------------------------------------------------------

class CarryTest : public RubbishTest {
protected:
    // The base constructor has already run, so engine, pad and ground exist. The player starts 20
    // units from the pad.
    CarryTest() {
        player = &engine.createObject("Player");
        player->transform().setPosition({-20, 0, 0});
        player->transform().setRotation(cm::Quat::euler(0, 90, 0));   // facing +x, the pad ahead
        auto& cc = player->addComponent<cm::CharacterController>();
        cc.radius = 0.4f;
        cc.height = 1.8f;
        // Half the height, so the capsule's foot is at the player's origin.
        cc.center = {0, 0.9f, 0};
        pick = &engine.createObject("Pick");
        drop = &engine.createObject("Drop");
        carrier = &player->addComponent<game::PieceCarrier>();
        carrier->pickPrompt = pick;
        carrier->dropPrompt = drop;
        seconds(0.1f);
    }
    // Walks the player by `delta` through the world, a little each physics step.
    void walk(cm::Vec3 delta, float speed = 4) {
        auto* cc = player->getComponent<cm::CharacterController>();
        // The added step avoids a division by zero for a tiny delta and keeps each move within
        // speed * 0.02. For 19 units at speed 4 that is 237 + 1 = 238 moves of just under 0.08.
        const int steps = static_cast<int>(cm::distance(delta, {}) / (speed * 0.02f)) + 1;
        for (int i = 0; i < steps; ++i) {
            // The slight downward part keeps the controller pressed to the ground while it moves
            // sideways.
            cc->move(delta / static_cast<float>(steps) + cm::Vec3{0, -0.01f, 0});
            engine.runFrame(0.02f);
        }
    }

    cm::SceneObject* player = nullptr;
    cm::SceneObject* pick = nullptr;
    cm::SceneObject* drop = nullptr;
    game::PieceCarrier* carrier = nullptr;
};

TEST_F(CarryTest, APieceCarriedOntoThePadIsTakenAndRecorded) {
    cm::SceneObject& bag = piece("zibil6", {-18.8f, 0, 0});
    cm::Ref<cm::SceneObject> gone(&bag);
    seconds(2.2f);   // the carrier has seen it
    EXPECT_TRUE(pick->activeSelf()) << "the pick-up prompt shows next to a piece";
    EXPECT_FALSE(drop->activeSelf());
    carrier->PickUpOrDrop();
    seconds(0.1f);
    ASSERT_EQ(carrier->carried(), &bag);
    EXPECT_FALSE(pick->activeSelf());
    EXPECT_TRUE(drop->activeSelf());
    // Held in front of the player, above the ground.
    EXPECT_NEAR(cm::distance(bag.transform().position(), player->transform().transformPoint(carrier->holdOffset)), 0, 0.05f);
    // Ends with the player near x = -1, so it is the bag held in front that reaches the pad at x =
    // 0. The bag may be destroyed on the way, so from here on only `gone` is used.
    walk({19, 0, 0});
    seconds(0.2f);
    EXPECT_FALSE(gone) << "taken by the collecting volume";
    EXPECT_EQ(carrier->carried(), nullptr);
    EXPECT_FALSE(drop->activeSelf());
    seconds(2.1f);
    EXPECT_EQ(trashmanager::m6, 1);
}

TEST_F(CarryTest, ADroppedPieceFallsAndIsAPieceOnTheGroundAgain) {
    cm::SceneObject& box = piece("zibil2", {-18.8f, 0, 0});
    seconds(2.2f);
    carrier->PickUp();
    walk({5, 0, 0});
    carrier->Drop();
    EXPECT_EQ(carrier->carried(), nullptr);
    seconds(2);
    auto* rb = box.getComponent<cm::RigidBody>();
    // A piece left kinematic would hang in the air, and one left as a trigger would sink through
    // the ground.
    EXPECT_FALSE(rb->isKinematic);
    EXPECT_FALSE(box.getComponent<cm::BoxCollider>()->isTrigger);
    EXPECT_NEAR(box.transform().position().y, 0, 0.1f);   // on the ground
    // The walk ends at about x = -15, so this asks for a piece more than half a unit in front of
    // the player.
    EXPECT_GT(box.transform().position().x, -14.5f);      // put down ahead of the player
    EXPECT_EQ(trashmanager::recorded(), 0);
}

TEST_F(CarryTest, NothingWithinReachNothingIsPickedUp) {
    piece("zibil3", {-10, 0, 0});          // too far
    piece("Untagged", {-19, 0, 0});        // not rubbish
    seconds(2.2f);
    EXPECT_FALSE(pick->activeSelf());
    // With empty hands and no piece in reach the toggle has to do nothing, whichever way it is
    // called.
    carrier->PickUpOrDrop();
    EXPECT_EQ(carrier->carried(), nullptr);
}

TEST_F(CarryTest, WalkingIntoAPiecePushesItAlong) {
    cm::SceneObject& can = piece("zibil9", {-18, 0, 0});
    seconds(2.2f);
    walk({6, 0, 0});
    // The player stops near x = -14. Its radius of 0.4 and half the box, 0.2, put a pushed piece
    // at about -13.4; one walked through would still lie at -18.
    EXPECT_GT(can.transform().position().x, -13.5f);
    EXPECT_EQ(carrier->carried(), nullptr);
}

}  // namespace
