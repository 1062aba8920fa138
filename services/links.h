#pragma once
// The game's external links: store and web addresses read from content/settings/links.json,
// with the user's own links.json in the data directory over it. Opening one hands it to the
// platform's browser or store, which opens only https: and store addresses.

#include <string>

namespace cm {
class Engine;
class Log;
}

namespace game {

class Links {
public:
    static std::string LinkOwnStorePage();   // this game's store page (rating, "AD", rate controls, the shared text)
    static std::string LinkMenuRatePage();   // the main menu's rate control
    static std::string LinkPromoGameA();
    static std::string LinkPromoGameB();
    static std::string LinkPromoGameC();
    static std::string LinkPrivacyPolicy();

    // Reads <contentRoot>/settings/links.json, then the user's <dataDir>/links.json over it (a
    // missing user file is fine). Errors are logged with the file and the name; the links keep
    // their earlier values.
    static void load(const std::string& contentRoot, const std::string& dataDir, cm::Log& log);
    static void loadFiles(const std::string& settingsFile, const std::string& userFile, cm::Log& log);
    static std::string settingsFile(const std::string& contentRoot) { return contentRoot + "/settings/links.json"; }
    static std::string userFile(const std::string& dataDir) { return dataDir + "/links.json"; }

    // Sets one link by name (tests, scripts).
    static void set(const std::string& name, const std::string& value);

    // Hands the link to the platform's opener; logs and does nothing when none is installed.
    static void open(cm::Engine& engine, const std::string& link);
};

}  // namespace game
