/*
 * Draws frames of a gathered scene with OpenGL. init builds the shader variants, buffers and
 * built-in meshes; render then, once a frame, picks a target, gathers the lighting, turns
 * renderers into draw items and batches, steps the particles and draws the cameras, copying the
 * picture to the window where it was drawn elsewhere. Items, batches, joint palettes and poses are
 * rebuilt every frame and shared by its cameras, while meshes, textures and emitters live on
 * between frames. Items refer to batches and palettes by index, so these must be cleared and
 * filled together. The GL context must be current throughout, shutdown included.
 */
#include "frontend/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "frontend/render_util.h"
#include "frontend/scene_gather.h"
#include "frontend/shader_sources.h"
#include "platform/core/engine.h"
#include "platform/models/model.h"
#include "platform/render/render.h"

namespace cm {

namespace {

// The shader file's text with its dialect's version line and the variant's defines after it.
std::string dialect(const char* file, const char* defines, bool gles, std::string& error) {
    const char* text = shaderSource(file);
    // An empty string is the sign of failure that linkProgram looks for; a successful result holds
    // at least the version line.
    if (!text) {
        error = std::string("no shader ") + file;
        return {};
    }
    std::string s = text;
    const std::string es = "#version 300 es";
    size_t at = s.find(es);
    if (at == std::string::npos) {
        error = std::string(file) + ": the first line must be #version 300 es";
        return {};
    }
    size_t lineEnd = s.find('\n', at);
    std::string head = gles ? es : std::string("#version 330 core");
    // Everything up to the end of the version line is replaced. GLSL wants #version ahead of all
    // other code, so the defines can only come after it, and they must precede the body that tests
    // them.
    s = head + "\n" + defines + s.substr(lineEnd == std::string::npos ? s.size() : lineEnd + 1);
    return s;
}

// Returns a shader the caller must delete, or 0 with the compiler's log in error; a failed shader
// is deleted here.
unsigned compileShader(GLenum type, const std::string& source, std::string& error) {
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zeroed, so that the text is terminated even if the driver writes nothing.
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Returns a program the caller owns, or 0 with the reason in error. Both texts are made before the
// first GL object, so a missing file leaves nothing to free, and each later failure deletes what
// was made before it.
unsigned linkProgram(const char* vs, const char* fs, const char* defines, bool gles, std::string& error) {
    std::string vsText = dialect(vs, defines, gles, error), fsText = dialect(fs, defines, gles, error);
    if (vsText.empty() || fsText.empty()) return 0;
    GLuint v = compileShader(GL_VERTEX_SHADER, vsText, error);
    if (!v) return 0;
    GLuint f = compileShader(GL_FRAGMENT_SHADER, fsText, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // A shader attached to a program is only marked for deletion and goes when the program does,
    // so from here on the program is the one thing to delete.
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

// Looks every name up in every program, whichever variant it is. A uniform the variant lacks gives
// -1, which is why the setters test for loc >= 0 before using a location.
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
    p.pointCount = glGetUniformLocation(id, "uPointCount");
    p.pointPosRange = glGetUniformLocation(id, "uPointPosRange");
    p.pointColor = glGetUniformLocation(id, "uPointColor");
    p.skyTop = glGetUniformLocation(id, "uSkyTop");
    p.skyHorizon = glGetUniformLocation(id, "uSkyHorizon");
    p.cameraRight = glGetUniformLocation(id, "uCameraRight");
    p.cameraUp = glGetUniformLocation(id, "uCameraUp");
    p.cameraForward = glGetUniformLocation(id, "uCameraForward");
    p.shadowNormalOffset = glGetUniformLocation(id, "uShadowNormalOffset");
    p.texture = glGetUniformLocation(id, "uTexture");
    p.alphaCutoff = glGetUniformLocation(id, "uAlphaCutoff");
    p.emissive = glGetUniformLocation(id, "uEmissive");
    p.textureOffset = glGetUniformLocation(id, "uTextureOffset");
    // The skinned variants read their joints from binding point 0.
    unsigned block = glGetUniformBlockIndex(id, "Joints");
    // drawSorted binds its window of joint matrices to this same point.
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(id, block, 0);
}


}  // namespace

// Does nothing if shutdown already ran; otherwise the GL context must still be current here.
Renderer::~Renderer() { shutdown(); }

// Must succeed before anything can be drawn: ready_ is set at the very end, and render returns at
// once without it. A false result carries the shader error in the string.
bool Renderer::init(bool gles, std::string& error) {
    gles_ = gles;
    // Whether the window's own framebuffer has a depth buffer to draw the scene straight into.
    {
        GLint depthBits = 0;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, gles ? GL_DEPTH : GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                              &depthBits);
        // A failed query leaves depthBits at 0 and an error behind; the loop drops it, so that it
        // is not taken for the error of a later call.
        while (glGetError() != GL_NO_ERROR) {}
        windowHasDepth_ = depthBits >= 16;
    }
    {
        GLint alignment = 256, blockSize = 16384;
        glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
        glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &blockSize);
        // The alignment counted in matrices of 64 bytes, rounded up. An alignment of 256 bytes
        // gives 4 and one of 16 gives 1, so a window that starts at a multiple of this many
        // matrices has an offset GL accepts.
        jointAlign_ = std::max(1, (std::max(alignment, 64) + 63) / 64);
        // OpenGL ES 3.0 promises 16 KiB a block (256 matrices); a software GL gives 64 KiB.
        jointWindow_ = std::clamp(blockSize / 64, 64 + jointAlign_, 1024);
    }
    if (!buildPrograms(error)) return false;
    glGenBuffers(1, &instanceBuffer_);
    glGenBuffers(1, &jointBuffer_);
    meshes_.init();
    textures_.init();
    builtInData_.clear();
    // The position in builtInData_ equals the MeshKind's value, the number placeRenderer also
    // stores in a batch's builtIn.
    for (int k = 0; k < static_cast<int>(MeshKind::Count); ++k) builtInData_.push_back(buildMesh(static_cast<MeshKind>(k)));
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
    // The pointer call records the buffer bound at that moment in the vertex array. drawParticles
    // can thus refill particleBuffer_ without setting the attributes again, as long as a particle
    // stays eight floats: four read here and four by attribute 2.
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    // A divisor of 1 moves on once per instance, while the corners of attribute 0 move on once per
    // vertex.
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
    glVertexAttribDivisor(2, 1);
    glBindVertexArray(0);

    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    ready_ = true;
    return true;
}

// Clearing ready_ first makes a second call, such as the destructor's, return at once.
void Renderer::shutdown() {
    if (!ready_) return;
    ready_ = false;

    for (Program& p : lit_)
        if (p.id) glDeleteProgram(p.id);
    for (Program& p : depth_)
        if (p.id) glDeleteProgram(p.id);
    for (unsigned p : {sky_.id, particle_.id})
        if (p) glDeleteProgram(p);
    meshes_.shutdown();
    textures_.shutdown();
    glDeleteBuffers(1, &instanceBuffer_);
    glDeleteBuffers(1, &jointBuffer_);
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
    releaseShadowMaps();
    currentShadow_ = nullptr;
    // The entries hold mesh pointers and texture names that the two shutdown calls above made
    // stale.
    primitiveDraws_.clear();
    // Zeroed names make ensureSceneTarget create everything anew after another init, whatever size
    // it remembers.
    sceneFbo_ = sceneColor_ = sceneDepth_ = 0;
}

// Lists every variant first and then builds them in turn, stopping at the first failure with the
// two file names put before the message.
bool Renderer::buildPrograms(std::string& error) {
    struct Spec {
        Program* program;
        const char* vs;
        const char* fs;
        std::string defines;
    };
    std::vector<Spec> specs;
    // The window's size becomes part of the shader text, so init must settle jointWindow_ before
    // this runs, and it must not change while these programs are in use.
    const std::string skinned = "#define SKINNED 1\n#define JOINT_WINDOW " + std::to_string(jointWindow_) + "\n";
    // The index is a set of flag bits, put together the same way in programFor. A combination
    // skipped here must be one that programFor cannot ask for: there rigid comes only with
    // skinned, and the pattern only with or without shadows.
    for (int v = 0; v < 64; ++v) {
        if ((v & kPattern) && (v & (kSkinned | kAlphaMask | kTextured))) continue;   // the ground is none of those
        if ((v & kRigid) && !(v & kSkinned)) continue;
        std::string d;
        if (v & kSkinned) d += skinned;
        if (v & kRigid) d += "#define RIGID_SKIN 1\n";
        if (v & kAlphaMask) d += "#define ALPHA_MASK 1\n";
        if (v & kShadows) d += "#define SHADOWS 1\n";
        if (v & kTextured) d += "#define TEXTURED 1\n";
        if (v & kPattern) d += "#define PATTERN 1\n";
        specs.push_back({&lit_[v], "lit.vert", "lit.frag", d});
    }
    // The order plain, skinned, rigid is the one programFor counts on for depth-only passes.
    specs.push_back({&depth_[0], "depth.vert", "depth.frag", ""});
    specs.push_back({&depth_[1], "depth.vert", "depth.frag", skinned});
    specs.push_back({&depth_[2], "depth.vert", "depth.frag", skinned + "#define RIGID_SKIN 1\n"});
    specs.push_back({&sky_, "sky.vert", "sky.frag", ""});
    specs.push_back({&particle_, "particle.vert", "particle.frag", ""});
    for (const Spec& s : specs) {
        unsigned id = linkProgram(s.vs, s.fs, s.defines.c_str(), gles_, error);
        if (!id) {
            error = std::string(s.vs) + " / " + s.fs + ": " + error;
            return false;
        }
        lookUpUniforms(id, *s.program);
    }
    return true;
}

// Replaces the content of the instance buffer; runs are then drawn from offsets into it, so an
// upload must hold the instances of every run that follows.
void Renderer::uploadInstances(const Instance* data, size_t count) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    size_t bytes = count * sizeof(Instance);
    // The capacity never shrinks and at least doubles when it grows: from 100, a need of 101 gives
    // 200 and a need of 250 gives 250.
    if (count > instanceCapacity_) instanceCapacity_ = std::max(count, instanceCapacity_ * 2);
    // Orphan the old storage so the driver need not wait for draws still reading it.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Instance)), nullptr, GL_DYNAMIC_DRAW);
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Points the instance attributes at a run's first instance. The offset does the work of a base
// instance, which plain OpenGL 3.3 and ES 3.0 draws do not take. The pointers are stored in the
// bound vertex array, so the mesh's must be bound before the call.
void Renderer::bindInstances(size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    const GLsizei stride = sizeof(Instance);
    const char* base = reinterpret_cast<const char*>(first * sizeof(Instance));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(Instance, rotation));
    // Four floats are read from a three-float position: the last is the pattern value stored right
    // after it, which for skinned instances carries the palette's place in the window.
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(Instance, position));
    glVertexAttribPointer(8, 3, GL_FLOAT, GL_FALSE, stride, base + offsetof(Instance, scale));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, base + offsetof(Instance, color));
}

