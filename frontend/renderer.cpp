#include "frontend/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "frontend/scene_gather.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"

namespace cm {

namespace {

// ---- shaders (GLSL ES 3.00; a desktop core context gets the same text under #version 330) ----

const char* kLitVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iRotation;
layout(location = 3) in vec4 iPositionPattern;
layout(location = 4) in vec3 iScale;
layout(location = 5) in vec4 iColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform float uShadowNormalOffset;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vShadow;
out float vPattern;
vec3 rotateByQuat(vec4 q, vec3 v) {
    vec3 t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}
void main() {
    vec3 world = iPositionPattern.xyz + rotateByQuat(iRotation, aPosition * iScale);
    vec3 n = normalize(rotateByQuat(iRotation, aNormal / iScale));
    vWorld = world;
    vNormal = n;
    vColor = iColor;
    vPattern = iPositionPattern.w;
    vShadow = uLightViewProj * vec4(world + n * uShadowNormalOffset, 1.0);
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

const char* kLitFragment = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vShadow;
in float vPattern;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform int uPointCount;
uniform vec4 uPointPosRange[4];
uniform vec3 uPointColor[4];
out vec4 fragColor;

float shadowAt(vec4 s) {
    vec3 p = s.xyz / s.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float d = p.z - 0.0004;
    float o = uShadowTexel;
    float sum = texture(uShadowMap, vec3(p.xy + vec2(-o, -o), d));
    sum += texture(uShadowMap, vec3(p.xy + vec2(o, -o), d));
    sum += texture(uShadowMap, vec3(p.xy + vec2(-o, o), d));
    sum += texture(uShadowMap, vec3(p.xy + vec2(o, o), d));
    return sum * 0.25;
}

void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 base = vColor.rgb;
    if (vPattern > 0.5) {
        // The ground: thin lines every 4 units and a faint 16-unit checker.
        vec2 cell = vWorld.xz / 4.0;
        vec2 w = fwidth(cell);
        vec2 g = abs(fract(cell - 0.5) - 0.5) / max(w, vec2(1e-4));
        float line = 1.0 - clamp(min(g.x, g.y) * 0.7, 0.0, 1.0);
        line *= clamp(1.0 - max(w.x, w.y) * 2.0, 0.0, 1.0);
        vec2 big = floor(vWorld.xz / 16.0);
        float checker = mod(big.x + big.y, 2.0);
        base *= (1.0 - 0.16 * line) * (0.97 + 0.05 * checker);
    }
    vec3 toLight = -uSunDir;
    float ndl = max(dot(n, toLight), 0.0);
    float shadow = (uShadows == 1 && ndl > 0.0) ? shadowAt(vShadow) : 1.0;
    vec3 hemi = uAmbient * mix(0.65, 1.15, n.y * 0.5 + 0.5);
    vec3 v = normalize(uCameraPos - vWorld);
    vec3 h = normalize(v + toLight);
    float spec = pow(max(dot(n, h), 0.0), 40.0) * 0.18 * ndl * shadow;
    vec3 color = base * (hemi + uSunColor * ndl * shadow) + uSunColor * spec;
    for (int i = 0; i < 4; ++i) {
        if (i >= uPointCount) break;
        vec3 d = uPointPosRange[i].xyz - vWorld;
        float dist = length(d);
        float att = clamp(1.0 - dist / uPointPosRange[i].w, 0.0, 1.0);
        color += base * uPointColor[i] * max(dot(n, d / max(dist, 1e-4)), 0.0) * att * att;
    }
    float dist = length(vWorld - uCameraPos);
    float f = clamp((dist - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
    color = mix(color, uFogColor, f);
    fragColor = vec4(color, vColor.a);
}
)";

const char* kDepthVertex = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 iRotation;
layout(location = 3) in vec4 iPositionPattern;
layout(location = 4) in vec3 iScale;
uniform mat4 uViewProj;
vec3 rotateByQuat(vec4 q, vec3 v) {
    vec3 t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}
void main() {
    vec3 world = iPositionPattern.xyz + rotateByQuat(iRotation, aPosition * iScale);
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

const char* kDepthFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

const char* kSkyVertex = R"(#version 300 es
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(#version 300 es
precision highp float;
in vec2 vNdc;
uniform vec3 uCameraForward;
uniform vec3 uCameraRight;   // scaled by tan of half the horizontal field of view
uniform vec3 uCameraUp;      // scaled by tan of half the vertical field of view
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
    vec3 dir = normalize(uCameraForward + vNdc.x * uCameraRight + vNdc.y * uCameraUp);
    float t = dir.y;
    vec3 color;
    if (t >= 0.0) color = mix(uSkyHorizon, uSkyTop, pow(t, 0.55));
    else color = mix(uSkyHorizon, uSkyHorizon * 0.82, clamp(-t * 5.0, 0.0, 1.0));
    float sun = max(dot(dir, -uSunDir), 0.0);
    color += uSunColor * (pow(sun, 600.0) * 0.9 + pow(sun, 12.0) * 0.12);
    fragColor = vec4(color, 1.0);
}
)";

const char* kParticleVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPositionSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
uniform vec3 uCameraPos;
uniform vec2 uFog;
out vec2 vCorner;
out vec4 vColor;
out float vFog;
void main() {
    vec3 world = iPositionSize.xyz + (uCameraRight * aCorner.x + uCameraUp * aCorner.y) * iPositionSize.w;
    vCorner = aCorner;
    vColor = iColor;
    vFog = clamp((length(world - uCameraPos) - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

const char* kParticleFragment = R"(#version 300 es
precision mediump float;
in vec2 vCorner;
in vec4 vColor;
in float vFog;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
    float r = length(vCorner);
    float a = vColor.a * smoothstep(1.0, 0.35, r);
    if (a <= 0.003) discard;
    fragColor = vec4(mix(vColor.rgb, uFogColor, vFog), a);
}
)";

std::string dialect(const char* source, bool gles) {
    std::string s = source;
    if (!gles) {
        const std::string es = "#version 300 es";
        if (s.compare(0, es.size(), es) == 0) s.replace(0, es.size(), "#version 330 core");
    }
    return s;
}

unsigned compileShader(GLenum type, const std::string& source, std::string& error) {
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

unsigned linkProgram(const char* vs, const char* fs, bool gles, std::string& error) {
    GLuint v = compileShader(GL_VERTEX_SHADER, dialect(vs, gles), error);
    if (!v) return 0;
    GLuint f = compileShader(GL_FRAGMENT_SHADER, dialect(fs, gles), error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

void lookUpUniforms(unsigned id, auto& p) {
    p.id = id;
    p.viewProj = glGetUniformLocation(id, "uViewProj");
    p.lightViewProj = glGetUniformLocation(id, "uLightViewProj");
    p.sunDir = glGetUniformLocation(id, "uSunDir");
    p.sunColor = glGetUniformLocation(id, "uSunColor");
    p.ambient = glGetUniformLocation(id, "uAmbient");
    p.cameraPos = glGetUniformLocation(id, "uCameraPos");
    p.fogColor = glGetUniformLocation(id, "uFogColor");
    p.fog = glGetUniformLocation(id, "uFog");
    p.shadows = glGetUniformLocation(id, "uShadows");
    p.shadowMap = glGetUniformLocation(id, "uShadowMap");
    p.shadowTexel = glGetUniformLocation(id, "uShadowTexel");
    p.pointCount = glGetUniformLocation(id, "uPointCount");
    p.pointPosRange = glGetUniformLocation(id, "uPointPosRange");
    p.pointColor = glGetUniformLocation(id, "uPointColor");
    p.skyTop = glGetUniformLocation(id, "uSkyTop");
    p.skyHorizon = glGetUniformLocation(id, "uSkyHorizon");
    p.cameraRight = glGetUniformLocation(id, "uCameraRight");
    p.cameraUp = glGetUniformLocation(id, "uCameraUp");
    p.cameraForward = glGetUniformLocation(id, "uCameraForward");
    p.shadowNormalOffset = glGetUniformLocation(id, "uShadowNormalOffset");
}

Vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }
void setVec3(int loc, Vec3 v) {
    if (loc >= 0) glUniform3f(loc, v.x, v.y, v.z);
}
float maxAbs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }
// The shader divides normals by the scale; a flat object keeps a tiny thickness instead of 0.
float nonZero(float v) { return std::fabs(v) < 1e-4f ? (v < 0 ? -1e-4f : 1e-4f) : v; }

}  // namespace

Renderer::~Renderer() { shutdown(); }

bool Renderer::init(bool gles, std::string& error) {
    gles_ = gles;
    if (!buildPrograms(error)) return false;
    glGenBuffers(1, &instanceBuffer_);
    buildMeshes();
    glGenVertexArrays(1, &emptyVao_);

    // The particle quad: one VAO with a per-vertex corner and per-instance position, size, colour.
    const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenVertexArrays(1, &quadVao_);
    glGenBuffers(1, &quadVbo_);
    glGenBuffers(1, &particleBuffer_);
    glBindVertexArray(quadVao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
    glVertexAttribDivisor(2, 1);
    glBindVertexArray(0);

    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    ensureShadowMap(1024);
    ready_ = true;
    return true;
}

void Renderer::shutdown() {
    if (!ready_) return;
    ready_ = false;
    for (unsigned p : {lit_.id, depth_.id, sky_.id, particle_.id})
        if (p) glDeleteProgram(p);
    glDeleteVertexArrays(static_cast<int>(MeshKind::Count), meshVao_);
    glDeleteBuffers(static_cast<int>(MeshKind::Count), meshVbo_);
    glDeleteBuffers(static_cast<int>(MeshKind::Count), meshIbo_);
    glDeleteBuffers(1, &instanceBuffer_);
    glDeleteVertexArrays(1, &emptyVao_);
    glDeleteVertexArrays(1, &quadVao_);
    glDeleteBuffers(1, &quadVbo_);
    glDeleteBuffers(1, &particleBuffer_);
    if (sceneFbo_) glDeleteFramebuffers(1, &sceneFbo_);
    if (sceneColor_) glDeleteRenderbuffers(1, &sceneColor_);
    if (sceneDepth_) glDeleteRenderbuffers(1, &sceneDepth_);
    if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
    if (resolveColor_) glDeleteRenderbuffers(1, &resolveColor_);
    resolveFbo_ = resolveColor_ = 0;
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTexture_) glDeleteTextures(1, &shadowTexture_);
    sceneFbo_ = sceneColor_ = sceneDepth_ = shadowFbo_ = shadowTexture_ = 0;
}

bool Renderer::buildPrograms(std::string& error) {
    unsigned lit = linkProgram(kLitVertex, kLitFragment, gles_, error);
    if (!lit) return false;
    lookUpUniforms(lit, lit_);
    unsigned depth = linkProgram(kDepthVertex, kDepthFragment, gles_, error);
    if (!depth) return false;
    lookUpUniforms(depth, depth_);
    unsigned sky = linkProgram(kSkyVertex, kSkyFragment, gles_, error);
    if (!sky) return false;
    lookUpUniforms(sky, sky_);
    unsigned particle = linkProgram(kParticleVertex, kParticleFragment, gles_, error);
    if (!particle) return false;
    lookUpUniforms(particle, particle_);
    return true;
}

void Renderer::buildMeshes() {
    const int n = static_cast<int>(MeshKind::Count);
    glGenVertexArrays(n, meshVao_);
    glGenBuffers(n, meshVbo_);
    glGenBuffers(n, meshIbo_);
    for (int k = 0; k < n; ++k) {
        MeshData data = buildMesh(static_cast<MeshKind>(k));
        meshIndexCount_[k] = static_cast<int>(data.indices.size());
        glBindVertexArray(meshVao_[k]);
        glBindBuffer(GL_ARRAY_BUFFER, meshVbo_[k]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, nx)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo_[k]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        // The instance attributes read the shared instance buffer; drawBatch points them at a batch.
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_ ? instanceBuffer_ : 0);
        for (int a = 2; a <= 5; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    }
    glBindVertexArray(0);
}

void Renderer::uploadInstances(const Instance* data, size_t count) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    size_t bytes = count * sizeof(Instance);
    if (count > instanceCapacity_) {
        instanceCapacity_ = std::max(count, instanceCapacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Instance)), nullptr,
                     GL_DYNAMIC_DRAW);
    } else {
        // Orphan the old storage so the driver need not wait for draws still reading it.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Instance)), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

void Renderer::drawBatch(MeshKind mesh, size_t first, size_t count) {
    if (!count) return;
    int k = static_cast<int>(mesh);
    glBindVertexArray(meshVao_[k]);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    const GLsizei stride = sizeof(Instance);
    const char* base = reinterpret_cast<const char*>(first * sizeof(Instance));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(Instance, rotation));
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(Instance, position));
    glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(Instance, scale));
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(Instance, color));
    glDrawElementsInstanced(GL_TRIANGLES, meshIndexCount_[k], GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(count));
    ++stats_.drawCalls;
    stats_.instances += static_cast<int>(count);
}

