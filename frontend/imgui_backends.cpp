// Dear ImGui's SDL2 and OpenGL3 backends, compiled from the sources the library's package ships.
// The OpenGL one takes its entry points from libepoxy and keeps to the GLES 3 subset, which a
// desktop 3.3 core context has as well.
#include <epoxy/gl.h>

#define __gles2_gl3_h_ 1   // epoxy has already declared everything <GLES3/gl3.h> would
#define IMGUI_IMPL_OPENGL_ES3
#undef GL_POLYGON_MODE   // desktop only; the backend would call glPolygonMode on a GLES context

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include COBBLE_IMGUI_OPENGL3_SOURCE
#include COBBLE_IMGUI_SDL_SOURCE
#pragma GCC diagnostic pop
