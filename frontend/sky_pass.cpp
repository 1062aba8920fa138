// The sky: a gradient from the horizon to the zenith and the sun's glow, drawn after the opaque
// meshes wherever they left the view empty.

#include <epoxy/gl.h>

#include "frontend/render_util.h"
#include "frontend/renderer.h"
#include "platform/render/render.h"

namespace cm {

void Renderer::drawSky(const Camera& camera, const View& v) {
    const Lighting& l = lighting_;
    Vec3 skyTop = l.hasEnvironment ? l.sky : rgb(camera.background);
    Vec3 horizon = l.hasEnvironment ? l.fog : skyTop * 0.8f + Vec3{1, 1, 1} * 0.2f;
    // At the far plane, drawn where the depth buffer still holds the cleared far value.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(sky_.id);
    float tanY = std::tan(v.fov * kDegToRad * 0.5f), tanX = tanY * v.aspect;
    setVec3(sky_.cameraForward, v.forward);
    setVec3(sky_.cameraRight, v.right * tanX);
    setVec3(sky_.cameraUp, v.up * tanY);
    setVec3(sky_.skyTop, skyTop);
    setVec3(sky_.skyHorizon, horizon);
    setVec3(sky_.sunDir, l.sunDirection);
    setVec3(sky_.sunColor, l.sunColor);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++stats_.drawCalls;
}

}  // namespace cm
