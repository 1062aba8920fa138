#pragma once
// The shader files of frontend/shaders/, built into the program: the text of "lit.vert", ...,
// or null for a name that is not there.

namespace cm {

const char* shaderSource(const char* name);

}  // namespace cm
