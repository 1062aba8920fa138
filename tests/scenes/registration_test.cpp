// What the scenes can reach by name on the menu, transition, home and pause components: every
// field they set and every operation their controls, animation events and delayed calls name.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/engine.h"
#include "scenes/register_types.h"

namespace {

// The names expected of one registered type. They are plain strings, so a renamed or unregistered
// member shows up as a failed lookup when the test runs, not as a build error.
struct Names {
    const char* type;
    std::vector<const char*> fields;
    std::vector<const char*> ops;
};

// Lookup goes by exact name: Menu and menu are separate rows with different members. A row with
// two empty lists, such as MenuManager, still checks that the type is registered.
const Names kTable[] = {
    {"Menu", {"Buy", "Play", "GiftPanel", "pakox"},
     {"StartFreeDrive", "StartMission", "StartParking", "GiftBacel", "GiftPakel", "Rate", "AD", "reward",
      "Privacypolicy"}},
    {"menu",
     {"timelinePlay", "timelineSelect", "settingsPanel", "fortunePanel", "Camera", "shop", "canvas2",
      "SelectCharacter", "hmm", "Sel", "N10S", "N20S"},
     {"play", "next", "Previus", "Select", "offCha", "settingBtn", "settingBtnOFF", "fortuneBtn", "fortuneBtnOFF",
      "Play", "shopOpen", "shopClose", "SetQualityLevel", "Privacypolicy", "REKLAM", "ReklamSaq"}},
    {"test", {"anim"}, {"play", "next", "previus", "Open"}},
    {"MenuManager", {}, {}},
    {"check", {"havasar"}, {}},
    {"LoadingMap", {}, {"qaxaq"}},
    {"Loadmenu", {}, {"menu"}},
    {"loadparking", {}, {"parking"}},
    {"homeManager", {"StartAnimPanel", "joystick"}, {"StartAnim"}},
    {"Home", {"Anim", "Player", "mainAnim", "Main", "animCanvas", "ToCity"}, {"SitUp", "ann", "cc"}},
    {"pause", {"PausePanel", "Pc"}, {"pausee", "cont", "menu", "reload", "Rate", "MoreGames"}},
    {"rate", {"i"}, {"rated", "No"}},
    {"TryNewGame", {"NewGame"}, {"startAd", "cloaseAd", "NoThanks", "Play"}},
};

TEST(ScenesRegistration, EveryFieldAndOperationIsReachableByItsName) {
    cm::TypeRegistry types;
    game::registerScenesTypes(types);
    for (const Names& n : kTable) {
        const cm::TypeInfo* info = types.find(n.type);
        // Stops the whole test at the first missing type, because the loops below dereference
        // info. Missing fields and operations only record a failure, so one run lists them all.
        ASSERT_NE(info, nullptr) << n.type;
        for (const char* f : n.fields) EXPECT_NE(info->field(f), nullptr) << n.type << "." << f;
        for (const char* o : n.ops) EXPECT_NE(info->operation(o), nullptr) << n.type << "." << o << "()";
    }
    // Statics are looked up on the registry itself under the type and member name joined by a dot,
    // not through a TypeInfo.
    for (const char* s : {"menu.equal", "menu.Human", "check.msn", "rate.alreadyRated", "rate.callToRate"})
        EXPECT_NE(types.findStatic(s), nullptr) << s;
}

}  // namespace
