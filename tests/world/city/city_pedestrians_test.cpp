// The city's pedestrians over ten minutes of game time: a hundred of them (the High preset)
// wander the real city, traffic and all, and none leaves the navigation mesh or stands stuck.
// Frames of a tenth of a second keep the run short (the crowd and the physics take their own
// steps); a pedestrian knocked down by traffic is no longer walking and is not watched.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "app/game_setup.h"
#include "platform/core/engine.h"
#include "platform/navigation/agent.h"
#include "platform/navigation/navigation_world.h"
#include "world/pedestrians.h"

namespace {

TEST(PedestriansInTheCity, AHundredWalkForTenMinutesOnTheMeshAndNeverStuck) {
    cm::Engine engine;
    engine.log.echo = false;
    game::SetupOptions options;
    options.dataDir = "-";
    ASSERT_EQ(game::setupEngine(engine, options).error, "");
    engine.qualityLevel = 2;
    ASSERT_EQ(engine.loadSceneNow("Map"), "");
    cm::NavigationWorld* nav = cm::NavigationWorld::of(engine);
    ASSERT_TRUE(nav);

    struct Watch {
        cm::Vec3 anchor;
        double since = 0;
    };
    std::map<uint64_t, Watch> watched;
    const float dt = 0.1f;
    int offMesh = 0, stuck = 0, checks = 0;
    size_t most = 0;
    double worstStand = 0;
    for (int frame = 0; frame < 6000; ++frame) {
        engine.runFrame(dt);
        if (frame % 10 != 9) continue;
        const double now = engine.time();
        size_t walking = 0;
        for (game::AICharacterControl1* p : engine.findComponents<game::AICharacterControl1>()) {
            cm::SceneObject& o = p->object();
            const cm::Vec3 at = o.transform().position();
            ++walking;
            ++checks;
            cm::NavMeshHit hit;
            const bool on = nav->samplePosition(at, hit, 0.5f, cm::kNavAllAreas);
            cm::Vec3 off = hit.position - at;
            off.y = 0;
            if (!on || off.length() > 0.05f) {
                if (offMesh++ < 5) ADD_FAILURE() << o.path() << " at " << at.x << " " << at.y << " " << at.z << " is off the mesh";
            }
            auto [it, added] = watched.try_emplace(o.id(), Watch{at, now});
            Watch& w = it->second;
            if (cm::distance(w.anchor, at) > 1) {
                w.anchor = at;
                w.since = now;
            }
            worstStand = std::max(worstStand, now - w.since);
            if (now - w.since > 20) {
                cm::NavMeshAgent* a = p->agent();
                if (stuck++ < 8)
                    ADD_FAILURE() << o.path() << " stands at " << at.x << " " << at.y << " " << at.z << " since " << w.since
                                  << " pending " << a->pathPending() << " path " << a->hasPath() << " dv "
                                  << a->desiredVelocity().length() << " v " << a->velocity().length() << " rem "
                                  << a->remainingDistance() << " dest " << a->destination().x << " " << a->destination().y << " "
                                  << a->destination().z << " on " << a->isOnNavMesh() << " bounds " << p->bounds();
                w.since = now;
            }
        }
        most = std::max(most, walking);
    }
    std::printf("pedestrians at most %zu, %d looks, longest stand %.1f s, seen %zu\n", most, checks, worstStand, watched.size());
    EXPECT_EQ(most, 100u);
    EXPECT_EQ(offMesh, 0);
    EXPECT_EQ(stuck, 0);
}

}  // namespace
