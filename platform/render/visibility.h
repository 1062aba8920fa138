#pragma once
// Whether something is on screen: inside the view of at least one enabled camera, and nearer
// than that camera's far plane and the quality preset's draw distance. There is no occlusion
// test: a renderer behind a wall but inside a view counts as seen. Headless runs test the same
// views (the screen's shape is 16:9 until the front end says otherwise).

#include "platform/core/engine.h"
#include "platform/render/render.h"

namespace cm {

// The shape of the screen the cameras draw on; the front end keeps it up to date.
struct ScreenShape {
    float aspect = 16.0f / 9.0f;   // width / height
};
void setScreenAspect(Engine& engine, float aspect);

// A sphere of `radius` around `centre`, in world units.
bool sphereVisibleToAnyCamera(Engine& engine, Vec3 centre, float radius);
// The renderer's own mesh (a built-in one or a model's).
bool isVisibleToAnyCamera(const MeshRenderer& renderer);
// The meshes of all the model's node objects.
bool isVisibleToAnyCamera(const ModelRenderer& renderer);
// A sphere around what the renderer draws; false when it draws nothing.
bool worldBounds(const MeshRenderer& renderer, Vec3& centre, float& radius);

}  // namespace cm
