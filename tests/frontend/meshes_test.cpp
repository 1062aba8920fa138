/*
 * Builds each built-in mesh and checks its geometry: size, unit normals, culling radius and the
 * direction its triangles face. One parameterised test runs over a table of shapes, and a second
 * test checks how scene names map to mesh kinds.
 */
#include "frontend/meshes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/math.h"

namespace cm {
namespace {

Vec3 pos(const MeshVertex& v) { return {v.px, v.py, v.pz}; }
Vec3 normal(const MeshVertex& v) { return {v.nx, v.ny, v.nz}; }

struct MeshCase {
    const char* name;
    MeshKind kind;
    Vec3 halfExtent;   // the unit mesh's documented half size
    bool closed;       // faces point away from the centre
};

const MeshCase kMeshes[] = {
    {"box fills the unit cube", MeshKind::Box, {0.5f, 0.5f, 0.5f}, true},
    {"sphere fills the unit cube", MeshKind::Sphere, {0.5f, 0.5f, 0.5f}, true},
    {"cylinder is 1 across and 1 tall", MeshKind::Cylinder, {0.5f, 0.5f, 0.5f}, true},
    {"capsule is 1 across and 1 tall", MeshKind::Capsule, {0.5f, 0.5f, 0.5f}, true},
    {"plane is 1 by 1 and flat", MeshKind::Plane, {0.5f, 0, 0.5f}, false},
    {"ground is 1 by 1 and flat", MeshKind::Ground, {0.5f, 0, 0.5f}, false},
};

// GoogleTest finds this by its name and prints the case's text instead of its raw bytes.
void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

class MeshShape : public ::testing::TestWithParam<MeshCase> {};

TEST_P(MeshShape, HasTheDocumentedSizeAndOutwardCounterClockwiseFaces) {
    const MeshCase& c = GetParam();
    MeshData m = buildMesh(c.kind);
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    // The bounds start inside out, so the first vertex sets both of them.
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const auto& v : m.vertices) {
        lo = {std::min(lo.x, v.px), std::min(lo.y, v.py), std::min(lo.z, v.pz)};
        hi = {std::max(hi.x, v.px), std::max(hi.y, v.py), std::max(hi.z, v.pz)};
        EXPECT_NEAR(normal(v).length(), 1.0f, 1e-3f);
        EXPECT_LE(pos(v).length(), meshBoundingRadius(c.kind) + 1e-3f) << "outside the culling sphere";
    }
    EXPECT_NEAR(hi.x, c.halfExtent.x, 1e-3f);
    EXPECT_NEAR(-lo.x, c.halfExtent.x, 1e-3f);
    EXPECT_NEAR(hi.y, c.halfExtent.y, 1e-3f);
    EXPECT_NEAR(-lo.y, c.halfExtent.y, 1e-3f);
    EXPECT_NEAR(hi.z, c.halfExtent.z, 1e-3f);
    EXPECT_NEAR(-lo.z, c.halfExtent.z, 1e-3f);

    int wrong = 0, degenerate = 0;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        ASSERT_LT(m.indices[i + 2], m.vertices.size());
        const MeshVertex &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
                         &d = m.vertices[m.indices[i + 2]];
        // The order of the corners decides which way this cross product points, so it shows the
        // side the triangle faces.
        Vec3 face = cross(pos(b) - pos(a), pos(d) - pos(a));
        if (face.length() < 1e-7f) {
            ++degenerate;   // the poles of a sphere have zero-area triangles
            continue;
        }
        Vec3 centroid = (pos(a) + pos(b) + pos(d)) / 3.0f;
        // The sum of the corner normals is enough here, as just the sign of the dot product
        // matters.
        if (dot(face, normal(a) + normal(b) + normal(d)) <= 0) ++wrong;
        // A closed mesh surrounds the origin, so on an outward face the normal and the direction
        // to the centroid agree. A flat mesh passes through the origin, where that test says
        // nothing, so it must face +y instead.
        if (c.closed && dot(face, centroid) <= 0) ++wrong;
        if (!c.closed && face.y <= 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "triangles facing inwards or against their normals";
    // Up to a quarter of the triangles may have no area; more would mean that real faces have
    // collapsed.
    EXPECT_LE(degenerate, static_cast<int>(m.indices.size() / 3) / 4);
}

INSTANTIATE_TEST_SUITE_P(Builtin, MeshShape, ::testing::ValuesIn(kMeshes), [](const auto& info) {
    std::string n = info.param.name;
    // Test names can't hold spaces, so the first word is used, and it must differ between the
    // cases.
    return n.substr(0, n.find(' '));
});

TEST(MeshKinds, SceneNamesPickMeshesAndUnknownNamesPickNone) {
    struct Case {
        const char* name;
        MeshKind kind;
    } cases[] = {{"box", MeshKind::Box},       {"sphere", MeshKind::Sphere}, {"cylinder", MeshKind::Cylinder},
                 {"capsule", MeshKind::Capsule}, {"plane", MeshKind::Plane},   {"ground", MeshKind::Ground},
                 {"Box", MeshKind::Count},     {"", MeshKind::Count},        {"teapot", MeshKind::Count}};
    // The match is case-sensitive, and MeshKind::Count stands for no mesh.
    for (const auto& c : cases) EXPECT_EQ(meshKindOf(c.name), c.kind) << c.name;
}

}  // namespace
}  // namespace cm
