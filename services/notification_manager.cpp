#include "services/notification_manager.h"

#include "platform/core/engine.h"
#include "platform/services/install.h"

namespace game {

namespace {

const char* const kChannel = "Notif";

}  // namespace

cm::LocalDateTime comingMidnight(const cm::LocalDateTime& now) {
    // Hour and minute come from the same reading as `now`: read apart, a minute turning between
    // the readings would move the reminder off midnight.
    long long minutes = (24 - now.hour) * 60 - now.minute;
    return now.plusMinutes(minutes);
}

void NotificationManager::onStart() {
    CreatNotifChannel();
    SendNotification();
}

void NotificationManager::CreatNotifChannel() {
    auto* service = engine().services.get<cm::NotificationService>();
    if (!service) {
        engine().log.warning(engine().describe(*this) + ": no notification service is installed");
        return;
    }
    cm::NotificationChannel channel;
    channel.id = kChannel;
    channel.name = "RewardGet";
    channel.description = "Get your Reward";
    channel.importance = cm::Importance::High;
    service->registerChannel(channel);   // every other setting stays zero, off or none
}

void NotificationManager::SendNotification() {
    auto* service = engine().services.get<cm::NotificationService>();
    if (!service) return;
    cm::Notification n;
    n.title = "Cobblemoor";
    n.text = "Chief, your Hero is waiting for you";
    n.smallIcon = "icon_0";
    n.fireTime = comingMidnight(cm::localNow(engine()));
    service->sendNotification(n, kChannel);   // the identifier it returns is not kept
}

void NotificationManager::registerType(cm::TypeRegistration<NotificationManager>& type) {
    type.op("CreatNotifChannel", &NotificationManager::CreatNotifChannel)
        .op("SendNotification", &NotificationManager::SendNotification);
}

}  // namespace game
