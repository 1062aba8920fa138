#pragma once
// The loading-screen package: a screen that, as soon as it is created, starts loading the scene
// named by `level` and shows how far it has got. When it proceeds to the loaded scene (once it is
// ready, or when the player presses its continue control, as the scene sets it) it first asks the
// game's advert gateway for an interstitial, then switches.
//
// The engine builds a scene at the end of the frame it is asked for, so "loading" here is the
// time the screen takes (`loadSeconds`, real time) before it counts as ready.

#include <string>

#include "platform/core/component.h"
#include "platform/ui/ui.h"

namespace cm {

class LoadingScreen : public Component {
public:
    std::string level;                  // the scene to load
    std::string proceed = "whenReady";  // "whenReady", or "onControl": wait for Proceed()
    float loadSeconds = 3;
    Ref<TextLabel> progressLabel;       // "Loading 40%", then `readyText`
    Ref<UiRect> progressBar;            // its width grows from 0 to `barWidth`
    float barWidth = 600;
    Ref<SceneObject> continueControl;   // shown once ready, in "onControl" mode
    std::string readyText = "Tap to continue";
    // The game's advert gateway, reached through the registry: the static holding it and the
    // request to make before switching.
    std::string advertInstance = "Ad.ad";
    std::string advertRequest = "AdGoogle";

    void onCreated() override;
    void onEveryFrame() override;

    // Switches to the loaded scene; does nothing before it is ready or after it has switched.
    void Proceed();

    float progress() const { return progress_; }
    bool ready() const { return progress_ >= 1; }
    bool loading() const { return loading_; }
    bool switched() const { return switched_; }

    static void registerType(TypeRegistration<LoadingScreen>& type);

private:
    void show();
    void requestAdvert();

    bool loading_ = false;
    bool switched_ = false;
    float progress_ = 0;
};

// Registers the platform packages' components (loading screen, vehicle-kit rules).
void registerKitTypes(TypeRegistry& types);

}  // namespace cm
