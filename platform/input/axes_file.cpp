/*
 * Turns JSON text into axis definitions and installs them in an Input. The file loader reads the
 * bytes and hands them to the text loader, which wraps the JSON step so that the library's
 * exceptions come back as error texts. List entries are checked and collected first, and the Input
 * is touched only once the whole list has passed. An empty string means success at each level.
 */
#include "platform/input/axes_file.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/input/input.h"

namespace cm {

namespace {

using nlohmann::json;

constexpr const char* kStickNames[] = {"left x",       "left y",        "right x", "right y",
                                       "left trigger", "right trigger", "touch x", "touch y"};

// Reads one axis definition; returns an error text (without the location), empty when it fit.
std::string readAxis(const json& j, AxisDefinition& d) {
    if (!j.is_object()) return "expected an object";
    static const char* known[] = {"name", "positive", "negative", "altPositive", "altNegative", "gravity",
                                  "sensitivity", "deadZone", "snap", "invert", "joystickAxis", "mouse"};
    // An unknown key is an error, so a misspelt "gravty" is reported and does not quietly leave
    // the default in place.
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) return "unknown key \"" + it.key() + "\"";
    }
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
        return "\"name\" must be a non-empty string";
    d.name = j["name"].get<std::string>();

    struct KeyField { const char* key; std::string* into; };
    KeyField keys[] = {{"positive", &d.positiveKey}, {"negative", &d.negativeKey},
                       {"altPositive", &d.altPositiveKey}, {"altNegative", &d.altNegativeKey}};
    for (auto& k : keys) {
        if (!j.contains(k.key)) continue;
        if (!j[k.key].is_string()) return std::string("\"") + k.key + "\" must be a key name";
        std::string name = j[k.key].get<std::string>();
        // The check matters because defineAxis turns an unknown name into -1, a key that is never
        // held. An empty string fails here too, so a stored key name is never empty.
        if (!keyCodeOf(name)) return std::string("\"") + k.key + "\": unknown key \"" + name + "\"";
        *k.into = name;
    }

    struct NumberField { const char* key; float* into; };
    NumberField numbers[] = {{"gravity", &d.gravity}, {"sensitivity", &d.sensitivity}, {"deadZone", &d.deadZone}};
    // Absent keys keep the defaults of AxisDefinition. The lower bound matters to moveToward,
    // where a negative step would carry the value away from its target.
    for (auto& n : numbers) {
        if (!j.contains(n.key)) continue;
        // Checked as a double: a number beyond the float range must not become infinity.
        if (!j[n.key].is_number() || !(j[n.key].get<double>() >= 0) || j[n.key].get<double>() > 1e6)
            return std::string("\"") + n.key + "\" must be a number from 0 to 1000000";
        *n.into = static_cast<float>(j[n.key].get<double>());
    }
    for (auto [key, into] : {std::pair{"snap", &d.snap}, std::pair{"invert", &d.invert}}) {
        if (!j.contains(key)) continue;
        if (!j[key].is_boolean()) return std::string("\"") + key + "\" must be true or false";
        *into = j[key].get<bool>();
    }

    if (j.contains("joystickAxis") && j.contains("mouse")) return "an axis reads a stick or the mouse, not both";
    if (j.contains("joystickAxis")) {
        const json& a = j["joystickAxis"];
        int index = -1;
        const int64_t last = analogue::Count - 1;
        // The range is tested in 64 bits before narrowing to int; otherwise 4294967296 could wrap
        // to 0 and pass as "left x".
        if (a.is_number_integer()) index = a.get<int64_t>() >= 0 && a.get<int64_t>() <= last ? static_cast<int>(a.get<int64_t>()) : -1;
        else if (a.is_string())
            for (int i = 0; i < analogue::Count; ++i)
                if (a.get<std::string>() == kStickNames[i]) index = i;
        if (index < 0 || index > last)
            return "\"joystickAxis\" must be 0..7 or a stick name such as \"left x\" (\"touch x\" and \"touch y\" are the on-screen stick)";
        d.analogueAxis = index;
    }
    if (j.contains("mouse")) {
        const json& m = j["mouse"];
        // Mouse sources share the field with the channels as negative values, which leaves -1 to
        // mean no analogue source.
        if (m == "x") d.analogueAxis = -2;
        else if (m == "y") d.analogueAxis = -3;
        else return "\"mouse\" must be \"x\" or \"y\"";
    }
    if (d.analogueAxis == -1 && d.positiveKey.empty() && d.negativeKey.empty() && d.altPositiveKey.empty() &&
        d.altNegativeKey.empty())
        return "has neither keys nor a stick or mouse source";
    return {};
}

}  // namespace

namespace {

std::string loadAxesJson(const std::string& text, const std::string& source, Input& input) {
    json root;
    try {
        // The arguments mean no callback, exceptions on, and comments in the text ignored.
        root = json::parse(text, nullptr, true, true);
    } catch (const json::parse_error& e) {
        return source + ": not valid JSON: " + e.what();
    }
    if (!root.is_object() || !root.contains("axes") || !root["axes"].is_array())
        return source + ": expected an object with an \"axes\" list";
    std::vector<AxisDefinition> defs;
    const json& axes = root["axes"];
    for (size_t i = 0; i < axes.size(); ++i) {
        AxisDefinition d;
        std::string err = readAxis(axes[i], d);
        if (!err.empty()) {
            std::string which = axes[i].is_object() && axes[i].contains("name") && axes[i]["name"].is_string()
                                    ? " (\"" + axes[i]["name"].get<std::string>() + "\")"
                                    : "";
            return source + ": axes[" + std::to_string(i) + "]" + which + ": " + err;
        }
        defs.push_back(std::move(d));
    }
    // Clearing also drops the smoothed values, so the new axes start at 0; overrides are kept by
    // name and stay in force.
    input.clearAxes();
    for (const auto& d : defs) input.defineAxis(d);
    return {};
}

}  // namespace

std::string loadAxesText(const std::string& text, const std::string& source, Input& input) {
    try {
        return loadAxesJson(text, source, input);
    } catch (const json::exception& e) {   // a number out of range, a value of an unexpected kind
        return source + ": not valid JSON: " + e.what();
    }
}

std::string loadAxesFile(const std::string& path, Input& input) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return path + ": cannot open the input axes file";
    // An empty file yields empty text, which the parser rejects as invalid JSON.
    std::stringstream ss;
    ss << in.rdbuf();
    return loadAxesText(ss.str(), path, input);
}

}  // namespace cm
