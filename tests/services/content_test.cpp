/*
 * Loads real scene fragments from the content folder and checks that the components in them work
 * against the recording services. Each test loads a fragment, runs a frame so that the new
 * components can start, then reads the recorded calls and the objects it finds by path.
 */
#include "fixture.h"
#include "platform/scenefile/scene_file.h"
#include "platform/core/scene_object.h"
#include "services/notification_manager.h"
#include "services/share.h"

namespace game::testing {
namespace {

// The service fragments every scene (or the first scene) includes, loaded from the content folder.
class ServiceFragments : public ServicesTest {
protected:
    // loadSceneNow returns an error text, so an empty string means that the scene was loaded.
    void load(const std::string& fragment) {
        auto loader = std::make_shared<cm::SceneFileLoader>(engine, std::string(COBBLE_SOURCE_DIR) + "/content");
        engine.setSceneLoader(loader);
        engine.scenes.add("Fragment", fragment);
        ASSERT_EQ(engine.loadSceneNow("Fragment"), "");
    }
};

TEST_F(ServiceFragments, TheGatewayStartsAndABannerLoadShowsTheHoldersPanel) {
    load("common/services.json");
    frame();
    // SetUp cleared both statics, so a set value here can only come from the fragment just loaded.
    ASSERT_TRUE(Ad::ad);
    ASSERT_TRUE(dontDestroy::DD);
    EXPECT_EQ(services.interstitials->calls.front(), "banner.create cobblemoor-banner 320x50 top");
    cm::SceneObject* panel = engine.find("BannerHolder/BannerPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->activeSelf());
    // The recording network holds banner loads back until this call, which lets the panel be
    // checked both before and after the load.
    services.interstitials->finishBannerLoads();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(dontDestroy::DD->object().survivesLoads());
}

TEST_F(ServiceFragments, TheShareButtonSendsAndTheReminderIsScheduled) {
    load("common/share.json");
    frame();
    cm::SceneObject* button = engine.find("ShareCanvas/ShareButton");
    ASSERT_NE(button, nullptr);
    engine.queuePointerPress(*button);
    frame();
    EXPECT_EQ(services.bridge->started.size(), 1u);

    load("common/notification.json");
    frame();
    EXPECT_EQ(services.notifications->sent.size(), 1u);
}

}  // namespace
}  // namespace game::testing