// Sets what drawSorted uses until the next pass. The view is kept as a pointer and must outlive
// the pass; without one, the lighting uniforms are left alone.
void Renderer::beginPass(const View* view, const Mat4& viewProj, const Mat4& lightViewProj, bool shadows,
                         bool depthOnly) {
    pass_.view = view;
    pass_.viewProj = viewProj;
    pass_.lightViewProj = lightViewProj;
    pass_.shadows = shadows;
    pass_.depthOnly = depthOnly;
    // A new serial makes every program's remembered one out of date, so each is given the pass's
    // uniforms again on its first use.
    ++pass_.serial;
}

// Picks the variant for a batch with the flags buildPrograms used. The result is not const because
// drawSorted notes in it the pass whose uniforms it holds.
Renderer::Program& Renderer::programFor(bool skinned, const Batch& b) {
    const bool rigid = skinned && b.mesh->rigidSkin;
    if (pass_.depthOnly) return depth_[rigid ? 2 : skinned ? 1 : 0];
    // The pattern takes precedence over the other flags, since no variant combines them with it.
    if (b.pattern) return lit_[kPattern | (pass_.shadows ? kShadows : 0)];
    return lit_[(skinned ? kSkinned : 0) | (rigid ? kRigid : 0) | (b.alphaCutoff > 0 ? kAlphaMask : 0) |
                (pass_.shadows ? kShadows : 0) | (b.texture ? kTextured : 0)];
}

