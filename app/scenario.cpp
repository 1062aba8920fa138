/*
 * Reads scenario scripts and plays them against the engine, driving its input and checking its
 * state. parseScenario splits lines into words and tests each command's name and word count;
 * ScenarioRunner then takes one command per step and hands it to the method that handlers() names.
 * The runner advances frames only for wait, frame and tap. readSubject reads what the game holds
 * and readExpression what the script writes, both knowing the names kept by remember. Text paths
 * into fields go through resolveField, then readPath or writePath. The first failing command ends
 * the run.
 */
#include "app/scenario.h"

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/animation/animation.h"
#include "platform/input/input.h"
#include "platform/render/render.h"
#include "platform/services/adverts.h"
#include "platform/services/notifications.h"
#include "platform/ui/ui.h"

namespace game {

namespace {

// ---- words and numbers ----------------------------------------------------------------------

struct CommandShape {
    const char* name;
    // Lets the command methods read that many words without a check of their own: move has 5, so
    // doMove may use w[4] at once.
    size_t minWords;   // the command word included
};

// Each word here needs an entry in handlers() as well. One that stands only here would parse and
// then fail as unknown when its turn comes; one that stands only there is refused by the parser.
constexpr CommandShape kShapes[] = {
    {"wait", 1},       {"frame", 2},      {"press", 2},   {"release", 2}, {"tap", 2},      {"axis", 3},
    {"stick", 3},      {"mouse", 2},      {"click", 2},   {"pointer", 3}, {"call", 3},     {"move", 5},
    {"rotate", 5},     {"active", 3},     {"set", 3},     {"store", 2},   {"load", 2},     {"start", 2},
    {"timescale", 2},  {"volume", 2},     {"quality", 2}, {"seed", 2},    {"clock", 3},    {"adverts", 2},
    {"screenshot", 2}, {"log", 2},        {"remember", 3}, {"print", 2},  {"expect", 2},
};

const CommandShape* shapeOf(const std::string& word) {
    for (const auto& s : kShapes)
        if (word == s.name) return &s;
    return nullptr;
}

// Adds to both lists in step, so quoted[i] belongs to out[i]; the caller passes them empty. For
// example, expect label Hud == "12 # left" # note gives five words, the last one flagged as
// quoted, and the note is dropped.
bool splitWords(const std::string& line, std::vector<std::string>& out, std::vector<bool>& quoted, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') { ++i; continue; }
        // Reached only at the start of a word, so a # inside one, as in a#b, is an ordinary
        // character. The same holds for a quote in the middle of a word.
        if (line[i] == '#') break;
        if (line[i] == '"') {
            std::string w;
            ++i;
            while (i < line.size() && line[i] != '"') {
                // A backslash takes the next character as it is: \" gives a quote and \n gives the
                // letter n, not a line break.
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                w += line[i++];
            }
            if (i >= line.size()) { error = "unterminated quote"; return false; }
            // Goes on right after the closing quote, so "a"b is read as two words.
            ++i;
            out.push_back(w);
            quoted.push_back(true);
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        out.push_back(line.substr(i, j - i));
        quoted.push_back(false);
        i = j;
    }
    return true;
}

// The whole word has to be a number: "1.5s" fails because reading stops at the s. Infinity and nan
// are refused although strtod reads them. On failure out keeps its value, which lets callers
// preset a default.
bool toFloat(const std::string& s, float& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // Out of float range would turn into infinity on the way to a position or a time.
    if (end != s.c_str() + s.size() || !std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

// Takes a plain decimal integer without spaces or a leading plus. "12abc" fails but has already
// put 12 into out, so out must not be used after a false return.
bool toInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// False past the end, so callers may ask about words that are not there. A quoted "5" is text and
// not a number.
bool isNumberWord(const ScenarioCommand& c, size_t i) {
    float f;
    return i < c.words.size() && !c.quoted[i] && toFloat(c.words[i], f);
}

// A script word as a value: true/false, an integer, a number, or text.
cm::Value parseValue(const std::string& s) {
    // The order decides the kind: the fixed words, then integers, then floats, then text. So 3 is
    // an int, 3.0 a float, and 3000000000, too large for an int, becomes a float.
    if (s == "true") return true;
    if (s == "false") return false;
    // The empty value, used to clear a reference or to pass no argument.
    if (s == "none") return cm::Value{};
    int i;
    if (toInt(s, i)) return i;
    float f;
    if (toFloat(s, f)) return f;
    return s;
}

// Bools count as 1 and 0. Text is not converted, even when it looks like a number.
bool asNumber(const cm::Value& v, double& out) {
    if (v.is<int>()) { out = v.as<int>(); return true; }
    if (v.is<float>()) { out = v.as<float>(); return true; }
    if (v.is<bool>()) { out = v.as<bool>() ? 1 : 0; return true; }
    return false;
}

// Text is returned as it is and not through toString, so comparisons work on the bare characters.
std::string plain(const cm::Value& v) {
    if (v.is<std::string>()) return v.as<std::string>();
    return v.toString();
}

// A quoted "==" is text to compare with and not an operator.
bool isComparison(const ScenarioCommand& c, size_t i) {
    if (i >= c.words.size() || c.quoted[i]) return false;
    const std::string& w = c.words[i];
    return w == "==" || w == "!=" || w == "<" || w == "<=" || w == ">" || w == ">=" || w == "~=";
}

// Operators have to stand alone: in coins + 5 the sign is found, coins+5 is a single word, and -5
// is a number.
bool isArithmetic(const ScenarioCommand& c, size_t i) {
    if (i >= c.words.size() || c.quoted[i]) return false;
    const std::string& w = c.words[i];
    return w == "+" || w == "-" || w == "*" || w == "/";
}

bool isName(const std::string& s) {
    // The casts matter: isalpha and isalnum are undefined for a negative char, which bytes outside
    // ASCII can be. The first character may not be a digit, so a name can never look like a
    // number.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char ch : s)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) return false;
    return true;
}

// a + b, a - b, a * b, a / b on numbers and vectors.
bool combine(const cm::Value& a, const std::string& op, const cm::Value& b, cm::Value& out, std::string& error) {
    // readExpression passes the same value as a and out, so each branch finishes its result before
    // assigning it. Numbers come first and are computed in double.
    double x, y;
    if (asNumber(a, x) && asNumber(b, y)) {
        if (op == "/" && y == 0) { error = "division by zero"; return false; }
        double r = op == "+" ? x + y : op == "-" ? x - y : op == "*" ? x * y : x / y;
        // Int with int stays an int if the result fits: 7 * 2 is 14. Division gives a float, so 7
        // / 2 is 3.5, and 2000000000 + 2000000000 leaves the int range and becomes a float too.
        bool whole = a.is<int>() && b.is<int>() && op != "/";
        if (whole && r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max()) out = static_cast<int>(r);
        else out = static_cast<float>(r);
        return true;
    }
    if (a.is<cm::Vec3>() && b.is<cm::Vec3>() && (op == "+" || op == "-")) {
        out = op == "+" ? a.as<cm::Vec3>() + b.as<cm::Vec3>() : a.as<cm::Vec3>() - b.as<cm::Vec3>();
        return true;
    }
    // A vector may be scaled from either side, but divided only by a number; a number divided by a
    // vector ends in the error below.
    if (a.is<cm::Vec3>() && asNumber(b, y) && (op == "*" || op == "/")) {
        if (op == "/" && y == 0) { error = "division by zero"; return false; }
        out = op == "*" ? a.as<cm::Vec3>() * static_cast<float>(y) : a.as<cm::Vec3>() / static_cast<float>(y);
        return true;
    }
    if (asNumber(a, x) && b.is<cm::Vec3>() && op == "*") {
        out = b.as<cm::Vec3>() * static_cast<float>(x);
        return true;
    }
    error = "cannot compute " + a.toString() + " " + op + " " + b.toString();
    return false;
}

// The kind of the actual value picks the rule: vector, colour, number, then text. A false return
// means that the two cannot be compared and sets error; result is set only when true is returned.
// The tolerance counts for ~= alone.
bool compareValues(const cm::Value& actual, const std::string& op, const cm::Value& expected,
                   const std::string& expectedText, float tolerance, bool& result, std::string& error) {
    if (actual.is<cm::ValueList>()) {
        error = "a list: compare its size (.size) or an element ([i])";
        return false;
    }
    // Shared by vectors and colours, which have no order, so < and its like are refused.
    auto vectorOp = [&](float diff, bool same) {
        if (op == "==") result = same;
        else if (op == "!=") result = !same;
        else if (op == "~=") result = diff <= tolerance;
        else { error = "vectors compare with ==, != and ~="; return false; }
        return true;
    };
    if (actual.is<cm::Vec3>()) {
        if (!expected.is<cm::Vec3>()) { error = "expected a vector x y z"; return false; }
        cm::Vec3 a = actual.as<cm::Vec3>(), e = expected.as<cm::Vec3>();
        return vectorOp(cm::distance(a, e), a == e);
    }
    if (actual.is<cm::Color>()) {
        cm::Color a = actual.as<cm::Color>(), e;
        // Three numbers for a colour arrive here as a vector. The alpha is then copied from the
        // actual colour, so that it takes no part in the comparison.
        if (expected.is<cm::Color>()) e = expected.as<cm::Color>();
        else if (expected.is<cm::Vec3>()) e = {expected.as<cm::Vec3>().x, expected.as<cm::Vec3>().y, expected.as<cm::Vec3>().z, a.a};
        else { error = "expected a colour r g b [a]"; return false; }
        // The largest difference of the four channels, so the tolerance bounds each channel by
        // itself.
        float diff = std::max({std::fabs(a.r - e.r), std::fabs(a.g - e.g), std::fabs(a.b - e.b), std::fabs(a.a - e.a)});
        return vectorOp(diff, a == e);
    }
    double a, e;
    // The last condition sends a bool against a number under == to the text comparison below,
    // instead of matching true with 1.
    if (asNumber(actual, a) && asNumber(expected, e) && !(actual.is<bool>() != expected.is<bool>() && op == "==")) {
        if (op == "==") result = a == e;
        else if (op == "!=") result = a != e;
        else if (op == "<") result = a < e;
        else if (op == "<=") result = a <= e;
        else if (op == ">") result = a > e;
        else if (op == ">=") result = a >= e;
        else result = std::fabs(a - e) <= tolerance;
        return true;
    }
    std::string as = plain(actual);
    if (actual.is<cm::SceneObject*>() || actual.is<cm::Component*>() || actual.is<std::monostate>())
        as = actual.toString();
    // A value that was not read as text is compared by the words as they were typed. Against the
    // text 007, the script's 007 is parsed as 7 but still matches, because the typed characters
    // are used.
    std::string es = expected.is<std::string>() ? expected.as<std::string>() : expectedText;
    if (op == "==") result = as == es;
    else if (op == "!=") result = as != es;
    else { error = "text compares with == and !="; return false; }
    return true;
}

// ---- fields by name, through the type registry ----------------------------------------------

// "Type.field", "Type[1].field", "Type.vector.x", "Type.list[2]", "Type.list.size",
// "Type.block.P": a component of an object and a path into one of its values.
struct FieldRef {
    // Points into the live object, so a FieldRef is made and used up within one command, before a
    // frame could destroy the component.
    cm::Component* component = nullptr;
    const cm::TypeInfo* type = nullptr;
    // After resolveField succeeds, exactly one of field, property and enabledFlag is set; readRoot
    // and writePath rely on that.
    const cm::FieldInfo* field = nullptr;
    const cm::PropertyInfo* property = nullptr;
    bool enabledFlag = false;   // every component's enabled flag
    // What follows the first name: "Shop.spots[2].x" leaves "[2]" and "x". An index keeps its
    // brackets, so it cannot be taken for a field name.
    std::vector<std::string> parts;
    std::string spec;
};

// Serves the error messages that tell a script writer which names would have worked.
std::string listNames(const cm::TypeInfo& t) {
    std::string s;
    for (const auto& f : t.fields) s += (s.empty() ? "" : ", ") + f.name;
    std::string p;
    for (const auto& f : t.properties) p += (p.empty() ? "" : ", ") + f.name;
    return "fields: " + (s.empty() ? std::string("none") : s) + (t.isComponent ? "; enabled" : "") +
           (p.empty() ? "" : "; read by scripts: " + p);
}

// A value as `print` and failed expectations show it; blocks of fields with their fields.
std::string describe(const cm::Value& v, const cm::TypeInfo* structType) {
    // An empty block pointer fails the last test and falls through to toString. The nested type
    // goes down with each call, so blocks inside blocks show their fields as well.
    if (v.is<std::shared_ptr<cm::Reflected>>() && structType && v.as<std::shared_ptr<cm::Reflected>>()) {
        std::string s = "{";
        for (const auto& f : structType->fields)
            s += (s.size() > 1 ? ", " : "") + f.name + ": " + describe(f.read(*v.as<std::shared_ptr<cm::Reflected>>()), f.structType.get());
        return s + "}";
    }
    // The list's structType describes its elements, so it is handed on unchanged.
    if (v.is<cm::ValueList>() && structType) {
        std::string s = "[";
        for (const auto& e : v.as<cm::ValueList>()) s += (s.size() > 1 ? ", " : "") + describe(e, structType);
        return s + "]";
    }
    return v.toString();
}

// Returns an error text, empty on success. For "Shop[1].spots[2].x" it finds the second Shop on
// the object, looks up spots, and leaves "[2]" and "x" in out.parts. Whether those parts fit is
// found out later, by readPath or writeInto.
std::string resolveField(cm::Engine& engine, cm::SceneObject& o, const std::string& path, const std::string& spec,
                         FieldRef& out) {
    out = {};
    out.spec = spec;
    size_t dot = spec.find('.');
    if (dot == std::string::npos || dot == 0) return "name the field as Type.field";
    std::string typeName = spec.substr(0, dot);
    int index = 0;
    // The index counts components of this type only, from 0, in the order the object lists them.
    if (size_t b = typeName.find('['); b != std::string::npos) {
        // The closing bracket is tested first, which keeps the length of the substring from going
        // below zero. "Shop[]" fails in toInt, as there is no number in it.
        if (typeName.back() != ']' || !toInt(typeName.substr(b + 1, typeName.size() - b - 2), index) || index < 0)
            return "bad component index in \"" + typeName + "\"";
        typeName = typeName.substr(0, b);
    }
    // The rest: names separated by dots, each with optional [n] after it.
    std::vector<std::string> parts;
    std::string rest = spec.substr(dot + 1), cur;
    // Runs one step past the end with a made-up dot, which pushes the last name without a copy of
    // that code after the loop.
    for (size_t i = 0; i <= rest.size(); ++i) {
        char ch = i < rest.size() ? rest[i] : '.';
        if (ch == '.' || ch == '[') {
            // Empty names are skipped, because in "spots[2].x" the dot after the bracket has no
            // name in front of it.
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
            if (ch == '[') {
                size_t close = rest.find(']', i);
                if (close == std::string::npos) return "unclosed [ in \"" + spec + "\"";
                parts.push_back(rest.substr(i, close - i + 1));
                i = close;
            }
            continue;
        }
        cur += ch;
    }
    // The first part has to name a field, since a component itself has nothing to index.
    if (parts.empty() || parts[0][0] == '[') return "name the field as Type.field";
    int seen = 0;
    for (const auto& comp : o.components()) {
        if (engine.types.nameOf(*comp) != typeName) continue;
        // Steps over the earlier components of the type. seen also feeds the message below, which
        // tells an index that is too high from a type that is not there.
        if (seen++ < index) continue;
        out.component = comp.get();
        break;
    }
    if (!out.component) {
        if (seen > 0) return path + " has only " + std::to_string(seen) + " " + typeName;
        return "no " + typeName + " on " + path;
    }
    // May be null when the registry has no entry under that name; then "enabled" is the one name
    // that still works.
    out.type = engine.types.find(typeName);
    const std::string& name = parts[0];
    if (out.type) {
        // A field wins over a property of the same name, and both win over the enabled flag tested
        // below.
        out.field = out.type->field(name);
        if (!out.field) out.property = out.type->property(name);
    }
    if (!out.field && !out.property) {
        if (name != "enabled")
            return typeName + " has no field \"" + name + "\"" + (out.type ? " (" + listNames(*out.type) + ")" : "");
        out.enabledFlag = true;
    }
    out.parts.assign(parts.begin() + 1, parts.end());
    return {};
}

// Needs a FieldRef that resolveField has filled. What is neither a field nor a property can only
// be the enabled flag.
cm::Value readRoot(const FieldRef& r) {
    if (r.field) return r.field->read(*r.component);
    if (r.property) return r.property->read(*r.component);
    return r.component->enabled();
}

// Takes "[n]" with n from 0 to size - 1: on a list of 2, "[1]" is fine and "[2]" is past the end.
// The shortest valid part has three characters.
bool partIndex(const std::string& part, size_t size, size_t& out, std::string& error) {
    int n;
    if (part.size() < 3 || part.front() != '[' || part.back() != ']' || !toInt(part.substr(1, part.size() - 2), n) || n < 0) {
        error = "a list takes [index] or .size, not \"" + part + "\"";
        return false;
    }
    if (static_cast<size_t>(n) >= size) {
        error = "index " + std::to_string(n) + " is past the end (size " + std::to_string(size) + ")";
        return false;
    }
    out = static_cast<size_t>(n);
    return true;
}

// The pointer leads into v itself: writeInto changes the value through it, and readPath has to
// copy the number before it replaces v. Null is an ordinary answer that sends the caller on to the
// other kinds of value.
float* vectorPart(cm::Value& v, const std::string& part) {
    if (v.is<cm::Vec3>()) {
        auto& x = std::get<cm::Vec3>(v.v);
        if (part == "x") return &x.x;
        if (part == "y") return &x.y;
        if (part == "z") return &x.z;
    }
    if (v.is<cm::Color>()) {
        auto& x = std::get<cm::Color>(v.v);
        if (part == "r") return &x.r;
        if (part == "g") return &x.g;
        if (part == "b") return &x.b;
        if (part == "a") return &x.a;
    }
    return nullptr;
}

// Where a path into a value ends: the value there, its kind and the field that describes it.
struct Leaf {
    cm::Value value;
    // Tells readSetting how the words of a set command are to be read.
    cm::ValueKind kind = cm::ValueKind::None;
    const cm::FieldInfo* field = nullptr;   // for references: which components fit
    const cm::TypeInfo* structType = nullptr;   // for blocks of fields (and lists of them)
};

// Settings assets are shared and read live: a path goes on into the asset's own fields.
const cm::TypeInfo* assetType(const cm::TypeRegistry& types, const cm::Value& v) {
    // The pointer is tested before typeid looks at the object behind it. Through the reference
    // typeid gives the asset's actual type, not the base, so the derived type's fields are found.
    if (!v.is<std::shared_ptr<cm::Asset>>() || !v.as<std::shared_ptr<cm::Asset>>()) return nullptr;
    const cm::Asset& a = *v.as<std::shared_ptr<cm::Asset>>();
    return types.find(std::type_index(typeid(a)));
}

// Walks r.parts from the field's value and replaces out.value at each step. For "Shop.spots[1].y"
// it goes from the list to its second vector and then to a single float of kind Float. Nothing in
// the game is changed.
bool readPath(const cm::TypeRegistry& types, const FieldRef& r, Leaf& out, std::string& error) {
    out.value = readRoot(r);
    out.kind = r.field ? r.field->kind : r.property ? r.property->kind : cm::ValueKind::Bool;
    out.field = r.field;
    const cm::TypeInfo* st = r.field ? r.field->structType.get() : nullptr;
    for (size_t k = 0; k < r.parts.size(); ++k) {
        const std::string& part = r.parts[k];
        // Refers to out.value, which each branch below overwrites, so they take what they need out
        // of v first.
        cm::Value& v = out.value;
        if (v.is<cm::ValueList>()) {
            const auto& list = v.as<cm::ValueList>();
            if (part == "size") {
                // The size is a plain number with nothing inside it, so more parts after it are an
                // error.
                if (k + 1 != r.parts.size()) { error = ".size ends the path"; return false; }
                out.value = static_cast<int>(list.size());
                out.kind = cm::ValueKind::Int;
                out.field = nullptr;
                return true;
            }
            size_t n;
            if (!partIndex(part, list.size(), n, error)) return false;
            // Copied out before the assignment, because the list it stands in is itself held by
            // out.value.
            cm::Value e = list[n];
            out.value = e;
            // out.field stays on the list's field, so a reference in a list is still checked
            // against the components that field accepts.
            out.kind = out.field ? out.field->elementKind : cm::ValueKind::None;
            continue;
        }
        if (float* f = vectorPart(v, part)) {
            // f points into out.value, so the number is copied before that value is replaced.
            float x = *f;
            out.value = x;
            out.kind = cm::ValueKind::Float;
            out.field = nullptr;
            continue;
        }
        if (const cm::TypeInfo* at = assetType(types, v)) {
            const cm::FieldInfo* sf = at->field(part);
            if (!sf) { error = "no field \"" + part + "\" in " + at->name + " (" + listNames(*at) + ")"; return false; }
            // Keeps the asset alive while out.value, which held the pointer to it, is overwritten.
            auto holder = v.as<std::shared_ptr<cm::Asset>>();
            out.value = sf->read(*holder);
            out.kind = sf->kind;
            out.field = sf;
            st = sf->structType.get();
            continue;
        }
        // Without a type for the block its fields cannot be looked up, and the path ends in the
        // error below.
        if (v.is<std::shared_ptr<cm::Reflected>>() && st && v.as<std::shared_ptr<cm::Reflected>>()) {
            const cm::FieldInfo* sf = st->field(part);
            if (!sf) { error = "no field \"" + part + "\" in " + r.spec + " (" + listNames(*st) + ")"; return false; }
            auto holder = v.as<std::shared_ptr<cm::Reflected>>();
            out.value = sf->read(*holder);
            out.kind = sf->kind;
            out.field = sf;
            st = sf->structType.get();
            continue;
        }
        error = "\"" + part + "\" is not a part of " + v.toString();
        return false;
    }
    out.structType = st;
    if (out.kind == cm::ValueKind::None) {
        // A list element or a property: its kind from the value itself.
        const cm::Value& v = out.value;
        // Kinds that are not listed, such as blocks, stay None, and readSetting then refuses to
        // set them.
        out.kind = v.is<bool>() ? cm::ValueKind::Bool : v.is<int>() ? cm::ValueKind::Int : v.is<float>() ? cm::ValueKind::Float
                 : v.is<std::string>() ? cm::ValueKind::String : v.is<cm::Vec3>() ? cm::ValueKind::Vec3
                 : v.is<cm::Color>() ? cm::ValueKind::Color : cm::ValueKind::None;
    }
    return true;
}

// Puts `value` at parts[k..] inside `v`.
bool writeInto(const cm::TypeRegistry& types, cm::Value& v, const cm::TypeInfo* st, const std::vector<std::string>& parts,
               size_t k, const cm::Value& value, std::string& error) {
    // The path is used up, so the value is replaced whole. Each level above works on a child and
    // stores it on the way back: for "Shop.spots[1].y" the float changes in the vector, the vector
    // in a copy of the list, and writePath hands the list to the field.
    if (k == parts.size()) {
        v = value;
        return true;
    }
    const std::string& part = parts[k];
    if (v.is<cm::ValueList>()) {
        // Works on a copy and stores it only after success, so a bad index or value leaves v as it
        // was. "size" can be read but not written: partIndex refuses it here.
        cm::ValueList list = v.as<cm::ValueList>();
        size_t n;
        if (!partIndex(part, list.size(), n, error)) return false;
        if (!writeInto(types, list[n], st, parts, k + 1, value, error)) return false;
        v = list;
        return true;
    }
    // Parts after this one are not looked at. doSet runs readPath first, which refuses a path that
    // goes on into a number.
    if (float* f = vectorPart(v, part)) {
        double d;
        if (!asNumber(value, d)) { error = "expected a number"; return false; }
        *f = static_cast<float>(d);
        return true;
    }
    if (const cm::TypeInfo* at = assetType(types, v)) {
        // Written into the shared asset itself: every scene that names it sees the new value.
        const cm::FieldInfo* sf = at->field(part);
        if (!sf) { error = "no field \"" + part + "\""; return false; }
        auto holder = v.as<std::shared_ptr<cm::Asset>>();
        cm::Value child = sf->read(*holder);
        if (!writeInto(types, child, sf->structType.get(), parts, k + 1, value, error)) return false;
        // assign returns its refusal as text, and an empty text means that the value was taken.
        error = sf->assign(*holder, child);
        return error.empty();
    }
    if (v.is<std::shared_ptr<cm::Reflected>>() && st && v.as<std::shared_ptr<cm::Reflected>>()) {
        const cm::FieldInfo* sf = st->field(part);
        if (!sf) { error = "no field \"" + part + "\""; return false; }
        // Shares the block with v, so the assign below changes what v already points to, and v
        // itself needs no new value.
        auto holder = v.as<std::shared_ptr<cm::Reflected>>();
        cm::Value child = sf->read(*holder);
        if (!writeInto(types, child, sf->structType.get(), parts, k + 1, value, error)) return false;
        error = sf->assign(*holder, child);
        return error.empty();
    }
    error = "\"" + part + "\" is not a part of " + v.toString();
    return false;
}

// Returns an error text, empty on success. A part is set by reading the whole root value, changing
// it and writing it back, so the field's own assign sees the complete value and can refuse it.
std::string writePath(const cm::TypeRegistry& types, const FieldRef& r, const cm::Value& value) {
    if (r.enabledFlag && r.parts.empty()) {
        if (!value.is<bool>()) return "enabled is true or false";
        r.component->setEnabled(value.as<bool>());
        return {};
    }
    // Tested before the root is read: a property without a write function can be read, but neither
    // it nor a part of it can be set.
    if (r.property && !r.property->write) return r.property->name + " is read by scripts, not set";
    if (r.enabledFlag) return "enabled has no parts";
    cm::Value root = readRoot(r);
    std::string error;
    if (!writeInto(types, root, r.field ? r.field->structType.get() : nullptr, r.parts, 0, value, error)) return error;
    return r.field ? r.field->assign(*r.component, root) : r.property->write(*r.component, root);
}

// Adds up both networks; one that is not installed adds nothing, so the sum is 0 when there are
// none.
int failedAdvertLoads(const cm::Engine& engine) {
    int n = 0;
    if (auto* i = engine.services.get<cm::DesktopInterstitialNetwork>()) n += i->failedLoads();
    if (auto* v = engine.services.get<cm::DesktopVideoNetwork>()) n += v->failedLoads();
    return n;
}

}  // namespace

// ---- parsing ----------------------------------------------------------------------------------

const std::set<std::string>& scenarioCommandNames() {
    // Built once, at the first call, from the parser's own table, so the two cannot drift apart.
    static const std::set<std::string> names = [] {
        std::set<std::string> s;
        for (const auto& c : kShapes) s.insert(c.name);
        return s;
    }();
    return names;
}

// Checks words and counts only; a bad number or path shows when the command runs. An error begins
// with name:line, and out then holds the commands before the bad line. An empty text succeeds with
// no commands.
bool parseScenario(const std::string& name, const std::string& text, ScenarioScript& out, std::string& error) {
    out.name = name;
    out.commands.clear();
    int lineNo = 0;
    size_t pos = 0;
    // A position one past the size marks the end. The text "wait\n" gives the line "wait" and then
    // an empty one, which is skipped below.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
        // Blank and comment lines count as well, so messages give the line number an editor shows.
        ++lineNo;
        ScenarioCommand c;
        c.line = lineNo;
        c.text = line;
        std::string err;
        if (!splitWords(line, c.words, c.quoted, err)) {
            error = name + ":" + std::to_string(lineNo) + ": " + err;
            return false;
        }
        // Stands ahead of the look at c.words[0], which a blank or comment line does not have.
        if (c.words.empty()) continue;
        // A quoted first word is never a command, even if its text is the name of one.
        const CommandShape* shape = c.quoted[0] ? nullptr : shapeOf(c.words[0]);
        if (!shape) {
            error = name + ":" + std::to_string(lineNo) + ": unknown command \"" + c.words[0] + "\"";
            return false;
        }
        if (c.words.size() < shape->minWords) {
            error = name + ":" + std::to_string(lineNo) + ": \"" + c.words[0] + "\" needs more words";
            return false;
        }
        out.commands.push_back(std::move(c));
    }
    return true;
}

// Tells whether the script opens its own scene, so that main does not load one first. With "seed
// 7" and then "start City" the answer is City; with "wait 1" in front it is empty, because a wait
// already needs a running scene.
std::string scenarioStartScene(const ScenarioScript& script) {
    for (const auto& c : script.commands) {
        const std::string& w = c.words[0];
        if (w == "start") return c.words[1];
        // Set-up that touches no scene may come first.
        if (w != "seed" && w != "store" && w != "set" && w != "clock" && w != "adverts" && w != "log" &&
            w != "timescale" && w != "volume" && w != "quality")
            return {};
    }
    return {};
}

// The reverse of reading: it writes a value as script words. A vector becomes three words and a
// colour four, without quotes.
std::string scenarioLiteral(const cm::Value& v) {
    char buf[64];
    auto number = [&](float f) {
        // Nine significant digits are enough for a float to read back as the very same float: 0.1f
        // is written as 0.100000001.
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
        return std::string(buf);
    };
    if (v.is<bool>()) return v.as<bool>() ? "true" : "false";
    if (v.is<int>()) return std::to_string(v.as<int>());
    if (v.is<float>()) return number(v.as<float>());
    if (v.is<cm::Vec3>()) {
        const auto& x = v.as<cm::Vec3>();
        return number(x.x) + " " + number(x.y) + " " + number(x.z);
    }
    if (v.is<cm::Color>()) {
        const auto& x = v.as<cm::Color>();
        return number(x.r) + " " + number(x.g) + " " + number(x.b) + " " + number(x.a);
    }
    if (v.is<std::string>()) {
        std::string s = "\"";
        for (char ch : v.as<std::string>()) {
            // Undone by splitWords, which takes the character after a backslash as it is.
            if (ch == '"' || ch == '\\') s += '\\';
            // A script line cannot hold a line break, so it becomes a space and the text does not
            // read back exactly.
            if (ch == '\n' || ch == '\r') ch = ' ';
            s += ch;
        }
        return s + "\"";
    }
    return v.toString();
}

std::string scenarioWord(const std::string& text) {
    // Quotes are needed only where splitWords would cut or change the word. An empty text needs
    // them too, as it would otherwise be no word at all. City stays bare, and Main Street gets
    // quotes.
    bool plain = !text.empty() && text.find_first_of(" \t\r\n\"#\\") == std::string::npos;
    return plain ? text : scenarioLiteral(cm::Value(text));
}

// Replaces the engine's local clock with one that shows start now and moves on with the engine's
// real time, not with the computer's clock, so a replay sees the same times. The function keeps a
// reference to the engine, so the clock must not outlive it.
void followRecordedClock(cm::Engine& engine, const cm::LocalDateTime& start) {
    double origin = engine.realTime();
    auto clock = std::make_shared<cm::LocalClock>();
    clock->now = [&engine, start, origin] {
        // A real time below the origin counts as no time passed, so the clock never shows less
        // than its start.
        double elapsed = std::max(0.0, engine.realTime() - origin);
        // The start's seconds are folded into the milliseconds, so one division carries full
        // minutes over. From 10:15:58.500 after 2 seconds this is 60500: one minute goes to
        // plusMinutes and 500 ms stay, giving 10:16:00.500.
        long long ms = std::llround(elapsed * 1000.0) + start.second * 1000LL + start.millisecond;
        cm::LocalDateTime t = start;
        t.second = 0;
        t.millisecond = 0;
        t = t.plusMinutes(ms / 60000);
        ms %= 60000;
        t.second = static_cast<int>(ms / 1000);
        t.millisecond = static_cast<int>(ms % 1000);
        return t;
    };
    engine.services.provide<cm::LocalClock>(clock);
}

// ---- the runner -------------------------------------------------------------------------------

struct ScenarioRunner::Subject {
    cm::Value value;
    const cm::TypeInfo* structType = nullptr;   // a block of fields: how to show it
    std::string label;              // for messages
    // The value read for such a key looks like a stored one, so doExpect needs this flag to tell
    // the two apart.
    bool neverStored = false;       // `stored KEY` of a key that was never written
};

// Several words may share a method, which then looks at c.words[0] to tell them apart, as doKey
// does for press, release and tap.
const std::map<std::string, ScenarioRunner::Handler>& ScenarioRunner::handlers() {
    static const std::map<std::string, Handler> table = {
        {"wait", &ScenarioRunner::doWait},         {"frame", &ScenarioRunner::doFrame},
        {"press", &ScenarioRunner::doKey},         {"release", &ScenarioRunner::doKey},
        {"tap", &ScenarioRunner::doKey},           {"axis", &ScenarioRunner::doAxis},
        {"stick", &ScenarioRunner::doStick},       {"mouse", &ScenarioRunner::doMouse},
        {"click", &ScenarioRunner::doPointer},     {"pointer", &ScenarioRunner::doPointer},
        {"call", &ScenarioRunner::doCall},         {"move", &ScenarioRunner::doMove},
        {"rotate", &ScenarioRunner::doMove},       {"active", &ScenarioRunner::doActive},
        {"set", &ScenarioRunner::doSet},           {"store", &ScenarioRunner::doStore},
        {"load", &ScenarioRunner::doLoad},         {"start", &ScenarioRunner::doStart},
        {"timescale", &ScenarioRunner::doEngineValue}, {"volume", &ScenarioRunner::doEngineValue},
        {"quality", &ScenarioRunner::doEngineValue},   {"seed", &ScenarioRunner::doSeed},
        {"clock", &ScenarioRunner::doClock},       {"adverts", &ScenarioRunner::doAdverts},
        {"screenshot", &ScenarioRunner::doScreenshot}, {"log", &ScenarioRunner::doLog},
        {"remember", &ScenarioRunner::doRemember}, {"print", &ScenarioRunner::doPrint},
        {"expect", &ScenarioRunner::doExpect},
    };
    return table;
}

// Sets working defaults for the hooks; the owner may replace them before the run, as main does
// with frame. A replacement for frame has to run the engine's frame itself. The defaults hold this
// runner's address, so it must stay where it is while they are in use.
ScenarioRunner::ScenarioRunner(cm::Engine& engine, ScenarioScript script, float frameSeconds)
    : engine_(engine), script_(std::move(script)), frameSeconds_(frameSeconds) {
    frame = [this](float seconds) { engine_.runFrame(seconds); };
    key = [this](int code, bool down) {
        if (down) engine_.input.pressKey(code);
        else engine_.input.releaseKey(code);
    };
    printer = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        // Brings each line out at once, also when the output goes to a pipe or a file.
        std::fflush(stdout);
    };
}

// step() returns false at the end of the script as well as on a failure, so the result comes from
// failed(). A script without commands passes.
bool ScenarioRunner::runAll() {
    while (step()) {}
    return !failed();
}

// Runs one command and tells whether another is waiting. It returns false after the last command
// even when that one succeeded, so callers that step by themselves have to ask failed() for the
// outcome.
bool ScenarioRunner::step() {
    if (failed() || next_ >= script_.commands.size()) return false;
    const ScenarioCommand& c = script_.commands[next_++];
    if (!execute(c)) return false;
    return next_ < script_.commands.size();
}

namespace {

// Commands that change the game without going through its input (keys, axes, the mouse and
// pointer presses go through it; waits and checks change nothing). `remember` is one too: a
// later value may use the name. Closing an advert is left out: the advert network reports that.
bool actsDirectly(const ScenarioCommand& c) {
    static const std::set<std::string> direct = {"call", "move",      "rotate", "active", "set",  "store", "load",
                                                 "start", "timescale", "volume", "quality", "seed", "clock", "remember"};
    const std::string& w = c.words[0];
    return direct.count(w) > 0 || (w == "adverts" && c.words.size() > 1 && c.words[1] != "close");
}

}  // namespace

bool ScenarioRunner::execute(const ScenarioCommand& c) {
    auto it = handlers().find(c.words[0]);
    if (it == handlers().end()) return fail(c, "unknown command");
    if (!(this->*(it->second))(c)) return false;
    // Told after success only, so a listener never hears of a command that failed.
    if (acted && actsDirectly(c)) acted(c);
    return true;
}

// Always returns false, so a command can end with "return fail(...)". The message holds the
// script's name, the line number, the line as typed and the reason.
bool ScenarioRunner::fail(const ScenarioCommand& c, const std::string& why) {
    failure_ = script_.name + ":" + std::to_string(c.line) + ": " + c.text + "\n  " + why;
    return false;
}

// Has already recorded the failure when it returns null, so callers just return false.
cm::SceneObject* ScenarioRunner::object(const ScenarioCommand& c, const std::string& path) {
    cm::SceneObject* o = engine_.find(path);
    if (!o) fail(c, "no object at \"" + path + "\" in scene '" + engine_.currentScene() + "'");
    return o;
}

// A click's release is queued after the frame that handles its press, and so falls to the next
// frame. The object is looked up again by its path, because the press may have destroyed it or
// changed the scene; then the release is dropped. With n = 0 the releases stay pending.
void ScenarioRunner::runFrames(int n, float seconds) {
    for (int i = 0; i < n; ++i) {
        frame(seconds);
        for (const auto& p : pendingReleases_)
            if (auto* o = engine_.find(p)) engine_.queuePointerRelease(*o);
        pendingReleases_.clear();
    }
}

// ---- driving the game -------------------------------------------------------------------------

bool ScenarioRunner::doWait(const ScenarioCommand& c) {
    // Takes "wait" (one frame), "wait 5" (frames), "wait 2s" (game time) and "wait for" (a log
    // line or a scene).
    const auto& w = c.words;
    if (w.size() > 1 && w[1] == "for") {
        // wait for log "TEXT" [frames] / wait for scene NAME [frames]
        if (w.size() < 4 || (w[2] != "log" && w[2] != "scene")) return fail(c, "wait for log \"TEXT\" [frames] or wait for scene NAME [frames]");
        int most = 600;
        if (w.size() > 4 && (!toInt(w[4], most) || most < 0)) return fail(c, "bad number of frames");
        // Only lines logged after the wait began count, so a text from earlier in the run does not
        // end it at once.
        size_t from = engine_.log.lines().size();
        auto seen = [&] {
            if (w[2] == "scene") return engine_.currentScene() == w[3];
            const auto& lines = engine_.log.lines();
            if (lines.size() < from) from = 0;   // the log dropped its oldest half meanwhile
            for (size_t k = from; k < lines.size(); ++k)
                if (lines[k].text.find(w[3]) != std::string::npos) return true;
            return false;
        };
        // Looks before the first frame, so a scene that is already open costs no frame. The look
        // after the loop covers the last frame's result and is the only one when the limit is 0.
        for (int i = 0; i < most && !seen(); ++i) runFrames(1, frameSeconds_);
        if (!seen()) return fail(c, (w[2] == "scene" ? "scene is '" + engine_.currentScene() + "'" : "no log line \"" + w[3] + "\"") +
                                        " after " + std::to_string(most) + " frames");
        return true;
    }
    std::string arg = w.size() > 1 ? w[1] : "1";
    if (!arg.empty() && arg.back() == 's') {
        float s;
        if (!toFloat(arg.substr(0, arg.size() - 1), s) || s < 0) return fail(c, "bad number of seconds");
        // Game time, which the time scale slows or stops; the frame limit below is what ends the
        // wait then.
        double until = engine_.time() + s;
        // Bounded: with time scale 0 game time stands still, so waits count frames of real time.
        int maxFrames = static_cast<int>(s / frameSeconds_) + 2;
        // With 0.5-second frames, "wait 2s" gets at most 4 + 2 frames and at normal speed ends
        // after 4. The small addend keeps a rounding error in the summed time from costing another
        // frame. Running out of frames is not a failure.
        for (int i = 0; i < maxFrames && engine_.time() + 1e-6 < until; ++i) runFrames(1, frameSeconds_);
        return true;
    }
    int n;
    if (!toInt(arg, n) || n < 0) return fail(c, "bad number of frames");
    runFrames(n, frameSeconds_);
    return true;
}

// Runs frames of the given length instead of the runner's own: "frame 0.5 3" is three frames of
// half a second. A length of 0 is allowed, but the count has to be at least 1.
bool ScenarioRunner::doFrame(const ScenarioCommand& c) {
    float seconds;
    int n = 1;
    if (!toFloat(c.words[1], seconds) || seconds < 0) return fail(c, "bad frame time");
    if (c.words.size() > 2 && (!toInt(c.words[2], n) || n < 1)) return fail(c, "bad number of frames");
    runFrames(n, seconds);
    return true;
}

bool ScenarioRunner::doKey(const ScenarioCommand& c) {
    const auto& w = c.words;
    int code;
    std::string keyWords = w[1];
    for (size_t i = 2; i < w.size(); ++i) keyWords += " " + w[i];
    // The whole name first: "left shift" is not the key "left".
    auto named = cm::keyCodeOf(keyWords);
    // After the full name, the first word alone is tried, and last the word as a numeric key code.
    if (!named) named = cm::keyCodeOf(w[1]);
    if (named) code = *named;
    else if (!toInt(w[1], code)) return fail(c, "unknown key \"" + keyWords + "\"");
    // Keys go through the key hook and not straight to the engine's input, so an owner that
    // replaces the hook sees them too.
    if (w[0] == "press") key(code, true);
    else if (w[0] == "release") key(code, false);
    else {
        // The key is held for exactly one frame; the release comes after it and is there for the
        // next frame to see.
        key(code, true);
        runFrames(1, frameSeconds_);
        key(code, false);
    }
    return true;
}

bool ScenarioRunner::doAxis(const ScenarioCommand& c) {
    const auto& w = c.words;
    // The runner does not take an override back by itself; a script ends it with "axis NAME
    // clear".
    if (w[2] == "clear") {
        engine_.input.clearOverride(w[1]);
        return true;
    }
    float v;
    if (!toFloat(w[2], v)) return fail(c, "bad axis value");
    engine_.input.overrideAxis(w[1], v);
    return true;
}

bool ScenarioRunner::doStick(const ScenarioCommand& c) {
    int index;
    float v;
    // The range is tested here so that a wrong number fails in the script and is not passed on to
    // the input.
    if (!toInt(c.words[1], index) || index < 0 || index >= cm::analogue::Count)
        return fail(c, "analogue axes are 0 to 5 (a gamepad) and 6, 7 (the on-screen stick)");
    if (!toFloat(c.words[2], v)) return fail(c, "bad axis value");
    engine_.input.setJoystickAxis(index, v);
    return true;
}

bool ScenarioRunner::doMouse(const ScenarioCommand& c) {
    const auto& w = c.words;
    if (w[1] == "move") {
        float dx, dy;
        // The word count is checked here, since the command table asks for only two words, which
        // is enough for down and up.
        if (w.size() < 4 || !toFloat(w[2], dx) || !toFloat(w[3], dy)) return fail(c, "mouse move DX DY");
        engine_.input.addMouseDelta(dx, dy);
        return true;
    }
    if (w[1] == "down" || w[1] == "up") {
        engine_.input.setPointerButton(w[1] == "down");
        return true;
    }
    return fail(c, "mouse move DX DY, mouse down or mouse up");
}

bool ScenarioRunner::doPointer(const ScenarioCommand& c) {
    const auto& w = c.words;
    bool isClick = w[0] == "click";
    if (!isClick && w[1] != "down" && w[1] != "up") return fail(c, "pointer down PATH or pointer up PATH");
    // The path is the second word of click but the third of pointer.
    const std::string& path = isClick ? w[1] : w[2];
    cm::SceneObject* o = object(c, path);
    if (!o) return false;
    bool down = isClick || w[1] == "down";
    // Letting go of a control that went away with its own press is what a player does too.
    if (down && !o->activeInHierarchy()) return fail(c, "control \"" + path + "\" is not active");
    if (down) engine_.queuePointerPress(*o);
    else engine_.queuePointerRelease(*o);
    // The path is kept and not the object, which may be gone by the time runFrames sends the
    // release.
    if (isClick) pendingReleases_.push_back(path);
    return true;
}

// Calls an operation on the first component of the named type; unlike a field path, the type takes
// no [n]. The optional argument is a single word.
bool ScenarioRunner::doCall(const ScenarioCommand& c) {
    const auto& w = c.words;
    cm::SceneObject* o = object(c, w[1]);
    if (!o) return false;
    size_t dot = w[2].find('.');
    if (dot == std::string::npos) return fail(c, "name the operation as Type.operation");
    std::string type = w[2].substr(0, dot), op = w[2].substr(dot + 1);
    cm::Value arg = w.size() > 3 ? (c.quoted[3] ? cm::Value(w[3]) : parseValue(w[3])) : cm::Value{};
    // A bare word that is no number or fixed word is tried as a remembered name, then as an
    // object's path, and otherwise stays text. Quotes keep it text in any case.
    if (w.size() > 3 && arg.is<std::string>() && !c.quoted[3]) {
        if (auto it = variables_.find(w[3]); it != variables_.end()) arg = it->second;
        else if (auto* target = engine_.find(w[3])) arg = target;
    }
    for (const auto& comp : o->components()) {
        if (engine_.types.nameOf(*comp) != type) continue;
        std::string err;
        if (!engine_.callOperation(*comp, op, arg, &err)) return fail(c, err);
        return true;
    }
    return fail(c, "no " + type + " on " + w[1]);
}

bool ScenarioRunner::doMove(const ScenarioCommand& c) {
    const auto& w = c.words;
    cm::SceneObject* o = object(c, w[1]);
    if (!o) return false;
    float x, y, z;
    // All three numbers are read before anything is set, so a bad line leaves the object where it
    // was.
    if (!toFloat(w[2], x) || !toFloat(w[3], y) || !toFloat(w[4], z)) return fail(c, "bad coordinates");
    if (w[0] == "move") o->transform().setPosition({x, y, z});
    else o->transform().setEulerAngles({x, y, z});
    return true;
}

bool ScenarioRunner::doActive(const ScenarioCommand& c) {
    cm::SceneObject* o = object(c, c.words[1]);
    if (!o) return false;
    // Anything but the word true switches the object off.
    o->setActive(c.words[2] == "true");
    return true;
}

bool ScenarioRunner::readSetting(const ScenarioCommand& c, size_t i, cm::ValueKind kind, const cm::FieldInfo* field,
                                 const cm::Value& current, cm::Value& out, std::string& error) {
    // Turns the words from i to the end of the line into a value of the given kind, or sets error.
    // Leftover words are an error, so a typing slip is not lost without a word. field narrows
    // which components fit, and current lends its alpha to a colour given as three numbers.
    const auto& w = c.words;
    if (i >= w.size()) { error = "give the value"; return false; }
    auto single = [&] {
        if (i + 1 != w.size()) { error = "one word expected after the name"; return false; }
        return true;
    };
    auto variable = [&](size_t k) -> const cm::Value* {
        if (c.quoted[k]) return nullptr;
        auto it = variables_.find(w[k]);
        return it == variables_.end() ? nullptr : &it->second;
    };
    switch (kind) {
        case cm::ValueKind::Bool: {
            if (!single()) return false;
            // A remembered name counts only if it holds a bool; any other falls to the check for
            // the words true and false.
            if (const cm::Value* v = variable(i); v && v->is<bool>()) { out = *v; return true; }
            if (w[i] != "true" && w[i] != "false") { error = "expected true or false"; return false; }
            out = w[i] == "true";
            return true;
        }
        case cm::ValueKind::Int:
        case cm::ValueKind::Float: {
            cm::Value v;
            size_t k = i;
            // The plain number passed as a pattern tells the reader to take one number at a time,
            // so "coins + 5" works with a remembered name.
            if (!readExpression(c, k, cm::Value(0.0f), v, error)) return false;
            if (k != w.size()) { error = "unexpected words after the value"; return false; }
            double d;
            if (!asNumber(v, d)) { error = "expected a number"; return false; }
            if (kind == cm::ValueKind::Float) { out = static_cast<float>(d); return true; }
            // A whole result is enough, whatever kind it was computed in: 6 / 2 gives 3, while 7 /
            // 2 is refused as 3.5. The range is tested before the cast, which is undefined for a
            // number that does not fit.
            if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) {
                error = "expected an integer";
                return false;
            }
            out = static_cast<int>(d);
            return true;
        }
        case cm::ValueKind::String: {
            // A remembered text is used only when it is the one word given. Otherwise the words
            // are joined with single spaces, so a text with wider gaps has to be quoted.
            if (const cm::Value* v = variable(i); v && i + 1 == w.size() && v->is<std::string>()) { out = *v; return true; }
            std::string s = w[i];
            for (size_t k = i + 1; k < w.size(); ++k) s += " " + w[k];
            out = s;
            return true;
        }
        case cm::ValueKind::Vec3:
        case cm::ValueKind::Color: {
            size_t k = i;
            // An empty vector or colour as a pattern makes the reader take several numbers as one
            // value.
            cm::Value like = kind == cm::ValueKind::Vec3 ? cm::Value(cm::Vec3{}) : cm::Value(cm::Color{});
            if (!readExpression(c, k, like, out, error)) return false;
            if (k != w.size()) { error = "unexpected words after the value"; return false; }
            // Three numbers come back as a vector. They become a colour that keeps the present
            // alpha, or takes 1 if there is no present colour.
            if (kind == cm::ValueKind::Color && out.is<cm::Vec3>()) {
                cm::Vec3 v = out.as<cm::Vec3>();
                float a = current.is<cm::Color>() ? current.as<cm::Color>().a : 1.0f;
                out = cm::Color{v.x, v.y, v.z, a};
            }
            if (kind == cm::ValueKind::Vec3 ? !out.is<cm::Vec3>() : !out.is<cm::Color>()) {
                error = kind == cm::ValueKind::Vec3 ? "expected x y z" : "expected r g b [a]";
                return false;
            }
            return true;
        }
        case cm::ValueKind::Object: {
            if (!single()) return false;
            if (w[i] == "none") { out = cm::Value{}; return true; }
            cm::SceneObject* o = engine_.find(w[i]);
            if (!o) { error = "no object at \"" + w[i] + "\""; return false; }
            out = o;
            return true;
        }
        case cm::ValueKind::Component: {
            if (w[i] == "none" && i + 1 == w.size()) { out = cm::Value{}; return true; }
            cm::SceneObject* o = engine_.find(w[i]);
            if (!o) { error = "no object at \"" + w[i] + "\""; return false; }
            // The type name after the path is optional. With or without it, the first component
            // that the field accepts is taken.
            std::string wanted = i + 1 < w.size() ? w[i + 1] : std::string();
            for (const auto& comp : o->components()) {
                if (!wanted.empty() && engine_.types.nameOf(*comp) != wanted) continue;
                if (field && field->accepts && !field->accepts(comp.get())) continue;
                out = comp.get();
                return true;
            }
            error = w[i] + " has no " + (wanted.empty() ? std::string("component that fits") : wanted);
            return false;
        }
        default:
            error = std::string("a ") + cm::kindName(kind) + " is set in the scene file, not from a script";
            return false;
    }
}

