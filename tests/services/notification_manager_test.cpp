/*
 * Checks the time computed for a reminder and what the notification manager sends when it starts.
 * comingMidnight is tested alone against a table of clock readings. The other tests set the
 * recording clock, add the component, run a frame and compare the recorded channels and
 * notifications. A fixed time goes into services.time, while services.clock->now takes a function
 * for a clock that changes between readings.
 */
#include "fixture.h"
#include "services/notification_manager.h"

namespace game::testing {
namespace {

// Months and days count from one, and the milliseconds are zero unless given.
cm::LocalDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0) { return {y, mo, d, h, mi, s, ms}; }

struct FireCase {
    const char* name;
    cm::LocalDateTime now;
    cm::LocalDateTime fires;
};
void PrintTo(const FireCase& c, std::ostream* os) { *os << c.name; }


class FireTime : public ::testing::TestWithParam<FireCase> {};

// The result is the start of the next day plus the seconds and milliseconds of now; the hour and
// minute are dropped. 14:37:25 gives 00:00:25. The wait can therefore run past midnight itself:
// 23:59:50 gives 00:00:50, which is sixty seconds away and not ten.
TEST_P(FireTime, IsTheComingMidnightWithTheSecondsOfNowCarriedOver) {
    EXPECT_EQ(comingMidnight(GetParam().now).toString(), GetParam().fires.toString());
}

// The date has to roll over by the calendar: 28 February leads to the 29th in 2024 but to 1 March
// in 2023, and 31 December moves the year on as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, FireTime,
    ::testing::Values(
        FireCase{"Afternoon", at(2024, 5, 14, 14, 37, 25), at(2024, 5, 15, 0, 0, 25)},
        FireCase{"TenSecondsToMidnightIsAboutAMinute", at(2024, 5, 14, 23, 59, 50), at(2024, 5, 15, 0, 0, 50)},
        FireCase{"MidnightExactlyIsTwentyFourHoursLater", at(2024, 5, 14, 0, 0, 0), at(2024, 5, 15, 0, 0, 0)},
        FireCase{"ElevenAtNightIsOneHourLater", at(2024, 5, 14, 23, 0, 10), at(2024, 5, 15, 0, 0, 10)},
        FireCase{"MillisecondsCarryToo", at(2024, 5, 14, 9, 5, 7, 875), at(2024, 5, 15, 0, 0, 7, 875)},
        FireCase{"EndOfMonth", at(2024, 4, 30, 12, 0, 0), at(2024, 5, 1, 0, 0, 0)},
        FireCase{"LeapDay", at(2024, 2, 28, 20, 30, 1), at(2024, 2, 29, 0, 0, 1)},
        FireCase{"NotALeapYear", at(2023, 2, 28, 20, 30, 1), at(2023, 3, 1, 0, 0, 1)},
        FireCase{"NewYear", at(2023, 12, 31, 18, 45, 59), at(2024, 1, 1, 0, 0, 59)}),
    [](const ::testing::TestParamInfo<FireCase>& i) { return std::string(i.param.name); });

class NotificationManagerTest : public ServicesTest {};

TEST_F(NotificationManagerTest, StartRegistersTheChannelThenSendsTheReminderForMidnight) {
    *services.time = at(2024, 5, 14, 14, 37, 25);
    addObjectWith<NotificationManager>("Notifications");
    frame();

    // The order matters on Android 8 and later, where a notification sent to a channel that does
    // not exist is not shown.
    EXPECT_EQ(services.notifications->calls, (std::vector<std::string>{"channel Notif", "send Notif"}));
    ASSERT_EQ(services.notifications->channels.size(), 1u);
    const cm::NotificationChannel& ch = services.notifications->channels[0];
    EXPECT_EQ(ch.id, "Notif");
    EXPECT_EQ(ch.name, "RewardGet");
    EXPECT_EQ(ch.description, "Get your Reward");
    EXPECT_EQ(static_cast<int>(ch.importance), 4);
    EXPECT_FALSE(ch.canBypassDoNotDisturb || ch.canShowBadge || ch.enableLights || ch.enableVibration);
    EXPECT_EQ(ch.lockScreenVisibility, 0);
    EXPECT_TRUE(ch.vibrationPattern.empty());

    ASSERT_EQ(services.notifications->sent.size(), 1u);
    const cm::ScheduledNotification& s = services.notifications->sent[0];
    EXPECT_EQ(s.channelId, "Notif");
    EXPECT_EQ(s.notification.title, "Cobblemoor");
    EXPECT_EQ(s.notification.text, "Chief, your Hero is waiting for you");
    EXPECT_EQ(s.notification.smallIcon, "icon_0");
    EXPECT_EQ(s.notification.fireTime, at(2024, 5, 15, 0, 0, 25));
    EXPECT_FALSE(s.notification.autoCancel || s.notification.groupSummary || s.notification.showsStopwatch);
    EXPECT_EQ(s.notification.repeatIntervalSeconds, 0);
    EXPECT_TRUE(s.notification.largeIcon.empty() && s.notification.group.empty() && s.notification.intentData.empty());
}

TEST_F(NotificationManagerTest, EveryStartRegistersTheChannelBeforeItsSendAndKeepsEarlierOnes) {
    *services.time = at(2024, 5, 14, 10, 0, 0);
    // The objects of earlier rounds stay in the engine, yet each round adds just one channel and
    // one send, so a component does this work once, when it starts, and not on every frame.
    for (int i = 0; i < 3; ++i) {
        addObjectWith<NotificationManager>("Notifications");
        frame();
    }
    EXPECT_EQ(services.notifications->calls,
              (std::vector<std::string>{"channel Notif", "send Notif", "channel Notif", "send Notif", "channel Notif",
                                        "send Notif"}));
    for (const auto& s : services.notifications->sent) EXPECT_EQ(s.notification.fireTime, at(2024, 5, 15, 0, 0, 0));
}

TEST_F(NotificationManagerTest, AMinuteTurningWhileItReadsTheClockDoesNotMoveTheReminderOffMidnight) {
    // The clock ticks to 15:00 right after the first reading.
    int readings = 0;
    // The first reading gives 14:59:59.999 and all later ones 15:00:00. Code that read the clock
    // anew for each part could pair hour 14 with minute 0 and end up an hour off. The expected
    // 00:00:59.999 follows from the first reading alone.
    services.clock->now = [&] { return readings++ == 0 ? at(2024, 5, 14, 14, 59, 59, 999) : at(2024, 5, 14, 15, 0, 0); };
    addObjectWith<NotificationManager>("Notifications");
    frame();
    ASSERT_EQ(services.notifications->sent.size(), 1u);
    EXPECT_EQ(services.notifications->sent[0].notification.fireTime, at(2024, 5, 15, 0, 0, 59, 999));
}

}  // namespace
}  // namespace game::testing