// Orders sorted_ so that a batch's items stand together, batches with the nearest item first and
// plain items near to far inside each. Drawing near things first lets the depth test reject more
// of what lies behind. Runs in drawSorted can only be long if this grouping holds.
void Renderer::sortNearFirst(Vec3 eye) {
    // Batches without an item in sorted_ keep this huge distance and rank last.
    batchNear_.assign(batches_.size(), 1e30f);
    for (SortedItem& s : sorted_) {
        const DrawItem& d = items_[s.item];
        float dist = std::max(0.0f, distance(d.centre, eye));
        batchNear_[d.batch] = std::min(batchNear_[d.batch], dist);
        uint32_t bits;
        // The bits of floats that are not negative sort as integers just as the floats do: 1.0 is
        // 0x3f800000 and 2.0 is 0x40000000. The clamp to 0 above keeps the sign bit clear.
        std::memcpy(&bits, &dist, 4);
        s.key = bits;
    }
    // Batches by their nearest item.
    std::vector<uint32_t> order(batches_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return batchNear_[a] < batchNear_[b]; });
    batchRank_.assign(batches_.size(), 0);
    for (uint32_t r = 0; r < order.size(); ++r) batchRank_[order[r]] = r;
    for (SortedItem& s : sorted_) {
        const DrawItem& d = items_[s.item];
        // Skinned items go after the batch's plain ones, in the order of their palettes, so that
        // a run of them shares one window of joint matrices.
        uint64_t skinned = d.jointBase >= 0 ? 1 : 0;
        uint64_t low = skinned ? static_cast<uint32_t>(d.jointBase) : (s.key & 0xffffffffu);
        // The rank lies above bit 32, the skinned flag in bit 32 and the distance or palette start
        // below. A plain item at distance 2 in the batch of rank 3 gets 0x640000000, and a skinned
        // one of that batch comes after it, however near.
        s.key = (static_cast<uint64_t>(batchRank_[d.batch]) << 33) | (skinned << 32) | low;
    }
    std::sort(sorted_.begin(), sorted_.end(), [](const SortedItem& a, const SortedItem& b) { return a.key < b.key; });
}

// Draws the items in the order given, one instanced call per run of neighbours that can share it.
// The caller must have called beginPass and set the blend and depth state; culling, programs,
// textures and the joint window are handled here.
void Renderer::drawSorted(const std::vector<SortedItem>& sorted) {
    if (sorted.empty()) return;
    const bool depthOnly = pass_.depthOnly;
    upload_.clear();
    upload_.reserve(sorted.size());
    // The instances are copied because the loop below writes palette offsets into them, which
    // differ with the runs; the items stay as they were for other passes and cameras.
    for (const SortedItem& s : sorted) upload_.push_back(items_[s.item].data);
    // The runs: one batch each, and skinned ones only as long as their palettes fit one window
    // (each instance then carries where its palette starts in that window).
    runs_.clear();
    for (size_t i = 0; i < sorted.size();) {
        const DrawItem& first = items_[sorted[i].item];
        size_t j = i + 1;
        int windowStart = 0;
        if (first.jointBase < 0) {
            while (j < sorted.size() && items_[sorted[j].item].batch == first.batch && items_[sorted[j].item].jointBase < 0) ++j;
        } else {
            // Rounded down to an offset GL can bind. With an alignment of 4 matrices, a palette at
            // 70 gets a window from 68 and the instance carries 2.
            windowStart = first.jointBase / jointAlign_ * jointAlign_;
            upload_[i].pattern = static_cast<float>(first.jointBase - windowStart);
            for (; j < sorted.size(); ++j) {
                const DrawItem& d = items_[sorted[j].item];
                // The whole palette must fit, not just its start: in a window of 256 matrices from
                // 68, a palette must end by 324. sortNearFirst puts a batch's palettes in rising
                // order, so the offsets it leads to are not negative.
                if (d.batch != first.batch || d.jointBase < 0 || d.jointBase + d.jointCount > windowStart + jointWindow_) break;
                upload_[j].pattern = static_cast<float>(d.jointBase - windowStart);
            }
        }
        // Every item lands in exactly one run, and a run has at least one, since j starts past i.
        runs_.push_back({i, j - i, windowStart});
        i = j;
    }
    // One upload serves all runs; uploading per run would replace the buffer's storage each time.
    uploadInstances(upload_.data(), upload_.size());
    const Program* bound = nullptr;
    // Neither 0 nor 1, so the first run sets the culling whatever state was left before.
    int cullState = -1;
    if (!depthOnly) glActiveTexture(GL_TEXTURE0);
    for (const DrawRun& run : runs_) {
        const size_t i = run.first;
        const DrawItem& first = items_[sorted[i].item];
        const Batch& b = batches_[first.batch];
        Program& p = programFor(first.jointBase >= 0, b);
        if (&p != bound) {
            glUseProgram(p.id);
            bound = &p;
            // Uniform values stay with their program, so switching back to one within the same
            // pass needs no second upload.
            if (p.pass != pass_.serial) {
                p.pass = pass_.serial;
                glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, pass_.viewProj.m);
                if (pass_.view) setLightingUniforms(p, pass_.view->eye, pass_.lightViewProj, pass_.shadows);
                if (p.texture >= 0) glUniform1i(p.texture, 0);
            }
        }
        // Depth-only passes draw both sides of every mesh.
        int cull = depthOnly || b.doubleSided ? 0 : 1;
        if (cull != cullState) {
            if (cull) glEnable(GL_CULL_FACE);
            else glDisable(GL_CULL_FACE);
            cullState = cull;
        }
        if (!depthOnly) {
            // A batch without a texture gets a variant built without TEXTURED, so what is still
            // bound does not matter.
            if (b.texture) glBindTexture(GL_TEXTURE_2D, b.texture);
            if (p.alphaCutoff >= 0) glUniform1f(p.alphaCutoff, b.alphaCutoff);
            setVec3(p.emissive, b.emissive);
            if (p.textureOffset >= 0) glUniform2f(p.textureOffset, b.textureOffset[0], b.textureOffset[1]);
        }
        // Offset and size are in bytes, 64 to a matrix. The range is always a full window, for
        // which uploadSkinPalettes leaves room after the last palette.
        if (first.jointBase >= 0)
            glBindBufferRange(GL_UNIFORM_BUFFER, 0, jointBuffer_, static_cast<GLintptr>(run.windowStart) * 64,
                              static_cast<GLsizeiptr>(jointWindow_) * 64);
        // The vertex array comes first, as bindInstances writes its pointers into whichever one is
        // bound.
        glBindVertexArray(b.mesh->vao);
        bindInstances(i);
        GLsizei count = static_cast<GLsizei>(run.count);
        glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, b.mesh->wideIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                nullptr, count);
        ++stats_.drawCalls;
        stats_.instances += count;
        stats_.triangles += b.mesh->indexCount / 3 * count;
        // A software GL rasterises what it was handed on its own threads only once flushed: a
        // flush now and then lets them work while the rest of the view is handed over.
        if (!depthOnly && ++drawsSinceFlush_ >= kDrawsPerFlush) {
            glFlush();
            drawsSinceFlush_ = 0;
        }
    }
    // Unbound so that a later element buffer binding cannot change the last mesh's vertex array.
    glBindVertexArray(0);
}

