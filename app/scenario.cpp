#include "app/scenario.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "platform/input/input.h"
#include "platform/services/adverts.h"
#include "platform/ui/ui.h"

namespace game {

namespace {

const std::set<std::string> kCommands = {"wait", "press", "release", "tap", "axis", "click", "pointer", "call",
                                         "move", "rotate", "active", "set", "store", "load", "timescale",
                                         "screenshot", "log", "expect"};

bool splitWords(const std::string& line, std::vector<std::string>& out, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') { ++i; continue; }
        if (line[i] == '#') break;
        if (line[i] == '"') {
            std::string w;
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                w += line[i++];
            }
            if (i >= line.size()) { error = "unterminated quote"; return false; }
            ++i;
            out.push_back(w);
            continue;
        }
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        out.push_back(line.substr(i, j - i));
        i = j;
    }
    return true;
}

bool toFloat(const std::string& s, float& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // Out of float range would turn into infinity on the way to a position or a time.
    if (end != s.c_str() + s.size() || !std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
}

bool toInt(const std::string& s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// A script word as a value: true/false, an integer, a number, or text.
cm::Value parseValue(const std::string& s) {
    if (s == "true") return true;
    if (s == "false") return false;
    if (s == "none") return cm::Value{};
    int i;
    if (toInt(s, i)) return i;
    float f;
    if (toFloat(s, f)) return f;
    return s;
}

bool asNumber(const cm::Value& v, double& out) {
    if (v.is<int>()) { out = v.as<int>(); return true; }
    if (v.is<float>()) { out = v.as<float>(); return true; }
    if (v.is<bool>()) { out = v.as<bool>() ? 1 : 0; return true; }
    return false;
}

std::string plain(const cm::Value& v) {
    if (v.is<std::string>()) return v.as<std::string>();
    return v.toString();
}

bool compare(const cm::Value& actual, const std::string& op, const std::string& expectedWord, float tolerance) {
    cm::Value expected = parseValue(expectedWord);
    double a, e;
    if (asNumber(actual, a) && asNumber(expected, e) && !(actual.is<bool>() != expected.is<bool>() && op == "==")) {
        if (op == "==") return a == e;
        if (op == "!=") return a != e;
        if (op == "<") return a < e;
        if (op == "<=") return a <= e;
        if (op == ">") return a > e;
        if (op == ">=") return a >= e;
        if (op == "~=") return std::fabs(a - e) <= tolerance;
        return false;
    }
    std::string as = plain(actual);
    if (actual.is<cm::SceneObject*>() || actual.is<cm::Component*>() || actual.is<std::monostate>())
        as = actual.toString();
    if (op == "==") return as == expectedWord;
    if (op == "!=") return as != expectedWord;
    return false;
}

}  // namespace

bool parseScenario(const std::string& name, const std::string& text, ScenarioScript& out, std::string& error) {
    out.name = name;
    out.commands.clear();
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        ScenarioCommand c;
        c.line = lineNo;
        c.text = line;
        std::string err;
        if (!splitWords(line, c.words, err)) {
            error = name + ":" + std::to_string(lineNo) + ": " + err;
            return false;
        }
        if (c.words.empty()) continue;
        if (!kCommands.count(c.words[0])) {
            error = name + ":" + std::to_string(lineNo) + ": unknown command \"" + c.words[0] + "\"";
            return false;
        }
        if (c.words.size() < 2 && c.words[0] != "wait") {
            error = name + ":" + std::to_string(lineNo) + ": \"" + c.words[0] + "\" needs more words";
            return false;
        }
        out.commands.push_back(std::move(c));
    }
    return true;
}

ScenarioRunner::ScenarioRunner(cm::Engine& engine, ScenarioScript script, float frameSeconds)
    : engine_(engine), script_(std::move(script)), frameSeconds_(frameSeconds) {
    frame = [this] { engine_.runFrame(frameSeconds_); };
}

bool ScenarioRunner::runAll() {
    while (step()) {}
    return !failed();
}

bool ScenarioRunner::step() {
    if (failed() || next_ >= script_.commands.size()) return false;
    const ScenarioCommand& c = script_.commands[next_++];
    if (!execute(c)) return false;
    return next_ < script_.commands.size();
}

bool ScenarioRunner::fail(const ScenarioCommand& c, const std::string& why) {
    failure_ = script_.name + ":" + std::to_string(c.line) + ": " + c.text + "\n  " + why;
    return false;
}

cm::SceneObject* ScenarioRunner::object(const ScenarioCommand& c, const std::string& path) {
    cm::SceneObject* o = engine_.find(path);
    if (!o) fail(c, "no object at \"" + path + "\" in scene '" + engine_.currentScene() + "'");
    return o;
}

void ScenarioRunner::runFrames(int n) {
    for (int i = 0; i < n; ++i) {
        frame();
        for (const auto& p : pendingReleases_)
            if (auto* o = engine_.find(p)) engine_.queuePointerRelease(*o);
        pendingReleases_.clear();
    }
}