bool ScenarioRunner::doSet(const ScenarioCommand& c) {
    const auto& w = c.words;
    std::string error;
    if (w[1] == "field") {
        // set field PATH Type.field VALUE...
        if (w.size() < 5) return fail(c, "set field PATH Type.field VALUE");
        cm::SceneObject* o = object(c, w[2]);
        if (!o) return false;
        FieldRef ref;
        if (std::string e = resolveField(engine_, *o, w[2], w[3], ref); !e.empty()) return fail(c, e);
        Leaf leaf;
        // Read before it is written, to learn the kind that the words must have and the present
        // value. It also refuses paths that lead nowhere, which writeInto relies on.
        if (!readPath(engine_.types, ref, leaf, error)) return fail(c, error);
        cm::Value v;
        if (!readSetting(c, 4, leaf.kind, leaf.field, leaf.value, v, error)) return fail(c, w[3] + ": " + error);
        if (std::string e = writePath(engine_.types, ref, v); !e.empty()) return fail(c, w[3] + ": " + e);
        return true;
    }
    const cm::StaticInfo* s = engine_.types.findStatic(w[1]);
    if (!s) return fail(c, "no shared static \"" + w[1] + "\"");
    cm::Value v;
    // The static's write returns an error for a component it does not take, so the loop offers
    // each component in turn until one is accepted.
    if (s->kind == cm::ValueKind::Component) {
        // A single instance: the first component on the object that the static takes.
        cm::SceneObject* o = w[2] == "none" ? nullptr : object(c, w[2]);
        // object() has recorded the failure already.
        if (w[2] != "none" && !o) return false;
        if (!o) error = s->write(cm::Value{});
        else {
            // Remains the message when the object has no components at all; otherwise the refusal
            // of the last one tried is reported.
            error = "the object has no component that fits";
            for (const auto& comp : o->components())
                if ((error = s->write(cm::Value(comp.get()))).empty()) break;
        }
        return error.empty() || fail(c, error);
    }
    if (!readSetting(c, 2, s->kind, nullptr, s->read(), v, error)) return fail(c, w[1] + ": " + error);
    error = s->write(v);
    return error.empty() || fail(c, error);
}

