/*
 * Times the opening of the home scene and its way out. homeManager swaps the opening panel for the
 * joystick after a delay; Home hides Main until the stand-up has played, with SitUp() scheduling
 * ann() to finish the change. Trigger entry and exit switch the ToCity control, and cc() requests
 * the scene load.
 */
#include "scenes/home.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "services/advertising.h"

namespace game {

void homeManager::onStart() {
    StartAnimPanel->setActive(true);
    joystick->setActive(false);
    // The string must match the name given to op() in registerType.
    invoke("StartAnim", 3);
}

void homeManager::StartAnim() {
    StartAnimPanel->setActive(false);
    joystick->setActive(true);
}

void homeManager::registerType(cm::TypeRegistration<homeManager>& type) {
    type.field("StartAnimPanel", &homeManager::StartAnimPanel)
        .field("joystick", &homeManager::joystick)
        .op("StartAnim", &homeManager::StartAnim);
}

void Home::onStart() { Main->setActive(false); }

void Home::onTriggerEnter(cm::Component& otherVolume) {
    if (otherVolume.object().tag == "FFGO") ToCity->setActive(true);
}

void Home::onTriggerLeave(cm::Component& otherVolume) {
    if (otherVolume.object().tag == "FFGO") ToCity->setActive(false);
}

void Home::SitUp() {
    Anim->play("SitUp");
    animCanvas->setActive(false);
    // Main and the new animation set wait 2.5 seconds after the "SitUp" clip starts.
    invoke("ann", 2.5f);
}

void Home::ann() {
    auto* player = Player->getComponent<cm::AnimationPlayer>();
    // A missing AnimationPlayer is logged, not fatal: Main is still shown below.
    if (!player) {
        engine().log.error(engine().describe(*this) + ": " + Player->path() + " has no AnimationPlayer to give '" +
                           (mainAnim ? mainAnim->assetPath : std::string("(none)")) + "' to");
    } else {
        player->setAnimationSet(mainAnim);
    }
    Main->setActive(true);
}

void Home::cc() {
    if (Ad::ad) Ad::ad->AdGoogle();
    engine().requestSceneLoad("ToCity");
}

void Home::registerType(cm::TypeRegistration<Home>& type) {
    type.field("Anim", &Home::Anim)
        .field("Player", &Home::Player)
        .field("mainAnim", &Home::mainAnim)
        .field("Main", &Home::Main)
        .field("animCanvas", &Home::animCanvas)
        .field("ToCity", &Home::ToCity)
        .op("SitUp", &Home::SitUp)
        .op("ann", &Home::ann)
        .op("cc", &Home::cc);
}

}  // namespace game