void Renderer::ensureSceneTarget(int width, int height, int samples) {
    if (sceneFbo_ && width == sceneWidth_ && height == sceneHeight_ && samples == sceneSamples_) return;
    if (!sceneFbo_) glGenFramebuffers(1, &sceneFbo_);
    if (!sceneColor_) glGenRenderbuffers(1, &sceneColor_);
    if (!sceneDepth_) glGenRenderbuffers(1, &sceneDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
    if (samples > 0) {
        // The window's own framebuffer may have another pixel format, and a multisampled
        // picture can only be resolved into an identical one.
        if (!resolveFbo_) glGenFramebuffers(1, &resolveFbo_);
        if (!resolveColor_) glGenRenderbuffers(1, &resolveColor_);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    sceneWidth_ = width;
    sceneHeight_ = height;
    sceneSamples_ = samples;
}

void Renderer::ensureShadowMap(int size) {
    if (shadowTexture_ && size == shadowSize_) return;
    if (!shadowTexture_) glGenTextures(1, &shadowTexture_);
    if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadowSize_ = size;
}

void Renderer::warnUnknownMesh(Engine& engine, const std::string& name) {
    for (const auto& w : warnedMeshes_)
        if (w == name) return;
    warnedMeshes_.push_back(name);
    engine.log.warning("renderer: unknown mesh '" + name +
                       "' (known: box, sphere, cylinder, capsule, plane, ground); not drawn");
}

void Renderer::gatherLighting(const SceneGather& scene, float drawDistance) {
    Lighting& l = lighting_;
    l = Lighting{};
    bool sun = false;
    for (const Light* light : scene.lights) {
        if (light->kind == "directional") {
            if (sun) continue;
            sun = true;
            l.sunDirection = light->transform().forward().normalized();
            l.sunColor = rgb(light->color) * light->intensity;
        }
    }
    if (const Environment* env = scene.environment) {
        l.hasEnvironment = true;
        l.ambient = rgb(env->ambient);
        l.sky = rgb(env->sky);
        l.fog = rgb(env->fog);
        l.fogStart = env->fogStart;
        l.fogEnd = env->fogEnd;
    } else {
        l.fogStart = l.fogEnd = 1e9f;
    }
    // Past the draw distance nothing is drawn: fog hides the edge.
    if (l.fogEnd > drawDistance) {
        l.fogEnd = drawDistance;
        l.fogStart = std::min(l.fogStart, drawDistance * 0.6f);
    }
}

void Renderer::placeInstances(const SceneGather& scene) {
    world_.clear();
    for (MeshRenderer* r : scene.renderers) {
        MeshKind kind = meshKindOf(r->mesh);
        if (kind == MeshKind::Count) {
            if (engine_) warnUnknownMesh(*engine_, r->mesh);
            continue;
        }
        if (r->color.a <= 0.003f) continue;
        const Transform& t = r->transform();
        Vec3 s = t.lossyScale();
        Quat q = t.rotation();
        Vec3 pos = t.position() + q * cm::scale(s, r->offset);
        Vec3 sc = cm::scale(s, r->size);
        WorldInstance w;
        w.data = Instance{{q.x, q.y, q.z, q.w},
                          {pos.x, pos.y, pos.z},
                          kind == MeshKind::Ground ? 1.0f : 0.0f,
                          {nonZero(sc.x), nonZero(sc.y), nonZero(sc.z)},
                          {r->color.r, r->color.g, r->color.b, r->color.a}};
        w.centre = pos;
        w.radius = meshBoundingRadius(kind) * maxAbs(sc);
        w.mesh = kind;
        w.translucent = r->color.a < 0.999f;
        w.castShadows = r->castShadows && !w.translucent && kind != MeshKind::Ground;
        world_.push_back(w);
    }
}

float Renderer::random01() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ & 0xffffff) / static_cast<float>(0x1000000);
}

