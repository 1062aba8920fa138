/*
 * Reads a content folder, gathers faults as lines of text and returns them with counts of what was
 * read. checkContent first checks the listed scenes through the scene file loader, then walks the
 * folder and picks a check for a file by its extension, path or kind. Scenes without findings are
 * then loaded, each in a fresh engine, so that animation players and the city's layout are judged
 * on real objects. The walk has to come before that, because it fills the road network the layout
 * check needs. Findings pass through Problems, which merges repeats before they reach the report.
 */
#include "app/content_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "app/game_setup.h"
#include "app/scenario.h"
#include "economy/garage.h"
#include "missions/boat_mission.h"
#include "missions/direction_missions.h"
#include "platform/animation/animation.h"
#include "platform/models/model.h"
#include "platform/render/render.h"
#include "platform/input/axes_file.h"
#include "platform/kits/vehicle/road_network.h"
#include "platform/scenefile/scene_file.h"
#include "platform/services/install.h"
#include "services/links.h"
#include "world/city_layout_check.h"

namespace game {

namespace fs = std::filesystem;

namespace {

// The rules of an animation set that its fields alone do not say.
void checkAnimationSet(const cm::AnimationSet& set, const std::string& file, const cm::TypeRegistry& types,
                       std::vector<std::string>& problems) {
    const std::string at = file + ": AnimationSet";
    // An empty entry is accepted; only a name that matches no state is reported.
    if (!set.entry.empty() && !set.state(set.entry)) problems.push_back(at + ": field 'entry': no state \"" + set.entry + "\"");
    std::set<std::string> names;
    for (size_t i = 0; i < set.states.size(); ++i) {
        const cm::AnimationState& s = set.states[i];
        // A state without a name is shown by its index, so the one at index 1 reads as state '#1'
        // and can still be found in the file.
        const std::string sat = at + ": state '" + (s.name.empty() ? "#" + std::to_string(i) : s.name) + "'";
        if (s.name.empty()) problems.push_back(sat + ": field 'name' is empty");
        else if (!names.insert(s.name).second) problems.push_back(sat + ": the name is used by an earlier state too");
        // Written as a negated comparison so that a NaN length is reported too; `length <= 0`
        // would let it through.
        if (!(s.length > 0)) problems.push_back(sat + ": field 'length' must be above 0");
        for (size_t t = 0; t < s.tracks.size(); ++t) {
            const cm::AnimationTrack& track = s.tracks[t];
            for (const auto* keys : {&track.position, &track.rotation}) {
                const char* kind = keys == &track.position ? "position" : "rotation";
                // Compares each key with the one before it, so lists of no or one key pass. Times
                // 0, 0.5, 0.4 report key 2, while 0, 0.5, 0.5 pass because equal times are
                // allowed.
                for (size_t k = 1; k < keys->size(); ++k)
                    if ((*keys)[k].time < (*keys)[k - 1].time)
                        problems.push_back(sat + ": track '" + track.target + "': field '" + kind + "': key " +
                                           std::to_string(k) + " comes before the key above it");
            }
        }
        for (size_t e = 0; e < s.events.size(); ++e) {
            const cm::AnimationEvent& ev = s.events[e];
            const std::string eat = sat + ": event " + std::to_string(e) + " ('" + ev.op + "')";
            // Both ends count as inside: in a clip of length 2, events at 0 and at 2 pass and one
            // at 2.1 is reported. The event's other fields are still checked after this, whereas
            // the failures below that leave no operation to look at go on to the next event.
            if (ev.time < 0 || ev.time > s.length) problems.push_back(eat + ": field 'time' is outside the clip (0 to its length)");
            if (ev.op.empty()) {
                problems.push_back(eat + ": field 'op' is empty");
                continue;
            }
            const cm::OperationInfo* op = nullptr;
            if (!ev.component.empty()) {
                const cm::TypeInfo* t = types.find(ev.component);
                if (!t || !t->isComponent) {
                    problems.push_back(eat + ": field 'component': unknown component type \"" + ev.component + "\"");
                    continue;
                }
                op = t->operation(ev.op);
                if (!op) {
                    problems.push_back(eat + ": " + ev.component + " has no operation \"" + ev.op + "\"");
                    continue;
                }
            } else {
                // Without a component name, the first component type in the registry that has the
                // operation is taken, and its argument kind is the one the text is held against
                // below. If no type has it, op ends up null.
                for (const auto& [name, t] : types.types())
                    if (t->isComponent && (op = t->operation(ev.op))) break;
                if (!op) {
                    problems.push_back(eat + ": no component type has an operation \"" + ev.op + "\"");
                    continue;
                }
            }
            // The argument is text turned into the operation's kind when the event fires.
            bool fits = true;
            // Bool takes exactly "true" or "false", so "1" and "True" are reported. Kinds other
            // than Bool, Int and Float have no test here and keep fits at true.
            if (op->arg == cm::ValueKind::Bool) fits = ev.arg == "true" || ev.arg == "false";
            else if (op->arg == cm::ValueKind::Int) {
                int v;
                auto [p, ec] = std::from_chars(ev.arg.data(), ev.arg.data() + ev.arg.size(), v);
                // from_chars stops at the first character it cannot use, so the end has to be
                // compared as well: "12" fits, but "12x" and "3.0" stop after the digits and do
                // not. A number too large for an int sets ec.
                fits = ec == std::errc() && p == ev.arg.data() + ev.arg.size();
            } else if (op->arg == cm::ValueKind::Float) {
                char* end = nullptr;
                float f = std::strtof(ev.arg.c_str(), &end);
                // For an empty text strtof leaves end at the start, which is also the text's end,
                // so emptiness needs its own test. isfinite turns down "inf", "nan" and numbers
                // too large for a float, all of which strtof reads to the end.
                fits = !ev.arg.empty() && end == ev.arg.c_str() + ev.arg.size() && std::isfinite(f);
            }
            if (!fits)
                problems.push_back(eat + ": field 'arg': \"" + ev.arg + "\" is not a " + cm::kindName(op->arg) +
                                   " as the operation takes");
        }
    }
}

// An animation player's set against what it plays on: every clip its states name is a clip of
// its model (the first ModelRenderer on its object or below), and every event that is not
// optional reaches a component of its object that has the operation. (Sets that other
// components hand a player while the game runs are checked on their own, as assets.)
void checkAnimationPlayers(const cm::Engine& engine, const std::string& file, std::vector<std::string>& problems) {
    for (cm::AnimationPlayer* player : engine.findComponents<cm::AnimationPlayer>()) {
        const cm::AnimationSet* set = player->set.get();
        // A player without a set has nothing to compare and is passed over.
        if (!set) continue;
        cm::SceneObject& o = player->object();
        const std::string at = file + ": object '" + o.path() + "': AnimationPlayer";
        auto* renderer = o.getComponentInChildren<cm::ModelRenderer>();
        const cm::Model* model = renderer ? renderer->model.get() : nullptr;
        for (const cm::AnimationState& s : set->states) {
            const std::string sat = at + ": state '" + s.name + "'";
            // A state can name one clip of its own and more in its blend list; both go into one
            // list so that they get the same test.
            std::vector<std::string> clips;
            if (!s.clip.empty()) clips.push_back(s.clip);
            for (const auto& b : s.blend) clips.push_back(b.clip);
            for (const std::string& clip : clips) {
                if (!model) problems.push_back(sat + ": plays the model clip \"" + clip + "\", but no model is on the object or below it");
                else if (!model->clip(clip)) problems.push_back(sat + ": the model has no clip \"" + clip + "\"");
            }
            for (const cm::AnimationEvent& e : s.events) {
                // An event with an empty op is already reported by checkAnimationSet when the
                // set's file is checked, so it is not repeated for each player.
                if (e.optional || e.op.empty()) continue;
                bool reached = false;
                // Only components on the player's own object count, not those on its children,
                // unlike the search for the renderer above. With a component name given, others
                // are passed over; without one, a single component that has the operation is
                // enough.
                for (const auto& c : o.components()) {
                    if (!e.component.empty() && engine.types.nameOf(*c) != e.component) continue;
                    // typeid of the dereferenced component gives its actual class, so the lookup
                    // finds the derived type's operations and not those of the base.
                    const cm::TypeInfo* info = engine.types.find(std::type_index(typeid(*c)));
                    reached = reached || (info && info->operation(e.op));
                }
                if (!reached)
                    problems.push_back(sat + ": event '" + e.op + "' reaches no component of the object" +
                                       (e.component.empty() ? "" : " (it names " + e.component + ")"));
            }
        }
    }
}

// Problems, each once; the same fault in many copies of a template (one per object it was
// placed as) is one line that says how many more objects have it.
class Problems {
public:
    // Two texts are the same fault when they match after the object's path is taken out. The first
    // is kept whole as the line to show; a later one with another path only raises that line's
    // count, and an exact repeat of the kept line is dropped.
    void add(const std::vector<std::string>& found) {
        for (const auto& p : found) {
            std::string key = withoutObject(p);
            auto it = index_.find(key);
            if (it == index_.end()) {
                index_[key] = lines_.size();
                lines_.push_back({p, 0});
            } else if (lines_[it->second].first != p) {
                ++lines_[it->second].second;
            }
        }
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& [text, more] : lines_) {
            if (more == 0) {
                out.push_back(text);
                continue;
            }
            // Puts the count right after the object's closing quote. With two more objects,
            // "a.json: object 'Car/Door': field 'x' is empty" becomes "a.json: object 'Car/Door'
            // (and 2 more objects): field 'x' is empty".
            size_t end = text.find("': ", text.find(" object '"));
            std::string also = " (and " + std::to_string(more) + (more == 1 ? " more object)" : " more objects)");
            out.push_back(end == std::string::npos ? text + also : text.substr(0, end + 1) + also + text.substr(end + 1));
        }
        return out;
    }

private:
    // Makes the key for add: "a.json: object 'Car/Door': field 'x' is empty" gives "a.json:
    // object: field 'x' is empty". The file name stays in, so the same fault in two files remains
    // two lines. The 9 is the length of " object '", and a text without that form is its own key.
    static std::string withoutObject(const std::string& p) {
        size_t at = p.find(" object '");
        if (at == std::string::npos) return p;
        size_t end = p.find("': ", at + 9);
        return end == std::string::npos ? p : p.substr(0, at) + " object" + p.substr(end + 1);
    }
    // Each kept text with the number of further objects that have the fault, in the order first
    // found. index_ maps a key to its position here, so lines must not be removed or reordered.
    std::vector<std::pair<std::string, int>> lines_;
    std::map<std::string, size_t> index_;
};

}  // namespace

