/*
 * Turns JSON scene, template and asset files into detached objects, and hands a scene to the
 * engine only when the returned function is run. A load reads and parses the file, builds the
 * object tree while setting plain fields, then resolves the fields that may name other objects,
 * then runs the types' own checks. References can lead back into the loader for further templates
 * and assets, so nested loads share one budget and one stack of files being read. Errors travel as
 * LoadError up to the loader's entry points, which turn them into text; in a check they are
 * gathered in a list instead.
 */
#include "platform/scenefile/scene_file.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/core/operation_call.h"
#include "platform/models/model.h"
#include "platform/scenefile/json_reader.h"
#include "platform/storage/atomic_file.h"

namespace cm {

namespace {

using json = nlohmann::json;

// buildObject() refuses a depth above this. A scene's top objects have depth 0, and each children
// list, include or instance on the way down adds one, so an object at depth 64 is built and one at
// 65 is not.
constexpr int kMaxObjectDepth = 64;     // nesting of children and includes
// Separate from the object limit because fields nest too: a list inside a struct inside a
// component uses up JSON levels without adding an object.
constexpr int kMaxJsonDepth = 200;      // nesting inside one JSON file
// 32 times 2^20, or 33554432 bytes, for a single file. It also bounds how far a load can overshoot
// its total, since that total is checked after each file is read.
constexpr size_t kMaxFileBytes = 32u << 20;

// The most one load (a scene with everything it names) may read and build, so includes that fan
// out (each file including two others, thirty levels deep) are refused instead of running on
// until time or memory run out.
constexpr int kMaxFilesPerLoad = 4096;
// 256 MiB. Keep it a whole number of MiB, because the error message prints it shifted back down by
// 20 bits.
constexpr size_t kMaxBytesPerLoad = 256u << 20;
constexpr size_t kMaxObjectsPerLoad = 500000;
constexpr size_t kMaxMessage = 1500;   // an error line keeps its start and its end within this

// The one exception that attempt() gathers during a check. Exceptions from the JSON library have
// to be rethrown as this type, with the place added, or they end the whole check instead of
// becoming one entry in its list.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Deeply nested input is refused before it can exhaust the stack; every error names the place.
json parseJsonText(const std::string& text, const std::string& name) {
    // The reader reports failure as text, which is turned into a LoadError here, so callers either
    // get a whole document or leave by exception.
    json doc;
    std::string error = readJsonDocument(text, kMaxJsonDepth, doc);
    if (!error.empty()) throw LoadError(shownName(name) + ": " + error);
    return doc;
}

std::string describeJsonType(const json& v) { return v.type_name(); }

// The limit of 1e30 lies well below the largest float, about 3.4e38, so the cast at the end cannot
// overflow to infinity. A value such as 1e35 is refused although a float could hold it.
float toFloat(const json& v, const std::string& where) {
    if (!v.is_number()) throw LoadError(where + ": expected a number, found " + describeJsonType(v));
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e30) throw LoadError(where + ": number out of range");
    return static_cast<float>(d);
}

// Exactly three numbers are needed; a shorter list is an error and is not filled up with zeros.
Vec3 toVec3(const json& v, const std::string& where) {
    if (!v.is_array() || v.size() != 3) throw LoadError(where + ": expected [x, y, z]");
    return {toFloat(v[0], where), toFloat(v[1], where), toFloat(v[2], where)};
}

// A value that is not a string becomes the empty string, which matches none of the names and so
// ends in the same error as a misspelt one.
KeyWeighting toWeighting(const json& v, const std::string& where) {
    std::string s = v.is_string() ? v.get<std::string>() : "";
    if (s == "none") return KeyWeighting::None;
    if (s == "in") return KeyWeighting::In;
    if (s == "out") return KeyWeighting::Out;
    if (s == "both") return KeyWeighting::Both;
    throw LoadError(where + ": weighting must be \"none\", \"in\", \"out\" or \"both\"");
}

// Accepts a bare list of keys or an object holding that list under "keys". Each key may again be a
// short list or an object with named fields, and both forms can be mixed in one curve. An empty
// list gives a curve without keys.
ResponseCurve toCurve(const json& v, const std::string& where) {
    const json* keys = &v;
    if (v.is_object()) {
        if (!v.contains("keys")) throw LoadError(where + ": a curve needs \"keys\"");
        keys = &v["keys"];
    }
    if (!keys->is_array()) throw LoadError(where + ": expected a curve (a list of keys)");
    ResponseCurve c;
    for (size_t i = 0; i < keys->size(); ++i) {
        const json& k = (*keys)[i];
        std::string w = where + ": key " + std::to_string(i);
        CurveKey key;
        // The short form is positional, and the tangents may be left off from the end: [0, 1, 2]
        // sets time 0, value 1 and inTangent 2, and leaves outTangent at the default of CurveKey.
        // Weights can be given only in the object form.
        if (k.is_array()) {
            if (k.size() < 2 || k.size() > 4) throw LoadError(w + ": expected [time, value, inTangent, outTangent]");
            key.time = toFloat(k[0], w);
            key.value = toFloat(k[1], w);
            if (k.size() > 2) key.inTangent = toFloat(k[2], w);
            if (k.size() > 3) key.outTangent = toFloat(k[3], w);
        } else if (k.is_object()) {
            for (auto it = k.begin(); it != k.end(); ++it) {
                const std::string& n = it.key();
                if (n == "time") key.time = toFloat(*it, w);
                else if (n == "value") key.value = toFloat(*it, w);
                else if (n == "inTangent") key.inTangent = toFloat(*it, w);
                else if (n == "outTangent") key.outTangent = toFloat(*it, w);
                else if (n == "inWeight") key.inWeight = toFloat(*it, w);
                else if (n == "outWeight") key.outWeight = toFloat(*it, w);
                else if (n == "weighting") key.weighting = toWeighting(*it, w);
                else throw LoadError(w + ": unknown key field \"" + n + "\"");
            }
        } else {
            throw LoadError(w + ": expected a key");
        }
        // Only a step back in time is refused. Times 0, 1, 1 pass, so two keys may share a moment,
        // while 0, 1, 0.5 fails at key 2.
        if (!c.keys.empty() && key.time < c.keys.back().time) throw LoadError(w + ": keys must be in time order");
        c.keys.push_back(key);
    }
    return c;
}

// A field whose value waits until every object of the file exists.
struct PendingField {
    Reflected* target;
    const FieldInfo* field;
    // Points into a parsed document and owns nothing. The document has to outlive resolve():
    // included files are kept in the builder's docs_, while the top file's document belongs to the
    // caller, which must therefore resolve before letting go of it.
    const json* value;
    SceneObject* holder;
    std::string where;
};

}  // namespace

