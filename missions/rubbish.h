#pragma once
// The rubbish collection: fifteen pieces, each recorded two seconds after it is delivered.
//
// trashmanager sits on the collecting volume. A piece of rubbish (tags "zibil1" .. "zibil15")
// entering it is removed at once and its flag raised two seconds later; the flags are the
// mission's whole record and are not stored. PieceCarrier, on the player, is how a piece gets
// there: walk up to one and pick it up (G), carry it, drop it (G again) or just walk into the
// volume with it; walking into a piece on the ground pushes it along. RubbishTally shows how
// many have been recorded while the player is busy with the rubbish.

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/ui/ui.h"

namespace cm {
class RigidBody;
class Collider;
}  // namespace cm

namespace game {

class trashmanager : public cm::Component {
public:
    static inline bool allbools = false;   // a reset request nothing ever makes, as designed
    static inline int m1 = 0, m2 = 0, m3 = 0, m4 = 0, m5 = 0, m6 = 0, m7 = 0, m8 = 0;
    static inline int m9 = 0, m10 = 0, m11 = 0, m12 = 0, m13 = 0, m14 = 0, m15 = 0;

    // The delivery handler.
    void onTriggerEnter(cm::Component& other) override;

    // Each raises its piece's flag; called by name two seconds after the delivery.
    void mek() { m1 = 1; }
    void erku() { m2 = 1; }
    void ereq() { m3 = 1; }
    void chors() { m4 = 1; }
    void hing() { m5 = 1; }
    void vec() { m6 = 1; }
    void yot() { m7 = 1; }
    void ut() { m8 = 1; }
    void iny() { m9 = 1; }
    void tas() { m10 = 1; }
    void tasnmek() { m11 = 1; }
    void tasnerku() { m12 = 1; }
    void tasnereq() { m13 = 1; }
    void tasnchors() { m14 = 1; }
    void tasnhing() { m15 = 1; }

    // How many of the fifteen flags are up (for the tally).
    static int recorded();

    static void registerType(cm::TypeRegistration<trashmanager>& type);
};

// Lets the player carry one loose piece at a time (a dynamic body whose tag starts with
// `tagPrefix`): held in front at `holdOffset` (the player's axes) it does not collide, and it
// enters volumes as it goes; dropped, it falls with a little push forward. Within `reach` of a
// piece the pick-up prompt shows, while carrying the drop prompt. Walking into a piece on the
// ground pushes it along at the player's pace.
class PieceCarrier : public cm::Component {
public:
    std::string tagPrefix = "zibil";
    float reach = 2.0f;
    cm::Vec3 holdOffset{0, 1.0f, 0.75f};
    float tossSpeed = 2;                  // units per second forward when dropped
    cm::Ref<cm::SceneObject> pickPrompt;  // shown while a piece is within reach
    cm::Ref<cm::SceneObject> dropPrompt;  // shown while carrying

    void onStart() override;
    void onEveryFrame() override;
    void onAfterFrame() override;

    // G: picks up the nearest piece within reach, or drops the one carried.
    void PickUpOrDrop();
    void PickUp();
    void Drop();

    cm::SceneObject* carried() const { return carried_.get(); }
    // The nearest loose piece within reach, or null.
    cm::SceneObject* nearest() const;

    static void registerType(cm::TypeRegistration<PieceCarrier>& type);

private:
    void refreshPieces();
    void hold();

    std::vector<cm::Ref<cm::SceneObject>> pieces_;
    cm::Ref<cm::SceneObject> carried_;
    cm::Vec3 lastPosition_{};
    bool havePosition_ = false;
    float sinceRefresh_ = 1e9f;
};

// Shows "RUBBISH n/15" while the player carries a piece, and for a few seconds after each new
// piece is recorded.
class RubbishTally : public cm::Component {
public:
    cm::Ref<cm::TextLabel> label;
    cm::Ref<cm::SceneObject> panel;       // shown and hidden with the tally
    cm::Ref<PieceCarrier> carrier;
    float showFor = 4;                    // seconds after a new record

    void onStart() override;
    void onEveryFrame() override;

    static void registerType(cm::TypeRegistration<RubbishTally>& type);

private:
    int shownCount_ = -1;
    float showLeft_ = 0;
};

}  // namespace game
