// The pickups: a gold coin standing on its edge (a raised rim round a thinner face with a ring
// stamped in the middle) and a faceted diamond, each about 0.7 across, centred on the origin.

#include <cmath>

#include "tools/modelgen/mesh_builder.h"
#include "tools/modelgen/models.h"

namespace gen {

bool writePickups(const std::string& dir, Written& out, std::string& error) {
    {
        Document doc;
        int gold = doc.addMaterial(Material{"Gold", {1, 0.8f, 0.2f, 1}, -1, {0.18f, 0.13f, 0.0f}, Material::Alpha::Opaque, false});
        Mesh m;
        m.name = "Coin";
        MeshBuilder b(m);
        // Sixteen sides: coins come in rows of dozens, and every triangle is drawn for each.
        const int sides = 16;
        b.material(gold).color({1, 1, 1, 1});
        b.ringZ({0, 0, 0}, 0.29f, 0.35f, 0.1f, sides);
        // The face: a disc on each side inside the rim (the rim's inner wall is its edge).
        b.color({0.93f, 0.86f, 0.8f, 1});
        for (float z : {0.035f, -0.035f})
            for (int i = 0; i < sides; ++i) {
                auto rim = [&](int k) {
                    float a = 2 * cm::kPi * static_cast<float>(k) / static_cast<float>(sides);
                    return Vec3{0.29f * std::cos(a), 0.29f * std::sin(a), z};
                };
                if (z > 0) b.triangle({0, 0, z}, rim(i), rim(i + 1));
                else b.triangle({0, 0, z}, rim(i + 1), rim(i));
            }
        b.color({1, 1, 1, 1});
        b.ringZ({0, 0, 0}, 0.1f, 0.16f, 0.1f, 12);
        int node = doc.addNode("Coin");
        doc.nodes[static_cast<size_t>(node)].mesh = doc.addMesh(std::move(m));
        if (!writeGlb(doc, dir + "/coin.glb", error)) return false;
        out.files.push_back("models/coin.glb");
    }
    {
        Document doc;
        int gem = doc.addMaterial(Material{"Diamond", {0.55f, 0.9f, 1, 1}, -1, {0.08f, 0.2f, 0.26f}, Material::Alpha::Opaque, false});
        Mesh m;
        m.name = "Diamond";
        MeshBuilder b(m);
        b.material(gem).color({1, 1, 1, 1});
        b.gem({0, 0.08f, 0}, 0.32f, 0.14f, 0.4f, 10);
        int node = doc.addNode("Diamond");
        doc.nodes[static_cast<size_t>(node)].mesh = doc.addMesh(std::move(m));
        if (!writeGlb(doc, dir + "/diamond.glb", error)) return false;
        out.files.push_back("models/diamond.glb");
    }
    return true;
}

}  // namespace gen
