/*
 * Keeps the desktop notification schedule as JSON, with the calendar arithmetic it needs, and
 * records calls in memory for tests. The desktop service reads its file once, when constructed;
 * after that memory is the master copy, and each registration or send rewrites the whole file. An
 * empty path switches the file off, and read() uses that to protect a file it could not open. The
 * listing function works from the file alone, without a service object.
 */
#include "platform/services/notifications.h"

#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/storage/atomic_file.h"

namespace cm {

namespace {

// One mebibyte. A larger file is not parsed: read() handles it like a broken one, and the listing
// calls it not readable.
constexpr size_t kMaxScheduleBytes = 1u << 20;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February count as the end of the year before, which puts the leap day last in
    // its year and keeps it out of the month formula.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year that starts on 1 March: 1 March gives 0, and 29 February, as month 11, gives
    // 337 + 28 = 365.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days; 719468 moves day 0 to 1970-01-01. For that date the
    // year is 1969, era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    // Division truncates toward zero, so a negative count is shifted first to land in the era
    // below it.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March: 0 is March, 9 is December, 10 and 11 are January and February, which
    // the next line moves into the following calendar year.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

// Rounds down where plain division rounds toward zero: -1 by 1440 gives -1, not 0. plusMinutes
// relies on this to keep the minute of the day from 0 to 1439 for moments before 1970. The divisor
// must not be zero.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

nlohmann::json toJson(const LocalDateTime& t) { return t.toString(); }

bool fromJson(const nlohmann::json& j, LocalDateTime& t) {
    if (!j.is_string()) return false;
    LocalDateTime r;
    // Six fields are enough, so a time without milliseconds is accepted and reads as .000. The
    // caller's value is assigned after a successful scan and is otherwise unchanged.
    if (std::sscanf(j.get<std::string>().c_str(), "%d-%d-%d %d:%d:%d.%d", &r.year, &r.month, &r.day, &r.hour,
                    &r.minute, &r.second, &r.millisecond) < 6)
        return false;
    t = r;
    return true;
}

}  // namespace

LocalDateTime LocalDateTime::plusMinutes(long long minutes) const {
    // Works in minutes since 1970-01-01 00:00. From 2024-02-28 23:30, adding 60 gives minute 1470
    // counted from that midnight: one day on with 30 left, so 2024-02-29 00:30. Seconds and
    // milliseconds come through unchanged in the copy.
    long long total = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 1440 +
                      hour * 60 + minute + minutes;
    long long days = floorDiv(total, 1440);
    long long inDay = total - days * 1440;
    LocalDateTime r = *this;
    civilFromDays(days, r.year, r.month, r.day);
    r.hour = static_cast<int>(inDay / 60);
    r.minute = static_cast<int>(inDay % 60);
    return r;
}

std::string LocalDateTime::toString() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour, minute, second,
                  millisecond);
    return buf;
}

LocalDateTime systemLocalNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    LocalDateTime t;
    // std::tm counts years from 1900 and months from 0.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;   // a leap second reads as :59
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

// ---- desktop: the schedule in a file ----------------------------------------------------------

DesktopNotificationService::DesktopNotificationService(std::string filePath, Log* log)
    : path_(std::move(filePath)), log_(log) {
    read();
}

