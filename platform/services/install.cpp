/*
 * Builds a set of platform services and registers them with an engine, so that code holding just
 * the engine can find them by type. The desktop set needs driving: a poll registered here moves
 * the adverts and link processes on, and a suspender holds the engine while the shared advert
 * screen shows. The recording set registers neither. Advert settings are read into the options
 * separately, and those options go to the networks as they are constructed, so the settings belong
 * before the install call.
 */
#include "platform/services/install.h"

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/services/advert_placeholders.h"
#include "platform/storage/atomic_file.h"

namespace cm {

// An empty folder gives "./notifications.json", in the working directory; installDesktopServices
// tests for an empty folder itself and does not call this then.
std::string notificationSchedulePath(const std::string& dataDir) {
    return (dataDir.empty() ? std::string(".") : dataDir) + "/notifications.json";
}

DesktopServices installDesktopServices(Engine& engine, const DesktopServiceOptions& options) {
    DesktopServices s;
    // Holds the engine by reference, so the engine must outlive both advert networks.
    auto clock = [&engine] { return engine.realTime(); };
    s.interstitials = std::make_shared<DesktopInterstitialNetwork>(options.adverts, clock, &engine.log);
    s.video = std::make_shared<DesktopVideoNetwork>(options.adverts, clock, &engine.log);
    // One screen for both networks: one full-screen advert at a time, one cap over both.
    s.video->shareScreen(s.interstitials->screen());
    // With no data folder (preferences kept in memory) the schedule stays in memory too.
    s.notifications = std::make_shared<DesktopNotificationService>(
        options.dataDir.empty() ? std::string() : notificationSchedulePath(options.dataDir), &engine.log);
    s.bridge = std::make_shared<DesktopAndroidBridge>(&engine.log);
    s.links = std::make_shared<DesktopLinkOpener>(options.linkOpener, &engine.log);
    s.clock = std::make_shared<LocalClock>(LocalClock{systemLocalNow});

    engine.services.provide<InterstitialNetwork>(s.interstitials);
    engine.services.provide<DesktopInterstitialNetwork>(s.interstitials);
    engine.services.provide<VideoNetwork>(s.video);
    engine.services.provide<DesktopVideoNetwork>(s.video);
    engine.services.provide<NotificationService>(s.notifications);
    engine.services.provide<DesktopNotificationService>(s.notifications);
    engine.services.provide<AndroidBridge>(s.bridge);
    engine.services.provide<DesktopAndroidBridge>(s.bridge);
    engine.services.provide<LinkOpener>(s.links);
    engine.services.provide<DesktopLinkOpener>(s.links);
    engine.services.provide<LocalClock>(s.clock);

    // A full-screen advert has the screen to itself, as the phone's advert activity has: the
    // game stands still under it until it is closed.
    engine.addSuspender([screen = s.interstitials->screen()] { return screen->showing(); });
    // The captured shared pointers keep the services alive as long as the poll is registered, even
    // if the returned struct is dropped. The placeholders are made once and kept between rounds;
    // they update last, after both networks have been polled in the same round.
    engine.services.addPoll([&engine, i = s.interstitials, v = s.video, l = s.links,
                             placeholders = std::make_shared<AdvertPlaceholders>()] {
        i->poll();
        v->poll();
        l->poll();
        placeholders->update(engine, i.get(), v.get());
    });
    return s;
}

std::string loadDesktopAdvertSettings(const std::string& path, DesktopAdvertOptions& options) {
    SmallFile file = readSmallFile(path, 64 * 1024);
    if (file.status == SmallFile::Status::Missing) return {};
    if (file.status != SmallFile::Status::Read) return "advert settings: " + path + ": " + file.error;
    // The two flags turn off exceptions, so broken text comes back as a discarded value, and allow
    // comments in the file.
    auto j = nlohmann::json::parse(file.text, nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) return "advert settings: " + path + " is not a JSON object";
    // Values are checked and stored in this copy, which the table below points into. A bad second
    // setting therefore leaves the caller's options untouched even when the first was good.
    DesktopAdvertOptions read = options;
    struct Setting {
        const char* name;
        double* value;
        double most;
    };
    const Setting known[] = {{"readySeconds", &read.readySeconds, 600}, {"fullScreenCapSeconds", &read.fullScreenCapSeconds, 86400}};
    for (auto it = j.begin(); it != j.end(); ++it) {
        const Setting* s = nullptr;
        for (const auto& k : known)
            if (it.key() == k.name) s = &k;
        if (!s) return "advert settings: " + path + ": unknown setting \"" + it.key() + "\" (readySeconds, fullScreenCapSeconds)";
        // The type is tested first because get<double>() throws on a value that is not a number.
        // Both ends are allowed: for readySeconds 0 and 600 pass, 600.5 is refused.
        if (!it.value().is_number() || it.value().get<double>() < 0 || it.value().get<double>() > s->most)
            return "advert settings: " + path + ": \"" + it.key() + "\" must be a number of seconds from 0 to " +
                   std::to_string(static_cast<int>(s->most));
        *s->value = it.value().get<double>();
    }
    options = read;
    return {};
}

RecordingServices installRecordingServices(Engine& engine) {
    RecordingServices s;
    s.interstitials = std::make_shared<RecordingInterstitialNetwork>();
    s.video = std::make_shared<RecordingVideoNetwork>();
    s.notifications = std::make_shared<RecordingNotificationService>();
    s.bridge = std::make_shared<RecordingAndroidBridge>();
    s.links = std::make_shared<RecordingLinkOpener>(&engine.log);
    s.time = std::make_shared<LocalDateTime>();
    // The clock reads through the shared pointer at each call, so a test that assigns to *time
    // changes what the game sees next.
    s.clock = std::make_shared<LocalClock>(LocalClock{[t = s.time] { return *t; }});

    engine.services.provide<InterstitialNetwork>(s.interstitials);
    engine.services.provide<RecordingInterstitialNetwork>(s.interstitials);
    engine.services.provide<VideoNetwork>(s.video);
    engine.services.provide<RecordingVideoNetwork>(s.video);
    engine.services.provide<NotificationService>(s.notifications);
    engine.services.provide<RecordingNotificationService>(s.notifications);
    engine.services.provide<AndroidBridge>(s.bridge);
    engine.services.provide<RecordingAndroidBridge>(s.bridge);
    engine.services.provide<LinkOpener>(s.links);
    engine.services.provide<RecordingLinkOpener>(s.links);
    engine.services.provide<LocalClock>(s.clock);
    return s;
}

LocalDateTime localNow(const Engine& engine) {
    // Falls back to the system both when no clock is installed and when the installed one holds no
    // function, since calling an empty std::function throws.
    if (auto* c = engine.services.get<LocalClock>(); c && c->now) return c->now();
    return systemLocalNow();
}

}  // namespace cm
