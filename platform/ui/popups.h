#pragma once
// Windows that ask for the player's attention (a welcome, a prompt, a shop, the pause panel) show
// one at a time. A popup that opens while another shows waits for its turn, first come, first
// served; one of a higher priority goes before the one showing, which waits again behind it; one
// opened by a control of the popup in front comes in front of it (the pause panel's shop) and
// the one under it shows again once it closes.
//
// The game never sees any of this: a waiting popup's object is active, as the game set it, and
// only the front end leaves it out (not drawn, not pressed). A popup the game hides while it
// waits is simply gone: the queue never shows what the game no longer wants shown.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace cm {

class Engine;

class Popup : public Component {
public:
    int priority = 0;    // higher goes first (an opening splash over a welcome)
    bool modal = true;   // in front, it dims and blocks what lies under it

    void onEnabled() override;
    void onDisabled() override;

    static void registerType(TypeRegistration<Popup>& type);
};

class PopupStack {
public:
    // A popup was shown by the game; `openedBy` is the control being pressed, if any.
    void opened(Popup& popup, const SceneObject* openedBy);
    void closed(Popup& popup);

    // Drawn and pressable: in the stack of shown popups (the one in front last).
    bool isShown(const Popup& popup) const;
    bool isWaiting(const Popup& popup) const;
    // The popups shown, from the bottom to the one in front; and those that wait, in their order.
    std::vector<Popup*> shown() const;
    std::vector<Popup*> waiting() const;
    Popup* front() const;

private:
    void prune();
    void promote();

    std::vector<Ref<Popup>> shown_;
    std::vector<Ref<Popup>> waiting_;
};

// The engine's popup stack, made on first use.
PopupStack& popupStack(Engine& engine);
// The popup the object is, or lies inside (its nearest), or null.
Popup* popupOf(const SceneObject& object);

}  // namespace cm