bool ScenarioRunner::doStore(const ScenarioCommand& c) {
    const auto& w = c.words;
    // Two words can only mean "store clear", since a key needs a value after it.
    if (w.size() == 2) {
        if (w[1] != "clear") return fail(c, "store KEY VALUE, or store clear");
        std::vector<std::string> keys;
        // The keys are copied first, because deleting while walking the stored values would change
        // the map under the loop.
        for (const auto& [k, v] : engine_.preferences.values()) keys.push_back(k);
        for (const auto& k : keys) engine_.preferences.deleteKey(k);
        return true;
    }
    int v;
    if (!toInt(w[2], v)) return fail(c, "stored values are integers");
    if (!engine_.preferences.setInt(w[1], v)) return fail(c, "the key \"" + w[1] + "\" cannot be stored (the save could not read it back)");
    return true;
}

bool ScenarioRunner::doLoad(const ScenarioCommand& c) {
    // Only asks for the scene, as a request from within the game would. A script that needs the
    // new scene waits for it with "wait for scene NAME".
    if (!engine_.requestSceneLoad(c.words[1])) return fail(c, "scene \"" + c.words[1] + "\" is not known");
    return true;
}

bool ScenarioRunner::doStart(const ScenarioCommand& c) {
    if (!engine_.scenes.knows(c.words[1])) return fail(c, "scene \"" + c.words[1] + "\" is not known");
    // Loads before it returns, so the next command already finds the new scene's objects. A file
    // that does not load fails the script with the loader's message.
    if (std::string err = engine_.loadSceneNow(c.words[1]); !err.empty()) return fail(c, err);
    return true;
}

