#include "economy/map_manager.h"

#include "platform/core/engine.h"
#include "scenes/pause.h"
#include "services/advertising.h"
#include "services/links.h"
#include "state/wallet.h"

namespace game {

void manager::onStart() {
    startAnimManager = engine().preferences.getInt("startanimmanager");
    if (startAnimManager == 0) FirstAnim->setActive(true);
    nos->setActive(false);
    StartAnimPanel->setActive(true);
    invoke("StartAnim", 3);
    invoke("AnimOff", 27);
    if (rate::alreadyRated == 0) invoke("arajarkelRate", 2);
}

void manager::onEveryFrame() {
    CarShopButton->setActive(CS == 1);
    if (!closeShop) CarShopPanel->setActive(false);
}

void manager::StartAnim() { StartAnimPanel->setActive(false); }

void manager::AnimOff() { destroy(*anim); }

void manager::sttt() {
    startAnimManager = 1;
    engine().preferences.setInt("startanimmanager", 1);
}

void manager::nosOn() {
    destroy(*hrapurox);
    nos->setActive(true);
}

void manager::arajarkelRate() {
    RatePanel->setActive(true);
    invoke("AnjatelRate", 5);
}

void manager::AnjatelRate() { RatePanel->setActive(false); }

void manager::RateGame() {
    RatePanel->setActive(false);
    Links::open(engine(), Links::LinkOwnStorePage());
    rate::alreadyRated = 1;
}

// The marks are not stored (deliberate): each load of the map starts the bar as the scene sets it,
// while the coins spent stay spent.
void manager::DivingSkills() {
    if (done.size() < static_cast<size_t>(skillLevels)) {
        engine().log.error(engine().describe(*this) + ": done needs " + std::to_string(skillLevels) +
                           " marks, the scene sets " + std::to_string(done.size()));
        return;
    }
    // A mark that is not set would stop the purchase half-way, after the coins were taken.
    for (int i = 0; i < skillLevels; ++i) {
        if (!done[static_cast<size_t>(i)].get()) {
            engine().log.error(engine().describe(*this) + ": done[" + std::to_string(i) + "] is not set");
            return;
        }
    }
    if (done[4]->activeSelf()) {
        log("Done");
        return;
    }
    if (Money::money < skillLevelPrice) return;
    Money::money -= skillLevelPrice;
    engine().preferences.setInt("money", Money::money);
    // From the top down, so each test sees the bar as it was before this purchase.
    if (done[3]->activeSelf()) done[4]->setActive(true);
    if (done[2]->activeSelf()) done[3]->setActive(true);
    if (done[1]->activeSelf()) done[2]->setActive(true);
    if (done[0]->activeSelf()) done[1]->setActive(true);
    if (!done[0]->activeSelf()) done[0]->setActive(true);
}

void manager::OpenShop() {
    if (Ad::ad) Ad::ad->AdGoogle();
    CarShopPanel->setActive(true);
    closeShop = true;
}

void manager::CloseShop() {
    if (Ad::ad) Ad::ad->AdUnity();
    closeShop = false;
}

void manager::OpenShopfromPause() { FroumPauseToShop->setActive(true); }

void manager::closeShopfromPause() { FroumPauseToShop->setActive(false); }

}  // namespace game