// Makes sure the off-screen target has this size and sample count. Names are created once and
// kept, and only their storage is replaced on a change. It leaves framebuffer 0 bound, so the
// caller must bind its target afterwards.
void Renderer::ensureSceneTarget(int width, int height, int samples) {
    if (sceneFbo_ && width == sceneWidth_ && height == sceneHeight_ && samples == sceneSamples_) return;
    if (!sceneFbo_) glGenFramebuffers(1, &sceneFbo_);
    if (!sceneColor_) glGenRenderbuffers(1, &sceneColor_);
    if (!sceneDepth_) glGenRenderbuffers(1, &sceneDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneColor_);
    // With 0 samples this gives ordinary storage, so one path serves both cases.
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

// Reports a problem the first time its key is seen; a renderer with a bad mesh name comes by every
// frame and would otherwise fill the log. The key should name the cause, not the object, so that
// many objects with the same fault give one line.
void Renderer::warnOnce(const std::string& key, const std::string& message) {
    for (const auto& w : warned_)
        if (w == key) return;
    warned_.push_back(key);
    if (engine_) engine_->log.warning(message);
}

// Starts from fresh lighting each frame and fills the part that does not depend on the camera. The
// point lights are added per camera by gatherPointLights.
void Renderer::gatherLighting(const SceneGather& scene, float drawDistance) {
    Lighting& l = lighting_;
    l = Lighting{};
    bool sun = false;
    for (const Light* light : scene.lights) {
        if (light->kind == "directional") {
            // The first directional light in the scene's order is the sun; others are passed over.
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
        // Far enough to mean no fog, but the draw distance still cuts it below: at 200, fog runs
        // from 120 to 200 even in a scene without an environment.
        l.fogStart = l.fogEnd = 1e9f;
    }
    // Past the draw distance nothing is drawn: fog hides the edge.
    if (l.fogEnd > drawDistance) {
        l.fogEnd = drawDistance;
        l.fogStart = std::min(l.fogStart, drawDistance * 0.6f);
    }
}

// A xorshift generator; its state must not be 0, as it would stay 0 for good. The low 24 bits
// divided by 2^24 fit a float exactly, so the result reaches 0 but not 1.
float Renderer::random01() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ & 0xffffff) / static_cast<float>(0x1000000);
}

