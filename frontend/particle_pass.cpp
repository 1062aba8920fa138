// Particles: soft billboards facing the camera, blended over everything else.

#include <epoxy/gl.h>

#include <algorithm>

#include "frontend/render_util.h"
#include "frontend/renderer.h"
#include "platform/render/render.h"

namespace cm {

// Packs the particles of all emitters into one array, eight floats each, and draws them with a
// single instanced call. The layout must match the attribute pointers that init stored in
// quadVao_.
void Renderer::drawParticles(const View& v) {
    const Lighting& l = lighting_;
    particleData_.clear();
    for (const auto& [fx, e] : emitters_) {
        const ParticleEffect* effect = fx;
        for (const Particle& p : e.particles) {
            // k runs from 0 at birth to 1 at the end of life. Alpha climbs over the first tenth
            // and then falls evenly: at k = 0.55 it is half the effect's, and the size factor is
            // 1.04.
            float k = p.age / std::max(p.life, 1e-3f);
            float size = effect->particleSize * (0.6f + 0.8f * k);
            float alpha = effect->color.a * (k < 0.1f ? k / 0.1f : 1.0f - (k - 0.1f) / 0.9f);
            particleData_.insert(particleData_.end(), {p.position.x, p.position.y, p.position.z, size,
                                                       effect->color.r, effect->color.g, effect->color.b, alpha});
        }
    }
    if (particleData_.empty()) return;
    size_t count = particleData_.size() / 8;
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
    if (count > particleCapacity_) particleCapacity_ = std::max(count, particleCapacity_ * 2);
    // Fresh storage each time spares a wait for draws still reading the old one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleCapacity_ * 8 * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(particleData_.size() * sizeof(float)),
                    particleData_.data());
    glUseProgram(particle_.id);
    glUniformMatrix4fv(particle_.viewProj, 1, GL_FALSE, v.viewProj.m);
    setVec3(particle_.cameraRight, v.right);
    setVec3(particle_.cameraUp, v.up);
    setVec3(particle_.cameraPos, v.eye);
    setVec3(particle_.fogColor, l.fog);
    if (particle_.fog >= 0) glUniform2f(particle_.fog, l.fogStart, l.fogEnd);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Without depth writes a particle cannot cut out another one that lies behind it but is drawn
    // later.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(quadVao_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(count));
    ++stats_.drawCalls;
    stats_.particles += static_cast<int>(count);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace cm
