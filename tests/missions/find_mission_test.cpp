// The find mission, the parkour offer, the prize-wheel and "FF2" zones (FindGameobject), and the
// camera-turn volume (Saq): the zone handlers in their order, the accept and finish controls,
// the reward motorbike, and the adverts they ask for.
#include <gtest/gtest.h>

#include <string>

#include "app/game_setup.h"
#include "missions/find_mission.h"
#include "platform/core/engine.h"
#include "platform/physics/colliders.h"
#include "platform/services/install.h"
#include "services/advertising.h"
#include "services/register_types.h"

namespace {

using game::FindGameobject;

// Builds its small scene by hand and calls the zone handlers and controls directly. The tests
// check straight after those calls without running a frame, so the handlers must show and hide
// things at once.
class FindTest : public ::testing::Test {
protected:
    FindTest() {
        game::Ad::ad.reset();
        engine.log.echo = false;
        game::SetupOptions options;
        options.dataDir = "-";
        options.cacheDir = "-";
        // A constructor cannot use the fatal ASSERT macros, because they return from the function;
        // a failure here is recorded and the set-up goes on.
        EXPECT_EQ(game::setupEngine(engine, options).error, "");
        game::registerServicesTypes(engine.types);
        services = cm::installRecordingServices(engine);
        // Comes after the types are registered and the recording services installed; the two
        // frames at the end of the set-up then start it.
        engine.createObject("Adverts").addComponent<game::Ad>();

        for (const char* name : {"FPanel", "Finish", "FindStart", "ParkourStart", "Suitcase", "Course", "FortuneStrat",
                                 "FortunePanel", "Down", "ParkourPanel", "MotoTemplate"}) {
            cm::SceneObject& o = engine.createObject(name);
            // Everything begins hidden, and the three objects a player sees at the start are
            // switched on afterwards.
            o.setActive(false);
            objects[name] = &o;
        }
        for (const char* shownAtStart : {"FindStart", "ParkourStart", "Down"}) objects[shownAtStart]->setActive(true);
        player = &engine.createObject("Player");
        // A turn other than zero, so that the check on the motorbike's rotation cannot pass with a
        // default one.
        player->transform().setRotation(cm::Quat::euler(0, 30, 0));
        find = &player->addComponent<FindGameobject>();
        find->FPanel = objects["FPanel"];
        find->MissionPanels = {objects["Finish"]};
        // The order counts in this list and the next: entry 0 belongs to the find mission (its
        // start and the suitcase), entry 1 to the parkour (its start and the course).
        find->FindMissionPossition = {objects["FindStart"], objects["ParkourStart"]};
        find->Obj = {objects["Suitcase"], objects["Course"]};
        find->Moto = objects["MotoTemplate"];
        find->FortuneStrat = objects["FortuneStrat"];
        find->FortunePanel = objects["FortunePanel"];
        find->nerqevBtn = objects["Down"];
        find->ParkourPanel = objects["ParkourPanel"];
        // Lets the components start before the advert sources are made ready and the recorded
        // calls are cleared, so the tests count from zero.
        frames(2);
        services.interstitials->setInterstitialLoaded(true);
        services.video->setReady(true);
        services.interstitials->clearCalls();
        services.video->clearCalls();
    }
    // The static reference is cleared here because the destructor's body runs before the members,
    // and so before the engine that owns the component, are destroyed.
    ~FindTest() override { game::Ad::ad.reset(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.runFrame(1.0f / 60);
    }
    // Makes a new trigger volume at each call, so enter() and leave() with the same tag pass
    // different objects. That works because the handlers go by the tag and not by which volume it
    // was.
    cm::Component& zone(const std::string& tag) {
        cm::SceneObject& z = engine.createObject("Zone " + tag);
        z.tag = tag;
        auto& c = z.addComponent<cm::BoxCollider>();
        c.isTrigger = true;
        return c;
    }
    void enter(const std::string& tag) { find->onTriggerEnter(zone(tag)); }
    void leave(const std::string& tag) { find->onTriggerLeave(zone(tag)); }
    bool shown(const std::string& name) { return objects[name]->activeSelf(); }
    // Lists the visible offers in the fixed order of this array, not in the order they appeared;
    // expected texts must keep that order. The suitcase, the course and the prize wheel's own
    // panel are left out and are checked with shown().
    std::string panels() {
        std::string out;
        for (const char* n : {"FPanel", "Finish", "ParkourPanel", "FortuneStrat", "Down"})
            if (shown(n)) out += std::string(out.empty() ? "" : " ") + n;
        return out;
    }

    cm::Engine engine;
    cm::RecordingServices services;
    std::map<std::string, cm::SceneObject*> objects;
    cm::SceneObject* player = nullptr;
    FindGameobject* find = nullptr;
};

TEST_F(FindTest, ZonesShowAndHideTheirOffersBeforeAndAfterTheFindMissionIsAccepted) {
    // The steps share one scene and build on each other, so their order matters. The parkour
    // offer, for example, stays up from the fourth step on and is therefore part of most later
    // results.
    struct Step {
        const char* name;
        const char* action;   // "enter TAG", "leave TAG", "accept"
        const char* tag;
        const char* shown;    // the offers shown afterwards
    } steps[] = {
        {"an FFGO zone offers the find mission", "enter", "FFGO", "FPanel Down"},
        {"leaving it takes the offer away", "leave", "FFGO", "Down"},
        {"leaving one always hides the offer, shown or not", "leave", "FFGO", "Down"},
        {"the parkour zone offers the course", "enter", "parkour", "ParkourPanel Down"},
        {"leaving it leaves the offer up", "leave", "parkour", "ParkourPanel Down"},
        {"the prize-wheel zone shows its start button", "enter", "fortune", "ParkourPanel FortuneStrat Down"},
        {"leaving hides it", "leave", "fortune", "ParkourPanel Down"},
        {"an FF2 zone hides the down control", "enter", "FF2", "ParkourPanel"},
        {"leaving shows it again", "leave", "FF2", "ParkourPanel Down"},
        {"other tags do nothing", "enter", "Coin", "ParkourPanel Down"},
        {"accepting the find mission", "accept", "", "ParkourPanel Down"},
        {"now an FFGO zone offers only the finish", "enter", "FFGO", "Finish ParkourPanel Down"},
        {"leaving takes the finish away", "leave", "FFGO", "ParkourPanel Down"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (std::string(s.action) == "enter") enter(s.tag);
        else if (std::string(s.action) == "leave") leave(s.tag);
        else find->FindG0();
        // Compares the complete list, so a step that also changes an offer it should leave alone
        // fails too.
        EXPECT_EQ(panels(), s.shown);
    }
}

TEST_F(FindTest, AcceptingHidesTheStartShowsTheSuitcaseAndAsksTheInterstitialFirst) {
    enter("FFGO");
    find->FindG0();
    // Accepting is what makes the next FFGO zone offer the finish instead of the mission.
    EXPECT_EQ(find->accepted(), 1);
    EXPECT_FALSE(shown("FindStart"));
    EXPECT_FALSE(shown("FPanel"));
    EXPECT_TRUE(shown("Suitcase"));
    // The two missions have separate start markers, and accepting one must leave the other in
    // place.
    EXPECT_TRUE(shown("ParkourStart"));
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 1);
    EXPECT_EQ(services.video->count("video.show"), 0);
}

TEST_F(FindTest, FinishingSpawnsTheMotorbikeAtItsPlaceAndAsksTheVideoFirst) {
    find->FindG0();
    // Drops the advert asked for by accepting, so the zero interstitials checked below speak for
    // the finish alone.
    services.interstitials->clearCalls();
    enter("FFGO");
    find->G0Finish();
    cm::SceneObject* bike = find->reward();
    ASSERT_TRUE(bike);
    // The reward is a copy; the template has to stay in place, because finishing again spawns
    // another.
    EXPECT_NE(bike, objects["MotoTemplate"]);
    EXPECT_EQ(bike->transform().position(), FindGameobject::kMotoPosition);
    // The line above ties the position to the constant; this one pins the numbers, so a change to
    // the constant itself is noticed as well.
    EXPECT_EQ(bike->transform().position(), (cm::Vec3{1681.3f, 53.14f, 1378.49f}));
    // The position is fixed, but the rotation is the player's, here the 30 degrees given in the
    // set-up.
    EXPECT_LT(cm::angleBetween(bike->transform().rotation(), player->transform().rotation()), 0.01f);
    EXPECT_FALSE(shown("Suitcase"));
    EXPECT_FALSE(shown("Finish"));
    EXPECT_EQ(services.video->count("video.show"), 1);
    EXPECT_EQ(services.interstitials->count("interstitial.show"), 0);
    // The mission stays accepted: the next FFGO zone offers the finish again, and another bike.
    enter("FFGO");
    EXPECT_TRUE(shown("Finish"));
    EXPECT_FALSE(shown("FPanel"));
    find->G0Finish();
    // `bike` still holds the first one, so a different pointer means a second was spawned and is
    // now the one reported.
    EXPECT_NE(find->reward(), bike);
}

TEST_F(FindTest, TakingTheParkourShowsTheCourse) {
    enter("parkour");
    find->ParkourGo();
    EXPECT_FALSE(shown("ParkourStart"));
    EXPECT_FALSE(shown("ParkourPanel"));
    EXPECT_TRUE(shown("Course"));
    // The find mission's marker is not touched by taking the parkour.
    EXPECT_TRUE(shown("FindStart"));
    EXPECT_EQ(services.video->count("video.show"), 1);
}

TEST_F(FindTest, ThePrizeWheelsPanelStaysOpenUntilClosed) {
    enter("fortune");
    find->stratFortnue();
    EXPECT_TRUE(shown("FortunePanel"));
    // Leaving the zone takes away the start button but not the open panel, which waits for its own
    // close control.
    leave("fortune");
    EXPECT_FALSE(shown("FortuneStrat"));
    EXPECT_TRUE(shown("FortunePanel"));
    find->closeFortnue();
    EXPECT_FALSE(shown("FortunePanel"));
    // Adding both counts checks with one zero that neither source was asked.
    EXPECT_EQ(services.video->count("video.show") + services.interstitials->count("interstitial.show"), 0);
}

TEST_F(FindTest, WithoutAnAdvertGatewayTheControlsStillWork) {
    // Empties just the reference and leaves the component in the scene; the three controls must
    // check it before asking for an advert and still do their work.
    game::Ad::ad.reset();
    find->FindG0();
    find->ParkourGo();
    find->G0Finish();
    EXPECT_TRUE(find->reward());
    EXPECT_TRUE(shown("Course"));
}

TEST_F(FindTest, TheCameraTurnsOnceForEachCameraVolumeComingIn) {
    cm::SceneObject& camera = engine.createObject("GateCamera");
    camera.transform().setRotation(cm::Quat::euler(10, 0, 0));   // tilted: the turn is about its own up
    cm::SceneObject& watch = engine.createObject("Watch");
    auto& saq = watch.addComponent<game::Saq>();
    saq.Maincamera = &camera;
    saq.i = 30;
    // Remembered before the first turn. A turn about the camera's own up leaves this direction as
    // it is, while a turn about the world's axis would swing it round with the tilt.
    const cm::Vec3 up = camera.transform().up();
    struct Step {
        const char* tag;
        // A running total, not the turn of one step: it grows 30, 60, 90 on the "camera" entries
        // and stays put for "Player" and for "Camera", since tags are compared with their case.
        float turned;   // degrees from where it started
    } steps[] = {{"camera", 30}, {"Player", 30}, {"camera", 60}, {"Camera", 60}, {"camera", 90}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tag);
        saq.onTriggerEnter(zone(s.tag));
        // The turn stands on the right of the product, so it is made in the camera's tilted space.
        // The expected rotation is worked out from the starting one each time, so errors do not
        // add up in it.
        const cm::Quat want = cm::Quat::euler(10, 0, 0) * cm::Quat::axisAngle({0, 1, 0}, s.turned);
        EXPECT_LT(cm::angleBetween(camera.transform().rotation(), want), 0.01f);
        EXPECT_LT(cm::distance(camera.transform().up(), up), 1e-4f);
    }
}

}  // namespace
