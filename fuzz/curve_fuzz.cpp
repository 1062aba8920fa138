// Any bytes as a response curve (the "keys" lists of settings profiles): either the curve loads
// and evaluates anywhere, at and between its keys, outside them and at non-finite inputs,
// holding the end keys' values outside its range; or it is refused with a message naming the
// file and the field.
#include <cmath>
#include <limits>

#include "fuzz/fuzz_support.h"

namespace {

struct CurveHolder : cm::Asset {
    cm::ResponseCurve curve;
    static void registerType(cm::TypeRegistration<CurveHolder>& t) { t.field("curve", &CurveHolder::curve); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = R"({"type": "FuzzCurve", "fields": {"curve": )";
    text.append(reinterpret_cast<const char*>(data), size);
    text += "\n}}";
    std::string path = fuzz::writeScratch("curve.json", text);
    fuzz::GameEngine g;
    g.engine.types.add<CurveHolder>("FuzzCurve");
    std::string error;
    auto asset = g.loader->loadAsset(path, error);
    if (!asset) {
        if (error.find("curve.json") == std::string::npos) fuzz::failure("a refusal that does not name the file", error);
        return 0;
    }
    const auto& curve = static_cast<CurveHolder&>(*asset).curve;
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> xs = {0, -inf, inf, std::numeric_limits<float>::quiet_NaN(), -1e30f, 1e30f};
    for (size_t i = 0; i < curve.keys.size(); ++i) {
        xs.push_back(curve.keys[i].time);
        if (i + 1 < curve.keys.size()) xs.push_back(0.5f * (curve.keys[i].time + curve.keys[i + 1].time));
    }
    for (float x : xs) (void)curve.evaluate(x);
    if (!curve.keys.empty()) {
        const auto& first = curve.keys.front();
        const auto& last = curve.keys.back();
        float before = curve.evaluate(first.time - 1), after = curve.evaluate(last.time + 1);
        if (std::isfinite(first.time - 1) && first.time - 1 < first.time && !(before == first.value))
            fuzz::failure("before the first key the curve does not hold its value", path);
        if (std::isfinite(last.time + 1) && last.time + 1 > last.time && !(after == last.value))
            fuzz::failure("after the last key the curve does not hold its value", path);
    }
    return 0;
}
