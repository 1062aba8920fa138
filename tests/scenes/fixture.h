#pragma once
// Engines for the menu and transition tests: every game type registered, preferences in memory,
// recording advert and link stand-ins, and either the game's own scene files or scenes built in
// code that only record that they were loaded.

#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "tests/support/code_scenes.h"
#include "platform/scenefile/scene_file.h"
#include "platform/services/install.h"
#include "scenes/main_menu.h"
#include "scenes/pause.h"
#include "scenes/transitions.h"
#include "services/advertising.h"

namespace game::testing {


inline bool logHas(const cm::Log& log, const std::string& part) {
    for (const auto& l : log.lines())
        if (l.text.find(part) != std::string::npos) return true;
    return false;
}

class ScenesTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStatics();
        engine.log.echo = false;
        engine.preferences.openInMemory();
        registerAllTypes(engine.types);
        services = cm::installRecordingServices(engine);
    }
    void TearDown() override { resetStatics(); }

    static void resetStatics() {
        Ad::ad.reset();
        dontDestroy::DD.reset();
        menu::equal = false;
        menu::Human = 0;
        check::msn = 0;
        rate::alreadyRated = 0;
        rate::callToRate = 0;
    }

    // Scenes built in code under these names; each load just counts.
    void codeScenes(std::initializer_list<const char*> names) {
        auto hook = std::make_shared<CodeScenes>();
        for (const char* n : names) {
            engine.scenes.add(n, n);
            hook->builders[n] = [this, n](cm::Engine&) { loads.push_back(n); };
        }
        engine.setSceneLoader(hook);
    }
    // The game's own scene files.
    void gameScenes() { ASSERT_EQ(cm::installSceneFiles(engine, COBBLE_SOURCE_DIR "/content"), ""); }

    // An advert gateway that has started, so Ad::ad is set.
    Ad& startGateway() {
        Ad& a = engine.createObject("Adverts").addComponent<Ad>();
        frame();
        return a;
    }
    int advertShows() const {
        return services.interstitials->count("interstitial.show") + services.video->count("video.show");
    }

    void frame(float dt = 1.0f / 60) { engine.runFrame(dt); }
    void runSeconds(double s, float dt = 0.05f) {
        double until = engine.realTime() + s - 1e-6;
        while (engine.realTime() < until) engine.runFrame(dt);
    }

    cm::Engine engine;
    cm::RecordingServices services;
    std::vector<std::string> loads;
};

}  // namespace game::testing
