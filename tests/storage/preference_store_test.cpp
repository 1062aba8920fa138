// The save file: values survive, quiet flushes write nothing, a corrupt file is set aside and an
// unwritable folder only warns.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/storage/preference_store.h"

namespace {

using cm::PreferenceStore;
namespace fs = std::filesystem;

struct StoreFixture : ::testing::Test {
    fs::path dir;
    std::vector<std::string> warnings;
    StoreFixture() {
        dir = fs::temp_directory_path() / ("cm-store-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~StoreFixture() override {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    PreferenceStore open() {
        PreferenceStore s;
        s.setWarningSink([this](const std::string& w) { warnings.push_back(w); });
        s.open((dir / "preferences.txt").string());
        return s;
    }
};

TEST_F(StoreFixture, ValuesComeBackAfterARestart) {
    {
        auto s = open();
        EXPECT_EQ(s.getInt("money"), 0) << "absent keys read 0";
        s.setInt("money", 400);
        s.setInt("C11", 1);
        ASSERT_TRUE(s.flush());
    }
    auto s = open();
    EXPECT_EQ(s.getInt("money"), 400);
    EXPECT_EQ(s.getInt("C11"), 1);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(StoreFixture, QuietFlushWritesNothing) {
    auto s = open();
    s.setInt("money", 200);
    s.flush();
    EXPECT_EQ(s.writes(), 1u);
    auto before = fs::last_write_time(dir / "preferences.txt");
    for (int i = 0; i < 100; ++i) {
        s.setInt("money", 200);   // the wallet rewrites the same value every frame
        s.flush();
    }
    EXPECT_EQ(s.writes(), 1u);
    EXPECT_EQ(fs::last_write_time(dir / "preferences.txt"), before);
    s.setInt("money", 400);
    s.flush();
    EXPECT_EQ(s.writes(), 2u);
}

struct CorruptCase {
    const char* what;
    const char* text;
};

class CorruptFile : public StoreFixture, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptFile, IsSetAsideWithAWarningAndPlayStartsEmpty) {
    {
        std::ofstream f(dir / "preferences.txt", std::ios::binary);
        f << GetParam().text;
    }
    auto s = open();
    EXPECT_EQ(s.getInt("money"), 0);
    ASSERT_EQ(warnings.size(), 1u) << GetParam().what;
    EXPECT_NE(warnings[0].find("corrupt"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "preferences.txt")) << "the bad file is moved away, not overwritten";
    int aside = 0;
    for (auto& e : fs::directory_iterator(dir)) aside += e.path().filename().string().find(".corrupt-") != std::string::npos;
    EXPECT_EQ(aside, 1);
}

INSTANTIATE_TEST_SUITE_P(Store, CorruptFile, ::testing::Values(
    CorruptCase{"random bytes", "\x01\x02garbage"},
    CorruptCase{"torn write without the end marker", "# cobblemoor preferences v1\nmoney=400\n"},
    CorruptCase{"cut in the middle of a line", "# cobblemoor preferences v1\nmoney=40"},
    CorruptCase{"value not a number", "# cobblemoor preferences v1\nmoney=lots\n# end\n"},
    CorruptCase{"empty file", ""}));

TEST_F(StoreFixture, UnwritableFolderWarnsOnceAndKeepsValues) {
    if (::geteuid() == 0) {
        // root ignores permission bits; use a path under a regular file instead
        std::ofstream(dir / "file") << "x";
        PreferenceStore s;
        s.setWarningSink([this](const std::string& w) { warnings.push_back(w); });
        s.open((dir / "file" / "preferences.txt").string());
        s.setInt("money", 5);
        EXPECT_FALSE(s.flush());
        EXPECT_FALSE(s.flush());
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_EQ(s.getInt("money"), 5);
        return;
    }
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    auto s = open();
    s.setInt("money", 5);
    EXPECT_FALSE(s.flush());
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(s.getInt("money"), 5);
}

}  // namespace