std::string ContentReport::summary() const {
    // Gives "1 scene" but "0 scenes" and "2 scenes". The animation sets stand in brackets after
    // the assets because they are counted among them, not in addition.
    auto n = [](int count, const char* one, const char* many) { return std::to_string(count) + " " + (count == 1 ? one : many); };
    std::string counts = n(scenes, "scene", "scenes") + ", " + n(templates, "template", "templates") + ", " +
                         n(models, "model", "models") + ", " +
                         n(assets, "asset", "assets") + " (" + n(animationSets, "animation set", "animation sets") + "), " +
                         n(settings, "settings file", "settings files") + ", " + n(scripts, "script", "scripts") + ", " +
                         n(otherFiles, "other file", "other files");
    if (problems.empty()) return "content check: no problems in " + counts;
    return "content check: " + std::to_string(problems.size()) + (problems.size() == 1 ? " problem" : " problems") +
           " in " + counts;
}

ContentReport checkContent(const std::string& contentDir) {
    ContentReport report;
    Problems problems;
    cm::Engine engine;
    engine.log.echo = false;
    registerAllTypes(engine.types);
    // Keeps this engine's preferences in memory, so a check neither reads nor writes the player's
    // own.
    engine.preferences.openInMemory();

    std::error_code ec;
    if (!fs::is_directory(contentDir, ec)) {
        report.problems.push_back(contentDir + ": not a folder");
        return report;
    }
    std::string first;
    if (std::string err = cm::installSceneFiles(engine, contentDir, &first); !err.empty())
        problems.add({err});
    auto* loader = dynamic_cast<cm::SceneFileLoader*>(engine.sceneLoader());

    // Every scene file the list names, once (several names may share one).
    std::set<std::string> sceneFiles;
    for (const auto& [name, file] : engine.scenes.all()) sceneFiles.insert(file);
    std::map<std::string, std::string> sceneNames;   // a name of each file, to load it by
    // emplace keeps the first name met for a file. If two names share one file, the scene is still
    // loaded once, under the first.
    for (const auto& [name, file] : engine.scenes.all()) sceneNames.emplace(file, name);
    std::vector<std::string> cleanScenes;
    for (const auto& file : sceneFiles) {
        ++report.scenes;
        auto found = loader->checkScene(file);
        if (found.empty()) cleanScenes.push_back(file);
        problems.add(found);
    }
    cm::RoadNetwork roads;
    bool roadsRead = false;

    // Every other file of the folder, in a steady order.
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(contentDir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> fragments;
    for (const auto& path : files) {
        // The path relative to the content folder, with forward slashes on every platform, is what
        // the fixed names below and the scene list's file names are compared with.
        std::string name = fs::relative(path, contentDir, ec).generic_string();
        std::string ext = path.extension().string();
        if (ext == ".scn") {
            ++report.scripts;
            std::string text, err;
            ScenarioScript script;
            if (!cm::readTextFile(path.string(), text)) problems.add({name + ": cannot read the script"});
            else if (!parseScenario(name, text, script, err)) problems.add({err});
            continue;
        }
        if (ext == ".glb" || ext == ".gltf") {
            ++report.models;
            problems.add(loader->checkAsset(name));
            continue;
        }
        // Files with other extensions are neither checked nor counted. The scene list and the
        // scene files were dealt with above, so they are left out here to avoid a second count.
        if (ext != ".json" || name == "scenes.json" || sceneFiles.count(name)) continue;
        if (name == "input/axes.json") {
            ++report.settings;
            // The axes are read into a throwaway Input, since only the error text matters here.
            cm::Input scratch;
            std::string text;
            if (!cm::readTextFile(path.string(), text)) problems.add({name + ": cannot read the file"});
            else if (std::string err = cm::loadAxesText(text, name, scratch); !err.empty()) problems.add({err});
            continue;
        }
        if (name == "settings/adverts.json") {
            ++report.settings;
            cm::DesktopAdvertOptions scratch;
            if (std::string err = cm::loadDesktopAdvertSettings(path.string(), scratch); !err.empty()) problems.add({err});
            continue;
        }
        if (name == "city/roads.json") {
            // The road network the traffic drives and the layout check reads.
            ++report.otherFiles;
            std::string text, err;
            if (!cm::readTextFile(path.string(), text, &err)) problems.add({name + ": cannot read the file (" + err + ")"});
            else if (!roads.parse(text, name, err)) problems.add({err});
            else roadsRead = true;
            continue;
        }
        if (name == "settings/links.json") {
            ++report.settings;
            // The loader of the links reports through a log and not through a returned error, so
            // it gets a log of its own and each line above plain information becomes a problem.
            cm::Log log;
            log.echo = false;
            Links::loadFiles(path.string(), std::string(), log);
            for (const auto& line : log.lines())
                if (line.level != cm::LogLevel::Info) problems.add({line.text});
            continue;
        }
        std::string err;
        cm::ContentFileKind kind = cm::contentFileKind(path.string(), name, err);
        // Broken is tested before the folder name, so a template that does not parse is counted
        // among the other files and gives just the parse error. After that, the templates/ prefix
        // decides ahead of the kind.
        if (kind == cm::ContentFileKind::Broken) {
            ++report.otherFiles;
            problems.add({err});
        } else if (name.rfind("templates/", 0) == 0) {
            ++report.templates;
            problems.add(loader->checkTemplate(name));
        } else if (kind == cm::ContentFileKind::Asset) {
            ++report.assets;
            auto found = loader->checkAsset(name);
            problems.add(found);
            // Only an asset that passed its check is loaded, since the rules of an animation set
            // need the finished object. Other asset types end here, as the cast gives null.
            if (found.empty()) {
                std::string loadError;
                auto asset = loader->loadAsset(name, loadError);
                if (auto* set = dynamic_cast<cm::AnimationSet*>(asset.get())) {
                    ++report.animationSets;
                    std::vector<std::string> rules;
                    checkAnimationSet(*set, name, engine.types, rules);
                    problems.add(rules);
                }
            }
        } else if (kind == cm::ContentFileKind::Objects) {
            fragments.push_back(name);   // checked with the scenes that include it
        } else {
            ++report.otherFiles;   // a data file of its own kind (the road network, ...): it parses
        }
    }
    // This has to wait until the loop is over, because filesRead is filled by the loader as it
    // checks files.
    for (const auto& f : fragments)
        if (!loader->filesRead.count(f)) report.notes.push_back(f + ": no scene includes this fragment; it was only read as JSON");

    // Each scene that reads cleanly, loaded in an engine of its own as the game sets one up.
    const std::string* cityFile = engine.scenes.fileOf("Map");
    for (const auto& file : cleanScenes) {
        // A fresh engine for each scene keeps objects and settings of one from affecting the next.
        cm::Engine loaded;
        loaded.log.echo = false;
        SetupOptions options;
        options.contentRoot = contentDir;
        options.dataDir = "-";
        options.configDir = "-";
        std::string err = setupEngine(loaded, options).error;
        if (err.empty()) err = loaded.loadSceneNow(sceneNames[file]);
        // A scene that fails to load gives this one line, and the checks that need its objects are
        // not run.
        if (!err.empty()) {
            problems.add({file + ": " + err});
            continue;
        }
        std::vector<std::string> found;
        checkAnimationPlayers(loaded, file, found);
        // The layout is checked only for the file the name "Map" stands for, and only if the roads
        // parsed; otherwise the roads' own error has already been added in the walk.
        if (cityFile && file == *cityFile && roadsRead)
            for (const auto& p : checkCityLayout(loaded, cityLayoutCheck(loaded, roads))) found.push_back(file + ": " + p);
        problems.add(found);
    }
    report.problems = problems.lines();
    return report;
}

LayoutCheck cityLayoutCheck(cm::Engine& city, const cm::RoadNetwork& roads) {
    LayoutCheck check;
    check.roads = layoutRoadsOf(roads);
    check.places.push_back({"the car spawn", CarInstatiate::spawnPlace});
    // Where the find mission's reward motorbike stands (the city's layout keeps it clear).
    check.places.push_back({"the motorbike reward", {1681.3f, 53.14f, 1378.49f}});
    if (auto* missions = city.findComponent<C>()) {
        const cm::Quat carrier = missions->transform().rotation();
        const char* courses[] = {"the direction course", "the time-trial course"};
        // The index ties a mission to its label, so the limit of 2 must follow the size of
        // courses. A shorter mission list gives fewer entries.
        for (size_t i = 0; i < missions->Missions.size() && i < 2; ++i)
            check.spawns.push_back({courses[i], missions->Missions[i].get(), C::kCoursePosition, carrier});
        check.spawns.push_back({"the direction finish", missions->directionFinish.get(), C::kFinishPosition,
                                carrier * cm::Quat::euler({0, 80, 0})});
    }
    // Added whether or not the component above was found, since these positions are constants and
    // need nothing from the city.
    check.waterPlaces.push_back({"the boat course", boatMission::kCoursePosition});
    check.waterPlaces.push_back({"the boat finish", boatMission::kFinishPosition});
    return check;
}

}  // namespace game
