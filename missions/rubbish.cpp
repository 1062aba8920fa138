/*
 * Turns a tagged piece entering the collecting volume into a raised static flag, and lets the
 * player bring pieces there. The components do not call each other on a delivery: trashmanager
 * destroys the piece, PieceCarrier sees on a later frame that what it held is destroyed and lets
 * go, and RubbishTally polls recorded(). PieceCarrier pushes pieces and sets the prompts in
 * onEveryFrame, then places the held piece in onAfterFrame. The flags are static, so they belong
 * to no single trashmanager.
 */
#include "missions/rubbish.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"

namespace game {

namespace {

struct Piece {
    const char* tag;
    const char* operation;
};
// Pairs each tag with the operation that raises its flag. The operation strings must match the
// names given to type.op in trashmanager::registerType, since the delivery handler passes them on
// as text.
constexpr Piece kPieces[15] = {
    {"zibil1", "mek"},     {"zibil2", "erku"},      {"zibil3", "ereq"},      {"zibil4", "chors"},
    {"zibil5", "hing"},    {"zibil6", "vec"},       {"zibil7", "yot"},       {"zibil8", "ut"},
    {"zibil9", "iny"},     {"zibil10", "tas"},      {"zibil11", "tasnmek"},  {"zibil12", "tasnerku"},
    {"zibil13", "tasnereq"}, {"zibil14", "tasnchors"}, {"zibil15", "tasnhing"},
};

int* const kFlags[15] = {&trashmanager::m1, &trashmanager::m2, &trashmanager::m3, &trashmanager::m4,
                         &trashmanager::m5, &trashmanager::m6, &trashmanager::m7, &trashmanager::m8,
                         &trashmanager::m9, &trashmanager::m10, &trashmanager::m11, &trashmanager::m12,
                         &trashmanager::m13, &trashmanager::m14, &trashmanager::m15};

cm::Vec3 flat(cm::Vec3 v) { return {v.x, 0, v.z}; }

}  // namespace

// ---- the collecting volume -----------------------------------------------------------------

void trashmanager::onTriggerEnter(cm::Component& other) {
    // While allbools is set, whatever enters clears the record, even an object with no rubbish
    // tag. The clearing comes before the delayed call is queued, so the piece now entering is
    // still recorded afterwards.
    if (allbools)
        for (int* flag : kFlags) *flag = 0;
    cm::SceneObject& piece = other.object();
    // Each tag is tested on its own, in order.
    for (const Piece& p : kPieces) {
        if (piece.tag != p.tag) continue;
        // The delayed call is made on this component and not on the piece, which is destroyed on
        // the next line.
        invoke(p.operation, 2);
        destroy(piece);
        if (&p == &kPieces[0]) log("yooooo");
    }
}

int trashmanager::recorded() {
    int n = 0;
    // The comparison adds 1 for each non-zero flag: with only m1 and m4 raised the result is 2.
    for (int* flag : kFlags) n += *flag != 0;
    return n;
}

void trashmanager::registerType(cm::TypeRegistration<trashmanager>& type) {
    type.op("mek", &trashmanager::mek)
        .op("erku", &trashmanager::erku)
        .op("ereq", &trashmanager::ereq)
        .op("chors", &trashmanager::chors)
        .op("hing", &trashmanager::hing)
        .op("vec", &trashmanager::vec)
        .op("yot", &trashmanager::yot)
        .op("ut", &trashmanager::ut)
        .op("iny", &trashmanager::iny)
        .op("tas", &trashmanager::tas)
        .op("tasnmek", &trashmanager::tasnmek)
        .op("tasnerku", &trashmanager::tasnerku)
        .op("tasnereq", &trashmanager::tasnereq)
        .op("tasnchors", &trashmanager::tasnchors)
        .op("tasnhing", &trashmanager::tasnhing);
}

// ---- carrying a piece ----------------------------------------------------------------------

void PieceCarrier::onStart() {
    if (auto* p = pickPrompt.get()) p->setActive(false);
    if (auto* p = dropPrompt.get()) p->setActive(false);
}

// The loose pieces of the scene, looked for now and then (pieces come and go rarely).
void PieceCarrier::refreshPieces() {
    pieces_.clear();
    engine().forEachObject([&](cm::SceneObject& o) {
        // rfind with position 0 tests only the start of the tag: with "zibil", "zibil7" passes and
        // "oldzibil7" does not. An empty tagPrefix matches every tag.
        if (o.isDestroyed() || o.isTemplate() || o.tag.rfind(tagPrefix, 0) != 0) return;
        if (o.getComponent<cm::RigidBody>()) pieces_.emplace_back(&o);
    });
    sinceRefresh_ = 0;
}

cm::SceneObject* PieceCarrier::nearest() const {
    cm::SceneObject* best = nullptr;
    float bestDistance = reach;
    const cm::Vec3 at = transform().position() + cm::Vec3{0, 0.5f, 0};
    for (const auto& p : pieces_) {
        cm::SceneObject* o = p.get();
        if (!o || o->isDestroyed() || !o->activeInHierarchy() || o == carried_.get()) continue;
        const float d = cm::distance(o->transform().position(), at);
        // bestDistance starts at reach, so a piece exactly at reach still counts, and of two
        // equally near pieces the later in the list wins. With reach 2, pieces at 1.9 and 1.5 give
        // the one at 1.5.
        if (d <= bestDistance) bestDistance = d, best = o;
    }
    return best;
}

void PieceCarrier::onEveryFrame() {
    sinceRefresh_ += engine().unscaledDeltaTime();
    // sinceRefresh_ starts at 1e9, so the first frame already fills the list.
    if (sinceRefresh_ > 2) refreshPieces();
    // A piece carried into the collecting volume is gone: the hands are free again.
    if (cm::SceneObject* c = carried_.get(); c && c->isDestroyed()) carried_.reset();
    const cm::Vec3 at = transform().position();
    const float dt = engine().deltaTime();
    // The first frame has no earlier position to compare with, and a zero time step would divide
    // by zero below.
    if (havePosition_ && dt > 0) {
        // Walking into a piece on the ground pushes it along.
        const cm::Vec3 walk = flat(at - lastPosition_) / dt;
        if (walk.length() > 0.5f)
            for (const auto& p : pieces_) {
                cm::SceneObject* o = p.get();
                if (!o || o == carried_.get() || o->isDestroyed()) continue;
                const cm::Vec3 to = flat(o->transform().position() - at);
                // Only a piece within 0.9 units on the ground plane and ahead of the walk is
                // pushed; a dot product of zero or less means it lies beside or behind.
                if (to.length() > 0.9f || cm::dot(to, walk) <= 0) continue;
                if (auto* rb = o->getComponent<cm::RigidBody>(); rb && !rb->isKinematic) {
                    cm::Vec3 v = rb->velocity();
                    // Slightly faster than the player, so the piece stays ahead: walking at 4
                    // pushes it at 4.6. Its upward speed is raised to at least 0.5.
                    const cm::Vec3 push = walk * 1.15f;
                    rb->setVelocity({push.x, std::max(v.y, 0.5f), push.z});
                }
            }
    }
    lastPosition_ = at;
    havePosition_ = true;
    const bool holding = carried_.get() != nullptr;
    if (auto* p = pickPrompt.get()) {
        // nearest() is only searched with free hands, and setActive is called only when the prompt
        // has to change.
        const bool show = !holding && nearest() != nullptr;
        if (p->activeSelf() != show) p->setActive(show);
    }
    if (auto* p = dropPrompt.get(); p && p->activeSelf() != holding) p->setActive(holding);
}

// After everyone has moved: the piece goes where the hands are now.
void PieceCarrier::onAfterFrame() { hold(); }

void PieceCarrier::hold() {
    cm::SceneObject* c = carried_.get();
    if (!c || c->isDestroyed()) return;
    c->transform().setPosition(transform().transformPoint(holdOffset));
    c->transform().setRotation(transform().rotation());
}

void PieceCarrier::PickUp() {
    if (carried_.get()) return;
    // A list older than half a second is rebuilt first, so a press can find a piece that appeared
    // since the last refresh.
    if (sinceRefresh_ > 0.5f) refreshPieces();
    cm::SceneObject* piece = nearest();
    if (!piece) return;
    carried_ = piece;
    if (auto* rb = piece->getComponent<cm::RigidBody>()) rb->setKinematic(true);
    // Held, it passes through everything and only enters volumes (the collecting one).
    for (auto* c : piece->getComponents<cm::Collider>()) c->setTrigger(true);
    // Places the piece in the hands at once instead of waiting for onAfterFrame.
    hold();
}

void PieceCarrier::Drop() {
    cm::SceneObject* piece = carried_.get();
    // Cleared before the check below, so the hands come free even when the piece has been
    // destroyed meanwhile.
    carried_.reset();
    if (!piece || piece->isDestroyed()) return;
    for (auto* c : piece->getComponents<cm::Collider>()) c->setTrigger(false);
    if (auto* rb = piece->getComponent<cm::RigidBody>()) {
        // Undoes the kinematic state set by PickUp before giving the toss its velocity. Facing
        // along +z with tossSpeed 2, the piece leaves at (0, 1, 2).
        rb->setKinematic(false);
        rb->setVelocity(transform().forward() * tossSpeed + cm::Vec3{0, 1, 0});
    }
}

void PieceCarrier::PickUpOrDrop() {
    if (carried_.get()) Drop();
    else PickUp();
}

void PieceCarrier::registerType(cm::TypeRegistration<PieceCarrier>& type) {
    type.field("tagPrefix", &PieceCarrier::tagPrefix)
        .field("reach", &PieceCarrier::reach)
        .field("holdOffset", &PieceCarrier::holdOffset)
        .field("tossSpeed", &PieceCarrier::tossSpeed)
        .field("pickPrompt", &PieceCarrier::pickPrompt)
        .field("dropPrompt", &PieceCarrier::dropPrompt)
        .op("PickUpOrDrop", &PieceCarrier::PickUpOrDrop)
        .op("PickUp", &PieceCarrier::PickUp)
        .op("Drop", &PieceCarrier::Drop);
}

// ---- the tally -------------------------------------------------------------------------------

void RubbishTally::onStart() {
    if (auto* p = panel.get()) p->setActive(false);
}

void RubbishTally::onEveryFrame() {
    const int n = trashmanager::recorded();
    // shownCount_ starts at -1, so the first frame writes the text without opening the panel.
    // Later a rise from 3 to 4 restarts the full showFor, while a fall only changes the text.
    if (shownCount_ >= 0 && n > shownCount_) showLeft_ = showFor;
    if (n != shownCount_) {
        shownCount_ = n;
        char text[32];
        std::snprintf(text, sizeof(text), "RUBBISH %d/15", n);
        if (auto* l = label.get()) l->text = text;
    }
    showLeft_ = std::max(0.0f, showLeft_ - engine().deltaTime());
    const PieceCarrier* c = carrier.get();
    const bool show = showLeft_ > 0 || (c && c->carried());
    if (auto* p = panel.get(); p && p->activeSelf() != show) p->setActive(show);
}

void RubbishTally::registerType(cm::TypeRegistration<RubbishTally>& type) {
    type.field("label", &RubbishTally::label)
        .field("panel", &RubbishTally::panel)
        .field("carrier", &RubbishTally::carrier)
        .field("showFor", &RubbishTally::showFor);
}

}  // namespace game