// On failure `out` is left untouched and `error`, which may be null, receives the reason. A
// missing file gets a fixed short text, and other failures pass on the text from readSmallFile().
bool readTextFile(const std::string& path, std::string& out, std::string* error) {
    SmallFile file = readSmallFile(path, kMaxFileBytes, true);
    if (file.status == SmallFile::Status::Read) {
        out = std::move(file.text);
        return true;
    }
    if (error) *error = file.status == SmallFile::Status::Missing ? "no such file" : file.error;
    return false;
}

// Builds the objects of one scene or template file (and its fragments) detached from the engine.
class ObjectTreeBuilder {
public:
    // With `asTemplate` set, each object the builder creates is marked as a template, including
    // the children that components add for themselves.
    ObjectTreeBuilder(Engine& engine, SceneFileLoader& loader, bool asTemplate)
        : engine_(engine), loader_(loader), asTemplate_(asTemplate) {}

    // A content check: problems are gathered here and the reading goes on with the next object,
    // component or field, instead of stopping at the first.
    void collectProblems(std::vector<std::string>* problems) { problems_ = problems; }

    // Runs `step`; while collecting, a problem in it is noted and the caller goes on.
    template <class F>
    void attempt(F&& step) {
        // Without a list the exception passes straight through and ends the load at its first
        // problem. With one, only LoadError is caught, so a step that may raise a JSON exception
        // must convert it first, as guarded() in buildObject() does.
        if (!problems_) return step();
        try {
            step();
        } catch (const LoadError& e) {
            problems_->push_back(e.what());
        }
    }
    // Unlike a throw, this returns to the caller during a check. Code after a call must therefore
    // cope with the bad value, usually by skipping it with an else or a continue.
    void problem(const std::string& text) {
        if (!problems_) throw LoadError(text);
        problems_->push_back(text);
    }

    // `depth` is the depth of the entries, not of the parent. Each entry runs in its own
    // attempt(), so during a check a broken object costs only itself and whatever it had not built
    // yet, and its siblings are still examined.
    void buildList(const json& list, SceneObject* parent, const std::string& file, int depth) {
        if (!list.is_array()) throw LoadError(file + ": " + where(parent) + "expected a list of objects");
        for (const auto& entry : list) {
            attempt([&] {
                if (entry.is_object() && entry.contains("include")) {
                    include(entry, parent, file, depth);
                    return;
                }
                try {
                    buildObject(entry, parent, file, depth, nullptr);
                } catch (const json::exception& e) {   // a value of a kind the checks above did not expect
                    throw LoadError(shownName(file) + ": " + where(parent) + e.what());
                }
            });
        }
    }

