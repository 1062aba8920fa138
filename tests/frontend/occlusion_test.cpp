/*
 * Checks when the occlusion buffer may report a sphere as hidden. Each test starts a 128 x 128
 * buffer with a fixed camera, adds the triangles of a wall and then asks about spheres. The buffer
 * must lean towards visible: a sphere counts as hidden only when it lies wholly behind front
 * faces, with some margin.
 */
#include "frontend/occlusion.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace cm {
namespace {

// The camera at the origin looking along +z, 90 degrees across; a 10 x 10 wall 10 ahead.
OcclusionBuffer::View straightAhead() {
    // tanX and tanY are the tangents of half the view angle, so 1 means 45 degrees to each side.
    OcclusionBuffer::View v;
    v.eye = {0, 0, 0};
    v.right = {1, 0, 0};
    v.up = {0, 1, 0};
    v.forward = {0, 0, 1};
    v.tanX = v.tanY = 1;
    v.nearPlane = 0.1f;
    return v;
}

void addWall(OcclusionBuffer& buffer, float z, bool facingCamera) {
    Vec3 a{-5, -5, z}, b{5, -5, z}, c{5, 5, z}, d{-5, 5, z};
    // Both branches use the same four corners and differ in their order, which decides whether the
    // camera sees the front or the back.
    if (facingCamera) {
        buffer.addTriangle(a, c, b);
        buffer.addTriangle(a, d, c);
    } else {
        buffer.addTriangle(a, b, c);
        buffer.addTriangle(a, c, d);
    }
}

struct SphereCase {
    const char* name;
    bool wall;
    bool facingCamera;
    Vec3 centre;
    float radius;
    bool hidden;
};

// The edge case in numbers: the wall ends at x = 5 at depth 10, so at depth 20 it covers up to x =
// 10, and a sphere at 9 with radius 1.5 reaches 10.5. In the margin case the sphere's near side is
// at 10.1, behind the wall but too close to count.
const SphereCase kCases[] = {
    {"behind the wall's middle", true, true, {0, 0, 20}, 1, true},
    {"in front of the wall", true, true, {0, 0, 5}, 1, false},
    {"through the wall", true, true, {0, 0, 10.5f}, 1, false},
    {"just behind it, within the margin", true, true, {0, 0, 11.1f}, 1, false},
    {"behind it but reaching past its edge", true, true, {9, 0, 20}, 1.5f, false},
    {"behind it and larger than what it hides", true, true, {0, 0, 20}, 12, false},
    {"behind a wall seen from its back", true, false, {0, 0, 20}, 1, false},
    {"with nothing drawn", false, true, {0, 0, 20}, 1, false},
    {"behind the eye", true, true, {0, 0, -20}, 1, false},
};

class SphereBehindWall : public ::testing::TestWithParam<SphereCase> {};

TEST_P(SphereBehindWall, IsHiddenOnlyWhenWhollyBehindAFrontFace) {
    const SphereCase& c = GetParam();
    OcclusionBuffer buffer;
    buffer.begin(straightAhead(), 128, 128);
    if (c.wall) addWall(buffer, 10, c.facingCamera);
    EXPECT_EQ(buffer.sphereHidden(c.centre, c.radius), c.hidden) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Occlusion, SphereBehindWall, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SphereCase>& info) {
                             // GoogleTest accepts just letters, digits and underscores here, so
                             // other characters are replaced.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(Occlusion, AWallCutByTheNearPlaneStillHidesWhatIsBehindIt) {
    OcclusionBuffer buffer;
    buffer.begin(straightAhead(), 128, 128);
    // A long wall from behind the eye to far ahead, on the left, facing the camera's right.
    buffer.addTriangle({-1, -50, -20}, {-1, 50, 80}, {-1, -50, 80});
    buffer.addTriangle({-1, -50, -20}, {-1, 50, -20}, {-1, 50, 80});
    // The wall's corners at z = -20 lie behind the eye and can't be projected, so its triangles
    // have to be cut at the near plane. The sight line to this sphere crosses x = -1 at z = 4,
    // within the wall; the sphere on the right has nothing before it.
    EXPECT_TRUE(buffer.sphereHidden({-10, 0, 40}, 1));
    EXPECT_FALSE(buffer.sphereHidden({10, 0, 40}, 1));
}

}  // namespace
}  // namespace cm
