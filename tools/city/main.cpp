// city_layout: lays the city out from tools/city/layout.json and writes its fragments into the
// content folder. With --check it writes nothing and fails when a file differs from what the
// layout gives (the test command runs it that way, so a hand edit of a made file is caught).
#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/city/layout.h"
#include "tools/city/walls_scenario.h"

namespace {

// Reads in binary so that the bytes can be compared exactly with the generated text in the check
// below. When the file cannot be opened it returns false and leaves `out` as it was.
bool readFile(const std::filesystem::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

}  // namespace

// Exit codes: 0 when all is written or up to date, 1 when --check finds a stale file, 2 when the
// layout cannot be read or laid out or a file cannot be written. Command line errors return the
// parser's own code.
int main(int argc, char** argv) {
    std::string root = COBBLE_SOURCE_DIR;
    std::string layoutPath = root + "/tools/city/layout.json";
    std::string content = root + "/content";
    std::string scenarios = root + "/tests/scenarios";
    bool check = false;
    CLI::App app{"Lays the city out and writes its content fragments."};
    app.add_option("--layout", layoutPath, "the layout description");
    app.add_option("--content", content, "the content folder to write into");
    app.add_option("--scenarios", scenarios, "the folder of the scenario scripts made from the roads");
    app.add_flag("--check", check, "write nothing; fail when a made file is not what the layout gives");
    CLI11_PARSE(app, argc, argv);

    std::string text;
    if (!readFile(layoutPath, text)) {
        std::cerr << "city_layout: cannot read " << layoutPath << "\n";
        return 2;
    }
    std::map<std::string, std::string> files;   // by their path from the content folder
    std::map<std::string, std::string> scripts;  // from the scenarios folder
    try {
        // The last two arguments make a syntax error throw and let the description carry comments.
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, true, true);
        city::City c = city::generateCity(city::parseLayout(doc));
        files = city::writeCity(c);
        // The scenario is made from the road file's text just generated, not from the copy on
        // disk, so both come from the same layout even under --check.
        scripts["city_walls.scn"] = city::wallsScenario(files.at("city/roads.json"));
        std::cout << "city_layout: " << c.network.nodes.size() << " nodes, " << c.network.segments.size() << " road segments, "
                  << c.buildings.size() << " buildings, " << c.landmarks.size() << " landmarks, " << c.trees.size() << " trees\n";
    } catch (const nlohmann::json::exception& e) {
        std::cerr << "city_layout: " << layoutPath << ": " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "city_layout: " << layoutPath << ": " << e.what() << "\n";
        return 2;
    }
    // Everything is generated before the first write, so a layout that fails leaves the folders
    // untouched.
    std::map<std::filesystem::path, std::string> made;
    for (const auto& [name, body] : files) made[std::filesystem::path(content) / name] = body;
    for (const auto& [name, body] : scripts) made[std::filesystem::path(scenarios) / name] = body;
    int stale = 0;
    for (const auto& [p, body] : made) {
        if (check) {
            std::string old;
            // A missing file counts as stale too, and the loop goes on so that one run reports all
            // of them.
            if (!readFile(p, old) || old != body) {
                std::cerr << "city_layout: " << p.string() << " is not what the layout gives; run scripts/city-layout.sh\n";
                ++stale;
            }
            continue;
        }
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out << body;
        // The first failed write ends the run; files earlier in path order have been written by
        // then.
        if (!out) {
            std::cerr << "city_layout: cannot write " << p.string() << "\n";
            return 2;
        }
    }
    return stale ? 1 : 0;
}