    // `overrides` is the instance entry when the object comes from a template file, and null
    // otherwise. The returned pointer is not owning: objects_ holds the object. The order below
    // matters, since later steps use the name, the parent and the components set up by the earlier
    // ones.
    SceneObject* buildObject(const json& desc, SceneObject* parent, const std::string& file, int depth,
                             const json* overrides) {
        if (depth > kMaxObjectDepth) throw LoadError(file + ": objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
        if (!desc.is_object()) throw LoadError(file + ": " + where(parent) + "expected an object, found " + describeJsonType(desc));
        if (desc.contains("instance")) return instance(desc, parent, file, depth);

        std::string name;
        if (desc.contains("name")) {
            if (!desc["name"].is_string())
                throw LoadError(file + ": " + where(parent) + "field 'name': expected a string, found " + describeJsonType(desc["name"]));
            name = desc["name"].get<std::string>();
        }
        // The instance's name replaces the template's before the empty and '/' checks, so both
        // checks apply to the name actually used. This read relies on instance() having verified
        // that the name is a string.
        if (overrides && overrides->contains("name")) name = (*overrides)["name"].get<std::string>();
        if (name.empty()) throw LoadError(file + ": " + where(parent) + "an object needs a \"name\"");
        // findPath() splits references at '/', so an object with a slash in its name could not be
        // reached by a path.
        if (name.find('/') != std::string::npos) throw LoadError(file + ": object \"" + shownName(name) + "\": names cannot contain '/'");
        // Counted before the object is allocated, so the limit stops the load without building one
        // more.
        loader_.countObject(file);

        auto obj = std::make_shared<SceneObject>(&engine_, name);
        if (asTemplate_) obj->markAsTemplate();
        if (parent) obj->setParent(parent, false);
        // This shared pointer keeps the detached object alive. ids_, pending_ and built_ hold
        // plain pointers to the object and its components and depend on it. An object is added
        // before its children, so the root of a template is the first entry.
        objects_.push_back(obj);
        std::string at = shownName(file) + ": object '" + shownName(obj->path()) + "'";

        // "comment" is accepted and ignored, which gives authors a place for notes; a misspelt key
        // such as "postion" is reported instead of silently having no effect.
        static const std::set<std::string> known = {"name", "id", "tag", "active", "position", "rotation",
                                                    "scale", "components", "children", "comment"};
        for (auto it = desc.begin(); it != desc.end(); ++it)
            if (!known.count(it.key())) problem(at + ": unknown key \"" + shownName(it.key()) + "\"");

        // Touches only the keys that are present, which is what lets it run twice. With a template
        // position of [1, 0, 0] and scale of [2, 2, 2], an instance entry giving only position [5,
        // 0, 0] ends up at [5, 0, 0] and keeps the scale of 2.
        auto apply = [&](const json& d) {
            if (d.contains("tag")) {
                if (!d["tag"].is_string()) throw LoadError(at + ": tag must be a string");
                obj->tag = d["tag"].get<std::string>();
            }
            if (d.contains("active")) {
                if (!d["active"].is_boolean()) throw LoadError(at + ": active must be true or false");
                obj->setActive(d["active"].get<bool>());
            }
            if (d.contains("position")) obj->transform().setLocalPosition(toVec3(d["position"], at + ": position"));
            if (d.contains("rotation")) obj->transform().setLocalEulerAngles(toVec3(d["rotation"], at + ": rotation"));
            if (d.contains("scale")) obj->transform().setLocalScale(toVec3(d["scale"], at + ": scale"));
            if (d.contains("id")) {
                if (!d["id"].is_string()) throw LoadError(at + ": id must be a string");
                std::string id = d["id"].get<std::string>();
                // Ids are shared by everything this builder makes, fragments and instances
                // included. A template that carries an id inside it can therefore be instanced
                // only once per scene, while an instance's own id is added beside the one its
                // template gives the object.
                if (ids_.count(id)) throw LoadError(at + ": id \"" + shownName(id) + "\" is used twice");
                ids_[id] = obj.get();
            }
        };
        // Adds the object's place to exceptions of the JSON library and makes them LoadErrors, so
        // that attempt() can note them and go on.
        auto guarded = [&](auto&& step) {
            attempt([&] {
                try {
                    step();
                } catch (const json::exception& e) {
                    throw LoadError(at + ": " + e.what());
                }
            });
        };
        // The template's values go first and the instance's second, so the instance wins. They are
        // separate steps, so during a check a mistake in one does not hide mistakes in the other.
        guarded([&] { apply(desc); });
        if (overrides) guarded([&] { apply(*overrides); });
        if (desc.contains("components")) {
            const json& comps = desc["components"];
            if (!comps.is_array()) problem(at + ": components must be a list");
            else
                for (const auto& c : comps) guarded([&] { buildComponent(c, *obj, at); });
        }
        // The children come before the build steps because those steps reuse a child that already
        // has the wanted name. A child written in the file can thus stand for a model's node and
        // carry extra components, instead of ending up beside a duplicate.
        if (desc.contains("children")) buildList(desc["children"], obj.get(), file, depth + 1);
        runBuildSteps(*obj, at);
        return obj.get();
    }

    // Resolves every field now that all objects exist, then runs each type's checks of the
    // values it was given.
    void resolve() {
        // Converting a value may load templates or assets, but those use builders of their own.
        // Nothing is added to pending_ during this loop, so its iterators stay valid.
        for (auto& p : pending_) {
            attempt([&] {
                Value v;
                try {
                    v = convert(*p.field, p.field->kind, p.field->elementKind, p.field->structType.get(), *p.value, p.holder, p.where);
                } catch (const json::exception& e) {
                    throw LoadError(p.where + ": " + e.what());
                }
                std::string err = p.field->assign(*p.target, v);
                if (!err.empty()) throw LoadError(p.where + ": " + err);
            });
        }
        pending_.clear();
        // The checks wait until the last reference is assigned, because a check may look at a
        // field that was still pending. During a check of content they also run on components
        // where some field failed and kept its earlier value.
        for (const auto& b : built_)
            for (const auto& check : b.type->checks)
                if (std::string err = check(*b.component); !err.empty()) problem(b.where + ": " + err);
        built_.clear();
    }

    // In build order, parents before their children. It holds the whole tree and not just the top
    // objects, so its first entry is the root when a single template was built.
    std::vector<std::shared_ptr<SceneObject>>& objects() { return objects_; }

    // For values that belong to no scene object, such as an asset's fields. There is no holder, so
    // there is nothing for a relative path to start from.
    Value convertStandalone(const FieldInfo& f, const json& v, const std::string& at) {
        return convert(f, f.kind, f.elementKind, f.structType.get(), v, nullptr, at);
    }

    // The files being built from, outermost first, by which readFile() detects a file that
    // includes itself. Whoever starts a builder on a file pushes that file's name before building.
    std::vector<std::string> fileStack;

private:
    // Components that add children of their own (a model's nodes) do it now, so that references
    // resolved later can name those children.
    void runBuildSteps(SceneObject& obj, const std::string& at) {
        // Handed to the build steps so that new children get the same treatment as those from the
        // file: marked when this is a template, given a parent and kept alive in objects_. An
        // existing child of that name is returned as it is.
        ChildMaker make = [this](SceneObject& parent, const std::string& name) -> SceneObject& {
            if (SceneObject* existing = parent.findChild(name)) return *existing;
            auto child = std::make_shared<SceneObject>(&engine_, name);
            if (asTemplate_) child->markAsTemplate();
            child->setParent(&parent, false);
            objects_.push_back(child);
            return *child;
        };
        // The component list is fetched again on each turn, so a component that a build step
        // appends to this object gets its own build step too.
        for (size_t i = 0; i < obj.components().size(); ++i) {
            Component& c = *obj.components()[i];
            // Looked up by the component's actual class, since the list gives only the base type.
            // A type without a build function has nothing to add and is passed over.
            const TypeInfo* info = engine_.types.find(std::type_index(typeid(c)));
            if (!info || !info->build) continue;
            std::string err = info->build(c, make);
            if (!err.empty()) throw LoadError(at + ": component " + info->name + ": " + err);
        }
    }

    // Fields that cannot name an object are set as they are read; the others wait for every
    // object of the file.
    static bool mayReference(ValueKind kind) {
        // A struct counts because one of its fields may be a reference, even if the struct at hand
        // has none. For a list the answer depends on its elements, so callers ask again with the
        // element kind.
        return kind == ValueKind::Object || kind == ValueKind::Component || kind == ValueKind::Call ||
               kind == ValueKind::Struct;
    }

    std::string where(SceneObject* parent) const {
        return parent ? "under '" + shownName(parent->path()) + "': " : std::string();
    }

    // The fragment's objects go directly under `parent`, with no object standing for the include
    // itself. The name is taken from the content folder, not from the folder of the including
    // file.
    void include(const json& entry, SceneObject* parent, const std::string& file, int depth) {
        if (!entry["include"].is_string()) throw LoadError(file + ": include must name a file");
        std::string inc = entry["include"].get<std::string>();
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (it.key() != "include" && it.key() != "comment")
                throw LoadError(file + ": include of " + shownName(inc) + ": unknown key \"" + shownName(it.key()) + "\"");
        const json& doc = readFile(inc, file + ": " + where(parent) + "include");
        if (!doc.is_object() || !doc.contains("objects")) throw LoadError(shownName(inc) + ": a fragment needs \"objects\"");
        fileStack.push_back(inc);
        // The fragment's own name is passed on as the file, so problems inside it name the
        // fragment and not the scene that includes it.
        buildList(doc["objects"], parent, inc, depth + 1);
        fileStack.pop_back();
    }

    // A copy of a template file's object, with name, tag, active, position, rotation and scale
    // taken from the instance entry.
    SceneObject* instance(const json& desc, SceneObject* parent, const std::string& file, int depth) {
        // The entry may place and rename the copy but not add components or children, hence the
        // shorter list of allowed keys.
        if (!desc["instance"].is_string()) throw LoadError(file + ": instance must name a template file");
        std::string tpl = desc["instance"].get<std::string>();
        static const std::set<std::string> allowed = {"instance", "name", "id", "tag", "active", "position",
                                                      "rotation", "scale", "comment"};
        for (auto it = desc.begin(); it != desc.end(); ++it)
            if (!allowed.count(it.key()))
                throw LoadError(file + ": instance of " + shownName(tpl) + ": unknown key \"" + shownName(it.key()) + "\"");
        // Checked here because buildObject() reads the overriding name without looking at its
        // type.
        if (desc.contains("name") && !desc["name"].is_string())
            throw LoadError(file + ": instance of " + shownName(tpl) + ": name must be a string, found " + describeJsonType(desc["name"]));
        const json& doc = readFile(tpl, file + ": " + where(parent) + "instance");
        fileStack.push_back(tpl);
        // Built afresh by this builder and not copied from the template library, so the objects
        // belong to the scene and its paths and ids can reach them. The file is read again for
        // each instance: ten instances of one template count as ten files in the load's budget.
        SceneObject* o = buildObject(doc, parent, tpl, depth + 1, &desc);
        fileStack.pop_back();
        return o;
    }

    // Parsed files stay alive with the builder: pending fields point into them.
    // `from` says which file and entry names it ("city.json: include").
    const json& readFile(const std::string& name, const std::string& from) {
        // Only files still open on the way down are compared, so a fragment may be included twice
        // side by side; what is refused is a file reached again from within itself.
        for (const auto& f : fileStack)
            if (f == name) throw LoadError(from + ": " + shownName(name) + " includes itself");
        std::string text = loader_.readContentFile(name, from);
        // Each document has its own allocation, so references to earlier ones stay valid when the
        // vector grows.
        docs_.push_back(std::make_unique<json>(parseJsonText(text, name)));
        return *docs_.back();
    }

    // Creates the component, attaches it and then reads its fields. It is attached first because
    // conversions need the holder object and pending fields need a lasting address to write to.
    void buildComponent(const json& c, SceneObject& obj, const std::string& at) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
            throw LoadError(at + ": a component needs a \"type\"");
        std::string type = c["type"].get<std::string>();
        TypeInfo* info = engine_.types.find(type);
        if (!info || !info->isComponent) throw LoadError(at + ": unknown component type \"" + shownName(type) + "\"");
        if (!info->create) throw LoadError(at + ": component type \"" + type + "\" cannot be created from a scene");
        auto made = info->create();
        // The cast relies on the isComponent test above. Ownership leaves `made` here and goes to
        // the object through attach().
        auto* comp = static_cast<Component*>(made.release());
        Component& attached = obj.attach(std::unique_ptr<Component>(comp));
        std::string cat = at + ": component " + type;
        // The library's default object type keeps its keys sorted, so fields are assigned in
        // alphabetical order and not as written in the file. A type whose setters depend on one
        // another cannot rely on the file's order.
        for (auto it = c.begin(); it != c.end(); ++it) {
            const std::string& key = it.key();
            if (key == "type" || key == "comment") continue;
            if (key == "enabled") {
                if (!it->is_boolean()) problem(cat + ": enabled must be true or false");
                else attached.setEnabled(it->get<bool>());
                continue;
            }
            const FieldInfo* f = info->field(key);
            if (!f) {
                problem(cat + ": unknown field \"" + shownName(key) + "\"");
                continue;
            }
            std::string fat = cat + ": field '" + key + "'";
            // A float or a list of floats is set at once, while an object, a list of objects or a
            // struct is put off. Deferred fields are therefore always assigned after the plain
            // ones of the same component.
            if (!mayReference(f->kind) && !(f->kind == ValueKind::List && mayReference(f->elementKind))) {
                attempt([&] {
                    Value v = convert(*f, f->kind, f->elementKind, f->structType.get(), *it, &obj, fat);
                    std::string err = f->assign(attached, v);
                    if (!err.empty()) throw LoadError(fat + ": " + err);
                });
                continue;
            }
            pending_.push_back({&attached, f, &*it, &obj, fat});
        }
        // Registered even when no field was given, so that the type's checks also see a component
        // left at its defaults.
        built_.push_back({&attached, info, cat});
    }