void Renderer::simulateParticles(Engine& engine, const SceneGather& scene) {
    // The effects are plain data in the scene; the particles themselves live only here.
    float dt = engine.deltaTime();
    for (auto& [effect, e] : emitters_) e.seen = false;
    for (ParticleEffect* fx : scene.particles) {
        auto [it, fresh] = emitters_.try_emplace(fx);
        Emitter& e = it->second;
        if (fresh || e.objectId != fx->object().id()) {
            e = Emitter{};
            e.objectId = fx->object().id();
            e.plays = fx->plays();
            if (fx->isPlaying() && !fx->loop) e.burstLeft = 1;
        }
        e.seen = true;
        if (fx->plays() != e.plays) {
            e.plays = fx->plays();
            if (!fx->loop) e.burstLeft = 1;
        }
        size_t capacity = static_cast<size_t>(std::clamp(fx->rate * fx->lifetime + 4, 4.0f, 4000.0f));
        if (e.particles.capacity() < capacity) e.particles.reserve(capacity);

        for (size_t i = 0; i < e.particles.size();) {
            Particle& p = e.particles[i];
            p.age += dt;
            if (p.age >= p.life) {
                p = e.particles.back();
                e.particles.pop_back();
                continue;
            }
            p.velocity = p.velocity * (1.0f - std::min(1.0f, 0.6f * dt));
            p.position += p.velocity * dt;
            ++i;
        }
        bool emitting = fx->isPlaying() && (fx->loop || e.burstLeft > 0);
        if (!fx->loop) e.burstLeft = std::max(0.0f, e.burstLeft - dt);
        if (!emitting) continue;
        e.emitAccumulator += fx->rate * dt;
        Vec3 origin = fx->transform().position();
        Quat q = fx->transform().rotation();
        while (e.emitAccumulator >= 1) {
            e.emitAccumulator -= 1;
            if (e.particles.size() >= e.particles.capacity()) break;
            // A cone of about 25 degrees around the effect's up.
            float a = random01() * 2 * kPi, r = 0.45f * std::sqrt(random01());
            Vec3 dir = (q * Vec3{r * std::cos(a), 1, r * std::sin(a)}).normalized();
            float life = fx->lifetime * (0.75f + 0.5f * random01());
            e.particles.push_back({origin, dir * (fx->speed * (0.7f + 0.6f * random01())), 0, life});
        }
        if (e.emitAccumulator >= 1) e.emitAccumulator = 0;
    }
    for (auto it = emitters_.begin(); it != emitters_.end();) {
        if (!it->second.seen) it = emitters_.erase(it);
        else ++it;
    }
}