bool ScenarioRunner::doEngineValue(const ScenarioCommand& c) {
    const std::string& what = c.words[0];
    if (what == "quality") {
        int q;
        // The check keeps the preset within 0 and the count less one.
        if (!toInt(c.words[1], q) || q < 0 || q >= cm::qualityPresetCount())
            return fail(c, "quality presets are 0 to " + std::to_string(cm::qualityPresetCount() - 1));
        engine_.qualityLevel = q;
        return true;
    }
    float v;
    if (!toFloat(c.words[1], v) || v < 0) return fail(c, what == "timescale" ? "bad time scale" : "bad volume");
    if (what == "timescale") engine_.setTimeScale(v);
    else engine_.audioVolume = v;
    return true;
}

bool ScenarioRunner::doSeed(const ScenarioCommand& c) {
    uint64_t seed;
    const std::string& s = c.words[1];
    // Read as a full 64-bit number, for which toInt would be too small. A minus sign and trailing
    // characters are refused.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), seed);
    if (ec != std::errc() || p != s.data() + s.size()) return fail(c, "the seed is a whole number");
    engine_.random.seed(seed);
    return true;
}

bool ScenarioRunner::doClock(const ScenarioCommand& c) {
    cm::LocalDateTime t;
    char tail;
    std::string text = c.words[1] + " " + c.words[2];
    // The extra %c catches text behind the seconds: a clean time fills 6 fields, while "10:15:30x"
    // fills 7 and is refused.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &tail) != 6 ||
        t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || t.second < 0 || t.second > 59)
        return fail(c, "clock YYYY-MM-DD HH:MM:SS");
    followRecordedClock(engine_, t);
    return true;
}