// Runs once a frame, before the cameras, so that several views show the same particles and time
// does not pass once per view. It ages, moves and removes old particles, emits new ones, and drops
// the emitters of effects that are gone.
void Renderer::simulateParticles(Engine& engine, const SceneGather& scene) {
    // The effects are plain data in the scene; the particles themselves live only here.
    float dt = engine.deltaTime();
    for (auto& [effect, e] : emitters_) e.seen = false;
    for (ParticleEffect* fx : scene.particles) {
        auto [it, fresh] = emitters_.try_emplace(fx);
        Emitter& e = it->second;
        // The map is keyed by address, and a new effect may come to lie where a deleted one was.
        // The object's id tells them apart, so the new one does not inherit old particles.
        if (fresh || e.objectId != fx->object().id()) {
            e = Emitter{};
            e.objectId = fx->object().id();
            e.plays = fx->plays();
            // An effect first met while it is playing still gets its burst: one second of
            // emission, counted down by dt.
            if (fx->isPlaying() && !fx->loop) e.burstLeft = 1;
        }
        e.seen = true;
        // A changed count means the effect was started again since the last frame, so the burst
        // begins anew.
        if (fx->plays() != e.plays) {
            e.plays = fx->plays();
            if (!fx->loop) e.burstLeft = 1;
        }
        // Room for about as many particles as are alive at once: a rate of 50 and a lifetime of 2
        // give 104. The vector's capacity is also the limit on emission below, so reserving more
        // would allow more particles.
        size_t capacity = static_cast<size_t>(std::clamp(fx->rate * fx->lifetime + 4, 4.0f, 4000.0f));
        if (e.particles.capacity() < capacity) e.particles.reserve(capacity);

        for (size_t i = 0; i < e.particles.size();) {
            Particle& p = e.particles[i];
            p.age += dt;
            if (p.age >= p.life) {
                // The last particle fills the gap, which is cheap but changes the order. i stays
                // put, since the particle moved here has not been aged yet.
                p = e.particles.back();
                e.particles.pop_back();
                continue;
            }
            // Drag takes 0.6 of the speed per second: a step of 0.1 s leaves 94 percent. The inner
            // limit keeps a very long frame from turning the velocity round.
            p.velocity = p.velocity * (1.0f - std::min(1.0f, 0.6f * dt));
            p.position += p.velocity * dt;
            ++i;
        }
        // Decided before the countdown, so the frame in which the burst runs out still emits.
        bool emitting = fx->isPlaying() && (fx->loop || e.burstLeft > 0);
        if (!fx->loop) e.burstLeft = std::max(0.0f, e.burstLeft - dt);
        if (!emitting) continue;
        // Fractions carry over to later frames. At 50 a second and 0.016 s a frame, the first
        // frame adds 0.8 and emits nothing; the second reaches 1.6, emits one and keeps 0.6.
        e.emitAccumulator += fx->rate * dt;
        Vec3 origin = fx->transform().position();
        Quat q = fx->transform().rotation();
        while (e.emitAccumulator >= 1) {
            e.emitAccumulator -= 1;
            // When full, the emission stops instead of growing the vector.
            if (e.particles.size() >= e.particles.capacity()) break;
            // A cone of about 25 degrees around the effect's up.
            float a = random01() * 2 * kPi, r = 0.45f * std::sqrt(random01());
            Vec3 dir = (q * Vec3{r * std::cos(a), 1, r * std::sin(a)}).normalized();
            // Lives vary from 0.75 to 1.25 times the set lifetime and speeds from 0.7 to 1.3
            // times, so that particles do not move and vanish in step.
            float life = fx->lifetime * (0.75f + 0.5f * random01());
            e.particles.push_back({origin, dir * (fx->speed * (0.7f + 0.6f * random01())), 0, life});
        }
        // What a full emitter could not emit is dropped, or it would come out in one burst as soon
        // as there is room.
        if (e.emitAccumulator >= 1) e.emitAccumulator = 0;
    }
    for (auto it = emitters_.begin(); it != emitters_.end();) {
        // The keys are pointers that drawParticles follows, so an effect missing from the scene
        // must leave the map before anything is drawn.
        if (!it->second.seen) it = emitters_.erase(it);
        else ++it;
    }
}

// Sets uniforms on the program in use, so p must be the one bound last. Locations a variant lacks
// are skipped.
void Renderer::setLightingUniforms(const Program& p, Vec3 eye, const Mat4& lightViewProj, bool shadows) {
    const Lighting& l = lighting_;
    setVec3(p.sunDir, l.sunDirection);
    setVec3(p.sunColor, l.sunColor);
    setVec3(p.ambient, l.ambient);
    setVec3(p.cameraPos, eye);
    setVec3(p.fogColor, l.fog);
    if (p.fog >= 0) glUniform2f(p.fog, l.fogStart, l.fogEnd);
    if (p.lightViewProj >= 0) glUniformMatrix4fv(p.lightViewProj, 1, GL_FALSE, lightViewProj.m);
    // Texture unit 1, where drawCamera binds the shadow map; unit 0 is for the batch's own
    // texture.
    if (p.shadowMap >= 0) glUniform1i(p.shadowMap, 1);
    // Two shadow map texels measured in world units, so the offset follows the map's resolution
    // and the area it covers.
    if (p.shadowNormalOffset >= 0)
        glUniform1f(p.shadowNormalOffset, shadows ? 2.0f * shadowTexelWorld_ : 0.0f);
    if (p.pointCount >= 0) glUniform1i(p.pointCount, l.pointCount);
    if (l.pointCount > 0) {
        if (p.pointPosRange >= 0) glUniform4fv(p.pointPosRange, l.pointCount, &l.pointPosRange[0][0]);
        if (p.pointColor >= 0) glUniform3fv(p.pointColor, l.pointCount, &l.pointColor[0][0]);
    }
}

// Finds or makes the batch for a key within this frame. make counts only on the key's first use,
// so everything with the same key must agree on its values. An index is returned because a
// reference would go stale when batches_ grows.
uint32_t Renderer::batchFor(const void* key, const Batch& make) {
    auto it = batchIndex_.find(key);
    if (it != batchIndex_.end()) return it->second;
    uint32_t index = static_cast<uint32_t>(batches_.size());
    batches_.push_back(make);
    batchIndex_.emplace(key, index);
    return index;
}

namespace {

// Column-major world matrix of a transform (position, rotation, lossy scale).
Mat4 worldMatrix(Vec3 p, const Quat& q, Vec3 s) {
    // The columns are the object's axes, scaled first and then turned, and the last one is the
    // position. The bottom row stays as Mat4 creates it.
    Vec3 x = q * Vec3{s.x, 0, 0}, y = q * Vec3{0, s.y, 0}, z = q * Vec3{0, 0, s.z};
    Mat4 m;
    m.at(0, 0) = x.x; m.at(1, 0) = x.y; m.at(2, 0) = x.z;
    m.at(0, 1) = y.x; m.at(1, 1) = y.y; m.at(2, 1) = y.z;
    m.at(0, 2) = z.x; m.at(1, 2) = z.y; m.at(2, 2) = z.z;
    m.at(0, 3) = p.x; m.at(1, 3) = p.y; m.at(2, 3) = p.z;
    return m;
}

}  // namespace

