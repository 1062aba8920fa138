#pragma once
// The two on-foot missions (direction run and time trial) and the shared countdown.
//
// Direction run: the start button spawns a course of eleven checkpoints; touching all of them
// spawns the finish marker, touching that shows the finish panel, and its claim pays out.
// Time trial: the start button spawns a course of gates and starts a 20-second countdown; every
// gate buys time; eleven gates before the countdown runs out show the finish panel, running out
// shows the lose panel. The player's pickups (ManCollider) raise the counters below.

#include <set>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/ui/ui.h"

namespace game {

// Runs the direction and time-trial missions; its statics are raised by the player's pickups.
class C : public cm::Component {
public:
    static inline bool Buttondirection0 = false;   // the player stands in the direction start zone
    static inline bool ButtonTime1 = false;        // the player stands in the time-trial start zone
    // Declared and never used, as designed.
    static inline bool Buttonparking2 = false;
    static inline bool direction0 = false;
    static inline bool Time1 = false;
    static inline bool parking2 = false;
    static inline int Dc = 0;        // direction checkpoints touched
    static inline int TimerDc = 0;   // time-trial gates touched
    static inline bool boolik = false;   // the time trial is running

    // Where the courses and the direction finish marker appear in the city.
    static constexpr cm::Vec3 kCoursePosition{1600.802f, 60.19431f, 1335.285f};
    static constexpr cm::Vec3 kFinishPosition{1634.504f, 53.54257f, 1658.843f};
    static constexpr float kFinishTurn = 80;   // degrees about the marker's own vertical axis

    cm::Ref<cm::SceneObject> huga;     // the course of the mission last started
    cm::Ref<cm::SceneObject> hugaga;   // the direction finish marker, once spawned
    std::vector<cm::Ref<cm::SceneObject>> Positions;   // start markers: [0] direction, [1] time trial
    std::vector<cm::Ref<cm::SceneObject>> Buttons;     // start buttons: [0] direction, [1] time trial
    std::vector<cm::Ref<cm::SceneObject>> Missions;    // course templates: [0] direction, [1] time trial
    cm::Ref<cm::SceneObject> directionFinishPanel;
    cm::Ref<cm::SceneObject> directionFinish;          // template of the finish marker
    cm::Ref<cm::SceneObject> timeFinishPanel;

private:
    bool b = false;   // the finish marker was spawned; never cleared, so it comes once per scene

public:
    cm::Ref<cm::SceneObject> TT;          // the progress counter group
    cm::Ref<cm::TextLabel> numberText;    // the current count
    cm::Ref<cm::TextLabel> nText;         // the goal suffix

private:
    bool a = false;   // the direction count is being shown

public:
    cm::Ref<cm::SceneObject> LosePanel;

    void onStart() override;
    void onEveryFrame() override;

    void Direction0Btn();
    void TimeBtn();
    void claim();
    void claimtIME();

    static void registerType(cm::TypeRegistration<C>& type) {
        type.field("huga", &C::huga)
            .field("hugaga", &C::hugaga)
            .field("Positions", &C::Positions)
            .field("Buttons", &C::Buttons)
            .field("Missions", &C::Missions)
            .field("directionFinishPanel", &C::directionFinishPanel)
            .field("directionFinish", &C::directionFinish)
            .field("timeFinishPanel", &C::timeFinishPanel)
            .field("TT", &C::TT)
            .field("numberText", &C::numberText)
            .field("nText", &C::nText)
            .field("LosePanel", &C::LosePanel)
            .op("Direction0Btn", &C::Direction0Btn)
            .op("TimeBtn", &C::TimeBtn)
            .op("claim", &C::claim)
            .op("claimtIME", &C::claimtIME);
    }

private:
    // A reference the scene left empty: logged once per field, and that one step is skipped so
    // the rest of the mission keeps working.
    cm::SceneObject* need(const cm::Ref<cm::SceneObject>& ref, const char* field);
    cm::SceneObject* need(const std::vector<cm::Ref<cm::SceneObject>>& list, size_t index, const char* field);
    cm::TextLabel* need(const cm::Ref<cm::TextLabel>& ref, const char* field);
    void show(cm::SceneObject* o, bool visible);
    void destroyCourseAndMarker();
    std::set<std::string> reported_;
};

// The shared countdown of the time trial and the boat mission. It never reports the time-out
// itself: whoever started it watches time <= 0 and sets time to 1 once it has handled it.
class Timer : public cm::Component {
public:
    static inline cm::Ref<Timer> tim;   // the live countdown; the last one to start wins

    cm::Ref<cm::SceneObject> forText;   // holds the countdown label
    cm::Ref<cm::TextLabel> text;        // the countdown label
    float time = 0;                     // seconds left
    bool b = false;                     // counting down

    void onStart() override;
    void onEveryFrame() override;

    // A 50-second countdown for a control to start; nothing in the game calls it.
    void bt();

    // ---- the missions that run on it ----
    // The time trial and the boat mission share this one countdown. So that neither can stop
    // the other's run or cut it short, each says here when its run starts and ends. Alone on the
    // countdown a run starts it at `seconds`, its time-out sets the time to 1 and its win stops
    // it; with another run on it a start keeps the longer of the two times, running out ends
    // every run (each shows its own loss), and a win leaves the countdown going for the other.
    void startRun(const cm::Component& mission, float seconds);
    // The countdown ran out, or another run on it handled a time-out since this one started.
    bool timedOut(const cm::Component& mission) const;
    void endRunTimedOut(const cm::Component& mission);
    void endRunWon(const cm::Component& mission);
    bool othersRunning(const cm::Component& mission) const;

    static void registerType(cm::TypeRegistration<Timer>& type) {
        type.field("forText", &Timer::forText)
            .field("text", &Timer::text)
            .field("time", &Timer::time)
            .field("b", &Timer::b)
            .op("bt", &Timer::bt);
    }

private:
    void setShown(bool visible);
    void forgetRemovedRuns();
    std::set<std::string> reported_;   // empty references already logged
    struct Run {
        cm::Ref<cm::Component> mission;
        int timeOutsAtStart = 0;
    };
    std::vector<Run> runs_;
    int timeOuts_ = 0;   // time-outs handled so far
};

// The countdown label: whole seconds, rounded half away from zero ("19.5" reads "20"). A value
// that rounds to zero reads "0", never "-0".
std::string formatWholeSeconds(float seconds);

}  // namespace game