bool ScenarioRunner::doAdverts(const ScenarioCommand& c) {
    auto* inter = engine_.services.get<cm::DesktopInterstitialNetwork>();
    auto* video = engine_.services.get<cm::DesktopVideoNetwork>();
    // One network is enough; the commands below skip the one that is not there.
    if (!inter && !video) return fail(c, "no desktop advert networks are installed");
    const std::string& what = c.words[1];
    if (what == "stay" || what == "fail" || what == "fill") {
        // stay: placeholders wait for their close control, as in a window.
        if (inter) (what == "stay" ? inter->options().window : inter->options().failLoads) = what != "fill";
        if (video) (what == "stay" ? video->options.window : video->options.failLoads) = what != "fill";
        return true;
    }
    if (what == "close") {
        // adverts close [interstitial|video]: the placeholder's close control.
        std::string kind = c.words.size() > 2 ? c.words[2] : std::string();
        if (!kind.empty() && kind != "interstitial" && kind != "video") return fail(c, "adverts close interstitial or video");
        bool interShows = inter && inter->interstitialShowing(), videoShows = video && video->videoShowing();
        // With both showing and no kind given, the interstitial closes first and the video stays
        // for another close.
        if (interShows && kind != "video") inter->closeInterstitial();
        else if (videoShows && kind != "interstitial") video->closeVideo();
        else return fail(c, "no " + (kind.empty() ? std::string("advert") : kind) + " is showing");
        return true;
    }
    if (what == "cap") {
        // adverts cap SECONDS: the networks' frequency cap on full-screen adverts (0: none).
        float seconds;
        if (c.words.size() < 3 || !toFloat(c.words[2], seconds) || seconds < 0) return fail(c, "adverts cap SECONDS");
        if (inter) inter->options().fullScreenCapSeconds = seconds;
        if (video) video->options.fullScreenCapSeconds = seconds;
        return true;
    }
    return fail(c, "adverts stay, close, cap, fail or fill");
}

