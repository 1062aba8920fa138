#pragma once
// The game's model set: each function builds one model (or one family) and writes it under
// `dir` (content/models), returning false with `error` on a write failure.

#include <string>
#include <vector>

namespace gen {

struct Written {
    std::vector<std::string> files;   // content paths, for the summary
};

bool writeHumanoids(const std::string& dir, Written& out, std::string& error);
bool writeCars(const std::string& dir, Written& out, std::string& error);
bool writeVehicles(const std::string& dir, Written& out, std::string& error);   // motorbike, helicopter, boat, balloon, jetpack
bool writePickups(const std::string& dir, Written& out, std::string& error);    // coin, diamond
bool writeProps(const std::string& dir, Written& out, std::string& error);      // street furniture, gates, rings, wheels
bool writeBuildings(const std::string& dir, Written& out, std::string& error);  // buildings, terrain and road pieces
bool writeTextures(const std::string& dir, Written& out, std::string& error);   // content/textures

}  // namespace gen