    // Understands three forms: "#id", a path relative to the holder starting with "." or "..", and
    // a path starting at a top object. The search covers only what this builder made, so a scene
    // cannot reach into another scene or into the inside of a template.
    SceneObject* findPath(const std::string& p, SceneObject* holder, const std::string& at) {
        if (p.empty()) throw LoadError(at + ": empty object path");
        if (p[0] == '#') {
            auto it = ids_.find(p.substr(1));
            if (it == ids_.end()) throw LoadError(at + ": no object with id \"" + shownName(p.substr(1)) + "\"");
            return it->second;
        }
        // The dots must stand alone or be followed by a slash, so an object named "..x" is still
        // looked up as a top object.
        if (p == "." || p.rfind("./", 0) == 0 || p.rfind("../", 0) == 0 || p == "..") {
            SceneObject* cur = holder;
            std::string rest = p;
            // Takes one part off the front per turn. From a holder at Room/Lamp, "../Door/Handle"
            // goes up to Room, then down to Door, then to Handle. Stepping above a top object is
            // an error.
            while (!rest.empty()) {
                size_t slash = rest.find('/');
                std::string part = rest.substr(0, slash);
                rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
                if (part == ".") continue;
                if (part == "..") {
                    cur = cur ? cur->parent() : nullptr;
                    if (!cur) throw LoadError(at + ": path \"" + shownName(p) + "\" goes above the top object");
                    continue;
                }
                cur = cur->findChild(part);
                if (!cur) throw LoadError(at + ": no object at \"" + shownName(p) + "\"");
            }
            return cur;
        }
        size_t slash = p.find('/');
        std::string rootName = p.substr(0, slash);
        // Top objects may share a name, so the search goes on when the first match lacks the rest
        // of the path: with two named "Room", "Room/Door" finds whichever has the Door, in build
        // order. A bare "Room" takes the first.
        for (auto& o : objects_) {
            if (o->parent() || o->name != rootName) continue;
            if (slash == std::string::npos) return o.get();
            if (auto* d = o->findDescendant(p.substr(slash + 1))) return d;
        }
        throw LoadError(at + ": no object at \"" + shownName(p) + "\"");
    }

    // If an object gives several of the keys, "ref" is used before "id" and "id" before
    // "template". A plain string is treated as a path.
    SceneObject* objectRef(const json& v, SceneObject* holder, const std::string& at) {
        if (v.is_string()) return findPath(v.get<std::string>(), holder, at);
        if (v.is_object()) {
            if (v.contains("ref") && v["ref"].is_string()) return findPath(v["ref"].get<std::string>(), holder, at);
            if (v.contains("id") && v["id"].is_string()) return findPath("#" + v["id"].get<std::string>(), holder, at);
            if (v.contains("template") && v["template"].is_string()) {
                std::string err;
                // The result is the shared template object itself and not a copy. The plain
                // pointer outlives `t` because the engine's template library holds the template.
                auto t = loader_.loadTemplate(v["template"].get<std::string>(), err);
                if (!t) throw LoadError(at + ": " + err);
                return t.get();
            }
        }
        throw LoadError(at + ": expected an object reference (a path, {\"ref\": path}, {\"id\": id} or {\"template\": file})");
    }

