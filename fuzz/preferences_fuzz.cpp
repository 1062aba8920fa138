// Any bytes as the preference file: every line that can be read comes back and writing the values
// out gives a file that reads back the same without a word; every line that cannot is named by
// its number; a file that is not a preference file at all is refused with the reason.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/storage/preference_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    cm::PreferenceStore::Parsed parsed = cm::PreferenceStore::parse(text);
    if (!parsed.usable) {
        if (parsed.error.empty()) fuzz::failure("a refusal without its reason", std::string(text.substr(0, 200)));
        return 0;
    }
    for (const auto& p : parsed.problems)
        if (p.rfind("line ", 0) != 0) fuzz::failure("a problem without its line", p);
    if (parsed.problems.empty() && text.find("# end") == std::string_view::npos)
        fuzz::failure("a file without its end marker was read without a word", std::string(text.substr(0, 200)));
    for (const auto& [key, value] : parsed.values)
        if (!cm::PreferenceStore::isStorableKey(key)) fuzz::failure("a key that cannot be stored was read", key);
    std::string again = cm::PreferenceStore::serialize(parsed.values);
    cm::PreferenceStore::Parsed back = cm::PreferenceStore::parse(again);
    if (!back.usable || !back.problems.empty()) fuzz::failure("written values do not read back cleanly", again.substr(0, 200));
    if (back.values != parsed.values) fuzz::failure("written values read back different", again.substr(0, 200));
    return 0;
}