// Loads into local lists and moves them into the members after the whole file has proved good, so
// one bad entry rejects the file rather than loading part of it.
void DesktopNotificationService::read() {
    if (path_.empty()) return;
    SmallFile file = readSmallFile(path_, kMaxScheduleBytes);
    if (file.status == SmallFile::Status::Missing) return;
    if (file.status == SmallFile::Status::Unreadable) {
        // Whatever is there is left alone: the schedule stays in memory for this run.
        if (log_) log_->warning("notification schedule " + path_ + " cannot be read (" + file.error + "); kept in memory and the file is not written over");
        // With the path empty, write() returns at once, which is what keeps the unreadable file
        // from being replaced.
        path_.clear();
        return;
    }
    // A file that is too large has no text to parse, so it becomes a discarded value and takes the
    // same path as broken JSON.
    auto j = file.status == SmallFile::Status::Read ? nlohmann::json::parse(file.text, nullptr, false, true)
                                                     : nlohmann::json(nlohmann::json::value_t::discarded);
    bool ok = j.is_object() && j.value("channels", nlohmann::json::array()).is_array() &&
              j.value("notifications", nlohmann::json::array()).is_array();
    std::vector<NotificationChannel> channels;
    std::vector<ScheduledNotification> scheduled;
    if (ok) {
        // at() throws when a key is absent, so "id" and "fireTime" are required. value() supplies
        // a default for an absent key but still throws when the type is wrong.
        try {
            for (const auto& c : j.value("channels", nlohmann::json::array())) {
                NotificationChannel ch;
                ch.id = c.at("id").get<std::string>();
                ch.name = c.value("name", "");
                ch.description = c.value("description", "");
                ch.importance = static_cast<Importance>(c.value("importance", 3));
                channels.push_back(ch);
            }
            for (const auto& n : j.value("notifications", nlohmann::json::array())) {
                ScheduledNotification s;
                s.id = n.at("id").get<int>();
                s.channelId = n.value("channel", "");
                s.notification.title = n.value("title", "");
                s.notification.text = n.value("text", "");
                s.notification.smallIcon = n.value("smallIcon", "");
                if (!fromJson(n.at("fireTime"), s.notification.fireTime)) ok = false;
                scheduled.push_back(s);
            }
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // The path stays set, unlike in the unreadable case, so the next change writes a new file
    // under the same name.
    if (!ok) {
        std::string error;
        std::string aside = setFileAside(path_, "broken", false, {}, &error);
        if (log_)
            log_->warning("notification schedule " + path_ + " is not readable; " +
                          (aside.empty() ? "could not set it aside (" + error + ")" : "set aside as " + aside));
        return;
    }
    channels_ = std::move(channels);
    scheduled_ = std::move(scheduled);
    // New identifiers start above the highest one loaded: with 4 and 9 in the file the next is 10.
    // An empty schedule leaves 1.
    for (const auto& s : scheduled_) nextId_ = std::max(nextId_, s.id + 1);
}

// A member lasts beyond this run when it is listed both here and in read(); the keys in the two
// must match.
void DesktopNotificationService::write() {
    if (path_.empty()) return;
    nlohmann::json j;
    j["channels"] = nlohmann::json::array();
    for (const auto& c : channels_)
        j["channels"].push_back({{"id", c.id},
                                 {"name", c.name},
                                 {"description", c.description},
                                 {"importance", static_cast<int>(c.importance)}});
    j["notifications"] = nlohmann::json::array();
    for (const auto& s : scheduled_)
        j["notifications"].push_back({{"id", s.id},
                                      {"channel", s.channelId},
                                      {"fireTime", toJson(s.notification.fireTime)},
                                      {"title", s.notification.title},
                                      {"text", s.notification.text},
                                      {"smallIcon", s.notification.smallIcon}});
    std::string error = replaceFileAtomically(path_, j.dump(2) + "\n");
    // Logs the first of a row of failures and stays quiet until a write succeeds, so a full disk
    // does not give a warning for every notification.
    if (!error.empty() && log_ && !writeFailed_) log_->warning("notification schedule " + path_ + " could not be written: " + error);
    writeFailed_ = !error.empty();
}

void DesktopNotificationService::registerChannel(const NotificationChannel& channel) {
    bool found = false;
    for (auto& c : channels_)
        if (c.id == channel.id) {
            c = channel;   // registering again updates the channel, as the device does
            found = true;
        }
    if (!found) channels_.push_back(channel);
    write();
}

// An unregistered channel is logged, but the notification is still scheduled and given an
// identifier.
int DesktopNotificationService::sendNotification(const Notification& notification, const std::string& channelId) {
    bool known = false;
    for (auto& c : channels_) known |= c.id == channelId;
    if (!known && log_) log_->warning("notification sent on unregistered channel '" + channelId + "'");
    ScheduledNotification s{nextId_++, channelId, notification};
    scheduled_.push_back(s);
    // Drops the oldest entries from the front. With 201 entries, end() - 200 is the second one, so
    // just the first goes.
    if (scheduled_.size() > keepAtMost) scheduled_.erase(scheduled_.begin(), scheduled_.end() - keepAtMost);
    write();
    if (log_) log_->info("notification " + std::to_string(s.id) + " scheduled for " + notification.fireTime.toString());
    return s.id;
}

std::string listNotificationSchedule(const std::string& filePath) {
    SmallFile file = readSmallFile(filePath, kMaxScheduleBytes);
    if (file.status == SmallFile::Status::Missing) return "no notifications scheduled (" + filePath + ")\n";
    if (file.status != SmallFile::Status::Read) return "notification schedule " + filePath + " is not readable\n";
    auto j = nlohmann::json::parse(file.text, nullptr, false, true);
    // Unparsable text is a discarded value and fails is_object(). An object without
    // "notifications" passes, and the loop below then runs over nothing.
    if (!j.is_object() || !j.value("notifications", nlohmann::json::array()).is_array())
        return "notification schedule " + filePath + " is not readable\n";
    std::string out;
    try {
        for (const auto& n : j["notifications"]) {
            if (!n.is_object()) continue;
            // value() throws if a field has the wrong type; the handler below then discards the
            // lines collected so far and reports the file as not readable.
            out += std::to_string(n.value("id", 0)) + "  " + n.value("fireTime", "?") + "  " +
                   n.value("channel", "") + "  " + n.value("title", "") + ": " + n.value("text", "") + "\n";
        }
    } catch (const std::exception&) {
        return "notification schedule " + filePath + " is not readable\n";
    }
    if (out.empty()) out = "no notifications scheduled (" + filePath + ")\n";
    return out;
}

// ---- recording ------------------------------------------------------------------------------

void RecordingNotificationService::registerChannel(const NotificationChannel& channel) {
    calls.push_back("channel " + channel.id);
    channels.push_back(channel);
}

// Numbers from 1 like a new desktop service, but keeps every notification with no limit and does
// not check the channel.
int RecordingNotificationService::sendNotification(const Notification& notification, const std::string& channelId) {
    calls.push_back("send " + channelId);
    sent.push_back({nextId_, channelId, notification});
    return nextId_++;
}

}  // namespace cm
