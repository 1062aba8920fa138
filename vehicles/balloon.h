#pragma once
// The hot-air balloon on its stand in the city. Walking into the stand's volume offers a start
// button; starting shows the flight controls and the basket's walls and floor and switches the
// balloon's own solid box off. Six controls then set it drifting along the world's axes: up or
// down, right or left, forward or back. Each axis keeps moving one way until the opposite way is
// chosen: there is no stop. The balloon is moved by setting its position every physics step.
//
// The operation names are the designer's words: verev up, nerqevv down, ajj right, dzaxx left,
// uxixx straight on (forward), hetevv back.

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace game {

class BallonTest : public cm::Component {
public:
    cm::Ref<cm::SceneObject> Ballon;                  // the balloon that moves
    cm::Ref<cm::SceneObject> Canvas;                  // its flight controls
    cm::Ref<cm::SceneObject> coliders;                // the basket's walls and floor, shown once started
    cm::Ref<cm::SceneObject> canvasActivatorButton;   // the start button

private:
    float speed = 2;
    // 1 while moving that way; each pair is exclusive, the three pairs combine.
    int ver = 0;
    int nerqev = 0;
    int aj = 0;
    int dzax = 0;
    int uxix = 0;
    int hetev = 0;

public:
    void onStart() override;
    void onTriggerEnter(cm::Component& otherVolume) override;
    void onPhysicsStep() override;

    void verev() { ver = 1, nerqev = 0; }
    void nerqevv() { ver = 0, nerqev = 1; }
    void ajj() { aj = 1, dzax = 0; }
    void dzaxx() { aj = 0, dzax = 1; }
    void uxixx() { uxix = 1, hetev = 0; }
    void hetevv() { uxix = 0, hetev = 1; }
    void activator();

    // The motion flags, for scripts and tests: up/down, right/left, forward/back as +1, -1 or 0.
    int vertical() const { return ver - nerqev; }
    int sideways() const { return aj - dzax; }
    int along() const { return uxix - hetev; }

    static void registerType(cm::TypeRegistration<BallonTest>& type);

private:
    void show(const cm::Ref<cm::SceneObject>& o, bool on) {
        if (auto* p = o.get()) p->setActive(on);
    }
};

}  // namespace game
