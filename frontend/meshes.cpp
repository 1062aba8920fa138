#include "frontend/meshes.h"

#include <cmath>

#include "platform/core/math.h"

namespace cm {

MeshKind meshKindOf(std::string_view name) {
    if (name == "box" || name == "cube") return MeshKind::Box;
    if (name == "sphere") return MeshKind::Sphere;
    if (name == "cylinder") return MeshKind::Cylinder;
    if (name == "capsule") return MeshKind::Capsule;
    if (name == "plane" || name == "quad") return MeshKind::Plane;
    if (name == "ground") return MeshKind::Ground;
    return MeshKind::Count;
}

float meshBoundingRadius(MeshKind kind) {
    switch (kind) {
        case MeshKind::Box: return 0.8661f;
        case MeshKind::Sphere: return 0.5f;
        case MeshKind::Cylinder: return 0.7072f;
        case MeshKind::Capsule: return 0.5774f;   // the caps reach sqrt(1/3) from the centre
        case MeshKind::Plane:
        case MeshKind::Ground: return 0.7072f;
        default: return 1.0f;
    }
}

namespace {

void addVertex(MeshData& m, Vec3 p, Vec3 n) { m.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z}); }

void addTriangle(MeshData& m, int a, int b, int c) {
    m.indices.push_back(static_cast<uint16_t>(a));
    m.indices.push_back(static_cast<uint16_t>(b));
    m.indices.push_back(static_cast<uint16_t>(c));
}

// A flat quad a, b, c, d (counter-clockwise seen from the side its normal points to).
void addQuad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    int base = static_cast<int>(m.vertices.size());
    addVertex(m, a, n);
    addVertex(m, b, n);
    addVertex(m, c, n);
    addVertex(m, d, n);
    addTriangle(m, base, base + 1, base + 2);
    addTriangle(m, base, base + 2, base + 3);
}

MeshData box() {
    MeshData m;
    const float h = 0.5f;
    // For each face: normal, and two in-face axes u, v with u x v = normal.
    const Vec3 faces[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto& f : faces) {
        Vec3 n = f[0], u = f[1], v = f[2];
        Vec3 c = n * h;
        addQuad(m, c - u * h - v * h, c + u * h - v * h, c + u * h + v * h, c - u * h + v * h, n);
    }
    return m;
}

// A surface of revolution about y: `profile` gives (radius, y) and the normal's (r, y) parts
// for each ring from the bottom to the top.
struct Ring {
    float radius, y, nr, ny;
};

void revolve(MeshData& m, const std::vector<Ring>& rings, int segments) {
    int base = static_cast<int>(m.vertices.size());
    for (const Ring& r : rings)
        for (int s = 0; s <= segments; ++s) {
            float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            float cx = std::cos(a), sz = std::sin(a);
            addVertex(m, {r.radius * cx, r.y, r.radius * sz}, Vec3{r.nr * cx, r.ny, r.nr * sz}.normalized());
        }
    int stride = segments + 1;
    for (size_t i = 0; i + 1 < rings.size(); ++i)
        for (int s = 0; s < segments; ++s) {
            int a = base + static_cast<int>(i) * stride + s, b = a + 1;
            int c = a + stride, d = b + stride;
            // Angle grows from +x towards +z; seen from outside that runs clockwise, so the
            // triangles go a, c, b.
            addTriangle(m, a, c, b);
            addTriangle(m, b, c, d);
        }
}

void disc(MeshData& m, float y, float radius, bool up, int segments) {
    int centre = static_cast<int>(m.vertices.size());
    Vec3 n{0, up ? 1.0f : -1.0f, 0};
    addVertex(m, {0, y, 0}, n);
    for (int s = 0; s <= segments; ++s) {
        float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
        addVertex(m, {radius * std::cos(a), y, radius * std::sin(a)}, n);
    }
    for (int s = 0; s < segments; ++s) {
        int a = centre + 1 + s, b = a + 1;
        if (up) addTriangle(m, centre, b, a);
        else addTriangle(m, centre, a, b);
    }
}

MeshData sphere() {
    MeshData m;
    std::vector<Ring> rings;
    const int stacks = 12;
    for (int i = 0; i <= stacks; ++i) {
        float t = kPi * static_cast<float>(i) / stacks - kPi / 2;   // -90 .. 90 degrees
        rings.push_back({0.5f * std::cos(t), 0.5f * std::sin(t), std::cos(t), std::sin(t)});
    }
    revolve(m, rings, 20);
    return m;
}

MeshData cylinder() {
    MeshData m;
    revolve(m, {{0.5f, -0.5f, 1, 0}, {0.5f, 0.5f, 1, 0}}, 20);
    disc(m, 0.5f, 0.5f, true, 20);
    disc(m, -0.5f, 0.5f, false, 20);
    return m;
}

MeshData capsule() {
    MeshData m;
    std::vector<Ring> rings;
    const int cap = 6;
    // Half a unit of straight side between two caps a quarter unit tall: 1 tall in all, so a
    // size of (0.8, 1.8, 0.8) draws a capsule of that size with nearly round caps.
    for (int i = 0; i <= cap; ++i) {   // bottom cap, centre at y = -0.25
        float t = (kPi / 2) * static_cast<float>(i) / cap - kPi / 2;
        rings.push_back({0.5f * std::cos(t), -0.25f + 0.25f * std::sin(t), std::cos(t), std::sin(t)});
    }
    for (int i = 0; i <= cap; ++i) {   // top cap, centre at y = 0.25
        float t = (kPi / 2) * static_cast<float>(i) / cap;
        rings.push_back({0.5f * std::cos(t), 0.25f + 0.25f * std::sin(t), std::cos(t), std::sin(t)});
    }
    revolve(m, rings, 20);   // a multiple of 4, so the sides reach the full width
    return m;
}

// A flat grid. Fog is worked out per fragment, and a flat piece is lit the same all over, so even a
// very large ground needs few cells.
MeshData plane(int cells) {
    MeshData m;
    int base = 0;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            addVertex(m, {static_cast<float>(x) / cells - 0.5f, 0, static_cast<float>(z) / cells - 0.5f}, {0, 1, 0});
    int stride = cells + 1;
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            int a = base + z * stride + x, b = a + 1, c = a + stride, d = c + 1;
            // Seen from above (+y) with x right and z away, a -> c -> b turns counter-clockwise.
            addTriangle(m, a, c, b);
            addTriangle(m, b, c, d);
        }
    return m;
}

}  // namespace

MeshData buildMesh(MeshKind kind) {
    switch (kind) {
        case MeshKind::Box: return box();
        case MeshKind::Sphere: return sphere();
        case MeshKind::Cylinder: return cylinder();
        case MeshKind::Capsule: return capsule();
        case MeshKind::Plane: return plane(1);
        case MeshKind::Ground: return plane(2);
        default: return box();
    }
}

}  // namespace cm
