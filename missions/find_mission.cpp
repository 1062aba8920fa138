/*
 * Turns tagged volumes entered and left into panels shown and hidden, and carries out the accept,
 * claim and wheel controls behind those panels. The field `i` links the two halves: FindG0 sets it
 * to 1, and from then on an FFGO zone leads to the finish panel instead of the offer. Saq
 * separately turns the camera object.
 */
#include "missions/find_mission.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "services/advertising.h"

namespace game {

namespace {

void show(const cm::Ref<cm::SceneObject>& o, bool shown) { o->setActive(shown); }
// A list that is too short throws instead of being read past its end: with one entry in Obj,
// ParkourGo throws at index 1, after its marker and offer are already hidden.
cm::SceneObject& at(const std::vector<cm::Ref<cm::SceneObject>>& list, size_t index) {
    if (index >= list.size()) throw cm::MissingReference("a list of objects is shorter than the game needs");
    return *list[index];
}

}  // namespace

void FindGameobject::onTriggerEnter(cm::Component& other) {
    const std::string& tag = other.object().tag;
    if (tag == "FFGO" && i == 0) show(FPanel, true);
    if (tag == "parkour") show(ParkourPanel, true);
    if (tag == "FFGO" && i == 1) at(MissionPanels, 0).setActive(true);
    if (tag == "fortune") show(FortuneStrat, true);
    if (tag == "FF2") show(nerqevBtn, false);
}

// FPanel is hidden whatever `i` is, while the finish panel is touched only once the mission is
// accepted.
void FindGameobject::onTriggerLeave(cm::Component& other) {
    const std::string& tag = other.object().tag;
    if (tag == "FFGO") show(FPanel, false);
    if (tag == "FFGO" && i == 1) at(MissionPanels, 0).setActive(false);
    if (tag == "fortune") show(FortuneStrat, false);
    if (tag == "FF2") show(nerqevBtn, true);
    // Leaving a "parkour" zone leaves its offer up until it is taken.
}

// Accepting while inside the zone does not bring up the finish panel; that takes a new enter event
// with `i` at 1.
void FindGameobject::FindG0() {
    if (Ad::ad) Ad::ad->AdGoogle();
    i = 1;
    at(FindMissionPossition, 0).setActive(false);
    show(FPanel, false);
    at(Obj, 0).setActive(true);
}

void FindGameobject::G0Finish() {
    if (Ad::ad) Ad::ad->AdUnity();
    // Only the reference to an earlier motorbike is replaced here; the motorbike itself is not
    // destroyed.
    huga = &engine().spawn(*Moto, kMotoPosition, transform().rotation());
    at(Obj, 0).setActive(false);
    at(MissionPanels, 0).setActive(false);
}

void FindGameobject::ParkourGo() {
    if (Ad::ad) Ad::ad->AdUnity();
    at(FindMissionPossition, 1).setActive(false);
    show(ParkourPanel, false);
    at(Obj, 1).setActive(true);
}

void FindGameobject::stratFortnue() { show(FortunePanel, true); }

void FindGameobject::closeFortnue() { show(FortunePanel, false); }

void FindGameobject::registerType(cm::TypeRegistration<FindGameobject>& type) {
    type.field("FPanel", &FindGameobject::FPanel)
        .field("MissionPanels", &FindGameobject::MissionPanels)
        .field("FindMissionPossition", &FindGameobject::FindMissionPossition)
        .field("Obj", &FindGameobject::Obj)
        .field("Moto", &FindGameobject::Moto)
        .field("FortuneStrat", &FindGameobject::FortuneStrat)
        .field("FortunePanel", &FindGameobject::FortunePanel)
        .field("nerqevBtn", &FindGameobject::nerqevBtn)
        .field("ParkourPanel", &FindGameobject::ParkourPanel)
        .property("i", &FindGameobject::accepted)
        .op("FindG0", &FindGameobject::FindG0)
        .op("G0Finish", &FindGameobject::G0Finish)
        .op("ParkourGo", &FindGameobject::ParkourGo)
        .op("stratFortnue", &FindGameobject::stratFortnue)
        .op("closeFortnue", &FindGameobject::closeFortnue);
}

// Turns add up and leaving does not undo them: with `i` at 90, two entries turn the camera object
// by 180 degrees.
void Saq::onTriggerEnter(cm::Component& other) {
    if (other.object().tag == "camera") Maincamera->transform().rotateAround({0, 1, 0}, static_cast<float>(i), cm::Space::Self);
}

}  // namespace game
