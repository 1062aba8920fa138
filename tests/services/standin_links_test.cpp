/*
 * Checks the path of a link on the desktop: which addresses are accepted, how an accepted one is
 * passed to the opener program, and how link settings are read from files. The opener tests run a
 * real child process, a small script that writes down its arguments, so they see exactly what a
 * browser launcher would be given.
 */
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/services/external_links.h"

namespace cm {
namespace {

struct LinkCase {
    const char* name;
    const char* link;
    bool openable;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }


class LinkCheck : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkCheck, OnlyHttpsAndStoreAddressesAreOpenable) {
    EXPECT_EQ(isOpenableLink(GetParam().link), GetParam().openable) << GetParam().link;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkCheck,
    ::testing::Values(LinkCase{"Https", "https://cobblemoor.example/privacy", true},
                      LinkCase{"HttpsUpperCase", "HTTPS://COBBLEMOOR.EXAMPLE/", true},
                      LinkCase{"HttpsWithQuery", "https://x.example/p?a=1&b=2#top", true},
                      LinkCase{"Store", "market://details?id=com.cobblemoor.game", true},
                      LinkCase{"PlainHttp", "http://x.example/", false},
                      LinkCase{"LocalFile", "file:///etc/passwd", false},
                      LinkCase{"Script", "javascript:alert(1)", false},
                      LinkCase{"NoHost", "https:///etc/passwd", false},
                      LinkCase{"UserInfo", "https://user@x.example/", false},
                      LinkCase{"SchemeOnly", "market://", false},
                      LinkCase{"ShellSequence", "; rm -rf ~", false},
                      LinkCase{"CommandSubstitution", "$(touch /tmp/x)", false},
                      LinkCase{"Spaces", "https://x.example/a b", false},
                      LinkCase{"Newline", "https://x.example/\nrm", false},
                      LinkCase{"OptionLike", "--help", false},
                      LinkCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

// An opener program that writes each argument it gets on its own line.
class DesktopOpener : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("cobble-opener-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        script = dir / "opener";
        // The quoted "$@" keeps each argument whole, so a link that was split up would appear as
        // several lines. The output goes next to the script, under its own path plus ".out". The
        // temporary stream closes at the end of the statement, which is needed because Linux will
        // not run a file that is still open for writing.
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.out\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        log.echo = false;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Gives an empty string if the opener never wrote its file.
    std::string output() {
        std::ifstream in(script.string() + ".out");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir, script;
    Log log;
};

TEST_F(DesktopOpener, TheLinkArrivesAsOneLiteralArgumentNeverThroughAShell) {
    // This link passes the address check although it is full of shell characters. A shell would
    // end the command at the semicolon and run what stands in backquotes or $( ), so only a direct
    // start of the program delivers it unchanged.
    const std::string link = "https://x.example/a;touch${IFS}pwned`id`$(id)&b='c'|d";
    DesktopLinkOpener opener({script.string()}, &log);
    ASSERT_TRUE(opener.open(link));
    // open() does not wait for the program, so without this the output could be read before it is
    // written.
    opener.waitForAll();
    EXPECT_EQ(output(), link + "\n");
}

TEST_F(DesktopOpener, ARefusedLinkNeverStartsTheOpener) {
    DesktopLinkOpener opener({script.string()}, &log);
    EXPECT_FALSE(opener.open("file:///etc/passwd"));
    // Waiting here too gives an opener started by mistake the time to leave its file, so the
    // absence below means something.
    opener.waitForAll();
    EXPECT_FALSE(std::filesystem::exists(script.string() + ".out"));
    EXPECT_TRUE(log.contains("link refused (only https: and store addresses are opened): file:///etc/passwd"));
}

TEST_F(DesktopOpener, AMissingOpenerProgramIsAWarningNotACrash) {
    DesktopLinkOpener opener({(dir / "no-such-program").string()}, &log);
    // The address itself is acceptable; false here means that the program could not be started,
    // and the caller learns it from open() directly.
    EXPECT_FALSE(opener.open("https://x.example/"));
    EXPECT_EQ(log.countLevel(LogLevel::Warning), 1);
}

TEST(LinkSettings, ABrokenFileNamesItselfAndChangesNothing) {
    auto dir = std::filesystem::temp_directory_path() / ("cobble-linkset-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "good.json") << R"({ "LinkOwnStorePage": "market://details?id=a" })";
    // The text breaks off after a complete entry. If entries were applied as they are read, id=b
    // would replace id=a before the error was noticed.
    std::ofstream(dir / "bad.json") << R"({ "LinkOwnStorePage": "market://details?id=b", )";
    Log log;
    log.echo = false;
    LinkSettings s;
    EXPECT_TRUE(s.loadFile((dir / "good.json").string(), &log, true));
    EXPECT_FALSE(s.loadFile((dir / "bad.json").string(), &log, false));
    EXPECT_EQ(s.get("LinkOwnStorePage"), "market://details?id=a");
    ASSERT_EQ(log.countLevel(LogLevel::Error), 1);
    EXPECT_NE(log.lines().back().text.find("bad.json"), std::string::npos);
    // The last argument says whether the file is required: an absent file is fine when it is false
    // and a failure when it is true.
    EXPECT_TRUE(s.loadFile((dir / "absent.json").string(), &log, false));
    EXPECT_FALSE(s.loadFile((dir / "absent.json").string(), &log, true));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cm
