/*
 * Keeps the game's external addresses in one table shared by the whole process, filled from
 * settings files or by name, and looks them up afresh at each request. The shipped file is read
 * before the user's, so the user's values land on top. Opening passes on the address with the
 * names of the settings that hold it.
 */
#include "services/links.h"

#include "platform/core/engine.h"
#include "platform/services/external_links.h"

namespace game {

namespace {

cm::LinkSettings& settings() {
    static cm::LinkSettings s;
    return s;
}

}  // namespace

std::string Links::LinkOwnStorePage() { return settings().get("LinkOwnStorePage"); }
std::string Links::LinkMenuRatePage() { return settings().get("LinkMenuRatePage"); }
std::string Links::LinkPromoGameA() { return settings().get("LinkPromoGameA"); }
std::string Links::LinkPromoGameB() { return settings().get("LinkPromoGameB"); }
std::string Links::LinkPromoGameC() { return settings().get("LinkPromoGameC"); }
std::string Links::LinkPrivacyPolicy() { return settings().get("LinkPrivacyPolicy"); }

void Links::load(const std::string& contentRoot, const std::string& dataDir, cm::Log& log) {
    // An empty data directory must stay an empty path: userFile("") would give "/links.json", at
    // the root of the file system.
    loadFiles(settingsFile(contentRoot), dataDir.empty() ? std::string() : userFile(dataDir), log);
}

void Links::loadFiles(const std::string& file, const std::string& user, cm::Log& log) {
    settings().loadFile(file, &log, true);
    if (!user.empty()) settings().loadFile(user, &log, false);
}

void Links::set(const std::string& name, const std::string& value) { settings().set(name, value); }

void Links::open(cm::Engine& engine, const std::string& link) {
    auto* opener = engine.services.get<cm::LinkOpener>();
    if (!opener) {
        engine.log.warning("link not opened (no opener installed): " + link);
        return;
    }
    // The setting the link came from, for the message when the opener fails.
    std::string setting;
    // Two settings may hold the same address, so each match is joined, as in "LinkPromoGameA or
    // LinkPromoGameB"; with no match the name stays empty and the link is still handed over.
    for (const auto& [name, value] : settings().values())
        if (value == link) setting += (setting.empty() ? "" : " or ") + name;
    opener->open(link, setting);
}

}  // namespace game
