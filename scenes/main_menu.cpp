#include "scenes/main_menu.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/render/render.h"
#include "scenes/pause.h"
#include "scenes/transitions.h"
#include "services/advertising.h"
#include "services/links.h"

namespace game {

// ---- Menu ------------------------------------------------------------------------------------

void Menu::onStart() { GiftPanel->setActive(false); }

void Menu::onEveryFrame() {
    if (Buy->activeSelf()) Play->setActive(false);
    else Play->setActive(true);
}

// The scene is asked for first and the mode set after: the load happens at the end of the frame,
// so check.msn is already set when the loading scene starts.
void Menu::StartFreeDrive() {
    engine().requestSceneLoad("loadingmap");
    check::msn = 0;
}

void Menu::StartMission() {
    engine().requestSceneLoad("loadingmap");
    check::msn = 1;
}

void Menu::StartParking() { engine().requestSceneLoad("parking"); }

void Menu::GiftBacel() {
    GiftPanel->setActive(true);
    pakox->setActive(true);
}

void Menu::GiftPakel() {
    GiftPanel->setActive(false);
    pakox->setActive(false);
}

// Deliberately the menu's own rate page, not the store page the pause and map rate controls use.
void Menu::Rate() {
    rate::alreadyRated = 1;
    Links::open(engine(), Links::LinkMenuRatePage());
}

void Menu::AD() { Links::open(engine(), Links::LinkOwnStorePage()); }

// The gift panel's claim control calls this; it deliberately does nothing.
void Menu::reward() {}

void Menu::Privacypolicy() { Links::open(engine(), Links::LinkPrivacyPolicy()); }

void Menu::registerType(cm::TypeRegistration<Menu>& type) {
    type.field("Buy", &Menu::Buy)
        .field("Play", &Menu::Play)
        .field("GiftPanel", &Menu::GiftPanel)
        .field("pakox", &Menu::pakox)
        .op("StartFreeDrive", &Menu::StartFreeDrive)
        .op("StartMission", &Menu::StartMission)
        .op("StartParking", &Menu::StartParking)
        .op("GiftBacel", &Menu::GiftBacel)
        .op("GiftPakel", &Menu::GiftPakel)
        .op("Rate", &Menu::Rate)
        .op("AD", &Menu::AD)
        .op("reward", &Menu::reward)
        .op("Privacypolicy", &Menu::Privacypolicy);
}

// ---- menu ------------------------------------------------------------------------------------

// menu.equal is deliberately left as it is: if it was left true, the panel shows on the first frame.
void menu::onStart() {
    Human = 1;
    timelinePlay->setActive(false);
    settingsPanel->setActive(false);
    SelectCharacter->setActive(false);
    timelineSelect->setActive(false);
    shop->setActive(false);
}

void menu::onEveryFrame() {
    hmm = Human;
    // Only shown here; offCha() and the start hide it.
    if (equal) SelectCharacter->setActive(true);
    if (Human <= 0) Human = 1;
    if (Human >= 4) Human = 3;
    Sel->setActive(Human == 1);
    N10S->setActive(Human == 2);
    N20S->setActive(Human == 3);
}

void menu::play() {
    timelinePlay->setActive(true);
    settingsPanel->setActive(false);
}

void menu::next() {
    if (Human == 1 || Human == 2 || Human == 3) Human += 1;
}

// "Previus" (and test's "previus") are the controls' names; keep the spelling.
void menu::Previus() {
    if (Human == 1 || Human == 2 || Human == 3) Human -= 1;
}

void menu::Select() {
    timelineSelect->setActive(true);
    if (Ad::ad) Ad::ad->AdUnity();
    equal = false;
    offCha();
}

void menu::offCha() { SelectCharacter->setActive(false); }

void menu::settingBtn() { settingsPanel->setActive(true); }
void menu::settingBtnOFF() { settingsPanel->setActive(false); }
void menu::fortuneBtn() { fortunePanel->setActive(true); }
void menu::fortuneBtnOFF() { fortunePanel->setActive(false); }
void menu::Play() { canvas2->setActive(true); }

void menu::shopOpen() {
    if (Ad::ad) Ad::ad->AdGoogle();
    shop->setActive(true);
}

void menu::shopClose() { shop->setActive(false); }

void menu::SetQualityLevel(int qualityint) {
    cm::required(settingsPanel, "settingsPanel");   // before the global quality changes
    int last = cm::qualityPresetCount() - 1;
    if (qualityint < 0 || qualityint > last)
        engine().log.warning(engine().describe(*this) + ": quality level " + std::to_string(qualityint) +
                             " does not exist; using " + std::to_string(std::clamp(qualityint, 0, last)));
    engine().qualityLevel = std::clamp(qualityint, 0, last);
    settingBtnOFF();
}

void menu::Privacypolicy() { Links::open(engine(), Links::LinkPrivacyPolicy()); }
void menu::REKLAM() { Links::open(engine(), Links::LinkPromoGameA()); }
void menu::ReklamSaq() { Links::open(engine(), Links::LinkPromoGameB()); }

void menu::registerType(cm::TypeRegistration<menu>& type) {
    type.field("timelinePlay", &menu::timelinePlay)
        .field("timelineSelect", &menu::timelineSelect)
        .field("settingsPanel", &menu::settingsPanel)
        .field("fortunePanel", &menu::fortunePanel)
        .field("Camera", &menu::Camera)
        .field("shop", &menu::shop)
        .field("canvas2", &menu::canvas2)
        .field("SelectCharacter", &menu::SelectCharacter)
        .field("hmm", &menu::hmm)
        .field("Sel", &menu::Sel)
        .field("N10S", &menu::N10S)
        .field("N20S", &menu::N20S)
        .op("play", &menu::play)
        .op("next", &menu::next)
        .op("Previus", &menu::Previus)
        .op("Select", &menu::Select)
        .op("offCha", &menu::offCha)
        .op("settingBtn", &menu::settingBtn)
        .op("settingBtnOFF", &menu::settingBtnOFF)
        .op("fortuneBtn", &menu::fortuneBtn)
        .op("fortuneBtnOFF", &menu::fortuneBtnOFF)
        .op("Play", &menu::Play)
        .op("shopOpen", &menu::shopOpen)
        .op("shopClose", &menu::shopClose)
        .op("SetQualityLevel", &menu::SetQualityLevel)
        .op("Privacypolicy", &menu::Privacypolicy)
        .op("REKLAM", &menu::REKLAM)
        .op("ReklamSaq", &menu::ReklamSaq);
}

// ---- test ------------------------------------------------------------------------------------

void test::onStart() { anim = object().getComponent<cm::AnimationPlayer>(); }

void test::play() {
    anim->play("Camera");
    invoke("Open", 3);
}

// menu.next() has already moved Human, so the move fits the character now on show. Human is read
// again between the two tests on purpose.
void test::next() {
    if (menu::Human == 2) anim->play("next");
    if (menu::Human == 3) anim->play("next2");
}

void test::previus() {
    if (menu::Human == 1) anim->play("back");
    if (menu::Human == 2) anim->play("back2");
}

void test::Open() { menu::equal = true; }

void test::registerType(cm::TypeRegistration<test>& type) {
    // anim is fetched from the object before the first frame; a scene value is replaced then.
    type.field("anim", &test::anim).op("play", &test::play).op("next", &test::next).op("previus", &test::previus).op("Open", &test::Open);
}

}  // namespace game
