/*
 * Checks how the desktop bridge acts out the few Android calls that sharing needs. A send intent
 * is built call by call and then started, which puts its text on the clipboard and writes a log
 * entry. Whatever the bridge cannot act out is thrown as a BridgeError.
 */
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/services/android_bridge.h"

namespace cm {
namespace {

// The type can be chosen so that a test can build an intent that will be refused.
JavaObject textSend(AndroidBridge& b, const std::string& text, const std::string& type = "text/plain") {
    JavaClass cls = b.loadClass("android.content.Intent");
    JavaObject intent = b.newObject("android.content.Intent");
    b.call(intent, "setAction", {b.getStaticString(cls, "ACTION_SEND")});
    b.call(intent, "putExtra", {b.getStaticString(cls, "EXTRA_TEXT"), text});
    b.call(intent, "putExtra", {b.getStaticString(cls, "EXTRA_SUBJECT"), "Drivolet"});
    b.call(intent, "setType", {type});
    return intent;
}

TEST(DesktopBridge, ATextSendGoesToTheClipboardAndTheLog) {
    Log log;
    log.echo = false;
    DesktopAndroidBridge bridge(&log);
    std::string clipboard;
    bridge.clipboard = [&](const std::string& t) { clipboard = t; };
    JavaObject intent = textSend(bridge, "market://details?id=com.cobblemoor.game");
    bridge.startActivity(bridge.currentActivity(), intent);
    EXPECT_EQ(clipboard, "market://details?id=com.cobblemoor.game");
    EXPECT_EQ(bridge.lastSharedText(), clipboard);
    EXPECT_TRUE(log.contains("share: \"Drivolet\" market://details?id=com.cobblemoor.game (copied to the clipboard)"));
}

TEST(DesktopBridge, WhatNoAppWouldAcceptIsABridgeError) {
    // The log may be null; the bridge then works without one.
    DesktopAndroidBridge bridge(nullptr);
    JavaObject intent = textSend(bridge, "x", "image/png");
    // Building the image/png intent succeeds, and only starting it throws, so callers must expect
    // the error at startActivity.
    EXPECT_THROW(bridge.startActivity(bridge.currentActivity(), intent), BridgeError);
    EXPECT_THROW(bridge.loadClass("java.lang.Runtime"), BridgeError);
    // A default JavaObject stands for no object, so calling a method on it is refused.
    EXPECT_THROW(bridge.call(JavaObject{}, "setType", {"text/plain"}), BridgeError);
    EXPECT_THROW(bridge.startActivity(intent, intent), BridgeError);
}

}  // namespace
}  // namespace cm
