/*
 * Each shape call is broken down into quads and triangles, and these into vertices and indices
 * added to the mesh the builder was given. Material, colour, joint, placement and UV scale are
 * read while a shape is being built and hold until set again, so they must be set before the shape
 * they are meant for. Shapes are worked out in local coordinates, and vertex() moves them into the
 * mesh. Faces share no vertices, which keeps the shading flat. The mesh is held by reference and
 * must outlive the builder.
 */
#include "tools/modelgen/mesh_builder.h"

#include <cmath>

namespace gen {

using cm::cross;
using cm::dot;
using cm::kPi;

MeshBuilder& MeshBuilder::material(int m) {
    material_ = m;
    return *this;
}

// Going back to an earlier material adds to its primitive instead of starting a second one. The
// reference points into mesh_.primitives, so a later call that appends a primitive can leave it
// dangling: fetch it again rather than keep it.
Primitive& MeshBuilder::current() {
    for (Primitive& p : mesh_.primitives)
        if (p.material == material_) return p;
    mesh_.primitives.push_back(Primitive{material_, {}, {}});
    return mesh_.primitives.back();
}

// The index returned counts within the current primitive, not the whole mesh, so it is valid only
// in that primitive's index list.
uint32_t MeshBuilder::vertex(Vec3 p, Vec3 n, float u, float v) {
    Primitive& prim = current();
    Vertex vx;
    vx.position = apply(p);
    vx.normal = applyDir(n).normalized();
    vx.u = u;
    vx.v = v;
    vx.color = color_;
    // A joint of -1 leaves the vertex unskinned. Otherwise one joint moves it fully, and a single
    // such vertex marks the whole mesh as skinned. The number must fit in 8 bits: 256 would wrap
    // to 0.
    if (joint_ >= 0) {
        vx.joints[0] = static_cast<uint8_t>(joint_);
        vx.weights[0] = 1;
        mesh_.skinned = true;
    }
    prim.vertices.push_back(vx);
    return static_cast<uint32_t>(prim.vertices.size() - 1);
}

void MeshBuilder::quadUv(Vec3 a, Vec3 b, Vec3 c, Vec3 d, float u0, float v0, float u1, float v1) {
    Vec3 n = cross(b - a, c - a);
    // If a and b coincide, as at the foot of a prism with r0 = 0, the first cross product is zero
    // and the other triangle supplies the normal.
    if (n.lengthSquared() < 1e-12f) n = cross(c - a, d - a);
    n = n.normalized();
    uint32_t i0 = vertex(a, n, u0, v1), i1 = vertex(b, n, u1, v1), i2 = vertex(c, n, u1, v0), i3 = vertex(d, n, u0, v0);
    Primitive& p = current();
    p.indices.insert(p.indices.end(), {i0, i1, i2, i0, i2, i3});
}

void MeshBuilder::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    if (uvScale_ > 0) {
        // The size comes from edges ab and ad alone: at a scale of 0.5, a face 4 wide and 2 high
        // gets u up to 2 and v up to 1.
        float w = (b - a).length() * uvScale_, h = (d - a).length() * uvScale_;
        quadUv(a, b, c, d, 0, 0, w, h);
    } else {
        quadUv(a, b, c, d, 0, 0, 0, 0);
    }
}

void MeshBuilder::triangle(Vec3 a, Vec3 b, Vec3 c) {
    Vec3 n = cross(b - a, c - a).normalized();
    uint32_t i0 = vertex(a, n, 0, 0), i1 = vertex(b, n, 0, 0), i2 = vertex(c, n, 0, 0);
    Primitive& p = current();
    p.indices.insert(p.indices.end(), {i0, i1, i2});
}

void MeshBuilder::box(Vec3 lo, Vec3 hi) {
    block(lo.y, lo.x, hi.x, lo.z, hi.z, hi.y, lo.x, hi.x, lo.z, hi.z);
}

// Opposite edges of each side stay parallel however the top is shrunk or shifted, so the sides are
// flat. Each low bound must be below its high bound, or faces turn inwards.
void MeshBuilder::block(float y0, float x0, float x1, float z0, float z1, float y1, float tx0, float tx1, float tz0,
                        float tz1, bool bottom, bool top) {
    Vec3 b00{x0, y0, z0}, b10{x1, y0, z0}, b11{x1, y0, z1}, b01{x0, y0, z1};
    Vec3 t00{tx0, y1, tz0}, t10{tx1, y1, tz0}, t11{tx1, y1, tz1}, t01{tx0, y1, tz1};
    // Every face is wound so that cross(b - a, c - a) points out of the shape.
    quad(b01, b11, t11, t01);   // front (+z)
    quad(b10, b00, t00, t10);   // back (-z)
    quad(b11, b10, t10, t11);   // right (+x)
    quad(b00, b01, t01, t00);   // left (-x)
    if (top) quad(t01, t11, t10, t00);
    if (bottom) quad(b00, b10, b11, b01);
}

