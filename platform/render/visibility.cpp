/*
 * Tells whether a sphere, a mesh or a whole model lies in view of an enabled camera. Renderers are
 * reduced to a world-space sphere, which is tested against camera views gathered once per frame
 * and shared by the queries. The test is generous: a sphere just outside a corner of the view may
 * pass, and things hidden behind others still count as visible.
 */
#include "platform/render/visibility.h"

#include <cmath>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/models/model.h"

namespace cm {

namespace {

// The views of one frame, gathered once however many things ask.
struct View {
    Vec3 eye;
    // Turns world directions into camera axes.
    Quat inverse;
    float nearPlane, farPlane;
    float tanX, tanY, cosX, cosY;
};

struct ViewCache {
    const Engine* engine = nullptr;
    uint64_t frame = ~uint64_t(0);
    int scenes = -1;
    std::vector<View> views;
};

const std::vector<View>& viewsOf(Engine& engine) {
    // One cache for all callers, remade when the engine, the frame or the count of loaded scenes
    // changes. A camera that moves after the frame's first query is still tested at its earlier
    // place until the next frame.
    static ViewCache cache;
    if (cache.engine == &engine && cache.frame == engine.frameCount() && cache.scenes == engine.scenesLoaded())
        return cache.views;
    cache.engine = &engine;
    cache.frame = engine.frameCount();
    cache.scenes = engine.scenesLoaded();
    cache.views.clear();
    float aspect = 16.0f / 9.0f;
    if (auto* s = engine.services.get<ScreenShape>(); s && s->aspect > 0) aspect = s->aspect;
    float drawDistance = qualityPreset(engine.qualityLevel).drawDistance;
    for (Camera* c : enabledCameras(engine)) {
        if (!c->isActiveAndEnabled()) continue;
        const Transform& t = c->transform();
        // The clamp keeps the half angle below 90 degrees, where the tangent has no limit. A field
        // of view of 60 gives tanY 0.577, and at 16:9 tanX 1.026.
        float fov = std::clamp(c->fieldOfView, 1.0f, 179.0f) * kDegToRad;
        float tanY = std::tan(fov * 0.5f), tanX = tanY * aspect;
        View v;
        v.eye = t.position();
        v.inverse = t.rotation().inverse();
        v.nearPlane = std::max(0.01f, c->nearPlane);
        // The quality preset can shorten the view: a far plane of 2000 becomes 250 on Low. The far
        // plane stays at least 0.1 beyond the near one.
        v.farPlane = std::max(v.nearPlane + 0.1f, std::min(c->farPlane, drawDistance));
        v.tanX = tanX, v.tanY = tanY;
        // The cosine worked out from the tangent, which scales the side planes' normals to length
        // 1 so that inside() gets true distances.
        v.cosX = 1 / std::sqrt(1 + tanX * tanX);
        v.cosY = 1 / std::sqrt(1 + tanY * tanY);
        cache.views.push_back(v);
    }
    return cache.views;
}

bool inside(const View& v, Vec3 centre, float r) {
    Vec3 p = v.inverse * (centre - v.eye);   // camera axes: +z looks ahead
    if (p.z + r < v.nearPlane || p.z - r > v.farPlane) return false;
    // Each side plane passes through the eye; its outward normal is (cos, 0, -sin) and the like.
    if (std::fabs(p.x) * v.cosX - p.z * v.tanX * v.cosX > r) return false;
    // The absolute value folds the upper and lower planes into one test. In a 90 degree view
    // (tangent 1, cosine 0.707) a point at y 12, z 10 is 1.41 outside: radius 1 fails and radius 2
    // passes.
    if (std::fabs(p.y) * v.cosY - p.z * v.tanY * v.cosY > r) return false;
    return true;
}

}  // namespace

void setScreenAspect(Engine& engine, float aspect) {
    auto* s = engine.services.get<ScreenShape>();
    if (!s) {
        engine.services.provide(std::make_shared<ScreenShape>());
        s = engine.services.get<ScreenShape>();
    }
    // Zero, negative or non-finite shapes are ignored and the last good one stays. A new shape
    // counts from the next gathering of views.
    if (aspect > 0 && std::isfinite(aspect)) s->aspect = aspect;
}

bool sphereVisibleToAnyCamera(Engine& engine, Vec3 centre, float radius) {
    for (const View& v : viewsOf(engine))
        if (inside(v, centre, radius)) return true;
    return false;
}

// On false, centre and radius are left unwritten, so check the result before using them.
bool worldBounds(const MeshRenderer& r, Vec3& centre, float& radius) {
    if (!r.attached()) return false;
    const Transform& t = r.transform();
    Vec3 s = t.lossyScale();
    Quat q = t.rotation();
    // The offset takes the object's scale but not size, which stretches just the mesh.
    Vec3 pos = t.position() + q * scale(s, r.offset);
    Vec3 sc = scale(s, r.size);
    Vec3 lo{-0.5f, -0.5f, -0.5f}, hi{0.5f, 0.5f, 0.5f};   // a built-in mesh fills the unit cube
    if (r.model) {
        int mi = r.meshIndex();
        if (mi < 0 || mi >= static_cast<int>(r.model->meshes.size())) return false;
        lo = r.model->meshes[static_cast<size_t>(mi)].boundsMin;
        hi = r.model->meshes[static_cast<size_t>(mi)].boundsMax;
    }
    Vec3 mid = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
    centre = pos + q * scale(sc, mid);
    // Half the box's diagonal, which covers it at any rotation: a unit cube scaled by 2 has half
    // sides of 1 and a radius of 1.73.
    radius = Vec3{std::fabs(half.x * sc.x), std::fabs(half.y * sc.y), std::fabs(half.z * sc.z)}.length();
    return true;
}

bool isVisibleToAnyCamera(const MeshRenderer& r) {
    if (!r.isActiveAndEnabled()) return false;   // a hidden renderer is seen by nobody
    Vec3 c;
    float radius;
    return worldBounds(r, c, radius) && sphereVisibleToAnyCamera(r.engine(), c, radius);
}

// One visible node mesh is enough. Before the nodes are built there are none, so the answer is
// false.
bool isVisibleToAnyCamera(const ModelRenderer& r) {
    if (!r.isActiveAndEnabled()) return false;
    for (const auto& node : r.nodes)
        if (SceneObject* o = node.get())
            for (auto* m : o->getComponents<MeshRenderer>())
                if (isVisibleToAnyCamera(*m)) return true;
    return false;
}

}  // namespace cm
