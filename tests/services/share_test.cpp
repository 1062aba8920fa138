/*
 * Follows a share request from the press of a button to the intent handed to the Android bridge. A
 * press is queued, the next frame calls Share through the control, and the routine this starts
 * waits until the frame has been drawn before it touches the bridge. The onDraw hook notes the
 * state in between, so a test can tell what happened before drawing from what happened after it
 * within one frame.
 */
#include "fixture.h"
#include "platform/core/operation_call.h"
#include "platform/core/scene_object.h"
#include "services/links.h"
#include "services/share.h"

namespace game::testing {
namespace {

const char* const kStoreLink = "market://details?id=com.cobblemoor.game&ref=share";

class ShareTest : public ServicesTest {
protected:
    // The base SetUp has to come first, as it registers the types and installs the services used
    // below. The closing frame lets the new component start before a test presses anything.
    void SetUp() override {
        ServicesTest::SetUp();
        Links::set("LinkOwnStorePage", kStoreLink);
        share = &addObjectWith<Share>("ShareButton");
        cm::Control& control = share->object().addComponent<cm::Control>();
        // The press reaches the component by the names "Share" and "ShareTo", so renaming either
        // one in the code breaks this connection without a compile error.
        control.onPress.push_back(cm::OperationCall{cm::Ref<cm::SceneObject>(&share->object()), "Share", "ShareTo", {}});
        // What the bridge had seen when the front end drew this frame (step 7).
        engine.onDraw = [this](cm::Engine&) {
            callsAtDraw = services.bridge->calls.size();
            processingAtDraw = share->processing();
        };
        frame();
    }
    void press() { engine.queuePointerPress(share->object()); }

    Share* share = nullptr;
    size_t callsAtDraw = 0;
    bool processingAtDraw = false;
};

TEST_F(ShareTest, ARequestSendsTheStoreLinkAtTheEndOfItsFrameWithTheCallsInOrder) {
    press();
    frame();
    // No calls yet, but processing is already true: the routine had started and was still waiting
    // when the frame was drawn.
    EXPECT_EQ(callsAtDraw, 0u);
    EXPECT_TRUE(processingAtDraw);
    EXPECT_FALSE(share->processing());

    const auto& calls = services.bridge->calls;
    // This is asserted and not just expected, because the indexing of calls[5] and calls[10] below
    // would run past the end of a shorter list.
    ASSERT_EQ(calls.size(), 11u);
    // The name of the intent object is not known beforehand, so it is cut out of calls[5], up to
    // the first space at index 5 or later. The four intent calls must then all be made on that
    // same object. The last entry is compared with itself here and has its own check below.
    std::vector<std::string> expected = {
        "loadClass android.content.Intent",
        "newObject android.content.Intent",
        "getStatic android.content.Intent.ACTION_SEND",
        "getStatic android.content.Intent.EXTRA_TEXT",
        "getStatic android.content.Intent.EXTRA_SUBJECT",
        calls[5].substr(0, calls[5].find(' ', 5)) + " setAction android.intent.action.SEND",
        calls[5].substr(0, calls[5].find(' ', 5)) + " putExtra android.intent.extra.TEXT " + kStoreLink,
        calls[5].substr(0, calls[5].find(' ', 5)) + " putExtra android.intent.extra.SUBJECT Drivolet",
        calls[5].substr(0, calls[5].find(' ', 5)) + " setType text/plain",
        "currentActivity",
        calls[10],
    };
    EXPECT_EQ(calls, expected);
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(calls[10].rfind("startActivity ", 0), 0u);

    ASSERT_EQ(services.bridge->started.size(), 1u);
    const cm::SimulatedIntent& sent = services.bridge->started[0];
    EXPECT_EQ(sent.action, "android.intent.action.SEND");
    EXPECT_EQ(sent.type, "text/plain");
    ASSERT_EQ(sent.extras.size(), 2u);
    EXPECT_EQ(sent.extra("android.intent.extra.TEXT"), kStoreLink);   // the link alone, no message around it
    EXPECT_EQ(sent.extra("android.intent.extra.SUBJECT"), "Drivolet");
}

TEST_F(ShareTest, TwoQuickRequestsSendTwo) {
    press();
    press();
    frame();
    EXPECT_EQ(services.bridge->started.size(), 2u);
    // A second frame shows that no request was left over to be sent again.
    frame();
    EXPECT_EQ(services.bridge->started.size(), 2u);
}

TEST_F(ShareTest, InTheEditorNothingIsSentAndTheRoutineEndsWithTheFrame) {
    engine.inEditor = true;
    press();
    frame();
    EXPECT_TRUE(processingAtDraw);
    EXPECT_FALSE(share->processing());
    EXPECT_TRUE(services.bridge->calls.empty());
    EXPECT_TRUE(services.bridge->started.empty());
}

// The error ends the routine before it clears its mark, so processing() stays true although
// nothing is running any more. It must not be used to block new requests.
TEST_F(ShareTest, AnAndroidErrorIsLoggedAndLeavesTheRequestMarkedInProgress) {
    services.bridge->noAppAccepts = true;
    press();
    frame();
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 1);
    EXPECT_TRUE(share->processing());
    // A later request is not held back by it.
    services.bridge->noAppAccepts = false;
    press();
    frame();
    // The bridge records an intent before refusing it, so one refused and one accepted request
    // make two.
    EXPECT_EQ(services.bridge->started.size(), 2u);
    EXPECT_FALSE(share->processing());
}

}  // namespace
}  // namespace game::testing