void MeshBuilder::prism(float y0, float y1, float r0, float r1, int sides, bool caps, float angle0) {
    auto ring = [&](float r, float y, int i) {
        // Angle 0 lies on +z and grows towards +x. Step i = sides comes back round to the start
        // and closes the ring.
        float a = angle0 + 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
        return Vec3{r * std::sin(a), y, r * std::cos(a)};
    };
    for (int i = 0; i < sides; ++i) {
        Vec3 a = ring(r0, y0, i), b = ring(r0, y0, i + 1), c = ring(r1, y1, i + 1), d = ring(r1, y1, i);
        quad(a, b, c, d);
    }
    if (!caps) return;
    Vec3 top{0, y1, 0}, bottom{0, y0, 0};
    for (int i = 0; i < sides; ++i) {
        // An end of radius 0 is already closed to a point by the side quads, so it gets no cap.
        if (r1 > 0) triangle(top, ring(r1, y1, i), ring(r1, y1, i + 1));
        if (r0 > 0) triangle(bottom, ring(r0, y0, i + 1), ring(r0, y0, i));
    }
}

void MeshBuilder::cylinderX(Vec3 c, float radius, float width, int sides) {
    float hw = width * 0.5f;
    auto rim = [&](float x, int i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
        return Vec3{c.x + x, c.y + radius * std::sin(a), c.z + radius * std::cos(a)};
    };
    for (int i = 0; i < sides; ++i) {
        quad(rim(-hw, i), rim(hw, i), rim(hw, i + 1), rim(-hw, i + 1));
        triangle(Vec3{c.x + hw, c.y, c.z}, rim(hw, i + 1), rim(hw, i));
        triangle(Vec3{c.x - hw, c.y, c.z}, rim(-hw, i), rim(-hw, i + 1));
    }
}

void MeshBuilder::ringZ(Vec3 c, float inner, float outer, float thickness, int sides) {
    float h = thickness * 0.5f;
    auto p = [&](float r, float z, int i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
        return Vec3{c.x + r * std::cos(a), c.y + r * std::sin(a), c.z + z};
    };
    for (int i = 0; i < sides; ++i) {
        quad(p(inner, h, i), p(outer, h, i), p(outer, h, i + 1), p(inner, h, i + 1));       // front
        quad(p(inner, -h, i), p(inner, -h, i + 1), p(outer, -h, i + 1), p(outer, -h, i));   // back
        quad(p(outer, h, i), p(outer, -h, i), p(outer, -h, i + 1), p(outer, h, i + 1));     // outside
        quad(p(inner, -h, i), p(inner, h, i), p(inner, h, i + 1), p(inner, -h, i + 1));     // inside
    }
}

void MeshBuilder::torusZ(Vec3 c, float radius, float tube, int sides, int tubeSides) {
    auto p = [&](int i, int j) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
        float b = 2 * kPi * static_cast<float>(j) / static_cast<float>(tubeSides);
        // b = 0 is the outer edge of the tube. The tube must stay thinner than the ring's radius,
        // or its inner side crosses the axis.
        float r = radius + tube * std::cos(b);
        return Vec3{c.x + r * std::cos(a), c.y + r * std::sin(a), c.z + tube * std::sin(b)};
    };
    for (int i = 0; i < sides; ++i)
        for (int j = 0; j < tubeSides; ++j) quad(p(i, j), p(i + 1, j), p(i + 1, j + 1), p(i, j + 1));
}

void MeshBuilder::gem(Vec3 c, float radius, float crown, float pavilion, int facets) {
    float table = radius * 0.55f;
    auto rim = [&](float r, float y, int i, float shift) {
        float a = 2 * kPi * (static_cast<float>(i) + shift) / static_cast<float>(facets);
        return Vec3{c.x + r * std::sin(a), c.y + y, c.z + r * std::cos(a)};
    };
    Vec3 tip{c.x, c.y - pavilion, c.z};
    Vec3 top{c.x, c.y + crown, c.z};
    for (int i = 0; i < facets; ++i) {
        Vec3 g0 = rim(radius, 0, i, 0), g1 = rim(radius, 0, i + 1, 0);
        // Table corners sit half a step round from the girdle corners, so t0 lies above the middle
        // of edge g0-g1 and tm above the edge before it. The crown triangles interlock that way.
        Vec3 t0 = rim(table, crown, i, 0.5f), tm = rim(table, crown, i - 1, 0.5f);
        triangle(g0, g1, t0);             // crown facets, two per girdle edge
        triangle(g0, t0, tm);
        triangle(top, tm, t0);            // the table
        triangle(tip, g1, g0);            // pavilion
    }
}

}  // namespace gen
