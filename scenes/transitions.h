#pragma once
// Scene transitions: the play mode picked in the menu, and the timed loaders that move on to a
// fixed scene 9 seconds after they start (in game time; leaving the scene first cancels them).

#include "platform/core/component.h"

namespace game {

// Publishes the scene's play mode into check.msn every frame.
class check : public cm::Component {
public:
    static inline int msn = 0;   // 0 free drive, 1 mission; deliberately read by nothing
    int havasar = 0;

    void onEveryFrame() override { msn = havasar; }

    static void registerType(cm::TypeRegistration<check>& type) { type.field("havasar", &check::havasar); }
};

// Loads the city 9 seconds after it starts.
class LoadingMap : public cm::Component {
public:
    void onStart() override { invoke("qaxaq", 9); }
    void qaxaq();

    static void registerType(cm::TypeRegistration<LoadingMap>& type) { type.op("qaxaq", &LoadingMap::qaxaq); }
};

// Loads the main menu 9 seconds after it starts.
class Loadmenu : public cm::Component {
public:
    void onStart() override { invoke("menu", 9); }
    void menu();

    static void registerType(cm::TypeRegistration<Loadmenu>& type) { type.op("menu", &Loadmenu::menu); }
};

// Loads the parking scene 9 seconds after it starts.
class loadparking : public cm::Component {
public:
    void onStart() override { invoke("parking", 9); }
    void parking();

    static void registerType(cm::TypeRegistration<loadparking>& type) { type.op("parking", &loadparking::parking); }
};

}  // namespace game
