// The parts of the set still to come; each returns true and writes nothing yet.

#include "tools/modelgen/models.h"

namespace gen {

bool writeProps(const std::string&, Written&, std::string&) { return true; }
bool writeBuildings(const std::string&, Written&, std::string&) { return true; }
bool writeTextures(const std::string&, Written&, std::string&) { return true; }

}  // namespace gen
