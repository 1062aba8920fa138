// Any bytes as the preference file: either values come back, and writing them out gives a file
// that reads back the same, or the file is refused with the line that is wrong.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "platform/storage/preference_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto values = cm::PreferenceStore::parse(text, &error);
    if (!values) {
        if (error.rfind("line ", 0) != 0) fuzz::failure("a refusal without its line", error);
        return 0;
    }
    if (text.size() < 6 || text.substr(text.size() - 6) != "# end\n")
        fuzz::failure("a file without its end marker was accepted", std::string(text.substr(0, 200)));
    std::string again = cm::PreferenceStore::serialize(*values);
    std::string error2;
    auto back = cm::PreferenceStore::parse(again, &error2);
    if (!back) fuzz::failure("written values do not read back", error2);
    if (*back != *values) fuzz::failure("written values read back different", again);
    return 0;
}