    // Takes the first component that passes both tests: the type name, if the reference gives one,
    // and the field's own `accepts`. If an object carries two components of a fitting type, the
    // earlier one is meant, and no reference can pick the later one.
    Component* componentRef(const FieldInfo& f, const json& v, SceneObject* holder, const std::string& at) {
        SceneObject* o = objectRef(v, holder, at);
        std::string wanted = v.is_object() && v.contains("component") && v["component"].is_string()
                                 ? v["component"].get<std::string>() : std::string();
        for (const auto& c : o->components()) {
            if (!wanted.empty() && engine_.types.nameOf(*c) != wanted) continue;
            if (!f.accepts || f.accepts(c.get())) return c.get();
        }
        throw LoadError(at + ": object '" + o->path() + "' has no " + (wanted.empty() ? std::string("component of the right type") : wanted));
    }

    // The kind is passed apart from the field so that a list can convert its elements with the
    // same field, whose `accepts` still applies to them. The function only produces a value;
    // storing it is left to the caller's assign(), which may refuse it.
    Value convert(const FieldInfo& f, ValueKind kind, ValueKind elementKind, const TypeInfo* structType,
                  const json& v, SceneObject* holder, const std::string& at) {
        switch (kind) {
            case ValueKind::Bool:
                if (!v.is_boolean()) throw LoadError(at + ": expected true or false, found " + describeJsonType(v));
                return v.get<bool>();
            case ValueKind::Int: {
                if (!v.is_number_integer()) throw LoadError(at + ": expected an integer, found " + describeJsonType(v));
                // Large unsigned values must be caught before the signed read below, which would
                // wrap them: 18446744073709551615 would turn into -1 and pass the range test. A
                // number written as 3.0 is not an integer to the parser and was already refused
                // above.
                if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max()))
                    throw LoadError(at + ": integer out of range");
                auto i = v.get<int64_t>();
                if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
                    throw LoadError(at + ": integer out of range");
                return static_cast<int>(i);
            }
            case ValueKind::Float: return toFloat(v, at);
            case ValueKind::String:
                if (!v.is_string()) throw LoadError(at + ": expected a string, found " + describeJsonType(v));
                return v.get<std::string>();
            case ValueKind::Vec3: return toVec3(v, at);
            case ValueKind::Color: {
                if (!v.is_array() || (v.size() != 3 && v.size() != 4)) throw LoadError(at + ": expected [r, g, b] or [r, g, b, a]");
                // Without a fourth number the colour is opaque, so [1, 0, 0] gives an alpha of 1.
                return Color{toFloat(v[0], at), toFloat(v[1], at), toFloat(v[2], at), v.size() == 4 ? toFloat(v[3], at) : 1.0f};
            }
            case ValueKind::Curve: return toCurve(v, at);
            case ValueKind::Object:
                // Null is a valid way to leave a reference empty. It becomes an empty Value, and
                // the field's assign() decides what to do with it.
                if (v.is_null()) return Value{};
                return objectRef(v, holder, at);
            case ValueKind::Component:
                if (v.is_null()) return Value{};
                return componentRef(f, v, holder, at);
            case ValueKind::Asset: {
                if (v.is_null()) return Value{};
                // Both "file" and {"asset": "file"} are taken. Anything else becomes an empty name
                // and is refused below.
                std::string file = v.is_string() ? v.get<std::string>()
                                   : v.is_object() && v.contains("asset") && v["asset"].is_string() ? v["asset"].get<std::string>()
                                                                                                 : std::string();
                if (file.empty()) throw LoadError(at + ": expected an asset reference ({\"asset\": file})");
                std::string err;
                auto a = loader_.loadAsset(file, err);
                if (!a) throw LoadError(at + ": " + err);
                return a;
            }
            case ValueKind::List: {
                if (!v.is_array()) throw LoadError(at + ": expected a list, found " + describeJsonType(v));
                ValueList out;
                // The elements get no element kind of their own, so a list within a list cannot be
                // filled. The index goes into the place, as in "field 'points'[2]".
                for (size_t i = 0; i < v.size(); ++i)
                    out.push_back(convert(f, elementKind, ValueKind::None, structType, v[i], holder, at + "[" + std::to_string(i) + "]"));
                return out;
            }
            case ValueKind::Call: return call(v, holder, at);
            case ValueKind::Struct: {
                if (!structType) throw LoadError(at + ": field has no struct description");
                if (!v.is_object()) throw LoadError(at + ": expected an object of fields, found " + describeJsonType(v));
                // Starts from the defaults that create() gives, and only the fields named in the
                // file change. Struct fields can themselves be references, which works because the
                // whole struct was deferred until all objects exist.
                auto s = std::shared_ptr<Reflected>(structType->create());
                for (auto it = v.begin(); it != v.end(); ++it) {
                    const FieldInfo* sf = structType->field(it.key());
                    if (!sf) throw LoadError(at + ": unknown field \"" + it.key() + "\"");
                    std::string sat = at + "." + it.key();
                    Value sv = convert(*sf, sf->kind, sf->elementKind, sf->structType.get(), *it, holder, sat);
                    std::string err = sf->assign(*s, sv);
                    if (!err.empty()) throw LoadError(sat + ": " + err);
                }
                return s;
            }
            case ValueKind::None: break;
        }
        throw LoadError(at + ": this field cannot be set from a file");
    }

    // Checks a call completely at load time, so a misspelt component or operation is reported with
    // its place in the file and not when the call is made. The result is a list of four: target,
    // component type, operation and argument, the last one empty if the operation takes none.
    Value call(const json& v, SceneObject* holder, const std::string& at) {
        if (!v.is_object() || !v.contains("op") || !v["op"].is_string())
            throw LoadError(at + ": a call needs {\"target\": path, \"component\": type, \"op\": name}");
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key() != "target" && it.key() != "component" && it.key() != "op" && it.key() != "arg")
                throw LoadError(at + ": unknown call key \"" + it.key() + "\"");
        // Without a "target" the call goes to the object that holds the field.
        SceneObject* target = v.contains("target") ? objectRef(v["target"], holder, at) : holder;
        if (v.contains("component") && !v["component"].is_string())
            throw LoadError(at + ": component must name a type, found " + describeJsonType(v["component"]));
        std::string comp = v.contains("component") ? v["component"].get<std::string>() : std::string();
        std::string op = v["op"].get<std::string>();
        Value arg;
        ValueKind argKind = ValueKind::None;
        // With no component named, the call is meant for the object itself. SetActive then takes a
        // boolean and Destroy takes nothing.
        if (comp.empty()) {
            if (op != "SetActive" && op != "Destroy") throw LoadError(at + ": objects have only SetActive and Destroy; name a component for \"" + op + "\"");
            if (op == "SetActive") argKind = ValueKind::Bool;
        } else {
            const TypeInfo* t = engine_.types.find(comp);
            if (!t) throw LoadError(at + ": unknown component type \"" + comp + "\"");
            const OperationInfo* o = t->operation(op);
            if (!o) throw LoadError(at + ": " + comp + " has no operation \"" + op + "\"");
            bool has = false;
            // The name must match the component's own type exactly; a component of a derived type
            // does not count here.
            for (const auto& c : target->components())
                if (engine_.types.nameOf(*c) == comp) has = true;
            if (!has) throw LoadError(at + ": object '" + target->path() + "' has no " + comp);
            argKind = o->arg;
        }
        if (argKind != ValueKind::None) {
            if (!v.contains("arg")) throw LoadError(at + ": " + op + " needs an argument (" + kindName(argKind) + ")");
            // An argument has only a kind and no field description, so an empty one stands in.
            // With no struct type given, a struct argument is refused by convert().
            FieldInfo scratch;
            arg = convert(scratch, argKind, ValueKind::None, nullptr, v["arg"], holder, at + ": arg");
        } else if (v.contains("arg")) {
            throw LoadError(at + ": " + op + " takes no argument");
        }
        return ValueList{Value(target), Value(comp), Value(op), arg};
    }

    Engine& engine_;
    SceneFileLoader& loader_;
    bool asTemplate_;
    // The owner of everything built. When the builder goes without having passed the objects on,
    // they lose this hold on them.
    std::vector<std::shared_ptr<SceneObject>> objects_;
    std::map<std::string, SceneObject*> ids_;
    std::vector<PendingField> pending_;
    struct BuiltComponent {
        Component* component;
        const TypeInfo* type;
        std::string where;
    };
    std::vector<BuiltComponent> built_;
    // Null in a normal load, where the first problem ends it. Otherwise it is the caller's list,
    // which must outlive the builder's work.
    std::vector<std::string>* problems_ = nullptr;
    std::vector<std::unique_ptr<json>> docs_;
};

