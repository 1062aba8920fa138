#pragma once
// Low-poly shapes for the generator: flat-shaded boxes, tapered blocks, prisms, cylinders,
// rings, discs and faceted gems, in one colour each, added to a primitive of a mesh. Every shape
// may carry a transform (where it sits in the mesh) and a joint (the bone that moves it).

#include <functional>

#include "tools/modelgen/gltf_writer.h"

namespace gen {

struct Placement {
    Vec3 position;
    Quat rotation;
};

class MeshBuilder {
public:
    explicit MeshBuilder(Mesh& mesh) : mesh_(mesh) {}

    // What the next shapes use.
    MeshBuilder& material(int m);
    MeshBuilder& color(Color c) { color_ = c; return *this; }
    MeshBuilder& joint(int j) { joint_ = j; return *this; }
    MeshBuilder& place(Placement p) { place_ = p; return *this; }
    MeshBuilder& at(Vec3 p, Quat r = {}) { place_ = {p, r}; return *this; }
    // Texture coordinates: u and v per world unit along a face (0 leaves them 0).
    MeshBuilder& uvScale(float s) { uvScale_ = s; return *this; }

    // A flat quad a b c d, wound so that cross(b - a, c - a) is the side it faces.
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d);
    void quadUv(Vec3 a, Vec3 b, Vec3 c, Vec3 d, float u0, float v0, float u1, float v1);
    void triangle(Vec3 a, Vec3 b, Vec3 c);
    // A box from `min` to `max`.
    void box(Vec3 min, Vec3 max);
    void boxCentred(Vec3 centre, Vec3 size) { box(centre - size * 0.5f, centre + size * 0.5f); }
    // A block with a bottom rectangle at y0 and a top rectangle at y1 (x and z extents each),
    // sides flat: cabins, roofs, limbs.
    void block(float y0, float x0, float x1, float z0, float z1, float y1, float tx0, float tx1, float tz0, float tz1,
               bool bottom = true, bool top = true);
    // A prism along y with `sides` faces, radius r0 at y0 and r1 at y1.
    void prism(float y0, float y1, float r0, float r1, int sides, bool caps = true, float angle0 = 0);
    // A cylinder along x (wheels), centred at `centre`.
    void cylinderX(Vec3 centre, float radius, float width, int sides);
    // A flat ring (annulus) in the xy plane facing +z and -z, of the given thickness along z.
    void ringZ(Vec3 centre, float inner, float outer, float thickness, int sides);
    // A torus-like tube ring in the xy plane: `tube` sided tube of radius `tubeRadius`.
    void torusZ(Vec3 centre, float radius, float tubeRadius, int sides, int tubeSides);
    // A cut gem: crown and pavilion, pointing down, table on top.
    void gem(Vec3 centre, float radius, float crownHeight, float pavilionDepth, int facets);

    Primitive& current();

private:
    Vec3 apply(Vec3 p) const { return place_.position + place_.rotation * p; }
    Vec3 applyDir(Vec3 d) const { return place_.rotation * d; }
    uint32_t vertex(Vec3 p, Vec3 n, float u, float v);

    Mesh& mesh_;
    int material_ = 0;
    Color color_{1, 1, 1, 1};
    int joint_ = -1;
    Placement place_;
    float uvScale_ = 0;
};

}  // namespace gen
