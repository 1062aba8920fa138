// Any bytes as the input axes file: either the axes are replaced and every one of them reads a
// finite value through a frame of input, or the file is refused with a message naming it, and
// the axes stay as they were.
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "platform/input/axes_file.h"
#include "platform/input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    cm::Input input;
    input.defineDefaultAxes();
    size_t before = input.axisDefinitions().size();
    std::string error = cm::loadAxesText(text, "axes.json", input);
    if (!error.empty()) {
        if (error.find("axes.json") == std::string::npos) fuzz::failure("a refusal that does not name the file", error);
        if (input.axisDefinitions().size() != before) fuzz::failure("a refused file changed the axes", error);
        return 0;
    }
    input.pressKey(*cm::keyCodeOf("d"));
    input.setJoystickAxis(0, 0.7f);
    input.addMouseDelta(3, -2);
    input.beginFrame(1.0f / 60.0f);
    for (const auto& a : input.axisDefinitions())
        if (!std::isfinite(input.axis(a.name))) fuzz::failure("an axis reads a non-finite value", a.name);
    return 0;
}
