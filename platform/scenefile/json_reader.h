#pragma once
// Reading one content file's JSON (comments allowed) with errors that say where: the line and
// column, and the object (by its "name") and the field the parser was in. A number beyond the
// range of a double, nesting deeper than a limit and plain syntax errors are all reported this
// way instead of escaping as exceptions.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"   // shownName

namespace cm {

// Parses `text` into `out`. Returns an error text (without the file's name), empty on success:
//   "bad JSON: parse error at line 3, column 9: syntax error ..."
//   "object 'Player': field 'position': number out of range (1e400) at line 4, column 30"
//   "nesting deeper than 200 levels at line 1, column 201"
std::string readJsonDocument(std::string_view text, int maxDepth, nlohmann::json& out);

}  // namespace cm
