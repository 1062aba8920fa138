/*
 * Starts a routine that waits for the frame to end, then builds an Android send intent through the
 * bridge and launches it from the current activity. The store link is looked up while the intent
 * is being filled, so a change made before then is the one shared.
 */
#include "services/share.h"

#include "platform/core/engine.h"
#include "platform/services/android_bridge.h"
#include "services/links.h"

namespace game {

void Share::ShareTo() { startRoutine(ShareScreenshot()); }

cm::Routine Share::ShareScreenshot() {
    isProcessing = true;
    co_await cm::endOfFrame();
    if (!engine().inEditor) {
        auto* bridge = engine().services.get<cm::AndroidBridge>();
        if (!bridge) {
            engine().log.warning(engine().describe(*this) + ": no Android bridge is installed; nothing shared");
        } else {
            // Errors from the Android side are not caught: the routine ends with isProcessing still set.
            cm::JavaClass intentClass = bridge->loadClass("android.content.Intent");
            cm::JavaObject intent = bridge->newObject("android.content.Intent");
            // The action and extra keys are read from Android's Intent class by constant name, so
            // no key strings are spelled out here.
            std::string actionSend = bridge->getStaticString(intentClass, "ACTION_SEND");
            std::string extraText = bridge->getStaticString(intentClass, "EXTRA_TEXT");
            std::string extraSubject = bridge->getStaticString(intentClass, "EXTRA_SUBJECT");
            bridge->call(intent, "setAction", {actionSend});
            bridge->call(intent, "putExtra", {extraText, Links::LinkOwnStorePage()});
            bridge->call(intent, "putExtra", {extraSubject, "Drivolet"});
            // Android matches a send intent to receiving apps by this type; plain text fits the
            // two string extras.
            bridge->call(intent, "setType", {"text/plain"});
            cm::JavaObject activity = bridge->currentActivity();
            // Started directly, not wrapped in a chooser: Android decides whether to show its picker.
            bridge->startActivity(activity, intent);
        }
    }
    // The editor and missing-bridge paths also end here, clearing the flag though nothing was
    // sent.
    isProcessing = false;
}

void Share::registerType(cm::TypeRegistration<Share>& type) { type.op("ShareTo", &Share::ShareTo); }

}  // namespace game