namespace {
// Marks a template or asset file as being read while it is; a file that names itself, directly
// or through others, is refused instead of being read again without end.
struct LoadingGuard {
    // The loader's own stack, shared by templates and assets, so a circle that runs through both
    // kinds is noticed as well.
    std::vector<std::string>& stack;
    LoadingGuard(std::vector<std::string>& s, const std::string& file) : stack(s) {
        for (const auto& f : stack)
            if (f == file) throw LoadError(file + " includes itself");
        // Pushed only after the test. If the constructor throws, the destructor does not run, so
        // an entry that was never pushed is not popped.
        stack.push_back(file);
    }
    ~LoadingGuard() { stack.pop_back(); }
};
}  // namespace

SceneFileLoader::SceneFileLoader(Engine& engine, std::string contentRoot)
    : engine_(engine), root_(std::move(contentRoot)) {}

// Content paths are relative to the content folder and stay inside it: no absolute path, no
// "../" that climbs out once the path is normalised, and no symbolic link on the way that leads
// out of it (links that stay inside are fine).
std::string SceneFileLoader::resolvePath(const std::string& file, std::string* error) const {
    namespace fs = std::filesystem;
    // An empty string is how resolvePath() reports failure, and callers test for that; the reason
    // goes to `error` if there is one.
    auto refuse = [&](const std::string& why) {
        if (error) *error = "\"" + shownName(file) + "\" " + why;
        return std::string();
    };
    if (file.empty()) return refuse("is an empty path");
    // System calls end a path at the first NUL, so the file opened would differ from the name that
    // was checked.
    if (file.find('\0') != std::string::npos) return refuse("holds a NUL byte");
    // Joining an absolute path to the root further down would drop the root altogether.
    if (file[0] == '/') return refuse("is an absolute path; content paths are relative to the content folder");
    // Works on the text alone: "a/../b.json" becomes "b.json" and passes, while "a/../../x"
    // becomes "../x" and is refused.
    fs::path relative = fs::path(file).lexically_normal();
    if (relative.empty() || *relative.begin() == "..") return refuse("leaves the content folder");
    std::error_code ec;
    // The weak form resolves the links of the part that exists and accepts a missing rest, so a
    // missing file is reported later by the read, as missing. An empty root means the current
    // folder.
    fs::path root = fs::weakly_canonical(root_.empty() ? fs::path(".") : fs::path(root_), ec);
    if (ec) return refuse("cannot be resolved: " + ec.message());
    fs::path full = fs::weakly_canonical(root / relative, ec);
    if (ec) return refuse("cannot be resolved: " + ec.message());
    // Compares whole path components, not characters. With a root of /data/content, the path
    // /data/content2/x differs at the second component and is refused, although the root's text is
    // a prefix of it.
    auto [rootEnd, fullAt] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (rootEnd != root.end()) return refuse("leads out of the content folder through a symbolic link");
    return full.string();
}

std::string SceneFileLoader::readContentFile(const std::string& file, const std::string& from, bool namedByCode) {
    std::string why;
    // A scene the program itself registered (a test's own scene) may lie anywhere; every file a
    // content file names, the scene list's entries included, stays inside the content folder.
    std::string full = namedByCode && !file.empty() && file[0] == '/' ? file : resolvePath(file, &why);
    if (full.empty()) throw LoadError(from + ": " + why);
    // Noted before the read, so a file that is missing or cannot be read is in the set as well.
    filesRead.insert(file);
    if (++budget_.files > kMaxFilesPerLoad)
        throw LoadError(from + ": " + shownName(file) + ": this load reads more than " + std::to_string(kMaxFilesPerLoad) +
                        " files (includes that fan out?)");
    std::string text;
    if (!readTextFile(full, text, &why)) throw LoadError(from + ": cannot read " + shownName(file) + " (" + why + ")");
    // Added once the text is in memory, so a load may go over the total by one file before it
    // stops: at 250 MiB, a further 10 MiB file is read and then refused.
    budget_.bytes += text.size();
    if (budget_.bytes > kMaxBytesPerLoad)
        throw LoadError(from + ": " + shownName(file) + ": this load reads more than " + std::to_string(kMaxBytesPerLoad >> 20) + " MiB");
    return text;
}

