#pragma once
// The two on-foot missions (direction run and time trial) and the shared countdown.

#include "platform/core/component.h"
#include "platform/ui/ui.h"

namespace game {

// Runs the direction and time-trial missions; its statics are raised by the player's pickups.
class C : public cm::Component {
public:
    static inline bool Buttondirection0 = false;
    static inline bool ButtonTime1 = false;
    // Declared and never used, as designed.
    static inline bool Buttonparking2 = false;
    static inline bool direction0 = false;
    static inline bool Time1 = false;
    static inline bool parking2 = false;
    static inline int Dc = 0;
    static inline int TimerDc = 0;
    static inline bool boolik = false;
};

// The shared countdown of the time trial and the boat mission.
class Timer : public cm::Component {
public:
    static inline cm::Ref<Timer> tim;

    cm::Ref<cm::SceneObject> forText;
    cm::Ref<cm::TextLabel> text;
    float time = 0;
    bool b = false;

    void onStart() override { tim = this; }

    static void registerType(cm::TypeRegistration<Timer>& type) {
        type.field("forText", &Timer::forText)
            .field("text", &Timer::text)
            .field("time", &Timer::time)
            .field("b", &Timer::b);
    }
};

}  // namespace game
