#pragma once
// PNG files of what the window shows.

#include <cstdint>
#include <string>
#include <vector>

namespace cm {

// Writes RGBA pixels (rows from the top) as an RGB PNG; makes the folder if needed.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error);

}  // namespace cm