// The object that reaches the limit is still allowed: number 500000 passes and number 500001 is
// refused.
void SceneFileLoader::countObject(const std::string& file) {
    if (++budget_.objects > kMaxObjectsPerLoad)
        throw LoadError(shownName(file) + ": this load builds more than " + std::to_string(kMaxObjectsPerLoad) + " objects");
}

// A load that is not inside another starts a fresh budget.
struct SceneFileLoader::LoadScope {
    // A scene that loads a template that loads an asset has three scopes open, and only the
    // outermost clears the counters, so all three draw on one budget. The destructor also runs
    // when a load throws, which brings the depth back to zero for the next one.
    SceneFileLoader& loader;
    explicit LoadScope(SceneFileLoader& l) : loader(l) {
        if (loader.loadDepth_++ == 0) loader.budget_ = {};
    }
    ~LoadScope() { --loader.loadDepth_; }
};

// Puts the loaded assets and templates aside so that the next loads read their files again. Follow
// it with restoreCache() to go back or keepFresh() to stay with the new ones; a second call before
// either would overwrite what was put aside. The explicit clear() is needed because a container
// that was moved from has no guaranteed content.
void SceneFileLoader::forgetCache() {
    stashedAssets_ = std::move(assets_);
    assets_.clear();
    stashedTemplates_ = std::move(engine_.templateLibrary());
    engine_.templateLibrary().clear();
}

// Whatever was loaded since forgetCache() is dropped from both caches.
void SceneFileLoader::restoreCache() {
    assets_ = std::move(stashedAssets_);
    engine_.templateLibrary() = std::move(stashedTemplates_);
    stashedAssets_.clear();
    stashedTemplates_.clear();
}

// Old templates are kept because objectRef() hands them out as plain pointers, which existing
// objects may still hold. Assets are handed out as shared pointers, so their old cache can simply
// be cleared.
void SceneFileLoader::keepFresh() {
    retiredTemplates_.push_back(std::move(stashedTemplates_));
    stashedTemplates_.clear();
    stashedAssets_.clear();
}

std::function<void(Engine&)> SceneFileLoader::prepare(const std::string& file, std::string& error) {
    return prepareFile(file, error, nullptr);
}

std::shared_ptr<SceneObject> SceneFileLoader::loadTemplate(const std::string& file, std::string& error) {
    return loadTemplateFile(file, error, nullptr);
}

std::shared_ptr<Asset> SceneFileLoader::loadAsset(const std::string& file, std::string& error) {
    return loadAssetFile(file, error, nullptr);
}

namespace {
// Adds the error that ended the load, if there was one, behind the problems gathered on the way. A
// file that is not valid JSON thus gives a list with that single entry.
std::vector<std::string> gather(std::vector<std::string> problems, const std::string& error) {
    if (!error.empty()) problems.push_back(error);
    return problems;
}
}  // namespace

// Does a full load and throws the objects away. Includes and instances run through the same
// builder and report all they find, but a template or asset that is only referred to is loaded the
// normal way and contributes just its first problem.
std::vector<std::string> SceneFileLoader::checkScene(const std::string& file) {
    std::vector<std::string> problems;
    std::string error;
    prepareFile(file, error, &problems);
    return gather(std::move(problems), error);
}

// With a list given, the cached template is not used, so the file is read again even if it was
// loaded before.
std::vector<std::string> SceneFileLoader::checkTemplate(const std::string& file) {
    std::vector<std::string> problems;
    std::string error;
    loadTemplateFile(file, error, &problems);
    return gather(std::move(problems), error);
}

std::vector<std::string> SceneFileLoader::checkAsset(const std::string& file) {
    std::vector<std::string> problems;
    std::string error;
    loadAssetFile(file, error, &problems);
    return gather(std::move(problems), error);
}

std::function<void(Engine&)> SceneFileLoader::prepareFile(const std::string& file, std::string& error,
                                                          std::vector<std::string>* problems) {
    try {
        LoadScope scope(*this);
        // The scene's own file may be an absolute path, since code registered it; files named
        // inside it do not get this exception.
        std::string text = readContentFile(file, "scene file", true);
        json doc = parseJsonText(text, file);
        if (!doc.is_object() || !doc.contains("objects")) throw LoadError(file + ": a scene needs \"objects\"");
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "objects" && it.key() != "scene" && it.key() != "comment")
                throw LoadError(file + ": unknown key \"" + it.key() + "\"");
        // Shared because the returned function must be copyable and has to keep the objects alive
        // until it is run.
        auto builder = std::make_shared<ObjectTreeBuilder>(engine_, *this, false);
        builder->collectProblems(problems);
        builder->fileStack.push_back(file);
        builder->buildList(doc["objects"], nullptr, file, 0);
        // Must happen before `doc` goes out of scope, since pending fields of the top file point
        // into it.
        builder->resolve();
        if (problems) return {};
        // Up to this call the scene's objects have not been adopted by the engine, so a scene that
        // fails to load leaves the running one in place. Dropping the function without running it
        // lets go of the objects with the builder.
        return [builder](Engine& e) { e.adopt(builder->objects()); };
    } catch (const LoadError& e) {
        error = shownName(e.what(), kMaxMessage);
    } catch (const std::exception& e) {
        // Other exceptions, such as a failed allocation, do not know which file was being read, so
        // its name is added here.
        error = shownName(shownName(file) + ": " + e.what(), kMaxMessage);
    }
    return {};
}

std::shared_ptr<SceneObject> SceneFileLoader::loadTemplateFile(const std::string& file, std::string& error,
                                                               std::vector<std::string>* problems) {
    auto& lib = engine_.templateLibrary();
    // A template still being read is not in the library yet, so a reference back to it gets past
    // this line and is refused by the guard below.
    if (auto it = lib.find(file); it != lib.end() && !problems) return it->second.root;
    try {
        LoadScope scope(*this);
        LoadingGuard guard(loading_, file);
        std::string text = readContentFile(file, "template");
        json doc = parseJsonText(text, file);
        ObjectTreeBuilder builder(engine_, *this, true);
        builder.collectProblems(problems);
        builder.fileStack.push_back(file);
        builder.buildObject(doc, nullptr, file, 0, nullptr);
        builder.resolve();
        if (problems) return nullptr;
        auto root = builder.objects().front();
        // Stores the full list of objects beside the root, and only after resolve() has succeeded,
        // so a template that failed is never found in the library and is tried again on the next
        // request.
        lib[file] = {root, builder.objects()};
        return root;
    } catch (const LoadError& e) {
        error = shownName(e.what(), kMaxMessage);
    } catch (const std::exception& e) {
        error = shownName(shownName(file) + ": " + e.what(), kMaxMessage);
    }
    return nullptr;
}