void Renderer::setLightingUniforms(const Program& p, Vec3 eye, const Mat4& lightViewProj, bool shadows) {
    const Lighting& l = lighting_;
    setVec3(p.sunDir, l.sunDirection);
    setVec3(p.sunColor, l.sunColor);
    setVec3(p.ambient, l.ambient);
    setVec3(p.cameraPos, eye);
    setVec3(p.fogColor, l.fog);
    if (p.fog >= 0) glUniform2f(p.fog, l.fogStart, l.fogEnd);
    if (p.lightViewProj >= 0) glUniformMatrix4fv(p.lightViewProj, 1, GL_FALSE, lightViewProj.m);
    if (p.shadows >= 0) glUniform1i(p.shadows, shadows ? 1 : 0);
    if (p.shadowMap >= 0) glUniform1i(p.shadowMap, 1);
    if (p.shadowTexel >= 0) glUniform1f(p.shadowTexel, 0.75f / static_cast<float>(std::max(shadowSize_, 1)));
    if (p.shadowNormalOffset >= 0)
        glUniform1f(p.shadowNormalOffset, shadows ? 2.0f * shadowHalfSize_ / static_cast<float>(shadowSize_) : 0.0f);
    if (p.pointCount >= 0) glUniform1i(p.pointCount, l.pointCount);
    if (l.pointCount > 0) {
        if (p.pointPosRange >= 0) glUniform4fv(p.pointPosRange, l.pointCount, &l.pointPosRange[0][0]);
        if (p.pointColor >= 0) glUniform3fv(p.pointColor, l.pointCount, &l.pointColor[0][0]);
    }
}

