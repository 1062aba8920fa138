#include "scenes/pause.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "services/advertising.h"
#include "services/links.h"

namespace game {

// ---- pause -----------------------------------------------------------------------------------

// Time scale and volume are global and survive loads, so every scene with a pause panel starts
// them afresh. Each operation takes its references before its first effect: a panel missing
// from the scene must not leave the game frozen and silent with no way out.
void pause::onStart() {
    cm::SceneObject& panel = cm::required(PausePanel, "PausePanel");
    cm::Camera& camera = cm::required(Pc, "Pc");
    panel.setActive(false);
    camera.depth = 0;
    engine().setTimeScale(1);
    engine().audioVolume = 1;
}

// "pausee" and TryNewGame's "cloaseAd" are the names the scenes bind; keep the spelling.
void pause::pausee() {
    cm::SceneObject& panel = cm::required(PausePanel, "PausePanel");
    cm::Camera& camera = cm::required(Pc, "Pc");
    engine().setTimeScale(0);
    engine().audioVolume = 0;
    panel.setActive(true);
    camera.depth = 3;
    if (Ad::ad) Ad::ad->AdGoogle();
}

void pause::cont() {
    cm::SceneObject& panel = cm::required(PausePanel, "PausePanel");
    cm::Camera& camera = cm::required(Pc, "Pc");
    engine().setTimeScale(1);
    engine().audioVolume = 1;
    panel.setActive(false);
    camera.depth = 0;
    if (Ad::ad) Ad::ad->AdGoogle();
}

void pause::menu() {
    if (Ad::ad) Ad::ad->AdUnity();
    engine().setTimeScale(1);
    engine().audioVolume = 1;
    engine().requestSceneLoad("Menu");
}

void pause::reload() {
    if (Ad::ad) Ad::ad->AdUnity();
    engine().setTimeScale(1);
    engine().audioVolume = 1;
    engine().requestSceneLoad("ToCity");
}

// Opens the store page without touching the rating flag, so the map still offers the prompt.
void pause::Rate() { Links::open(engine(), Links::LinkOwnStorePage()); }

void pause::MoreGames() { Links::open(engine(), Links::LinkPromoGameA()); }

void pause::registerType(cm::TypeRegistration<pause>& type) {
    type.field("PausePanel", &pause::PausePanel)
        .field("Pc", &pause::Pc)
        .op("pausee", &pause::pausee)
        .op("cont", &pause::cont)
        .op("menu", &pause::menu)
        .op("reload", &pause::reload)
        .op("Rate", &pause::Rate)
        .op("MoreGames", &pause::MoreGames);
}

// ---- rate ------------------------------------------------------------------------------------

void rate::onStart() { alreadyRated = engine().preferences.getInt("alreadyRated"); }

void rate::onEveryFrame() {
    if (alreadyRated == 1) engine().preferences.setInt("alreadyRated", 1);
    callToRate = i;
}

void rate::rated() {
    Links::open(engine(), Links::LinkOwnStorePage());
    alreadyRated = 1;
}

void rate::No() { alreadyRated = 1; }

void rate::registerType(cm::TypeRegistration<rate>& type) {
    type.field("i", &rate::i).op("rated", &rate::rated).op("No", &rate::No);
}

// ---- TryNewGame ------------------------------------------------------------------------------

void TryNewGame::onStart() {
    NewGame->setActive(false);
    invoke("startAd", 120);
}

void TryNewGame::startAd() {
    NewGame->setActive(true);
    invoke("cloaseAd", 7);
}

void TryNewGame::cloaseAd() { NewGame->setActive(false); }

void TryNewGame::NoThanks() { NewGame->setActive(false); }

// The panel stays up after the link is opened.
void TryNewGame::Play() { Links::open(engine(), Links::LinkPromoGameA()); }

void TryNewGame::registerType(cm::TypeRegistration<TryNewGame>& type) {
    type.field("NewGame", &TryNewGame::NewGame)
        .op("startAd", &TryNewGame::startAd)
        .op("cloaseAd", &TryNewGame::cloaseAd)
        .op("NoThanks", &TryNewGame::NoThanks)
        .op("Play", &TryNewGame::Play);
}

}  // namespace game