bool ScenarioRunner::doScreenshot(const ScenarioCommand& c) {
    // Without a hook for pictures the command does nothing and succeeds, so one script runs with a
    // window and without.
    if (screenshot) screenshot(c.words[1]);
    return true;
}

bool ScenarioRunner::doLog(const ScenarioCommand& c) {
    // Cut from the line as typed, so spacing and quotes stay as written. Only blanks can stand
    // before the command, so the first "log" is the command word itself.
    engine_.log.info("scenario: " + c.text.substr(c.text.find("log") + 4));
    return true;
}

// ---- reading values ---------------------------------------------------------------------------

bool ScenarioRunner::readOperand(const ScenarioCommand& c, size_t& i, const cm::Value& like, cm::Value& out,
                                 std::string& error) {
    // Reads one value at word i and moves i past the words it used. Quoted words are text, and a
    // remembered name wins over the literal. like gives the shape wanted: with a vector, "1 2 3
    // 0.5" uses three words and leaves 0.5 for the caller as a tolerance.
    const auto& w = c.words;
    if (i >= w.size()) { error = "a value is missing"; return false; }
    if (c.quoted[i]) { out = w[i++]; return true; }
    if (auto it = variables_.find(w[i]); it != variables_.end()) { out = it->second; ++i; return true; }
    bool vector = like.is<cm::Vec3>() || like.is<cm::Color>();
    if (vector && isNumberWord(c, i)) {
        float v[4] = {};
        size_t n = 0;
        // For a colour a fourth number is taken as its alpha, so a tolerance can follow only when
        // all four channels are written.
        size_t want = like.is<cm::Color>() && isNumberWord(c, i + 3) ? 4 : 3;
        while (n < want && isNumberWord(c, i)) toFloat(w[i++], v[n++]);
        if (n < 3) { error = like.is<cm::Vec3>() ? "expected x y z" : "expected r g b [a]"; return false; }
        if (n == 4) out = cm::Color{v[0], v[1], v[2], v[3]};
        else out = cm::Vec3{v[0], v[1], v[2]};
        return true;
    }
    out = parseValue(w[i++]);
    return true;
}

