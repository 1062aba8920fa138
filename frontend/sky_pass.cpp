// The sky: a gradient from the horizon to the zenith and the sun's glow, over the whole view.

#include <epoxy/gl.h>

#include "frontend/render_util.h"
#include "frontend/renderer.h"
#include "platform/render/render.h"

namespace cm {

void Renderer::drawSky(const Camera& camera, const View& v) {
    const Lighting& l = lighting_;
    Vec3 skyTop = l.hasEnvironment ? l.sky : rgb(camera.background);
    Vec3 horizon = l.hasEnvironment ? l.fog : skyTop * 0.8f + Vec3{1, 1, 1} * 0.2f;
    glClearColor(skyTop.x, skyTop.y, skyTop.z, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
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
    ++stats_.drawCalls;
}

}  // namespace cm