Mat4 Renderer::drawShadowMap(Vec3 eye, Vec3 forward, float drawDistance) {
    const Vec3 sunDir = lighting_.sunDirection;
    shadowHalfSize_ = std::clamp(drawDistance * 0.12f, 25.0f, 60.0f);
    const float h = shadowHalfSize_;
    Vec3 flatForward{forward.x, 0, forward.z};
    if (flatForward.lengthSquared() < 1e-6f) flatForward = Vec3{0, 0, 1};
    Vec3 centre = eye + flatForward.normalized() * (h * 0.7f);
    Vec3 up = std::fabs(sunDir.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    Mat4 view = lookAlong(Vec3{}, sunDir, up);
    float c[4];
    transformPoint(view, centre, c);
    // Snap the box to whole texels so shadows do not crawl as the camera moves.
    float texel = 2 * h / static_cast<float>(shadowSize_);
    float cx = std::floor(c[0] / texel) * texel, cy = std::floor(c[1] / texel) * texel;
    float depth = -c[2];
    Mat4 proj = orthographic(cx - h, cx + h, cy - h, cy + h, depth - 300, depth + 300);
    Mat4 lightViewProj = proj * view;
    Frustum frustum = frustumOf(lightViewProj);

    // Casters, grouped by mesh.
    for (auto& list : instances_) list.clear();
    for (const WorldInstance& w : world_)
        if (w.castShadows && frustum.intersectsSphere(w.centre, w.radius))
            instances_[static_cast<int>(w.mesh)].push_back(w.data);
    batch_.clear();
    for (int k = 0; k < static_cast<int>(MeshKind::Count); ++k) {
        batchOffset_[k] = batch_.size();
        batch_.insert(batch_.end(), instances_[k].begin(), instances_[k].end());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glEnable(GL_DEPTH_TEST);   // without the test GL writes no depth at all
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (batch_.empty()) return lightViewProj;
    uploadInstances(batch_.data(), batch_.size());
    glUseProgram(depth_.id);
    glUniformMatrix4fv(depth_.viewProj, 1, GL_FALSE, lightViewProj.m);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    for (int k = 0; k < static_cast<int>(MeshKind::Count); ++k)
        drawBatch(static_cast<MeshKind>(k), batchOffset_[k], instances_[k].size());
    glDisable(GL_POLYGON_OFFSET_FILL);
    return lightViewProj;
}

void Renderer::drawCamera(const Camera& camera, const SceneGather& scene, int width, int height, float drawDistance,
                          bool shadows) {
    const Transform& t = camera.transform();
    Vec3 eye = t.position();
    Quat rot = t.rotation();
    Vec3 forward = rot * Vec3::forward(), right = rot * Vec3::right(), up = rot * Vec3::up();
    float farPlane = std::max(camera.nearPlane + 0.1f, std::min(camera.farPlane, drawDistance));
    float nearPlane = std::max(0.01f, camera.nearPlane);
    float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    float fov = std::clamp(camera.fieldOfView, 1.0f, 179.0f);
    Mat4 viewProj = perspective(fov, aspect, nearPlane, farPlane) * viewMatrix(eye, rot);
    Frustum frustum = frustumOf(viewProj);

    // Point lights nearest the camera.
    Lighting& l = lighting_;
    l.pointCount = 0;
    for (const Light* light : scene.lights) {
        if (light->kind != "point" || l.pointCount >= 4) continue;
        Vec3 p = light->transform().position();
        if (distance(p, eye) - light->range > drawDistance) continue;
        float* pr = l.pointPosRange[l.pointCount];
        pr[0] = p.x; pr[1] = p.y; pr[2] = p.z; pr[3] = std::max(light->range, 0.01f);
        Vec3 c = rgb(light->color) * light->intensity;
        float* pc = l.pointColor[l.pointCount];
        pc[0] = c.x; pc[1] = c.y; pc[2] = c.z;
        ++l.pointCount;
    }

    Mat4 lightViewProj;
    if (shadows) lightViewProj = drawShadowMap(eye, forward, drawDistance);

    // Visible instances: opaque ones by mesh, translucent ones far to near.
    for (auto& list : instances_) list.clear();
    translucent_.clear();
    for (const WorldInstance& w : world_) {
        float d = distance(w.centre, eye);
        if (d - w.radius > farPlane || !frustum.intersectsSphere(w.centre, w.radius)) continue;
        if (w.translucent) translucent_.push_back({d, w.mesh, w.data});
        else instances_[static_cast<int>(w.mesh)].push_back(w.data);
    }
    std::sort(translucent_.begin(), translucent_.end(),
              [](const SortedInstance& a, const SortedInstance& b) { return a.distance > b.distance; });
    batch_.clear();
    for (int k = 0; k < static_cast<int>(MeshKind::Count); ++k) {
        batchOffset_[k] = batch_.size();
        batch_.insert(batch_.end(), instances_[k].begin(), instances_[k].end());
    }
    size_t translucentStart = batch_.size();
    for (const SortedInstance& s : translucent_) batch_.push_back(s.data);

    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    Vec3 skyTop = l.hasEnvironment ? l.sky : rgb(camera.background);
    Vec3 horizon = l.hasEnvironment ? l.fog : skyTop * 0.8f + Vec3{1, 1, 1} * 0.2f;
    if (camera.clearSky) {
        glClearColor(skyTop.x, skyTop.y, skyTop.z, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glUseProgram(sky_.id);
        float tanY = std::tan(fov * kDegToRad * 0.5f), tanX = tanY * aspect;
        setVec3(sky_.cameraForward, forward);
        setVec3(sky_.cameraRight, right * tanX);
        setVec3(sky_.cameraUp, up * tanY);
        setVec3(sky_.skyTop, skyTop);
        setVec3(sky_.skyHorizon, horizon);
        setVec3(sky_.sunDir, l.sunDirection);
        setVec3(sky_.sunColor, l.sunColor);
        glBindVertexArray(emptyVao_);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.drawCalls;
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The view matrix mirrors z, so outward faces wind clockwise on screen.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    if (!batch_.empty()) {
        uploadInstances(batch_.data(), batch_.size());
        glUseProgram(lit_.id);
        glUniformMatrix4fv(lit_.viewProj, 1, GL_FALSE, viewProj.m);
        setLightingUniforms(lit_, eye, lightViewProj, shadows);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, shadowTexture_);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_BLEND);
        for (int k = 0; k < static_cast<int>(MeshKind::Count); ++k) {
            auto kind = static_cast<MeshKind>(k);
            // Planes and grounds are seen from both sides.
            if (kind == MeshKind::Plane || kind == MeshKind::Ground) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
            drawBatch(kind, batchOffset_[k], instances_[k].size());
        }
        if (!translucent_.empty()) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            glEnable(GL_CULL_FACE);
            size_t i = 0;
            while (i < translucent_.size()) {
                size_t j = i + 1;
                while (j < translucent_.size() && translucent_[j].mesh == translucent_[i].mesh) ++j;
                drawBatch(translucent_[i].mesh, translucentStart + i, j - i);
                i = j;
            }
            glDepthMask(GL_TRUE);
        }
    }

    // Particles: soft billboards facing the camera, drawn last.
    particleData_.clear();
    for (const auto& [fx, e] : emitters_) {
        const ParticleEffect* effect = fx;
        for (const Particle& p : e.particles) {
            float k = p.age / std::max(p.life, 1e-3f);
            float size = effect->particleSize * (0.6f + 0.8f * k);
            float alpha = effect->color.a * (k < 0.1f ? k / 0.1f : 1.0f - (k - 0.1f) / 0.9f);
            particleData_.insert(particleData_.end(), {p.position.x, p.position.y, p.position.z, size,
                                                       effect->color.r, effect->color.g, effect->color.b, alpha});
        }
    }
    if (!particleData_.empty()) {
        size_t count = particleData_.size() / 8;
        glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
        if (count > particleCapacity_) {
            particleCapacity_ = std::max(count, particleCapacity_ * 2);
        }
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleCapacity_ * 8 * sizeof(float)), nullptr,
                     GL_DYNAMIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(particleData_.size() * sizeof(float)),
                        particleData_.data());
        glUseProgram(particle_.id);
        glUniformMatrix4fv(particle_.viewProj, 1, GL_FALSE, viewProj.m);
        setVec3(particle_.cameraRight, right);
        setVec3(particle_.cameraUp, up);
        setVec3(particle_.cameraPos, eye);
        setVec3(particle_.fogColor, l.fog);
        if (particle_.fog >= 0) glUniform2f(particle_.fog, l.fogStart, l.fogEnd);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(quadVao_);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(count));
        ++stats_.drawCalls;
        stats_.particles += static_cast<int>(count);
        glDepthMask(GL_TRUE);
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