bool ScenarioRunner::readExpression(const ScenarioCommand& c, size_t& i, const cm::Value& like, cm::Value& out,
                                    std::string& error) {
    // Works strictly from left to right, without precedence: 2 + 3 * 4 is 20.
    if (!readOperand(c, i, like, out, error)) return false;
    while (isArithmetic(c, i)) {
        std::string op = c.words[i++];
        cm::Value rhs;
        bool scaling = op == "*" || op == "/";
        // What follows * or / is read as a single number even in a vector expression, so "1 2 3 *
        // 2" doubles the vector instead of asking for three more numbers.
        if (!readOperand(c, i, scaling ? cm::Value(0.0f) : like, rhs, error)) return false;
        if (!combine(out, op, rhs, out, error)) return false;
    }
    return true;
}

// Reads what a command asks about, starting at word i, and leaves i on the first word after it,
// where doExpect looks for the operator. The fixed words are tested before remembered names, so a
// name that equals one of them is reached only through "var NAME".
bool ScenarioRunner::readSubject(const ScenarioCommand& c, size_t& i, Subject& out, std::string& error) {
    const auto& w = c.words;
    auto need = [&](size_t n, const char* form) {
        if (i + n <= w.size()) return true;
        error = std::string("expected: ") + form;
        return false;
    };
    auto findObject = [&](const std::string& path) -> cm::SceneObject* {
        cm::SceneObject* o = engine_.find(path);
        if (!o) error = "no object at \"" + path + "\" in scene '" + engine_.currentScene() + "'";
        return o;
    };
    if (!need(1, "a value to read")) return false;
    // Empty for a quoted word, which then matches none of the forms below.
    const std::string what = c.quoted[i] ? std::string() : w[i];

    // A name with a dot that the registry knows as a static works without the word static in
    // front; other statics need it.
    if (what == "static" || (what.find('.') != std::string::npos && engine_.types.findStatic(what))) {
        size_t at = what == "static" ? i + 1 : i;
        if (at >= w.size()) { error = "name the static"; return false; }
        const cm::StaticInfo* s = engine_.types.findStatic(w[at]);
        if (!s) { error = "no shared static \"" + w[at] + "\""; return false; }
        out.value = s->read();
        out.label = w[at];
        i = at + 1;
        return true;
    }
    if (what == "field") {
        if (!need(3, "field PATH Type.field")) return false;
        cm::SceneObject* o = findObject(w[i + 1]);
        if (!o) return false;
        FieldRef ref;
        if (std::string e = resolveField(engine_, *o, w[i + 1], w[i + 2], ref); !e.empty()) { error = e; return false; }
        Leaf leaf;
        if (!readPath(engine_.types, ref, leaf, error)) return false;
        out.value = leaf.value;
        out.structType = leaf.structType;
        out.label = w[i + 2];
        i += 3;
        return true;
    }
    if (what == "position" || what == "rotation" || what == "velocity") {
        if (!need(2, "position PATH")) return false;
        cm::SceneObject* o = findObject(w[i + 1]);
        if (!o) return false;
        out.label = what + " of " + w[i + 1];
        if (what == "position") out.value = o->transform().position();
        else if (what == "rotation") out.value = o->transform().eulerAngles();
        else {
            // A body's velocity, or a walking character's.
            const cm::Value* found = nullptr;
            cm::Value v;
            // Takes the first component whose registered type has a velocity property, whatever
            // its type.
            for (const auto& comp : o->components()) {
                const cm::TypeInfo* t = engine_.types.find(std::type_index(typeid(*comp)));
                if (const cm::PropertyInfo* p = t ? t->property("velocity") : nullptr) {
                    v = p->read(*comp);
                    found = &v;
                    break;
                }
            }
            if (!found) { error = w[i + 1] + " has nothing with a velocity"; return false; }
            out.value = v;
        }
        i += 2;
        return true;
    }
    if (what == "distance") {
        // distance PATH TARGET: TARGET a remembered position, an object path, or x y z.
        if (!need(3, "distance PATH TARGET")) return false;
        cm::SceneObject* o = findObject(w[i + 1]);
        if (!o) return false;
        size_t k = i + 2;
        cm::Vec3 target;
        // Numbers are tried first, then a remembered name, then an object's path.
        if (isNumberWord(c, k)) {
            cm::Value v;
            if (!readOperand(c, k, cm::Value(cm::Vec3{}), v, error)) return false;
            // The value is a vector for certain: the word is a number, a remembered name never
            // begins with a digit, and readOperand gives three numbers or an error.
            target = v.as<cm::Vec3>();
        } else if (auto it = variables_.find(w[k]); !c.quoted[k] && it != variables_.end()) {
            // A remembered name hides an object with the same path, so a wrong kind is an error
            // here and not a reason to search on.
            if (!it->second.is<cm::Vec3>()) { error = w[k] + " is " + it->second.toString() + ", not a position"; return false; }
            target = it->second.as<cm::Vec3>();
            ++k;
        } else {
            cm::SceneObject* t = findObject(w[k]);
            if (!t) return false;
            target = t->transform().position();
            ++k;
        }
        out.value = cm::distance(o->transform().position(), target);
        out.label = "distance from " + w[i + 1] + " to " + w[i + 2];
        i = k;
        return true;
    }
    if (what == "stored") {
        if (!need(2, "stored KEY")) return false;
        out.value = engine_.preferences.getInt(w[i + 1]);
        out.neverStored = !engine_.preferences.hasKey(w[i + 1]);
        out.label = "stored \"" + w[i + 1] + "\"";
        i += 2;
        return true;
    }
    if (what == "label") {
        if (!need(2, "label PATH")) return false;
        cm::SceneObject* o = findObject(w[i + 1]);
        if (!o) return false;
        auto* l = o->getComponent<cm::TextLabel>();
        if (!l) { error = w[i + 1] + " has no TextLabel"; return false; }
        out.value = l->text;
        out.label = "label " + w[i + 1];
        i += 2;
        return true;
    }
    if (what == "animation") {
        // The state the animation player of the object (or of one below it) plays.
        if (!need(2, "animation PATH")) return false;
        cm::SceneObject* o = findObject(w[i + 1]);
        if (!o) return false;
        auto* player = o->getComponentInChildren<cm::AnimationPlayer>();
        if (!player) { error = w[i + 1] + " has no AnimationPlayer"; return false; }
        out.value = player->currentState();
        out.label = "animation of " + w[i + 1];
        i += 2;
        return true;
    }
    if (what == "active" || what == "exists") {
        if (!need(2, "active PATH")) return false;
        // Looked up without an error on a miss, because for "exists" a missing object is the
        // answer false. For "active" it is an error.
        cm::SceneObject* o = engine_.find(w[i + 1]);
        if (what == "active" && !o) { error = "no object at \"" + w[i + 1] + "\""; return false; }
        out.value = what == "exists" ? o != nullptr : o->activeInHierarchy();
        out.label = w[i + 1] + (what == "exists" ? " exists" : " active");
        i += 2;
        return true;
    }
    if (what == "has") {
        if (!need(3, "has PATH Type")) return false;
        cm::SceneObject* o = findObject(w[i + 1]);
        if (!o) return false;
        bool has = false;
        for (const auto& comp : o->components()) has |= engine_.types.nameOf(*comp) == w[i + 2];
        out.value = has;
        out.label = w[i + 1] + " has " + w[i + 2];
        i += 3;
        return true;
    }
    if (what == "count") {
        // count [active] [tag] NAME: live objects, spawned copies included.
        size_t k = i + 1;
        // "active" and "tag" are modifiers only when another word follows, so "print count tag"
        // counts the objects named tag.
        bool activeOnly = k < w.size() && w[k] == "active" && k + 1 < w.size();
        if (activeOnly) ++k;
        bool byTag = k < w.size() && w[k] == "tag" && k + 1 < w.size();
        if (byTag) ++k;
        if (k >= w.size()) { error = "count [active] [tag] NAME"; return false; }
        int n = 0;
        engine_.forEachObject([&](cm::SceneObject& o) {
            // Objects marked as destroyed may still be met on the walk and must not count.
            if (o.isDestroyed() || (activeOnly && !o.activeInHierarchy())) return;
            if ((byTag ? o.tag : o.name) == w[k]) ++n;
        });
        out.value = n;
        out.label = std::string("count of ") + (activeOnly ? "active " : "") + (byTag ? "tag " : "") + w[k];
        i = k + 1;
        return true;
    }
    if (what == "scene" || what == "volume" || what == "quality" || what == "timescale" || what == "time" ||
        what == "realtime" || what == "frame") {
        if (what == "scene") out.value = engine_.currentScene();
        else if (what == "volume") out.value = engine_.audioVolume;
        else if (what == "quality") out.value = engine_.qualityLevel;
        else if (what == "timescale") out.value = engine_.timeScale();
        else if (what == "time") out.value = static_cast<float>(engine_.time());
        else if (what == "realtime") out.value = static_cast<float>(engine_.realTime());
        else out.value = static_cast<int>(engine_.frameCount());
        out.label = what;
        i += 1;
        return true;
    }
    if (what == "adverts") {
        // Adverts of the desktop stand-ins: shown interstitials or videos, failed loads, the banner.
        if (!need(2, "adverts interstitial|video|failed|banner")) return false;
        const std::string& kind = w[i + 1];
        if (kind == "interstitial" || kind == "banner") {
            auto* n = engine_.services.get<cm::DesktopInterstitialNetwork>();
            if (!n) { error = "no desktop interstitial network is installed"; return false; }
            if (kind == "banner") out.value = n->bannerVisible();
            else out.value = n->interstitialsShown();
        } else if (kind == "video") {
            auto* n = engine_.services.get<cm::DesktopVideoNetwork>();
            if (!n) { error = "no desktop video network is installed"; return false; }
            out.value = n->videosShown();
        } else if (kind == "failed") {
            out.value = failedAdvertLoads(engine_);
        } else {
            error = "adverts are \"interstitial\", \"video\", \"failed\" or \"banner\"";
            return false;
        }
        out.label = kind == "failed" ? "failed advert loads" : kind == "banner" ? "advert banner shown" : kind + " adverts shown";
        i += 2;
        return true;
    }
    if (what == "axis" || what == "key") {
        // axis NAME: a named axis as the game reads it; key NAME: whether a key is held.
        if (!need(2, "axis NAME or key NAME")) return false;
        if (what == "axis") {
            // Without this check a misspelt axis could pass for one at rest.
            if (!engine_.input.hasAxis(w[i + 1])) { error = "no axis \"" + w[i + 1] + "\""; return false; }
            out.value = engine_.input.axis(w[i + 1]);
        } else {
            // One word only, so a key of two words has to be quoted here, unlike in press.
            auto code = cm::keyCodeOf(w[i + 1]);
            if (!code) { error = "unknown key \"" + w[i + 1] + "\""; return false; }
            out.value = engine_.input.key(*code);
        }
        out.label = what + " " + w[i + 1];
        i += 2;
        return true;
    }
    if (what == "logcount") {
        if (!need(2, "logcount \"TEXT\"")) return false;
        out.value = engine_.log.count(w[i + 1]);
        out.label = "count of \"" + w[i + 1] + "\"";
        i += 2;
        return true;
    }
    if (what == "var" || (!c.quoted[i] && variables_.count(w[i]))) {
        size_t at = what == "var" ? i + 1 : i;
        if (at >= w.size() || !variables_.count(w[at])) {
            error = "nothing remembered as \"" + (at < w.size() ? w[at] : std::string()) + "\"";
            return false;
        }
        out.value = variables_.at(w[at]);
        out.label = w[at];
        i = at + 1;
        return true;
    }
    error = "unknown value \"" + w[i] + "\"";
    return false;
}

