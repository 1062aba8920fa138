#pragma once
// The find mission, the parkour offer and the prize-wheel and balloon-control zones, as the
// player walks into their volumes (FindGameobject, on the player), and the camera-turn volume
// (Saq).
//
// Find mission: an "FFGO" zone offers it (FPanel); accepting (FindG0) hides its start marker and
// shows the object to find (Obj[0]); reaching an "FFGO" zone again shows the finish panel
// (MissionPanels[0]), whose claim (G0Finish) spawns the reward motorbike. The mission is
// accepted for the rest of the scene: the offer never comes back, and any later visit to an
// "FFGO" zone offers the finish again (and another motorbike), as designed.
// Parkour: a "parkour" zone offers the course (ParkourPanel); accepting (ParkourGo) hides its
// start marker and shows the course (Obj[1]). Leaving the zone does not take the offer away.
// Prize wheel: standing in a "fortune" zone shows the start button (FortuneStrat), which opens
// the wheel's panel (stratFortnue); the panel stays until closeFortnue.
// "FF2" zones hide the balloon's down control (nerqevBtn) while the player is inside.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/ref.h"

namespace game {

class FindGameobject : public cm::Component {
public:
    // Where the reward motorbike appears (with this object's rotation).
    static constexpr cm::Vec3 kMotoPosition{1681.3f, 53.14f, 1378.49f};

    cm::Ref<cm::SceneObject> FPanel;
    std::vector<cm::Ref<cm::SceneObject>> MissionPanels;          // [0]: the find mission's finish panel
    std::vector<cm::Ref<cm::SceneObject>> FindMissionPossition;   // start markers: [0] find, [1] parkour

    std::vector<cm::Ref<cm::SceneObject>> Obj;                    // [0] the object to find, [1] the course

private:
    int i = 0;                            // 1 once the find mission is accepted, for the rest of the scene

public:
    cm::Ref<cm::SceneObject> Moto;        // template of the reward motorbike

private:
    cm::Ref<cm::SceneObject> huga;        // the last motorbike spawned

public:
    cm::Ref<cm::SceneObject> FortuneStrat;
    cm::Ref<cm::SceneObject> FortunePanel;
    cm::Ref<cm::SceneObject> nerqevBtn;
    cm::Ref<cm::SceneObject> ParkourPanel;

    void onTriggerEnter(cm::Component& other) override;
    void onTriggerLeave(cm::Component& other) override;

    void FindG0();
    void G0Finish();
    void ParkourGo();
    void stratFortnue();
    void closeFortnue();

    int accepted() const { return i; }
    cm::SceneObject* reward() const { return huga.get(); }

    static void registerType(cm::TypeRegistration<FindGameobject>& type);
};

// A volume that turns the camera object about its own up axis by `i` degrees each time a volume
// tagged "camera" enters it.
class Saq : public cm::Component {
public:
    cm::Ref<cm::SceneObject> Maincamera;
    int i = 0;

    void onTriggerEnter(cm::Component& other) override;

    static void registerType(cm::TypeRegistration<Saq>& type) {
        type.field("Maincamera", &Saq::Maincamera).field("i", &Saq::i);
    }
};

}  // namespace game
