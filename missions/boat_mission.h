#pragma once
// The boat mission: steer the boat through the gates of its course against the countdown.
//
// When the boat (tag "Ship") leaves the mission's start volume an offer is shown; starting it
// spawns the course of gates on the water and starts the shared 20-second countdown. The boat's
// gate counter (NaviVra) raises `wallNumber`: at 7 the finish marker appears, at 9 the finish
// panel, whose claim pays 1000 coins, 100 diamonds and a star. Running out of time shows the lose
// panel. The offer also carries a rate and a more-games control.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/scene_object.h"
#include "platform/ui/ui.h"

namespace game {

class boatMission : public cm::Component {
public:
    static inline int wallNumber = 0;   // gates the boat passed; raised by NaviVra, reset here

    // Where the course and the finish marker appear, and how far each turns about its own
    // vertical from the rotation of the mission's object.
    static constexpr cm::Vec3 kCoursePosition{1659.223f, 44.67329f, 1705.285f};
    static constexpr float kCourseTurn = -9;
    static constexpr cm::Vec3 kFinishPosition{1073.1f, 61.2f, 1917.6f};
    static constexpr float kFinishTurn = 242.972f;

    cm::Ref<cm::SceneObject> boatMissionPanel;   // the offer: start, no thanks, rate, more games
    cm::Ref<cm::SceneObject> botawave;           // shown with the offer; only the start hides it
    cm::Ref<cm::SceneObject> FinishPanel;
    std::vector<cm::Ref<cm::SceneObject>> Mission;   // course templates; only the first is used
    cm::Ref<cm::SceneObject> huga;               // the course spawned last
    cm::Ref<cm::SceneObject> TT;                 // the progress counter
    cm::Ref<cm::TextLabel> numberText;
    cm::Ref<cm::TextLabel> nText;

private:
    bool a = false;   // running
    bool b = false;   // the finish marker was spawned; never cleared, so it comes once per scene

public:
    cm::Ref<cm::SceneObject> Finish;             // template of the finish marker
    cm::Ref<cm::SceneObject> LosePanel;

    void onStart() override;
    void onTriggerLeave(cm::Component& otherVolume) override;
    void onEveryFrame() override;

    void StartMission();
    void offpanel();
    void offLosePanel();
    void claim();
    void Rate();
    void MoreGames();

    bool running() const { return a; }
    // The finish marker spawned for the run, while it stands.
    cm::SceneObject* finishMarker() const { return finishMarker_.get(); }

    static void registerType(cm::TypeRegistration<boatMission>& type);

private:
    void show(const cm::Ref<cm::SceneObject>& o, bool visible);
    void endRun();
    // The spawned copy of `Finish`: a run's end removes the copy and leaves the template be.
    cm::Ref<cm::SceneObject> finishMarker_;
};

}  // namespace game