bool ScenarioRunner::execute(const ScenarioCommand& c) {
    const auto& w = c.words;
    const std::string& cmd = w[0];
    auto need = [&](size_t n) { return w.size() >= n || fail(c, "needs " + std::to_string(n - 1) + " words after the command"); };

    if (cmd == "wait") {
        std::string arg = w.size() > 1 ? w[1] : "1";
        if (!arg.empty() && arg.back() == 's') {
            float s;
            if (!toFloat(arg.substr(0, arg.size() - 1), s) || s < 0) return fail(c, "bad number of seconds");
            double until = engine_.time() + s;
            // Bounded: with time scale 0 game time stands still, so waits count frames of real time.
            int maxFrames = static_cast<int>(s / frameSeconds_) + 2;
            for (int i = 0; i < maxFrames && engine_.time() + 1e-6 < until; ++i) runFrames(1);
            if (engine_.timeScale() == 0) runFrames(0);
            return true;
        }
        int n;
        if (!toInt(arg, n) || n < 0) return fail(c, "bad number of frames");
        runFrames(n);
        return true;
    }
    if (cmd == "press" || cmd == "release" || cmd == "tap") {
        int code;
        auto named = cm::keyCodeOf(w[1]);
        std::string keyWords = w[1];
        for (size_t i = 2; i < w.size(); ++i) keyWords += " " + w[i];
        if (!named) named = cm::keyCodeOf(keyWords);
        if (named) code = *named;
        else if (!toInt(w[1], code)) return fail(c, "unknown key \"" + keyWords + "\"");
        if (cmd == "press") engine_.input.pressKey(code);
        else if (cmd == "release") engine_.input.releaseKey(code);
        else {
            engine_.input.pressKey(code);
            runFrames(1);
            engine_.input.releaseKey(code);
        }
        return true;
    }
    if (cmd == "axis") {
        if (!need(3)) return false;
        if (w[2] == "clear") { engine_.input.clearOverride(w[1]); return true; }
        float v;
        if (!toFloat(w[2], v)) return fail(c, "bad axis value");
        engine_.input.overrideAxis(w[1], v);
        return true;
    }
    if (cmd == "click" || cmd == "pointer") {
        std::string path = cmd == "click" ? w[1] : (need(3) ? w[2] : "");
        if (failed()) return false;
        cm::SceneObject* o = object(c, path);
        if (!o) return false;
        if (!o->activeInHierarchy()) return fail(c, "control \"" + path + "\" is not active");
        bool down = cmd == "click" || w[1] == "down";
        if (down) engine_.queuePointerPress(*o);
        else engine_.queuePointerRelease(*o);
        if (cmd == "click") pendingReleases_.push_back(path);
        return true;
    }
    if (cmd == "call") {
        if (!need(3)) return false;
        cm::SceneObject* o = object(c, w[1]);
        if (!o) return false;
        size_t dot = w[2].find('.');
        if (dot == std::string::npos) return fail(c, "name the operation as Type.operation");
        std::string type = w[2].substr(0, dot), op = w[2].substr(dot + 1);
        cm::Value arg = w.size() > 3 ? parseValue(w[3]) : cm::Value{};
        if (w.size() > 3 && arg.is<std::string>()) {
            if (auto* target = engine_.find(w[3])) arg = target;
        }
        for (const auto& comp : o->components()) {
            if (engine_.types.nameOf(*comp) != type) continue;
            std::string err;
            if (!engine_.callOperation(*comp, op, arg, &err)) return fail(c, err);
            return true;
        }
        return fail(c, "no " + type + " on " + w[1]);
    }
    if (cmd == "move" || cmd == "rotate") {
        if (!need(5)) return false;
        cm::SceneObject* o = object(c, w[1]);
        if (!o) return false;
        float x, y, z;
        if (!toFloat(w[2], x) || !toFloat(w[3], y) || !toFloat(w[4], z)) return fail(c, "bad coordinates");
        if (cmd == "move") o->transform().setPosition({x, y, z});
        else o->transform().setEulerAngles({x, y, z});
        return true;
    }
    if (cmd == "active") {
        if (!need(3)) return false;
        cm::SceneObject* o = object(c, w[1]);
        if (!o) return false;
        o->setActive(w[2] == "true");
        return true;
    }
    if (cmd == "set") {
        if (!need(3)) return false;
        const cm::StaticInfo* s = engine_.types.findStatic(w[1]);
        if (!s) return fail(c, "no shared static \"" + w[1] + "\"");
        cm::Value v = parseValue(w[2]);
        if (s->kind == cm::ValueKind::Float && v.is<int>()) v = static_cast<float>(v.as<int>());
        std::string err = s->write(v);
        if (!err.empty()) return fail(c, err);
        return true;
    }
    if (cmd == "store") {
        if (!need(3)) return false;
        int v;
        if (!toInt(w[2], v)) return fail(c, "stored values are integers");
        if (!engine_.preferences.setInt(w[1], v)) return fail(c, "the key \"" + w[1] + "\" cannot be stored (the save could not read it back)");
        return true;
    }
    if (cmd == "load") {
        if (!engine_.requestSceneLoad(w[1])) return fail(c, "scene \"" + w[1] + "\" is not known");
        return true;
    }
    if (cmd == "timescale") {
        float v;
        if (!toFloat(w[1], v)) return fail(c, "bad time scale");
        engine_.setTimeScale(v);
        return true;
    }
    if (cmd == "screenshot") {
        if (screenshot) screenshot(w[1]);
        return true;
    }
    if (cmd == "log") {
        engine_.log.info("scenario: " + c.text.substr(c.text.find("log") + 4));
        return true;
    }
    if (cmd == "expect") return expect(c);
    return fail(c, "unknown command");
}

