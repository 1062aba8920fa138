/*
 * Takes the balloon from idle to flying: onStart hides the button, controls and colliders, a
 * volume tagged "Player" reveals the button, and activator swaps it for the other two. The
 * direction operations only set flags, which onPhysicsStep reads to move the balloon. It does not
 * check whether activator has run, so the flags alone decide the motion.
 */
#include "vehicles/balloon.h"

#include "platform/core/engine.h"
#include "platform/physics/colliders.h"

namespace game {

void BallonTest::onStart() {
    show(canvasActivatorButton, false);
    show(Canvas, false);
    show(coliders, false);
}

// Nothing hides the button again when the player walks away, as designed.
void BallonTest::onTriggerEnter(cm::Component& otherVolume) {
    if (otherVolume.object().tag == "Player") show(canvasActivatorButton, true);
}

void BallonTest::activator() {
    show(coliders, true);
    show(Canvas, true);
    show(canvasActivatorButton, false);
    if (cm::SceneObject* balloon = Ballon.get())
        if (auto* box = balloon->getComponent<cm::BoxCollider>()) box->setEnabled(false);
}

// Along the world's axes, whichever way the balloon faces; each move starts from where the
// balloon is now.
void BallonTest::onPhysicsStep() {
    cm::SceneObject* balloon = Ballon.get();
    if (!balloon) return;
    // speed is 2 and the vectors below are 5 long, so a set flag gives 10 units a second: with a
    // 0.02 second step, step is 0.04 and the balloon shifts by 0.2.
    const float step = engine().fixedDeltaTime() * speed;
    cm::Transform& t = balloon->transform();
    auto move = [&](int flag, cm::Vec3 by) {
        if (flag == 1) t.setPosition(t.position() + by * step);
    };
    // Flags of different axes add up within one step: ver and aj both at 1 move it up and right at
    // about 14 units a second.
    move(ver, {0, 5, 0});
    move(nerqev, {0, -5, 0});
    move(aj, {5, 0, 0});
    move(dzax, {-5, 0, 0});
    move(uxix, {0, 0, 5});
    move(hetev, {0, 0, -5});
}

void BallonTest::registerType(cm::TypeRegistration<BallonTest>& type) {
    type.field("Ballon", &BallonTest::Ballon)
        .field("Canvas", &BallonTest::Canvas)
        .field("coliders", &BallonTest::coliders)
        .field("canvasActivatorButton", &BallonTest::canvasActivatorButton)
        .property("vertical", &BallonTest::vertical)
        .property("sideways", &BallonTest::sideways)
        .property("along", &BallonTest::along)
        .op("verev", &BallonTest::verev)
        .op("nerqevv", &BallonTest::nerqevv)
        .op("ajj", &BallonTest::ajj)
        .op("dzaxx", &BallonTest::dzaxx)
        .op("uxixx", &BallonTest::uxixx)
        .op("hetevv", &BallonTest::hetevv)
        .op("activator", &BallonTest::activator);
}

}  // namespace game
