#pragma once
// Says what the prize wheel has won and not yet paid out ("You won 200 coins and 10 diamonds"),
// beside the claim controls, for as long as there is something to claim.

#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/ui/ui.h"

namespace game {

class PrizeReadout : public cm::Component {
public:
    cm::Ref<cm::TextLabel> text;      // where the words go
    cm::Ref<cm::SceneObject> shown;   // shown while something waits to be claimed (empty: the label's object)

    void onEveryFrame() override;

    // "You won 200 coins", "You won 10 diamonds", "You won 200 coins and 10 diamonds"; empty for none.
    static std::string words(int coins, int diamonds);

    static void registerType(cm::TypeRegistration<PrizeReadout>& type) {
        type.field("text", &PrizeReadout::text).field("shown", &PrizeReadout::shown);
    }
};

}  // namespace game
