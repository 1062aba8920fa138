// Any bytes as a scenario script: either it parses into commands the runner knows, or it is
// refused with "name:line: why".
#include <set>

#include "app/scenario.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    game::ScenarioScript script;
    std::string error;
    if (!game::parseScenario("fuzzed.scn", text, script, error)) {
        if (error.rfind("fuzzed.scn:", 0) != 0) fuzz::failure("a refusal without the script's name", error);
        size_t colon = error.find(':', 11);
        if (colon == std::string::npos || colon == 11) fuzz::failure("a refusal without its line", error);
        return 0;
    }
    const std::set<std::string>& known = game::scenarioCommandNames();
    int lastLine = 0;
    for (const auto& c : script.commands) {
        if (c.words.empty() || !known.count(c.words[0])) fuzz::failure("an unknown command was accepted", c.text);
        if (c.line <= lastLine) fuzz::failure("commands out of line order", c.text);
        lastLine = c.line;
    }
    return 0;
}
