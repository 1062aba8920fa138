#pragma once
// The pilot's instruments on screen: the height above the ground, the speed and the motors' state
// (off, booting, armed), shown while the flight controller flies (the seat switches it on while
// the pilot sits in), and a word on getting out while it is too high to. The input mode's label
// in the same panel is the input-type label's (CurrentInputText).

#include <string>

#include "helicopter/physics/helicopter_controller.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/ui/ui.h"

namespace HelicopterController::game {

class FlightDisplay : public cm::Component {
public:
    cm::Ref<physics::HelicopterController> _helicopterController;
    cm::Ref<cm::SceneObject> _panel;   // shown while the controller flies
    cm::Ref<cm::TextLabel> _height;
    cm::Ref<cm::TextLabel> _speed;
    cm::Ref<cm::TextLabel> _motors;
    cm::Ref<cm::TextLabel> _exitHint;  // says to land first while the pilot may not get out
    float _restHeight = 0;             // the body above the ground when it stands on its skids
    float _exitHeight = 2;             // the highest the skids may be for the pilot to get out

    void onEveryFrame() override;

    // Height of the skids above what lies under the body (or -1 when nothing is there).
    float heightAboveGround() const;
    // "Motors off", "Motors booting...", "Motors armed"
    static std::string motorsText(bool armed, bool booting, float shaft);

    static void registerType(cm::TypeRegistration<FlightDisplay>& type);
};

}  // namespace HelicopterController::game
