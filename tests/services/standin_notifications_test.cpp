/*
 * Runs the desktop notification service against a schedule file in a temporary folder and checks
 * that channels, ids and texts survive a second service on the same path. SetUp removes the folder
 * and leaves creating it to the service, so the first save also has to make the directory. A Log
 * shared by the services of one test counts the warnings, which is how a broken file is told apart
 * from a normal start.
 */
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/services/notifications.h"

namespace cm {
namespace {

class Schedule : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests of one process share this name, hence the removal below; the process id keeps two
        // runs at the same time apart.
        dir = std::filesystem::temp_directory_path() / ("cobble-notif-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        path = (dir / "notifications.json").string();
        log.echo = false;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    static Notification reminder(int day) {
        Notification n;
        n.title = "Cobblemoor";
        // The quotes and the tab have to be escaped in the JSON file, so getting them back
        // unchanged tests both directions.
        n.text = "Come \"back\"\tsoon";
        n.smallIcon = "icon_0";
        n.fireTime = {2024, 5, day, 0, 0, 25, 0};
        return n;
    }
    std::filesystem::path dir;
    std::string path;
    Log log;
};

TEST_F(Schedule, IsKeptInAReadableFileThatANewRunReadsBack) {
    {
        DesktopNotificationService service(path, &log);
        service.registerChannel({"Notif", "RewardGet", "Get your Reward", Importance::High});
        EXPECT_EQ(service.sendNotification(reminder(15), "Notif"), 1);
        EXPECT_EQ(service.sendNotification(reminder(16), "Notif"), 2);
    }
    DesktopNotificationService again(path, &log);
    ASSERT_EQ(again.scheduled().size(), 2u);
    EXPECT_EQ(again.scheduled()[1].notification.text, "Come \"back\"\tsoon");
    EXPECT_EQ(again.scheduled()[1].notification.fireTime, (LocalDateTime{2024, 5, 16, 0, 0, 25, 0}));
    ASSERT_EQ(again.channels().size(), 1u);
    EXPECT_EQ(again.channels()[0].importance, Importance::High);
    // Ids go on from those in the file: 1 and 2 are there, so the next is 3 and not 1 again.
    EXPECT_EQ(again.sendNotification(reminder(17), "Notif"), 3);

    // The listing reads the file by its path while the service is still alive, so notification 3
    // must already have been saved.
    std::string listing = listNotificationSchedule(path);
    EXPECT_NE(listing.find("1  2024-05-15 00:00:25.000  Notif  Cobblemoor: Come"), std::string::npos) << listing;
    EXPECT_NE(listing.find("3  2024-05-17"), std::string::npos) << listing;
    EXPECT_EQ(log.countLevel(LogLevel::Warning), 0);
}

TEST_F(Schedule, ABrokenFileIsSetAsideWithAWarningAndTheScheduleStartsEmpty) {
    std::filesystem::create_directories(dir);
    std::ofstream(path) << "{ \"notifications\": [ {\"id\": ";
    DesktopNotificationService service(path, &log);
    EXPECT_TRUE(service.scheduled().empty());
    EXPECT_EQ(log.countLevel(LogLevel::Warning), 1);
    int aside = 0;   // under a name of its own, so an earlier broken file is never replaced
    for (auto& e : std::filesystem::directory_iterator(dir))
        aside += e.path().filename().string().rfind("notifications.json.broken-", 0) == 0;
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(service.sendNotification(reminder(15), "Notif"), 1);
    EXPECT_EQ(DesktopNotificationService(path, &log).scheduled().size(), 1u);
}

TEST_F(Schedule, ListingAMissingScheduleSaysSo) {
    EXPECT_NE(listNotificationSchedule(path).find("no notifications scheduled"), std::string::npos);
}

TEST_F(Schedule, TheScheduleStaysBounded) {
    DesktopNotificationService service(path, &log);
    for (size_t i = 0; i < DesktopNotificationService::keepAtMost + 5; ++i) service.sendNotification(reminder(15), "Notif");
    EXPECT_EQ(service.scheduled().size(), DesktopNotificationService::keepAtMost);
    // The newest entry survives, and its id counts every send, not the entries still held.
    EXPECT_EQ(service.scheduled().back().id, static_cast<int>(DesktopNotificationService::keepAtMost + 5));
}

}  // namespace
}  // namespace cm