bool ScenarioRunner::expect(const ScenarioCommand& c) {
    const auto& w = c.words;
    ++checked_;
    const std::string& what = w[1];
    auto opAndValue = [&](size_t at, cm::Value actual, const std::string& subject) {
        if (w.size() < at + 2) return fail(c, "expected: " + subject + " OP VALUE");
        const std::string& op = w[at];
        float tol = 0.01f;
        if (w.size() > at + 2 && !toFloat(w[at + 2], tol)) return fail(c, "bad tolerance");
        if (!compare(actual, op, w[at + 1], tol))
            return fail(c, subject + " is " + actual.toString() + ", expected " + op + " " + w[at + 1]);
        return true;
    };
    if (what == "static") {
        if (w.size() < 3) return fail(c, "name the static");
        const cm::StaticInfo* s = engine_.types.findStatic(w[2]);
        if (!s) return fail(c, "no shared static \"" + w[2] + "\"");
        return opAndValue(3, s->read(), w[2]);
    }
    if (what == "field") {
        if (w.size() < 4) return fail(c, "expect field PATH Type.field OP VALUE");
        cm::SceneObject* o = object(c, w[2]);
        if (!o) return false;
        size_t dot = w[3].find('.');
        if (dot == std::string::npos) return fail(c, "name the field as Type.field");
        std::string type = w[3].substr(0, dot), field = w[3].substr(dot + 1);
        for (const auto& comp : o->components()) {
            if (engine_.types.nameOf(*comp) != type) continue;
            const cm::TypeInfo* t = engine_.types.find(type);
            const cm::FieldInfo* f = t ? t->field(field) : nullptr;
            if (!f && field == "enabled") return opAndValue(4, comp->enabled(), w[3]);   // every component has it
            if (!f) return fail(c, type + " has no field \"" + field + "\"");
            return opAndValue(4, f->read(*comp), w[3]);
        }
        return fail(c, "no " + type + " on " + w[2]);
    }
    if (what == "active" || what == "exists") {
        if (w.size() < 4) return fail(c, "expect " + what + " PATH true|false");
        cm::SceneObject* o = engine_.find(w[2]);
        bool actual = what == "exists" ? (o != nullptr) : (o && o->activeInHierarchy());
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
        if (l->text != w[3]) return fail(c, "label reads \"" + l->text + "\"");
        return true;
    }
    if (what == "stored") {
        if (w.size() < 3) return fail(c, "name the key");
        if (!engine_.preferences.hasKey(w[2]) && w.size() >= 5 && w[4] != "0")
            return fail(c, "key \"" + w[2] + "\" was never stored");
        return opAndValue(3, engine_.preferences.getInt(w[2]), "stored \"" + w[2] + "\"");
    }
    if (what == "log" || what == "nolog") {
        if (w.size() < 3) return fail(c, "give the log line");
        bool has = engine_.log.contains(w[2]);
        if (what == "log" && !has) return fail(c, "no log line \"" + w[2] + "\"");
        if (what == "nolog" && has) return fail(c, "log has the line \"" + w[2] + "\"");
        return true;
    }
    if (what == "logcount") {
        if (w.size() < 3) return fail(c, "give the log line");
        return opAndValue(3, engine_.log.count(w[2]), "count of \"" + w[2] + "\"");
    }
    if (what == "adverts") {
        // Adverts shown by the desktop stand-ins: "interstitial" or "video" (any placement).
        if (w.size() < 3) return fail(c, "expect adverts interstitial|video OP N");
        int shown = 0;
        if (w[2] == "interstitial") {
            auto* n = engine_.services.get<cm::DesktopInterstitialNetwork>();
            if (!n) return fail(c, "no desktop interstitial network is installed");
            shown = n->interstitialsShown();
        } else if (w[2] == "video") {
            auto* n = engine_.services.get<cm::DesktopVideoNetwork>();
            if (!n) return fail(c, "no desktop video network is installed");
            shown = n->videosShown();
        } else {
            return fail(c, "adverts are \"interstitial\" or \"video\"");
        }
        return opAndValue(3, shown, w[2] + " adverts shown");
    }
    if (what == "scene") {
        if (w.size() < 3) return fail(c, "name the scene");
        if (engine_.currentScene() != w[2]) return fail(c, "scene is '" + engine_.currentScene() + "'");
        return true;
    }
    return fail(c, "unknown expectation \"" + what + "\"");
}

}  // namespace game
