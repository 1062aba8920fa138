#pragma once
// The daily reminder: each time it starts, registers the "Notif" channel and schedules one local
// notification for the coming local midnight. It keeps no state and cancels nothing, so every
// start adds one more notification.

#include "platform/core/component.h"
#include "platform/services/notifications.h"

namespace game {

// The coming local midnight, carrying over the seconds of `now`: now plus
// ((24 - hour) * 60 - minute) whole minutes.
cm::LocalDateTime comingMidnight(const cm::LocalDateTime& now);

class NotificationManager : public cm::Component {
public:
    void onStart() override;

    void CreatNotifChannel();
    void SendNotification();

    static void registerType(cm::TypeRegistration<NotificationManager>& type);
};

}  // namespace game
