#include "player/shooting.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace game {

void gun::onStart() {
    patron = 35;
    showPatron();
}

void gun::showPatron() {
    if (auto* t = patrontext.get()) t->text = std::to_string(patron);
}

// The counter is not checked: an empty gun keeps firing and the count goes below zero.
void gun::fire() {
    Shoot();
    if (auto* s = smoke.get()) s->play();
    patron -= 1;
    showPatron();
}

void gun::Shoot() {
    cm::Camera* cam = source.get();
    auto* world = cm::PhysicsWorld::of(engine());
    if (!cam || !world) return;
    cm::Vec3 from = cam->transform().position();
    cm::Vec3 forward = cam->transform().forward();
    cm::RaycastHit hit;
    if (!world->raycast(from, forward, range, hit) || !hit.object) return;
    cm::SceneObject& struck = *hit.object;
    log(struck.name);
    // Both on the very object the ray hit, not on its parents. A target destroyed by this shot
    // is still there until the end of the frame, so it is pushed all the same.
    if (auto* t = struck.getComponent<Target>()) t->TakeDamage(damage);
    if (auto* rb = struck.getComponent<cm::RigidBody>()) rb->addForce(forward * force, cm::ForceMode::Impulse);
    if (cm::SceneObject* effect = hitdetection.get()) {
        cm::SceneObject& copy = engine().spawn(*effect, hit.point, cm::Quat::lookRotation(hit.normal));
        destroy(copy, 2);
    }
}

void gun::Reload() {
    patron = 35;
    showPatron();
}

void gun::registerType(cm::TypeRegistration<gun>& type) {
    type.field("range", &gun::range)
        .field("damage", &gun::damage)
        .field("smoke", &gun::smoke)
        .field("force", &gun::force)
        .field("hitdetection", &gun::hitdetection)
        .field("patron", &gun::patron)
        .field("patrontext", &gun::patrontext)
        .field("source", &gun::source)
        .op("fire", &gun::fire)
        .op("Reload", &gun::Reload);
}

// Exactly 0 counts as dead.
void Target::TakeDamage(float dmg) {
    health -= dmg;
    if (health <= 0) destroy(object());
}

void Target::registerType(cm::TypeRegistration<Target>& type) {
    type.field("health", &Target::health).op("TakeDamage", &Target::TakeDamage);
}

}  // namespace game