// The joint palette of a skinned renderer (each joint's world matrix times its inverse bind
// matrix), once per frame however many primitives draw it: where its first matrix lies in
// palettes_, and how many it has; -1 when its joints are gone.
int Renderer::skinPalette(const MeshRenderer& r, int& jointCount) {
    jointCount = 0;
    const Model& m = *r.model;
    if (r.skinIndex < 0 || r.skinIndex >= static_cast<int>(m.skins.size())) return -1;
    const ModelSkin& skin = m.skins[static_cast<size_t>(r.skinIndex)];
    // Set before the lookup, so that the caller gets the count on a cached result as well.
    jointCount = static_cast<int>(skin.joints.size());
    auto it = paletteOf_.find(&r);
    if (it != paletteOf_.end()) return it->second;
    int first = -1;
    // The limit of 64 is what init's lower bound for jointWindow_ relies on; raising one means
    // raising the other.
    if (r.joints.size() == skin.joints.size() && jointCount <= 64) {
        // Counted in matrices, of 16 floats each, as are jointBase and the window. The pointer
        // taken below holds only until palettes_ grows again, which does not happen inside the
        // loop.
        first = static_cast<int>(palettes_.size() / 16);
        palettes_.resize(palettes_.size() + skin.joints.size() * 16, 0.0f);
        float* out = &palettes_[static_cast<size_t>(first) * 16];
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            SceneObject* o = r.joints[j].get();
            Mat4 world;
            // A joint whose object is gone keeps the matrix Mat4 starts with, and the other joints
            // still follow theirs.
            if (o) {
                const WorldPose& w = poses_.of(*o);
                world = worldMatrix(w.position, w.rotation, w.scale);
            }
            Mat4 ibm;
            std::memcpy(ibm.m, skin.inverseBind[j].data(), sizeof ibm.m);
            // Read from right to left: the inverse bind matrix takes a vertex from the bind pose
            // into the joint's space, and the joint's matrix takes it to the world.
            Mat4 joint = world * ibm;
            std::memcpy(out + j * 16, joint.m, sizeof joint.m);
        }
    }
    // A failure is remembered too, so the renderer's other primitives get -1 without trying again.
    paletteOf_.emplace(&r, first);
    return first;
}

