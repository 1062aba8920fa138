/*
 * Fills a progress bar over a set time, then puts the advert request to its gateway and has the
 * engine load the next scene. onCreated sets loading_ only after the level is found among the
 * known scenes, and until then both the frame update and Proceed return at once. progress_ is the
 * shared state: ready() is derived from it, and show() has to run after a change for the label and
 * bar to follow. The kit component types are registered at the end.
 */
#include "platform/kits/loading_screen.h"
#include "platform/kits/moving_floor.h"
#include "platform/kits/proximity_prompt.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/kits/vehicle/vehicle_kit.h"

namespace cm {

void LoadingScreen::onCreated() {
    if (!engine().scenes.knows(level)) {
        engine().log.error(engine().describe(*this) + ": scene '" + level +
                           "' is not a known scene; the loading screen stays where it is");
        return;
    }
    if (proceed != "whenReady" && proceed != "onControl") {
        engine().log.error(engine().describe(*this) + ": proceed \"" + proceed +
                           "\" is neither \"whenReady\" nor \"onControl\"; proceeding when ready");
        proceed = "whenReady";
    }
    loading_ = true;
    // With no load time the screen starts out ready, so the frame update does not reach its
    // division by loadSeconds.
    progress_ = loadSeconds <= 0 ? 1.0f : 0.0f;
    if (continueControl) continueControl->setActive(false);
    show();
}

void LoadingScreen::onEveryFrame() {
    if (!loading_ || switched_) return;
    if (!ready()) {
        progress_ = std::min(1.0f, progress_ + engine().unscaledDeltaTime() / loadSeconds);
        show();
    }
    // Tested again because the step above may just have filled the bar; the switch or the continue
    // control then comes in the same frame.
    if (!ready()) return;
    if (proceed == "onControl") {
        if (continueControl && !continueControl->activeSelf()) continueControl->setActive(true);
    } else {
        Proceed();
    }
}

void LoadingScreen::Proceed() {
    if (!loading_ || switched_ || !ready()) return;
    // Set before the advert and the load are requested, so a further press or frame cannot ask for
    // either twice.
    switched_ = true;
    requestAdvert();
    engine().requestSceneLoad(level);
}

void LoadingScreen::show() {
    if (progressLabel) {
        // Rounding down keeps 100% for a full bar: at 0.999 the label still reads 99%.
        progressLabel->text = ready() && proceed == "onControl"
                                  ? readyText
                                  : "Loading " + std::to_string(static_cast<int>(std::floor(progress_ * 100))) + "%";
    }
    if (progressBar) progressBar->size.x = barWidth * progress_;
}

void LoadingScreen::requestAdvert() {
    const StaticInfo* holder = engine().types.findStatic(advertInstance);
    if (!holder) return;   // no advert gateway in this build
    Value v = holder->read();
    Component* gateway = v.is<Component*>() ? v.as<Component*>() : nullptr;
    if (!gateway) return;   // the gateway has not started: no advert, the switch goes on
    std::string error;
    if (!engine().callOperation(*gateway, advertRequest, Value{}, &error))
        engine().log.error(engine().describe(*this) + ": " + error);
}

void LoadingScreen::registerType(TypeRegistration<LoadingScreen>& type) {
    type.field("level", &LoadingScreen::level)
        .field("proceed", &LoadingScreen::proceed)
        .field("loadSeconds", &LoadingScreen::loadSeconds)
        .field("progressLabel", &LoadingScreen::progressLabel)
        .field("progressBar", &LoadingScreen::progressBar)
        .field("barWidth", &LoadingScreen::barWidth)
        .field("continueControl", &LoadingScreen::continueControl)
        .field("readyText", &LoadingScreen::readyText)
        .field("advertInstance", &LoadingScreen::advertInstance)
        .field("advertRequest", &LoadingScreen::advertRequest)
        .op("Proceed", &LoadingScreen::Proceed);
}

void registerKitTypes(TypeRegistry& types) {
    types.add<LoadingScreen>("LoadingScreen");
    registerVehicleKitTypes(types);
    types.add<ProximityPrompt>("ProximityPrompt");
    types.add<MovingFloor>("MovingFloor");
}

}  // namespace cm