std::shared_ptr<Asset> SceneFileLoader::loadAssetFile(const std::string& file, std::string& error,
                                                      std::vector<std::string>* problems) {
    if (auto it = assets_.find(file); it != assets_.end() && !problems) return it->second;
    try {
        LoadScope scope(*this);
        LoadingGuard guard(loading_, file);
        // Model files are not JSON and do not pass through readContentFile(), so this branch
        // resolves the path and records the file in filesRead itself.
        if (isModelPath(file)) {
            std::string err;
            std::string full = resolvePath(file, &err);
            if (full.empty()) throw LoadError("asset: " + err);
            filesRead.insert(file);
            auto model = loadModelFile(full, file, err);
            if (!model) throw LoadError(err);
            if (problems) return model;
            assets_[file] = model;
            return model;
        }
        std::string text = readContentFile(file, "asset");
        json doc = parseJsonText(text, file);
        if (!doc.is_object() || !doc.contains("type") || !doc["type"].is_string())
            throw LoadError(file + ": an asset needs a \"type\"");
        std::string type = doc["type"].get<std::string>();
        TypeInfo* info = engine_.types.find(type);
        if (!info || info->isComponent || !info->create) throw LoadError(file + ": unknown asset type \"" + type + "\"");
        auto made = info->create();
        // Tested while `made` still owns the object, so the throw below frees it. Ownership is
        // released only once the type is known to be right, and `shared` takes it over at once.
        auto* asset = dynamic_cast<Asset*>(made.get());
        if (!asset) throw LoadError(file + ": \"" + type + "\" is not an asset type");
        made.release();
        std::shared_ptr<Asset> shared(asset);
        shared->assetPath = file;
        if (doc.contains("fields")) {
            const json& fields = doc["fields"];
            if (!fields.is_object()) throw LoadError(file + ": fields must be an object");
            // Assets hold values only (no object references), so a scratch builder suffices.
            ObjectTreeBuilder scratch(engine_, *this, true);
            scratch.collectProblems(problems);
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                // Each field is an attempt of its own, so a check reports all bad fields of the
                // asset. They are assigned at once, as there are no objects to wait for.
                scratch.attempt([&] {
                    const FieldInfo* f = info->field(it.key());
                    if (!f) throw LoadError(file + ": " + type + ": unknown field \"" + it.key() + "\"");
                    std::string at = file + ": " + type + ": field '" + it.key() + "'";
                    if (f->kind == ValueKind::Object || f->kind == ValueKind::Component)
                        throw LoadError(at + ": assets cannot reference scene objects");
                    Value v = scratch.convertStandalone(*f, *it, at);
                    std::string err = f->assign(*shared, v);
                    if (!err.empty()) throw LoadError(at + ": " + err);
                });
            }
        }
        // Thrown and not gathered, even in a check, where it ends up as the last entry behind the
        // field problems.
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "type" && it.key() != "fields" && it.key() != "comment")
                throw LoadError(file + ": unknown key \"" + it.key() + "\"");
        if (problems) return shared;
        // Cached only when the whole file was accepted, so a broken asset is read again the next
        // time it is asked for.
        assets_[file] = shared;
        return shared;
    } catch (const LoadError& e) {
        error = shownName(e.what(), kMaxMessage);
    } catch (const std::exception& e) {
        error = shownName(shownName(file) + ": " + e.what(), kMaxMessage);
    }
    return nullptr;
}

// Returns the error as text, empty on success. Scenes are registered one by one, so those before a
// bad entry stay registered when the function returns early.
std::string SceneFileLoader::loadSceneList(const std::string& file) {
    try {
        std::string text, why;
        std::string full = resolvePath(file, &why);
        if (full.empty()) return "cannot read the scene list: " + why;
        if (!readTextFile(full, text, &why)) return "cannot read the scene list " + full + " (" + why + ")";
        json doc = parseJsonText(text, file);
        if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_object())
            return file + ": expected {\"scenes\": {name: file, ...}}";
        for (auto it = doc["scenes"].begin(); it != doc["scenes"].end(); ++it) {
            if (!it->is_string()) return file + ": scene \"" + shownName(it.key()) + "\" must name a file";
            // Checks the path now, so one that leaves the content folder is reported at start-up.
            // Whether the file exists shows only when the scene is loaded.
            if (resolvePath(it->get<std::string>(), &why).empty()) return file + ": scene \"" + shownName(it.key()) + "\": " + why;
            engine_.scenes.add(it.key(), it->get<std::string>());
        }
        if (doc.contains("first")) {
            // Asks the engine's scene registry and not this file's list, so a scene registered
            // earlier by code is accepted too.
            if (!doc["first"].is_string() || !engine_.scenes.knows(doc["first"].get<std::string>()))
                return file + ": \"first\" must name one of the scenes";
            firstScene = doc["first"].get<std::string>();
        }
    } catch (const LoadError& e) {
        return shownName(e.what(), kMaxMessage);
    }
    return {};
}

// Judges a file by its top-level keys, and the order of the tests decides when several are
// present: a file with both "objects" and "name" counts as Objects. `path` is opened as given,
// without the content folder check, and `name` serves only for messages. Broken means the file
// could not be read or parsed, with the reason in `error`.
ContentFileKind contentFileKind(const std::string& path, const std::string& name, std::string& error) {
    try {
        std::string text, why;
        if (!readTextFile(path, text, &why)) throw LoadError(name + ": cannot read the file (" + why + ")");
        json doc = parseJsonText(text, name);
        if (!doc.is_object()) return ContentFileKind::Other;
        if (doc.contains("objects")) return ContentFileKind::Objects;
        if (doc.contains("type")) return ContentFileKind::Asset;
        if (doc.contains("name")) return ContentFileKind::Object;
        return ContentFileKind::Other;
    } catch (const LoadError& e) {
        error = shownName(e.what(), kMaxMessage);
    } catch (const std::exception& e) {
        error = shownName(name + ": " + e.what(), kMaxMessage);
    }
    return ContentFileKind::Broken;
}

std::string installSceneFiles(Engine& engine, const std::string& contentRoot, std::string* firstScene) {
    auto loader = std::make_shared<SceneFileLoader>(engine, contentRoot);
    std::string err = loader->loadSceneList("scenes.json");
    if (firstScene) *firstScene = loader->firstScene;
    // The loader is installed even if the scene list had errors, so scenes registered by code can
    // still be loaded; the caller decides what to do with the returned text. The engine is given a
    // shared pointer, as the local one ends here.
    engine.setSceneLoader(loader);
    return err;
}

}  // namespace cm