// Uploads the palettes of the whole frame at once. It must come after the last skinPalette call of
// the frame and before the first draw that reads them.
void Renderer::uploadSkinPalettes() {
    if (palettes_.empty()) return;
    size_t bytes = palettes_.size() * sizeof(float);
    // Room for a whole window after the last palette's start: every bound range is full.
    size_t needed = bytes + static_cast<size_t>(jointWindow_) * 64;
    glBindBuffer(GL_UNIFORM_BUFFER, jointBuffer_);
    if (needed > jointCapacity_) jointCapacity_ = std::max(needed, jointCapacity_ * 2);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(jointCapacity_), nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(bytes), palettes_.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

// Turns a renderer into draw items: one for a built-in mesh, or one for each visible primitive of
// a model. Items hold the world position, bounds and batch that the later passes sort and cull by.
// Problems in the data give one warning and no item.
void Renderer::placeRenderer(const MeshRenderer& r) {
    const WorldPose& w = poses_.of(r.object());
    Vec3 s = w.scale;
    Quat q = w.rotation;
    // The offset is in the object's own space, so it is scaled and turned with the object before
    // it is added.
    Vec3 pos = w.position + q * cm::scale(s, r.offset);
    Vec3 sc = cm::scale(s, r.size);
    Instance base{{q.x, q.y, q.z, q.w}, {pos.x, pos.y, pos.z}, 0, {nonZero(sc.x), nonZero(sc.y), nonZero(sc.z)},
                  {r.color.r, r.color.g, r.color.b, r.color.a}};

    if (!r.model) {
        MeshKind kind = meshKindOf(r.mesh);
        if (kind == MeshKind::Count) {
            warnOnce("mesh:" + r.mesh, "renderer: unknown mesh '" + r.mesh +
                                           "' (known: box, sphere, cylinder, capsule, plane, ground); not drawn");
            return;
        }
        const GpuMesh& g = meshes_.builtIn(kind);
        DrawItem d;
        d.data = base;
        d.renderer = &r;
        d.data.pattern = kind == MeshKind::Ground ? 1.0f : 0.0f;
        d.centre = pos;
        d.radius = g.radius * maxAbs(sc);
        d.bottom = bottomOf(g, pos, q, sc);
        // Plane and ground are flat and can be looked at from either side, so they are not culled.
        Batch b{&g, 0, {}, 0, kind == MeshKind::Plane || kind == MeshKind::Ground};
        b.pattern = kind == MeshKind::Ground;
        b.builtIn = static_cast<int>(kind);
        // One batch per built-in kind is enough, because colour, size and place travel with the
        // instance.
        d.batch = batchFor(&g, b);
        d.jointBase = -1;
        d.jointCount = 0;
        d.translucent = r.color.a < 0.999f;
        // Translucent things cast no shadow, nor does the ground.
        d.castShadows = r.castShadows && !d.translucent && kind != MeshKind::Ground;
        items_.push_back(d);
        ++stats_.placed;
        return;
    }

    const Model& m = *r.model;
    int mi = r.meshIndex();
    if (mi < 0 || mi >= static_cast<int>(m.meshes.size())) {
        warnOnce("modelmesh:" + m.assetPath + "#" + r.modelMesh,
                 "renderer: " + m.assetPath + " has no mesh '" + r.modelMesh + "'; not drawn");
        return;
    }
    const ModelMesh& mesh = m.meshes[static_cast<size_t>(mi)];
    for (size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
        const ModelPrimitive& p = mesh.primitives[pi];
        PrimitiveDraw& pd = primitiveDraws_[&p];
        // The mesh lookup is done once and kept in the primitive's entry, until placeInstances
        // clears the entries.
        if (!pd.mesh) pd.mesh = &meshes_.primitive(r.model, mi, static_cast<int>(pi), frame_);
        // Stamped every time it is placed, so that eviction can tell the mesh is still in use.
        pd.mesh->lastUsed = frame_;
        const GpuMesh& g = *pd.mesh;
        const ModelMaterial* mat =
            p.material >= 0 && p.material < static_cast<int>(m.materials.size()) ? &m.materials[static_cast<size_t>(p.material)] : nullptr;
        Color c = r.color;
        bool blend = false;
        if (mat) {
            blend = mat->alphaMode == ModelMaterial::AlphaMode::Blend;
            c = {c.r * mat->baseColor.r, c.g * mat->baseColor.g, c.b * mat->baseColor.b, c.a * mat->baseColor.a};
        }
        // Nearly invisible after the material's alpha is multiplied in; the check in
        // placeInstances saw the renderer's alpha alone.
        if (c.a <= 0.003f) continue;
        // The primitive's batch, made by its first renderer of the frame (the material's values,
        // a scrolling offset among them, are read then).
        if (pd.batchFrame != frame_) {
            Batch b{&g, 0, {}, 0, false};
            b.primitive = &p;
            if (mat) {
                if (mat->baseColorImage >= 0) {
                    const auto& image = m.images[static_cast<size_t>(mat->baseColorImage)];
                    // The texture is looked up again only if the material now names another image.
                    if (pd.image != image.get()) {
                        pd.image = image.get();
                        pd.texture = textures_.image(image);
                    }
                    b.texture = pd.texture;
                }
                b.emissive = mat->emissive;
                // programFor takes a cutoff above 0 as the sign of a masked material. The small
                // floor keeps a mask with cutoff 0 on the masked variant, and other materials get
                // exactly 0.
                b.alphaCutoff = mat->alphaMode == ModelMaterial::AlphaMode::Mask ? std::max(mat->alphaCutoff, 1e-3f) : 0.0f;
                b.doubleSided = mat->doubleSided;
                b.textureOffset[0] = mat->textureOffset[0];
                b.textureOffset[1] = mat->textureOffset[1];
            }
            pd.batch = static_cast<uint32_t>(batches_.size());
            pd.batchFrame = frame_;
            batches_.push_back(b);
        }
        DrawItem d;
        d.data = base;
        d.renderer = &r;
        d.data.color[0] = c.r; d.data.color[1] = c.g; d.data.color[2] = c.b; d.data.color[3] = c.a;
        d.batch = pd.batch;
        d.jointBase = -1;
        d.jointCount = 0;
        // Either the material blends or the final colour is see-through: an alpha of 0.5 makes
        // even an opaque material's item translucent.
        d.translucent = blend || c.a < 0.999f;
        d.castShadows = r.castShadows && !d.translucent;
        if (p.skinned() && r.skinIndex >= 0) {
            d.jointBase = skinPalette(r, d.jointCount);
            // Without a palette there is no pose to draw, so the primitive is left out.
            if (d.jointBase < 0) continue;
            // Skinned vertices come out in world space: the instance adds nothing.
            d.data.rotation[0] = d.data.rotation[1] = d.data.rotation[2] = 0;
            d.data.rotation[3] = 1;
            d.data.position[0] = d.data.position[1] = d.data.position[2] = 0;
            d.data.scale[0] = d.data.scale[1] = d.data.scale[2] = 1;
            SceneObject* root = r.joints.empty() ? nullptr : r.joints[0].get();
            // The joints may be far from the renderer's own object, so the bounds follow the first
            // joint; the object's position serves when there is none.
            d.centre = root ? poses_.of(*root).position : pos;
            d.radius = g.radius * maxAbs(s) + 1.0f;   // a pose reaches a little past the bind pose
            d.bottom = d.centre.y - d.radius;
        } else {
            // A model's mesh need not be centred on its origin, so its centre is scaled and turned
            // like the vertices.
            d.centre = pos + q * cm::scale(sc, g.centre);
            d.radius = g.radius * maxAbs(sc);
            d.bottom = bottomOf(g, d.centre, q, sc);
        }
        items_.push_back(d);
        ++stats_.placed;
    }
}

// Lowest world height of a turned and scaled box. With half extents of 0.5 and a scale of (2, 4,
// 2), an upright box reaches 2 below its centre, and one turned a quarter around z reaches 1.
float Renderer::bottomOf(const GpuMesh& g, Vec3 centre, const Quat& q, Vec3 s) {
    // The box's half height in the world: its three scaled half axes, turned, projected on y.
    Vec3 x = q * Vec3{g.halfExtent.x * s.x, 0, 0}, y = q * Vec3{0, g.halfExtent.y * s.y, 0},
         z = q * Vec3{0, 0, g.halfExtent.z * s.z};
    return centre.y - (std::fabs(x.y) + std::fabs(y.y) + std::fabs(z.y));
}

// Rebuilds the frame's items from the scene. Everything is cleared together, since items hold
// indices into batches and palettes, and poses read last frame may have changed.
void Renderer::placeInstances(const SceneGather& scene) {
    items_.clear();
    batches_.clear();
    batchIndex_.clear();
    palettes_.clear();
    paletteOf_.clear();
    poses_.clear();
    for (MeshRenderer* r : scene.renderers) {
        if (r->color.a <= 0.003f) continue;
        placeRenderer(*r);
    }
    // Starting from 0, the lowest point is never above 0, even if everything stands higher or
    // nothing was placed.
    lowestPoint_ = 0;
    for (const DrawItem& d : items_) lowestPoint_ = std::min(lowestPoint_, d.bottom);
    uploadSkinPalettes();
    // An occasional sweep is enough for meshes no longer drawn. It comes after placing, when the
    // meshes that this frame's batches point at already carry the current frame number.
    if (frame_ % 600 == 0) {
        meshes_.evictUnused(frame_, 1200);
        primitiveDraws_.clear();   // it may point at meshes let go
    }
}


// Refills the point lights for one camera, so it must run before that camera's passes set their
// uniforms. It takes the first four in reach in the scene's order, not the nearest four.
void Renderer::gatherPointLights(const SceneGather& scene, Vec3 eye, float drawDistance) {
    Lighting& l = lighting_;
    l.pointCount = 0;
    for (const Light* light : scene.lights) {
        if (light->kind != "point" || l.pointCount >= 4) continue;
        Vec3 p = light->transform().position();
        // Compares the near edge of the light's reach: at distance 130 with a draw distance of
        // 100, a range of 20 is left out and a range of 40 is kept.
        if (distance(p, eye) - light->range > drawDistance) continue;
        float* pr = l.pointPosRange[l.pointCount];
        pr[0] = p.x; pr[1] = p.y; pr[2] = p.z; pr[3] = std::max(light->range, 0.01f);
        Vec3 c = rgb(light->color) * light->intensity;
        float* pc = l.pointColor[l.pointCount];
        pc[0] = c.x; pc[1] = c.y; pc[2] = c.z;
        ++l.pointCount;
    }
}

// Draws one camera into targetFbo_, on top of what earlier cameras left there. Culling comes
// first, then the shadow map, then the opaque, sky, translucent and particle parts; blended things
// need the finished picture behind them.
void Renderer::drawCamera(const Camera& camera, const SceneGather& scene, int width, int height, float drawDistance,
                          float shadowDistance, bool shadows, int shadowMapSize) {
    const Transform& t = camera.transform();
    View v;
    v.eye = t.position();
    Quat rot = t.rotation();
    v.forward = rot * Vec3::forward();
    v.right = rot * Vec3::right();
    v.up = rot * Vec3::up();
    // The far plane is held to the draw distance, but stays at least 0.1 past the near one, so the
    // projection's depth range cannot collapse.
    v.farPlane = std::max(camera.nearPlane + 0.1f, std::min(camera.farPlane, drawDistance));
    v.nearPlane = std::max(0.01f, camera.nearPlane);
    v.aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    v.fov = std::clamp(camera.fieldOfView, 1.0f, 179.0f);
    v.viewProj = perspective(v.fov, v.aspect, v.nearPlane, v.farPlane) * viewMatrix(v.eye, rot);

    gatherPointLights(scene, v.eye, drawDistance);
    // What the view sees first: the shadow map draws a moving caster only where its shadow can
    // fall into that.
    cullToView(v);
    Mat4 lightViewProj;
    // Shadows reach no further than the view itself. Without shadows the matrix stays as Mat4
    // creates it.
    if (shadows) lightViewProj = drawShadowMap(camera, v, std::min(shadowDistance, v.farPlane), shadowMapSize);

    // Bound and sized here, after the shadow map, because drawing that may leave another target
    // and viewport set.
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
    glViewport(0, 0, width, height);
    // glClear leaves the depth untouched while depth writes are off.
    glDepthMask(GL_TRUE);
    if (camera.clearSky) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    else glClear(GL_DEPTH_BUFFER_BIT);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The view matrix mirrors z, so outward faces wind clockwise on screen.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glActiveTexture(GL_TEXTURE1);
    // The unit that setLightingUniforms names for the shadow map; texture 0 clears it when there
    // is none.
    glBindTexture(GL_TEXTURE_2D, shadows && currentShadow_ ? currentShadow_->texture : 0);
    glActiveTexture(GL_TEXTURE0);
    drawOpaque(v, lightViewProj, shadows);
    // The sky after the opaque meshes: only where nothing stands in front of it.
    if (camera.clearSky) drawSky(camera, v);
    drawTranslucent(v, lightViewProj, shadows);
    drawParticles(v);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}


// Draws the whole frame and leaves it in the window's framebuffer, with depth test and culling off
// and the viewport at full size for whatever is drawn next. Without a successful init, or with an
// empty window, it does nothing.
void Renderer::render(Engine& engine, const SceneGather& scene, int width, int height) {
    if (!ready_ || width <= 0 || height <= 0) return;
    engine_ = &engine;
    stats_ = RenderStats{};
    const QualityPreset& preset = qualityPreset(engine.qualityLevel);
    // The scene may be drawn smaller and stretched at the end: a width of 1920 at a scale of 0.75
    // is drawn 1440 wide. The limits keep the scale between a tenth and full size.
    int sw = std::max(1, static_cast<int>(std::lround(width * std::clamp(preset.resolutionScale, 0.1f, 1.0f))));
    int sh = std::max(1, static_cast<int>(std::lround(height * std::clamp(preset.resolutionScale, 0.1f, 1.0f))));
    // Smoothed edges where the scene is drawn at full size (a multisampled target must match the
    // window to be resolved onto it).
    const bool fullSize = sw == width && sh == height;
    int samples = fullSize && preset.multisample ? std::min(4, maxSamples_) : 0;
    // At the window's size without multisampling the scene is drawn straight into the window
    // (which has a depth buffer of its own): a software GL spares a full-screen copy.
    directToWindow_ = fullSize && samples == 0 && windowHasDepth_;
    if (!directToWindow_) ensureSceneTarget(sw, sh, samples);
    targetFbo_ = directToWindow_ ? 0 : sceneFbo_;

    // Raised before anything is placed: batchFrame and lastUsed are compared with it, and an
    // unchanged number would make primitives reuse batch indices of the last frame.
    ++frame_;
    if (engine.scenesLoaded() != scenesLoaded_) {
        scenesLoaded_ = engine.scenesLoaded();
        sceneStartFrame_ = frame_;
    }
    gatherLighting(scene, preset.drawDistance);
    // Placed once for all cameras; each then culls the same items to its own view.
    placeInstances(scene);
    simulateParticles(engine, scene);

    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
    glViewport(0, 0, sw, sh);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    // Clears the target even if no camera draws, so the window shows black and not an old picture.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A camera that clears the sky wipes out whatever the cameras before it drew: those are not
    // drawn at all (the pause panel's camera waits under the player's until the game pauses).
    size_t firstSeen = 0;
    for (size_t i = 0; i < scene.cameras.size(); ++i)
        if (scene.cameras[i]->clearSky && scene.cameras[i]->drawsWorld) firstSeen = i;
    for (size_t i = firstSeen; i < scene.cameras.size(); ++i) {
        if (!scene.cameras[i]->drawsWorld) continue;
        drawCamera(*scene.cameras[i], scene, sw, sh, preset.drawDistance, preset.shadowDistance, preset.shadows,
                   engine.qualityLevel >= 3 ? 2048 : 1024);
        ++stats_.cameras;
    }

    if (directToWindow_) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        // Back to GL's default winding, which drawCamera had turned round.
        glFrontFace(GL_CCW);
        return;
    }
    unsigned source = sceneFbo_;
    if (samples > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
        // The resolve goes to a target of the same size and format first; the copy to the window
        // below then reads a picture with one sample per pixel.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = resolveFbo_;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Linear filtering smooths a picture that is stretched, while one of equal size is copied
    // pixel by pixel.
    glBlitFramebuffer(0, 0, sw, sh, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      (sw == width && sh == height) ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
}

}  // namespace cm
