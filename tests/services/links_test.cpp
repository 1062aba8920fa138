/*
 * Checks how link addresses are read from settings files, overridden by the user's file and handed
 * to the opener. The values live in Links and not in the engine, so each test loads or sets the
 * links it reads. The opening tests compare two records: every address asked for, and those that
 * were let through.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "services/links.h"

namespace game::testing {
namespace {

class LinksTest : public ServicesTest {};

TEST_F(LinksTest, TheShippedSettingsGiveEveryLinkAnOpenableAddress) {
    Links::load(std::string(COBBLE_SOURCE_DIR) + "/content", "", engine.log);
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 0);
    for (auto link : {Links::LinkOwnStorePage(), Links::LinkMenuRatePage(), Links::LinkPromoGameA(),
                      Links::LinkPromoGameB(), Links::LinkPromoGameC(), Links::LinkPrivacyPolicy()})
        EXPECT_TRUE(cm::isOpenableLink(link)) << link;
}

TEST_F(LinksTest, TheUsersFileOverridesSomeLinksAndKeepsTheRest) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("cobble-links-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "base.json") << R"({ "LinkPromoGameA": "https://a.example/", "LinkPrivacyPolicy": "https://p.example/" })";
    // The leading // line shows that comments are accepted in the file. Only one link is named
    // here, so the other has to come from base.json.
    std::ofstream(dir / "links.json") << "// mine\n{ \"LinkPromoGameA\": \"https://mine.example/\" }";
    Links::loadFiles((dir / "base.json").string(), Links::userFile(dir.string()), engine.log);
    EXPECT_EQ(Links::LinkPromoGameA(), "https://mine.example/");
    EXPECT_EQ(Links::LinkPrivacyPolicy(), "https://p.example/");

    // A number is not a valid address, so the entry is refused with one error. The result is the
    // address from base.json and not the mine.example one of the first load, because loading
    // starts again from the base file.
    std::ofstream(dir / "links.json") << R"({ "LinkPromoGameA": 7 })";
    Links::loadFiles((dir / "base.json").string(), Links::userFile(dir.string()), engine.log);
    EXPECT_EQ(Links::LinkPromoGameA(), "https://a.example/");
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Error), 1);
    std::filesystem::remove_all(dir);
}

struct OpenCase {
    const char* name;
    const char* link;
    bool opened;
};
// GoogleTest finds this overload by the argument's type and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }


class LinkOpening : public LinksTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(LinkOpening, OnlyHttpsAndStoreAddressesReachTheOpener) {
    Links::set("LinkPrivacyPolicy", GetParam().link);
    Links::open(engine, Links::LinkPrivacyPolicy());
    // A refused link is still recorded as requested; it is missing only from opened, and leaves
    // one warning.
    EXPECT_EQ(services.links->requested, std::vector<std::string>{GetParam().link});
    EXPECT_EQ(services.links->opened.size(), GetParam().opened ? 1u : 0u);
    EXPECT_EQ(engine.log.countLevel(cm::LogLevel::Warning), GetParam().opened ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkOpening,
    ::testing::Values(OpenCase{"Store", "market://details?id=com.cobblemoor.game", true},
                      OpenCase{"Https", "https://cobblemoor.example/privacy", true},
                      OpenCase{"LocalFile", "file:///etc/passwd", false},
                      OpenCase{"ShellCommand", "https://x.example/; rm -rf ~", false},
                      OpenCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace game::testing
