#pragma once
// The device's local-notification service: channels, and notifications scheduled for a moment
// that the device shows even when the game is closed. A desktop stand-in keeps the schedule in a
// small readable file in the data directory; a recording stand-in keeps it in memory for tests.

#include <functional>
#include <string>
#include <vector>

namespace cm {

// A local date and time as the wall clock shows it (no time zone).
struct LocalDateTime {
    int year = 1970, month = 1, day = 1;      // month 1..12, day 1..31
    int hour = 0, minute = 0, second = 0;     // 0..23, 0..59, 0..59
    int millisecond = 0;

    // Calendar arithmetic on the wall clock: whole minutes, carrying into hours, days, months.
    LocalDateTime plusMinutes(long long minutes) const;
    // "2024-03-01 00:00:25.000"
    std::string toString() const;
    bool operator==(const LocalDateTime&) const = default;
};

// The device's clock, as a service so tests can set the hour.
struct LocalClock {
    std::function<LocalDateTime()> now;
};
LocalDateTime systemLocalNow();

enum class Importance { None = 0, Low = 2, Default = 3, High = 4 };

struct NotificationChannel {
    std::string id;
    std::string name;          // shown to the user
    std::string description;
    Importance importance = Importance::Default;
    bool canBypassDoNotDisturb = false;
    bool canShowBadge = false;
    bool enableLights = false;
    bool enableVibration = false;
    int lockScreenVisibility = 0;
    std::vector<long> vibrationPattern;
};

struct Notification {
    std::string title;
    std::string text;
    std::string smallIcon;     // name of an icon registered with the app's notification settings
    LocalDateTime fireTime;
    bool autoCancel = false;
    std::string largeIcon;
    int style = 0;
    int color = 0;             // 0: none
    int number = 0;
    bool showsStopwatch = false;
    long repeatIntervalSeconds = 0;
    std::string intentData;
    std::string group;
    bool groupSummary = false;
    std::string sortKey;
    int groupAlertBehaviour = 0;
};

class NotificationService {
public:
    virtual ~NotificationService() = default;
    virtual void registerChannel(const NotificationChannel& channel) = 0;
    // Schedules the notification; returns the identifier the service gives it.
    virtual int sendNotification(const Notification& notification, const std::string& channelId) = 0;
};

class Log;

struct ScheduledNotification {
    int id = 0;
    std::string channelId;
    Notification notification;
};

// Keeps the channels and the schedule in `filePath` (JSON), rewritten after every change.
class DesktopNotificationService : public NotificationService {
public:
    DesktopNotificationService(std::string filePath, Log* log);

    void registerChannel(const NotificationChannel& channel) override;
    int sendNotification(const Notification& notification, const std::string& channelId) override;

    const std::vector<NotificationChannel>& channels() const { return channels_; }
    const std::vector<ScheduledNotification>& scheduled() const { return scheduled_; }
    const std::string& filePath() const { return path_; }

    // The schedule is kept to this many entries, newest last.
    static constexpr size_t keepAtMost = 200;

private:
    void read();
    void write();
    std::string path_;
    Log* log_;
    std::vector<NotificationChannel> channels_;
    std::vector<ScheduledNotification> scheduled_;
    int nextId_ = 1;
};

// The schedule file as lines for the command line ("1  2024-03-02 00:00:25.000  Notif  Title: text").
// A missing file lists nothing; a broken one gives one line saying so.
std::string listNotificationSchedule(const std::string& filePath);

class RecordingNotificationService : public NotificationService {
public:
    void registerChannel(const NotificationChannel& channel) override;
    int sendNotification(const Notification& notification, const std::string& channelId) override;

    // In order: "channel <id>" and "send <channel>".
    std::vector<std::string> calls;
    std::vector<NotificationChannel> channels;
    std::vector<ScheduledNotification> sent;

private:
    int nextId_ = 1;
};

}  // namespace cm