// Keeps a copy of the value as it is now: after "remember home position Player", the player may
// walk off and "distance Player home" still measures from the old place. Using a name again
// replaces its value.
bool ScenarioRunner::doRemember(const ScenarioCommand& c) {
    const std::string& name = c.words[1];
    // "var" is reserved because readSubject takes it as the sign that a remembered name follows.
    if (!isName(name) || c.quoted[1] || name == "var" || scenarioCommandNames().count(name))
        return fail(c, "\"" + name + "\" cannot be a name (letters, digits and _, not a command)");
    size_t i = 2;
    Subject s;
    std::string error;
    if (!readSubject(c, i, s, error)) return fail(c, error);
    if (i != c.words.size()) return fail(c, "unexpected words after the value");
    variables_[name] = s.value;
    return true;
}

bool ScenarioRunner::doPrint(const ScenarioCommand& c) {
    // Never fails: a value that cannot be read is printed as the reason.
    size_t i = 1;
    Subject s;
    std::string error, line;
    if (!readSubject(c, i, s, error)) line = "print: " + c.text.substr(c.text.find("print") + 6) + ": " + error;
    else line = "print: " + s.label + " = " + describe(s.value, s.structType);
    // Goes to the log even when the printer hook has been emptied.
    engine_.log.info(line);
    if (printer) printer(line);
    return true;
}

// ---- expectations -----------------------------------------------------------------------------

bool ScenarioRunner::expectLegacy(const ScenarioCommand& c, bool& handled) {
    const auto& w = c.words;
    const std::string& what = w[1];
    handled = true;
    if (what == "active" || what == "exists") {
        if (w.size() < 4) return fail(c, "expect " + what + " PATH true|false");
        cm::SceneObject* o = engine_.find(w[2]);
        bool actual = what == "exists" ? (o != nullptr) : (o && o->activeInHierarchy());
        // A missing object fails "active" even when false is expected; only "exists" takes it as
        // false.
        if (what == "active" && !o) return fail(c, "no object at \"" + w[2] + "\"");
        if ((w[3] == "true") != actual) return fail(c, w[2] + (what == "exists" ? " exists: " : " active: ") + (actual ? "true" : "false"));
        return true;
    }
    if (what == "position") {
        if (w.size() < 6) return fail(c, "expect position PATH x y z [tolerance]");
        cm::SceneObject* o = object(c, w[2]);
        if (!o) return false;
        float x, y, z, tol = 0.01f;
        if (!toFloat(w[3], x) || !toFloat(w[4], y) || !toFloat(w[5], z)) return fail(c, "bad coordinates");
        if (w.size() > 6 && !toFloat(w[6], tol)) return fail(c, "bad tolerance");
        cm::Vec3 p = o->transform().position();
        // The tolerance is the straight distance between the points and not a limit for each axis.
        if (cm::distance(p, {x, y, z}) > tol) return fail(c, "position is " + cm::Value(p).toString());
        return true;
    }
    if (what == "rotation") {
        if (w.size() < 6) return fail(c, "expect rotation PATH x y z [tolerance in degrees]");
        cm::SceneObject* o = object(c, w[2]);
        if (!o) return false;
        float x, y, z, tol = 0.5f;
        if (!toFloat(w[3], x) || !toFloat(w[4], y) || !toFloat(w[5], z)) return fail(c, "bad angles");
        if (w.size() > 6 && !toFloat(w[6], tol)) return fail(c, "bad tolerance");
        cm::Vec3 e = o->transform().eulerAngles();
        // Each axis is tested by itself, so all three may be off by the tolerance at once.
        if (std::fabs(cm::deltaAngle(e.x, x)) > tol || std::fabs(cm::deltaAngle(e.y, y)) > tol ||
            std::fabs(cm::deltaAngle(e.z, z)) > tol)
            return fail(c, "rotation is " + cm::Value(e).toString());
        return true;
    }
    if (what == "label") {
        if (w.size() < 4) return fail(c, "expect label PATH \"text\"");
        cm::SceneObject* o = object(c, w[2]);
        if (!o) return false;
        auto* l = o->getComponent<cm::TextLabel>();
        if (!l) return fail(c, w[2] + " has no TextLabel");
        // The whole text has to match; there is no tolerance and no search within it.
        if (l->text != w[3]) return fail(c, "label reads \"" + l->text + "\"");
        return true;
    }
    if (what == "animation") {
        if (w.size() < 4) return fail(c, "expect animation PATH STATE");
        cm::SceneObject* o = object(c, w[2]);
        if (!o) return false;
        auto* player = o->getComponentInChildren<cm::AnimationPlayer>();
        if (!player) return fail(c, w[2] + " has no AnimationPlayer");
        if (player->currentState() != w[3]) return fail(c, "animation plays \"" + player->currentState() + "\"");
        return true;
    }
    if (what == "log" || what == "nolog") {
        if (w.size() < 3) return fail(c, "give the log line");
        // Asks the log as a whole, while "wait for log" takes only lines that came after it began.
        bool has = engine_.log.contains(w[2]);
        if (what == "log" && !has) return fail(c, "no log line \"" + w[2] + "\"");
        if (what == "nolog" && has) return fail(c, "log has the line \"" + w[2] + "\"");
        return true;
    }
    if (what == "scene") {
        if (engine_.currentScene() != w[2]) return fail(c, "scene is '" + engine_.currentScene() + "'");
        return true;
    }
    handled = false;
    return true;
}

bool ScenarioRunner::doExpect(const ScenarioCommand& c) {
    const auto& w = c.words;
    // Counted before the check, so the number includes an expectation that fails.
    ++checked_;
    const std::string& what = w[1];
    // The forms without a comparison: `expect active PATH true`, `expect position PATH x y z`, ...
    bool legacy = what == "log" || what == "nolog" ||
                  ((what == "active" || what == "exists" || what == "label" || what == "animation") && !isComparison(c, 3)) ||
                  ((what == "position" || what == "rotation") && w.size() >= 6 && !isComparison(c, 3)) ||
                  (what == "scene" && w.size() == 3);
    // The third word after the subject decides: "expect active Door true" is the short form, and
    // "expect active Door == true" goes on to the general one below.
    if (legacy) {
        bool handled;
        bool ok = expectLegacy(c, handled);
        if (handled) return ok;
    }
    size_t i = 1;
    Subject s;
    std::string error;
    if (!readSubject(c, i, s, error)) return fail(c, error);
    if (!isComparison(c, i)) return fail(c, "expected: " + s.label + " OP VALUE, with OP one of == != < <= > >= ~=");
    std::string op = w[i++];
    size_t valueStart = i;
    cm::Value expected;
    // The value read from the game is the pattern for the expected one, so a position asks for
    // three numbers and a plain number for one.
    if (!readExpression(c, i, s.value, expected, error)) return fail(c, error);
    std::string expectedText;
    // Rebuilt from the words used, for the message and for comparing text; the tolerance is not
    // part of it.
    for (size_t k = valueStart; k < i; ++k) expectedText += (k > valueStart ? " " : "") + w[k];
    float tolerance = 0.01f;
    if (i < w.size()) {
        // One word left over is the tolerance. It is accepted after any operator but has an effect
        // with ~= only.
        if (!toFloat(w[i], tolerance) || tolerance < 0) return fail(c, "bad tolerance");
        ++i;
    }
    if (i < w.size()) return fail(c, "unexpected words after the value");
    // A key that was never written may be compared with the word 0 alone. Anything else, such as
    // "expect stored coins == 5", fails by naming the missing key and not with a plain mismatch.
    if (s.neverStored && expectedText != "0") return fail(c, "key \"" + w[2] + "\" was never stored");
    bool ok;
    if (!compareValues(s.value, op, expected, expectedText, tolerance, ok, error)) return fail(c, s.label + ": " + error);
    if (!ok) {
        // A value worked out from remembered names or arithmetic is shown as it came out.
        std::string shown = expectedText;
        bool computed = false;
        for (size_t k = valueStart; k < i; ++k)
            computed |= !c.quoted[k] && (variables_.count(w[k]) || isArithmetic(c, k));
        // For a failed "== start + 5" the message shows those words and then the result in
        // brackets, which the script's own text does not tell.
        if (computed) shown += " (" + expected.toString() + ")";
        return fail(c, s.label + " is " + describe(s.value, s.structType) + ", expected " + op + " " + shown);
    }
    return true;
}

}  // namespace game
