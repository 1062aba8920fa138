/*
 * Plays the Android side of a text share in memory: objects are entries in a map, and callers hold
 * only their numbers. A caller loads the intent class, reads its constants, creates an intent,
 * fills it through call, and hands it with the current activity to startActivity. That stores a
 * copy in started and passes it to the subclass's deliver, which carries it out or refuses it.
 * Requests the simulation can't meet end in a BridgeError, after the call was added to calls.
 */
#include "platform/services/android_bridge.h"

#include "platform/core/log.h"

namespace cm {

namespace {

const char* const kIntent = "android.content.Intent";
const char* const kActivity = "android.app.Activity";

// The static string fields of the simulated classes: what Android itself defines.
const std::map<std::string, std::string>& intentStatics() {
    static const std::map<std::string, std::string> s = {
        {"ACTION_SEND", "android.intent.action.SEND"},
        {"ACTION_VIEW", "android.intent.action.VIEW"},
        {"EXTRA_TEXT", "android.intent.extra.TEXT"},
        {"EXTRA_SUBJECT", "android.intent.extra.SUBJECT"},
    };
    return s;
}

std::string handle(JavaObject o) { return "#" + std::to_string(o.id); }

}  // namespace

// Searches from the back because call appends each putExtra without replacing earlier ones, so the
// last value put under a key wins. A missing key gives an empty string, the same as an extra that
// was put empty.
std::string SimulatedIntent::extra(const std::string& key) const {
    for (auto it = extras.rbegin(); it != extras.rend(); ++it)
        if (it->first == key) return it->second;
    return {};
}

// The activity takes id 1, so the first intent created is #2 and id 0 stays free to mean null.
// currentActivity and startActivity both rely on this one id.
SimulatedAndroidBridge::SimulatedAndroidBridge() {
    activity_ = nextObject_++;
    objects_[activity_] = Object{kActivity, {}};
}

// Entries are never erased and map references survive insertions, so the returned reference stays
// usable while further objects are created. `what` only names the failing operation in the error.
SimulatedAndroidBridge::Object& SimulatedAndroidBridge::object(JavaObject o, const char* what) {
    auto it = objects_.find(o.id);
    if (it == objects_.end()) throw BridgeError(std::string(what) + ": null or unknown object " + handle(o));
    return it->second;
}

// A class handle is its position in classes_ plus one: the first class loaded gets 1, and loading
// it again finds the same entry and returns 1 again. A default JavaClass, with id 0, is therefore
// never valid.
JavaClass SimulatedAndroidBridge::loadClass(const std::string& className) {
    calls.push_back("loadClass " + className);
    if (className != kIntent && className != kActivity) throw BridgeError("class not found: " + className);
    for (size_t i = 0; i < classes_.size(); ++i)
        if (classes_[i] == className) return JavaClass{static_cast<int>(i) + 1};
    classes_.push_back(className);
    return JavaClass{static_cast<int>(classes_.size())};
}

JavaObject SimulatedAndroidBridge::newObject(const std::string& className) {
    calls.push_back("newObject " + className);
    if (className != kIntent) throw BridgeError("cannot create an object of class " + className);
    JavaObject o{nextObject_++};
    objects_[o.id] = Object{className, {}};
    return o;
}

std::string SimulatedAndroidBridge::getStaticString(JavaClass cls, const std::string& field) {
    if (cls.id < 1 || cls.id > static_cast<int>(classes_.size())) {
        calls.push_back("getStatic ?." + field);
        throw BridgeError("getStatic: unknown class handle");
    }
    const std::string& name = classes_[static_cast<size_t>(cls.id) - 1];
    calls.push_back("getStatic " + name + "." + field);
    if (name == kIntent) {
        auto it = intentStatics().find(field);
        if (it != intentStatics().end()) return it->second;
    }
    throw BridgeError("no static field " + field + " in " + name);
}

// The line is recorded before the target is looked up, so a call on a null object still shows in
// calls. Methods are matched by name and argument count together; the intent setters return their
// target, which lets callers chain them.
JavaObject SimulatedAndroidBridge::call(JavaObject target, const std::string& method, const std::vector<std::string>& args) {
    std::string line = "call " + handle(target) + " " + method;
    for (const auto& a : args) line += " " + a;
    calls.push_back(line);
    Object& o = object(target, method.c_str());
    if (o.className == kIntent) {
        if (method == "setAction" && args.size() == 1) {
            o.intent.action = args[0];
            return target;
        }
        if (method == "setType" && args.size() == 1) {
            o.intent.type = args[0];
            return target;
        }
        if (method == "putExtra" && args.size() == 2) {
            o.intent.extras.emplace_back(args[0], args[1]);
            return target;
        }
    }
    throw BridgeError("no method " + method + " taking " + std::to_string(args.size()) + " strings in " + o.className);
}

JavaObject SimulatedAndroidBridge::currentActivity() {
    calls.push_back("currentActivity");
    return JavaObject{activity_};
}

void SimulatedAndroidBridge::startActivity(JavaObject activity, JavaObject intent) {
    calls.push_back("startActivity " + handle(activity) + " " + handle(intent));
    if (activity.id != activity_) throw BridgeError("startActivity: not called on the current activity");
    Object& o = object(intent, "startActivity");
    if (o.className != kIntent) throw BridgeError("startActivity: not an intent");
    // Stored before deliver runs, so an intent that deliver refuses with a BridgeError is still
    // listed in started.
    started.push_back(o.intent);
    deliver(o.intent);
}

// Both action and type must match, so an intent whose type was never set is refused. The refusal
// comes first, leaving lastShared_ and the clipboard as they were.
void DesktopAndroidBridge::deliver(const SimulatedIntent& intent) {
    if (intent.action != intentStatics().at("ACTION_SEND") || intent.type != "text/plain")
        throw BridgeError("no app accepts the request (action " + intent.action + ", type " + intent.type + ")");
    lastShared_ = intent.extra(intentStatics().at("EXTRA_TEXT"));
    if (clipboard) clipboard(lastShared_);
    if (log_)
        log_->info("share: \"" + intent.extra(intentStatics().at("EXTRA_SUBJECT")) + "\" " + lastShared_ +
                   (clipboard ? " (copied to the clipboard)" : ""));
}

void RecordingAndroidBridge::deliver(const SimulatedIntent& intent) {
    if (noAppAccepts) throw BridgeError("no app accepts the request (action " + intent.action + ")");
}

}  // namespace cm
