#include "missions/boat_mission.h"

#include "missions/direction_missions.h"
#include "platform/core/engine.h"
#include "services/advertising.h"
#include "services/links.h"
#include "state/wallet.h"

namespace game {

void boatMission::show(const cm::Ref<cm::SceneObject>& o, bool visible) {
    if (cm::SceneObject* p = o.get()) {
        if (p->activeSelf() != visible) p->setActive(visible);
    }
}

void boatMission::onStart() {
    show(boatMissionPanel, false);
    show(botawave, false);
    show(LosePanel, false);
    show(FinishPanel, false);
}

// Every time a boat leaves the start volume: the mission can be played again and again.
void boatMission::onTriggerLeave(cm::Component& otherVolume) {
    if (otherVolume.object().tag != "Ship") return;
    show(boatMissionPanel, true);
    show(botawave, true);
}

void boatMission::onEveryFrame() {
    if (wallNumber == 7 && !b) {
        if (cm::SceneObject* marker = Finish.get()) {
            cm::Quat turned = transform().rotation() * cm::Quat::euler(0, kFinishTurn, 0);
            finishMarker_.reset(&engine().spawn(*marker, kFinishPosition, turned));
        }
        b = true;
    }
    // Only a claim or a time-out hides it again: more gates leave it up.
    if (wallNumber == 9) show(FinishPanel, true);

    cm::SceneObject* group = TT.get();
    if (group && group->activeSelf() && a)
        if (auto* label = numberText.get()) label->text = std::to_string(wallNumber);

    // A finish panel that is up but unclaimed does not save the run.
    Timer* countdown = Timer::tim.get();
    if (a && countdown && countdown->timedOut(*this)) {
        a = false;
        endRun();
        show(LosePanel, true);
        countdown->endRunTimedOut(*this);   // the time goes to 1, so this does not fire again
    }
}

// What a claim and a time-out both do: the count back to 0, the panels and the course gone, and
// the finish marker spawned for the run removed.
void boatMission::endRun() {
    wallNumber = 0;
    show(FinishPanel, false);
    show(TT, false);
    if (cm::SceneObject* course = huga.get()) destroy(*course);
    if (cm::SceneObject* marker = finishMarker_.get()) destroy(*marker);
    finishMarker_.reset();
}

void boatMission::StartMission() {
    if (Ad::ad) Ad::ad->AdUnity();
    if (auto* goal = nText.get()) goal->text = "/8";   // the panel needs 9, as designed
    show(TT, true);
    a = true;
    show(boatMissionPanel, false);
    // A course spawned earlier and still out is no longer referenced, and stays.
    if (!Mission.empty())
        if (cm::SceneObject* course = Mission[0].get()) {
            cm::Quat turned = transform().rotation() * cm::Quat::euler(0, kCourseTurn, 0);
            huga.reset(&engine().spawn(*course, kCoursePosition, turned));
        }
    if (Timer* countdown = Timer::tim.get()) countdown->startRun(*this, 20);
}

void boatMission::offpanel() { show(boatMissionPanel, false); }

void boatMission::offLosePanel() { show(LosePanel, false); }

void boatMission::claim() {
    if (Ad::ad) Ad::ad->AdGoogle();
    a = false;
    endRun();
    addToBalance(Money::money, 1000);
    addToBalance(Money::diamond, 100);
    addToBalance(Money::stars, 1);
    if (Timer* countdown = Timer::tim.get()) countdown->endRunWon(*this);   // stopped, the time at 1
}

void boatMission::Rate() { Links::open(engine(), Links::LinkOwnStorePage()); }

void boatMission::MoreGames() { Links::open(engine(), Links::LinkPromoGameC()); }

void boatMission::registerType(cm::TypeRegistration<boatMission>& type) {
    type.field("boatMissionPanel", &boatMission::boatMissionPanel)
        .field("botawave", &boatMission::botawave)
        .field("FinishPanel", &boatMission::FinishPanel)
        .field("Mission", &boatMission::Mission)
        .field("huga", &boatMission::huga)
        .field("TT", &boatMission::TT)
        .field("numberText", &boatMission::numberText)
        .field("nText", &boatMission::nText)
        .field("Finish", &boatMission::Finish)
        .field("LosePanel", &boatMission::LosePanel)
        .property("running", &boatMission::running)
        .op("StartMission", &boatMission::StartMission)
        .op("offpanel", &boatMission::offpanel)
        .op("offLosePanel", &boatMission::offLosePanel)
        .op("claim", &boatMission::claim)
        .op("Rate", &boatMission::Rate)
        .op("MoreGames", &boatMission::MoreGames);
}

}  // namespace game
