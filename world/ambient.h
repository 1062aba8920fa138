#pragma once
// Small components that make the world look alive. The label that names the helicopter's
// current input source lives here.

#include <memory>

#include "helicopter/profiles/profiles.h"
#include "platform/core/component.h"
#include "platform/ui/ui.h"

namespace game {

// Shows "Keyboard" or "Joystick": the input source of the helicopter's input settings profile.
class CurrentInputText : public cm::Component {
public:
    std::shared_ptr<HelicopterController::profiles::InputSettingsProfile> InputSettings;
    cm::Ref<cm::TextLabel> Text;

    void onEveryFrame() override;

    static void registerType(cm::TypeRegistration<CurrentInputText>& type) {
        type.field("InputSettings", &CurrentInputText::InputSettings).field("Text", &CurrentInputText::Text);
    }
};

}  // namespace game
