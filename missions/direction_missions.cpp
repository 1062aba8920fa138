#include "missions/direction_missions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/engine.h"
#include "services/advertising.h"
#include "state/wallet.h"

namespace game {

namespace {

// The same reward for either mission.
void addMissionReward() {
    addToBalance(Money::money, 1000);
    addToBalance(Money::diamond, 100);
    addToBalance(Money::stars, 1);
}

void reportMissingOnce(const cm::Component& self, std::set<std::string>& reported, const std::string& field) {
    if (!reported.insert(field).second) return;
    self.engine().log.error(self.engine().describe(self) + ": " + field + " is not set in the scene");
}

}  // namespace

std::string formatWholeSeconds(float seconds) {
    if (!std::isfinite(seconds)) return "0";
    // std::round goes half away from zero; adding 0.0 turns a rounded -0 into 0.
    double whole = std::round(static_cast<double>(seconds)) + 0.0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.0f", whole);
    return buf;
}

// ---- C -----------------------------------------------------------------------------------------

cm::SceneObject* C::need(const cm::Ref<cm::SceneObject>& ref, const char* field) {
    if (auto* o = ref.get()) return o;
    reportMissingOnce(*this, reported_, field);
    return nullptr;
}

cm::SceneObject* C::need(const std::vector<cm::Ref<cm::SceneObject>>& list, size_t index, const char* field) {
    if (index < list.size())
        if (auto* o = list[index].get()) return o;
    reportMissingOnce(*this, reported_, std::string(field) + "[" + std::to_string(index) + "]");
    return nullptr;
}

cm::TextLabel* C::need(const cm::Ref<cm::TextLabel>& ref, const char* field) {
    if (auto* l = ref.get()) return l;
    reportMissingOnce(*this, reported_, field);
    return nullptr;
}

void C::show(cm::SceneObject* o, bool visible) {
    if (o && o->activeSelf() != visible) o->setActive(visible);
}

// Only these three are reset on a scene start: the time-trial start flag and the running flag
// carry over from the last scene, as designed.
void C::onStart() {
    Buttondirection0 = false;
    Dc = 0;
    TimerDc = 0;
}

void C::onEveryFrame() {
    show(need(Buttons, 0, "Buttons"), Buttondirection0);
    show(need(Buttons, 1, "Buttons"), ButtonTime1);

    if (Dc == 11 && !b) {
        if (auto* marker = need(directionFinish, "directionFinish")) {
            cm::Quat turned = transform().rotation() * cm::Quat::euler(0, kFinishTurn, 0);
            hugaga = &engine().spawn(*marker, kFinishPosition, turned);
        }
        b = true;
    }

    // Eleven checkpoints and the finish marker make twelve; the label's "/11" is as designed.
    show(need(directionFinishPanel, "directionFinishPanel"), Dc == 12);
    show(need(timeFinishPanel, "timeFinishPanel"), TimerDc == 11);

    cm::SceneObject* group = need(TT, "TT");
    if (group && group->activeSelf() && a)
        if (auto* label = need(numberText, "numberText")) label->text = std::to_string(Dc);
    // Runs after the direction count, so while both missions run the time trial's count wins.
    if (group && group->activeSelf() && boolik)
        if (auto* label = need(numberText, "numberText")) label->text = std::to_string(TimerDc);

    // Time-out. A finish panel that is up but unclaimed does not save the run.
    Timer* countdown = Timer::tim.get();
    if (boolik && countdown && countdown->timedOut(*this)) {
        boolik = false;
        show(group, false);
        TimerDc = 0;
        show(need(Positions, 1, "Positions"), true);
        destroyCourseAndMarker();
        countdown->endRunTimedOut(*this);   // the time goes to 1, so the condition does not fire again
        show(need(LosePanel, "LosePanel"), true);
    }
}

// Destroys the course last started and the direction finish marker, where there are any. A
// course replaced by starting the other mission is no longer referenced and stays, as designed.
void C::destroyCourseAndMarker() {
    if (auto* course = huga.get()) destroy(*course);
    if (auto* marker = hugaga.get()) destroy(*marker);
}

void C::Direction0Btn() {
    if (auto* goal = need(nText, "nText")) goal->text = "/11";
    a = true;
    show(need(TT, "TT"), true);
    Buttondirection0 = false;

    if (auto* course = need(Missions, 0, "Missions"))
        huga = &engine().spawn(*course, kCoursePosition, transform().rotation());

    show(need(Positions, 0, "Positions"), false);

    if (Ad::ad) Ad::ad->AdUnity();
}

void C::TimeBtn() {
    if (auto* goal = need(nText, "nText")) goal->text = "/10";
    boolik = true;
    show(need(TT, "TT"), true);
    ButtonTime1 = false;

    if (auto* course = need(Missions, 1, "Missions"))
        huga = &engine().spawn(*course, kCoursePosition, transform().rotation());

    show(need(Positions, 1, "Positions"), false);

    if (Timer* countdown = Timer::tim.get()) countdown->startRun(*this, 20);

    if (Ad::ad) Ad::ad->AdGoogle();
}

// The direction start marker is not shown again: the run can be played once per scene.
void C::claim() {
    a = false;
    show(need(TT, "TT"), false);
    destroyCourseAndMarker();
    Dc = 0;
    addMissionReward();
    if (Ad::ad) Ad::ad->AdGoogle();
}

// The time-trial start marker stays hidden after a win.
void C::claimtIME() {
    boolik = false;
    show(need(TT, "TT"), false);
    destroyCourseAndMarker();
    TimerDc = 0;
    addMissionReward();
    if (Timer* countdown = Timer::tim.get()) countdown->endRunWon(*this);   // stopped, the time at 1
    if (Ad::ad) Ad::ad->AdGoogle();
}

// ---- Timer -------------------------------------------------------------------------------------

void Timer::setShown(bool visible) {
    cm::SceneObject* o = forText.get();
    if (!o) return reportMissingOnce(*this, reported_, "forText");
    if (o->activeSelf() != visible) o->setActive(visible);
}

void Timer::onStart() {
    tim = this;
    setShown(false);
}

void Timer::onEveryFrame() {
    if (b) {
        time -= engine().deltaTime();
        if (auto* label = text.get()) label->text = formatWholeSeconds(time);
        else reportMissingOnce(*this, reported_, "text");
        setShown(true);
    }
    if (time <= 0) {
        b = false;
        setShown(false);
    }
    if (!b) setShown(false);
}

void Timer::forgetRemovedRuns() {
    runs_.erase(std::remove_if(runs_.begin(), runs_.end(), [](const Run& r) { return !r.mission; }), runs_.end());
}

bool Timer::othersRunning(const cm::Component& mission) const {
    for (const Run& r : runs_)
        if (r.mission && r.mission.get() != &mission) return true;
    return false;
}

void Timer::startRun(const cm::Component& mission, float seconds) {
    forgetRemovedRuns();
    time = othersRunning(mission) ? std::max(time, seconds) : seconds;
    b = true;
    for (Run& r : runs_)
        if (r.mission.get() == &mission) {
            r.timeOutsAtStart = timeOuts_;
            return;
        }
    runs_.push_back({cm::Ref<cm::Component>(const_cast<cm::Component*>(&mission)), timeOuts_});
}

bool Timer::timedOut(const cm::Component& mission) const {
    if (time <= 0) return true;
    for (const Run& r : runs_)
        if (r.mission.get() == &mission) return r.timeOutsAtStart != timeOuts_;
    return false;
}

void Timer::endRunTimedOut(const cm::Component& mission) {
    if (time <= 0) ++timeOuts_;   // the other runs see it and end too
    runs_.erase(std::remove_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.mission.get() == &mission; }),
                runs_.end());
    time = 1;
}

void Timer::endRunWon(const cm::Component& mission) {
    runs_.erase(std::remove_if(runs_.begin(), runs_.end(), [&](const Run& r) { return r.mission.get() == &mission; }),
                runs_.end());
    forgetRemovedRuns();
    if (!runs_.empty()) return;
    b = false;
    time = 1;
}

// Starts the live countdown but sets this timer's time: with a single timer in the scene they
// are the same one. With no live countdown only the start is skipped; the time is still set.
void Timer::bt() {
    if (Timer* live = tim.get()) live->b = true;
    time = 50;
}

}  // namespace game
