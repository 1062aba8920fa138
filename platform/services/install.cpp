#include "platform/services/install.h"

#include "platform/core/engine.h"

namespace cm {

std::string notificationSchedulePath(const std::string& dataDir) {
    return (dataDir.empty() ? std::string(".") : dataDir) + "/notifications.json";
}

DesktopServices installDesktopServices(Engine& engine, const DesktopServiceOptions& options) {
    DesktopServices s;
    auto clock = [&engine] { return engine.realTime(); };
    s.interstitials = std::make_shared<DesktopInterstitialNetwork>(options.adverts, clock, &engine.log);
    s.video = std::make_shared<DesktopVideoNetwork>(options.adverts, clock, &engine.log);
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

    engine.services.addPoll([i = s.interstitials, v = s.video, l = s.links] {
        i->poll();
        v->poll();
        l->poll();
    });
    return s;
}

RecordingServices installRecordingServices(Engine& engine) {
    RecordingServices s;
    s.interstitials = std::make_shared<RecordingInterstitialNetwork>();
    s.video = std::make_shared<RecordingVideoNetwork>();
    s.notifications = std::make_shared<RecordingNotificationService>();
    s.bridge = std::make_shared<RecordingAndroidBridge>();
    s.links = std::make_shared<RecordingLinkOpener>(&engine.log);
    s.time = std::make_shared<LocalDateTime>();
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
    if (auto* c = engine.services.get<LocalClock>(); c && c->now) return c->now();
    return systemLocalNow();
}

}  // namespace cm
