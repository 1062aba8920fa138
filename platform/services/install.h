#pragma once
// Installs a set of platform services into an engine's service slots: the desktop stand-ins for
// play on a computer, or the recording stand-ins that tests read back. Each service is provided
// under its interface (what the game asks for) and under its own type (what the front end or a
// test reads).

#include <memory>
#include <string>
#include <vector>

#include "platform/services/adverts.h"
#include "platform/services/android_bridge.h"
#include "platform/services/external_links.h"
#include "platform/services/notifications.h"

namespace cm {

class Engine;

struct DesktopServiceOptions {
    std::string dataDir;                  // the user's data directory (the notification schedule)
    DesktopAdvertOptions adverts;         // delay, failing loads, window or headless
    std::vector<std::string> linkOpener = {"xdg-open"};
};

// The file the desktop notification stand-in keeps its schedule in.
std::string notificationSchedulePath(const std::string& dataDir);

struct DesktopServices {
    std::shared_ptr<DesktopInterstitialNetwork> interstitials;
    std::shared_ptr<DesktopVideoNetwork> video;
    std::shared_ptr<DesktopNotificationService> notifications;
    std::shared_ptr<DesktopAndroidBridge> bridge;
    std::shared_ptr<DesktopLinkOpener> links;
    std::shared_ptr<LocalClock> clock;
};

// Advert delays count the engine's real time, so a paused game still gets its adverts ready.
// While a full-screen advert shows, the engine is suspended (the game stands under it).
DesktopServices installDesktopServices(Engine& engine, const DesktopServiceOptions& options);

// Reads the desktop advert stand-ins' settings (content/settings/adverts.json):
//   { "readySeconds": 2, "fullScreenCapSeconds": 60 }
// into `options`. Returns an error naming the file and the setting, empty when the file was read
// (a missing file is no error: the options stay). On an error no option is changed.
std::string loadDesktopAdvertSettings(const std::string& path, DesktopAdvertOptions& options);

struct RecordingServices {
    std::shared_ptr<RecordingInterstitialNetwork> interstitials;
    std::shared_ptr<RecordingVideoNetwork> video;
    std::shared_ptr<RecordingNotificationService> notifications;
    std::shared_ptr<RecordingAndroidBridge> bridge;
    std::shared_ptr<RecordingLinkOpener> links;
    // Set `time` to the local time the game should see.
    std::shared_ptr<LocalClock> clock;
    std::shared_ptr<LocalDateTime> time;
};

RecordingServices installRecordingServices(Engine& engine);

// The device's local time: the installed clock, or the system's.
LocalDateTime localNow(const Engine& engine);

}  // namespace cm