void Renderer::render(Engine& engine, const SceneGather& scene, int width, int height) {
    if (!ready_ || width <= 0 || height <= 0) return;
    engine_ = &engine;
    stats_ = RenderStats{};
    const QualityPreset& preset = qualityPreset(engine.qualityLevel);
    int sw = std::max(1, static_cast<int>(std::lround(width * std::clamp(preset.resolutionScale, 0.1f, 1.0f))));
    int sh = std::max(1, static_cast<int>(std::lround(height * std::clamp(preset.resolutionScale, 0.1f, 1.0f))));
    // Smoothed edges where the scene is drawn at full size (a multisampled target must match the
    // window to be resolved onto it).
    int samples = (sw == width && sh == height && preset.shadows) ? std::min(4, maxSamples_) : 0;
    ensureSceneTarget(sw, sh, samples);
    if (preset.shadows) ensureShadowMap(engine.qualityLevel >= 3 ? 2048 : 1024);

    gatherLighting(scene, preset.drawDistance);
    placeInstances(scene);
    simulateParticles(engine, scene);

    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glViewport(0, 0, sw, sh);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const Camera* camera : scene.cameras) {
        drawCamera(*camera, scene, sw, sh, preset.drawDistance, preset.shadows);
        ++stats_.cameras;
    }

    unsigned source = sceneFbo_;
    if (samples > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = resolveFbo_;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      (sw == width && sh == height) ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
}

}  // namespace cm
