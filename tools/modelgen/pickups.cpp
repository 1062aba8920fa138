// The pickups: a gold coin standing on its edge (a raised rim round a thinner face with a ring
// stamped in the middle) and a faceted diamond, each about 0.7 across, centred on the origin.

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
        b.material(gold).color({1, 1, 1, 1});
        b.ringZ({0, 0, 0}, 0.29f, 0.35f, 0.1f, 24);
        b.color({0.93f, 0.86f, 0.8f, 1}).at({}, Quat::euler(90, 0, 0));
        b.prism(-0.035f, 0.035f, 0.29f, 0.29f, 24);
        b.at({}).color({1, 1, 1, 1});
        b.ringZ({0, 0, 0}, 0.1f, 0.16f, 0.1f, 16);
        b.at({}, Quat::euler(90, 0, 0)).prism(-0.05f, 0.05f, 0.05f, 0.05f, 8);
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
