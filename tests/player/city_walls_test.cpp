// The city's walls against the player on foot: along every face of every building (every tall
// solid box of the city scene), the player runs the length of the face pressing into it while the
// follow camera swings round to the building's side. The player never gets inside a building,
// the camera never sits inside one (nor closer to it than its own sphere allows) and never
// further from the player than its distance.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "platform/kits/third_person_character.h"
#include "platform/kits/vehicle/follow_camera.h"
#include "platform/physics/casts_ignoring.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"

namespace {

using cm::Quat;
using cm::Vec3;

// A solid box of the scene in world space, turned about the vertical only.
struct Wall {
    std::string name;
    Vec3 centre, half;
    Quat rotation;

    Vec3 local(Vec3 p) const { return rotation.inverse() * (p - centre); }
    float distanceTo(Vec3 p) const {
        Vec3 l = local(p);
        Vec3 d{std::max(std::fabs(l.x) - half.x, 0.0f), std::max(std::fabs(l.y) - half.y, 0.0f),
               std::max(std::fabs(l.z) - half.z, 0.0f)};
        return d.length();
    }
    bool contains(Vec3 p, float margin) const {
        Vec3 l = local(p);
        return std::fabs(l.x) < half.x - margin && std::fabs(l.y) < half.y - margin && std::fabs(l.z) < half.z - margin;
    }
};

bool isBelow(const cm::SceneObject* o, const cm::SceneObject* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

class CityWalls : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 30.0f;

    void SetUp() override {
        engine.log.echo = false;
        game::SetupOptions options;
        options.dataDir = "-";
        game::SetupResult r = game::setupEngine(engine, options);
        ASSERT_EQ(r.error, "");
        ASSERT_EQ(engine.loadSceneNow("Map"), "");
        // No pedestrians: they would walk into the way, and each walk would pay for them.
        if (cm::SceneObject* walkers = engine.find("Pedestrians")) walkers->setActive(false);
        world = cm::PhysicsWorld::of(engine);
        player = engine.find("Player");
        ASSERT_NE(player, nullptr);
        motor = player->getComponent<cm::CharacterMotor>();
        controller = player->getComponent<cm::CharacterController>();
        cm::SceneObject* cam = engine.find("Main Camera");
        ASSERT_NE(cam, nullptr);
        camera = cam;
        follow = cam->getComponent<cm::PlayerFollowCamera>();
        ASSERT_TRUE(motor && controller && follow);
        // The test walks the motor itself.
        player->getComponent<cm::CharacterUserControl>()->setEnabled(false);
        for (int i = 0; i < 5; ++i) engine.runFrame(kDt);
        collectWalls();
    }

    void collectWalls() {
        for (cm::SceneObject* o : engine.objects()) {
            if (isBelow(o, player) || !o->activeInHierarchy()) continue;
            for (auto* box : o->getComponents<cm::BoxCollider>()) {
                if (!box->enabled() || box->isTrigger || box->attachedRigidBody()) continue;
                const cm::Transform& t = o->transform();
                Quat q = t.rotation();
                if (std::fabs(dot(q * Vec3::up(), Vec3::up())) < 0.999f) continue;   // leaning: no building
                Vec3 s = t.lossyScale();
                Vec3 half = scale(box->size, Vec3{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}) * 0.5f;
                // Buildings: taller than a person can see over, wider than a post or a fence.
                if (half.y * 2 < 2.5f || half.x < 1.0f || half.z < 1.0f) continue;
                walls.push_back({o->path(), t.transformPoint(box->center), half, q});
            }
        }
    }

    bool groundUnder(Vec3 feet) const {
        cm::RaycastHit hit;
        return world->raycast(feet + Vec3{0, 0.5f, 0}, {0, -1, 0}, 1.5f, hit) && hit.normal.y > 0.9f;
    }

    void note(const std::string& what) {
        if (failures.size() < 12) failures.push_back(what);
        ++failureCount;
    }

    // Runs along one face of `w`: `axis` 0 is the box's x faces, 1 its z faces; `side` +1 or -1.
    void walkFace(const Wall& w, int axis, float side) {
        Vec3 n = w.rotation * (axis == 0 ? Vec3{side, 0, 0} : Vec3{0, 0, side});
        Vec3 along = w.rotation * (axis == 0 ? Vec3{0, 0, 1} : Vec3{1, 0, 0});
        float out = axis == 0 ? w.half.x : w.half.z;
        float length = axis == 0 ? w.half.z : w.half.x;
        float groundY = w.centre.y - w.half.y;
        Vec3 start = w.centre + n * (out + controller->radius + 0.15f) - along * (length + 0.5f);
        Vec3 feet{start.x, groundY + 0.05f, start.z};
        if (cm::capsuleBlocked(*world, player, feet, controller->radius, controller->height)) return;   // a neighbour stands there
        if (!groundUnder(feet)) return;   // a quay's edge, the water
        player->transform().setPosition(feet);
        for (int i = 0; i < 3; ++i) {
            motor->Move({}, false, false);
            engine.runFrame(kDt);
        }
        ++facesWalked;
        float baseYaw = std::atan2(n.x, n.z) * cm::kRadToDeg;
        // Running along the face and a little into it.
        Vec3 move = (along * 0.9f - n * 0.45f).normalized();
        int steps = static_cast<int>((2 * length + 1) / (motor->runSpeed * kDt)) + 1;
        for (int i = 0; i < steps; ++i) {
            follow->yaw = baseYaw + 70 * std::sin(i * 0.15f);   // the camera swings over the building's side
            motor->Move(move, false, false);
            engine.runFrame(kDt);
            check(w);
        }
    }

    void check(const Wall& facing) {
        Vec3 body = player->transform().position() + controller->center;
        Vec3 cam = camera->transform().position();
        for (const Wall& w : walls) {
            if (w.contains(body, 0.05f)) {
                std::ostringstream m;
                m << "walking along " << facing.name << ", the player got inside " << w.name;
                note(m.str());
            }
            if (w.distanceTo(cam) < 0.25f) {
                std::ostringstream m;
                m << "walking along " << facing.name << ", the camera came within " << w.distanceTo(cam) << " of "
                  << w.name << (w.contains(cam, 0) ? " (inside it)" : "") << ", at " << cm::Value(cam).toString()
                  << " for a focus at " << cm::Value(follow->focus()).toString();
                note(m.str());
            }
        }
        float d = distance(cam, follow->focus());
        if (d > follow->distance + 0.05f) {
            std::ostringstream m;
            m << "walking along " << facing.name << ", the camera stood " << d << " from the player";
            note(m.str());
        }
    }

    cm::Engine engine;
    cm::PhysicsWorld* world = nullptr;
    cm::SceneObject* player = nullptr;
    cm::SceneObject* camera = nullptr;
    cm::CharacterMotor* motor = nullptr;
    cm::CharacterController* controller = nullptr;
    cm::PlayerFollowCamera* follow = nullptr;
    std::vector<Wall> walls;
    std::vector<std::string> failures;
    int failureCount = 0;
    int facesWalked = 0;
};

TEST_F(CityWalls, NoBuildingLetsThePlayerOrTheCameraIn) {
    ASSERT_GT(walls.size(), 20u) << "the city has buildings";
#if defined(__SANITIZE_ADDRESS__)
    const size_t stride = 5;   // the sanitizer build walks one building in five
#else
    const size_t stride = 1;
#endif
    for (size_t i = 0; i < walls.size(); i += stride)
        for (int axis = 0; axis < 2; ++axis)
            for (float side : {1.0f, -1.0f}) walkFace(walls[i], axis, side);
    EXPECT_GT(facesWalked, static_cast<int>(walls.size() / stride));   // most buildings have a free face or more
    RecordProperty("faces", facesWalked);
    RecordProperty("buildings", static_cast<int>(walls.size()));
    std::string all;
    for (const auto& f : failures) all += "\n  " + f;
    EXPECT_EQ(failureCount, 0) << all;
}

}  // namespace
