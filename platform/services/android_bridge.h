#pragma once
// The bridge to Android classes: load a class by name, create an object, read static string
// fields, call methods with string arguments, the game's current activity, and starting an
// activity with an intent. Off the phone both stand-ins simulate the few classes the game uses
// (android.content.Intent and the activity); the desktop one carries out a text-send request by
// copying the text to the clipboard and logging it, the recording one keeps every call in order.
// A failure on the Android side (an unknown class, no app for the request) is a BridgeError.

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace cm {

class BridgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct JavaClass {
    int id = 0;
};
struct JavaObject {
    int id = 0;   // 0: null
    explicit operator bool() const { return id != 0; }
};

class AndroidBridge {
public:
    virtual ~AndroidBridge() = default;
    virtual JavaClass loadClass(const std::string& className) = 0;
    // A new object of the class, made with its no-argument constructor.
    virtual JavaObject newObject(const std::string& className) = 0;
    virtual std::string getStaticString(JavaClass cls, const std::string& field) = 0;
    // Calls a method with string arguments; returns the object the method returns (or null).
    virtual JavaObject call(JavaObject target, const std::string& method, const std::vector<std::string>& args) = 0;
    virtual JavaObject currentActivity() = 0;
    virtual void startActivity(JavaObject activity, JavaObject intent) = 0;
};

// An intent as the simulated Android side sees it.
struct SimulatedIntent {
    std::string action;
    std::string type;
    std::vector<std::pair<std::string, std::string>> extras;   // in the order they were put
    std::string extra(const std::string& key) const;
};

// The simulated classes and objects both stand-ins share; every call is also kept in `calls`:
// "loadClass android.content.Intent", "newObject android.content.Intent",
// "getStatic android.content.Intent.ACTION_SEND", "call #2 setAction android.intent.action.SEND",
// "currentActivity", "startActivity #1 #2".
class SimulatedAndroidBridge : public AndroidBridge {
public:
    SimulatedAndroidBridge();

    JavaClass loadClass(const std::string& className) override;
    JavaObject newObject(const std::string& className) override;
    std::string getStaticString(JavaClass cls, const std::string& field) override;
    JavaObject call(JavaObject target, const std::string& method, const std::vector<std::string>& args) override;
    JavaObject currentActivity() override;
    void startActivity(JavaObject activity, JavaObject intent) override;

    std::vector<std::string> calls;
    // Intents handed to startActivity, in order.
    std::vector<SimulatedIntent> started;

protected:
    // Carries out a started intent; throws BridgeError when no app would accept it.
    virtual void deliver(const SimulatedIntent& intent) = 0;

private:
    struct Object {
        std::string className;
        SimulatedIntent intent;
    };
    Object& object(JavaObject o, const char* what);
    std::vector<std::string> classes_;
    std::map<int, Object> objects_;
    int nextObject_ = 1;
    int activity_ = 0;
};

class Log;

class DesktopAndroidBridge : public SimulatedAndroidBridge {
public:
    explicit DesktopAndroidBridge(Log* log) : log_(log) {}
    // The front end puts shared text on the window's clipboard here; without one it is only logged.
    std::function<void(const std::string&)> clipboard;
    const std::string& lastSharedText() const { return lastShared_; }

protected:
    void deliver(const SimulatedIntent& intent) override;

private:
    Log* log_;
    std::string lastShared_;
};

class RecordingAndroidBridge : public SimulatedAndroidBridge {
public:
    // When set, startActivity fails as it does on a phone with no app for the request.
    bool noAppAccepts = false;

protected:
    void deliver(const SimulatedIntent& intent) override;
};

}  // namespace cm
