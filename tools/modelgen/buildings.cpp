// Buildings, each standing on y = 0 with its front towards +z and its centre at the origin, walls
// textured with a facade (one window bay of 4 x 3.5 m per repeat), and the ground pieces: road
// (10 x 10 m, one lane each way), a crossing, pavement, and terrain tiles of grass, sand and
// water (50 x 50 m).
//
// The kinds the city lays out have the nominal sizes of its templates
// (content/templates/buildings/<kind>.json), which it scales to each lot:
//
//   building_house.glb      10 x 7 x 10, two floors under a pitched roof; its front door is "Door"
//   building_townhouse.glb  8 x 12 x 12, a narrow brick town house
//   building_shop.glb       14 x 6 x 12, a shop with a striped awning and a sign board ("Sign")
//   building_apartment.glb  18 x 22 x 16, six floors of flats
//   building_office.glb     22 x 36 x 20, an office block of glass
//   building_tower.glb      20 x 70 x 20, a glass tower with a crown and a mast
//   building_shed.glb       12 x 6 x 10, a dock shed of corrugated iron; "Door"
//   building_warehouse.glb  30 x 10 x 22, a warehouse with a loading door ("Door", slides up)
//
// and two buildings of their own:
//
//   building_garage.glb     the car garage: a roller door ("Door", slides up) and a sign
//   building_home.glb       the player's cottage with a chimney; its door is "Door"

#include <cmath>

#include "tools/modelgen/mesh_builder.h"
#include "tools/modelgen/models.h"

namespace gen {

namespace {

Color rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }

int textured(Document& doc, const char* name, const char* image, Material::Alpha alpha = Material::Alpha::Opaque) {
    doc.images.push_back(std::string("../textures/") + image);
    Material m{name, {1, 1, 1, 1}, static_cast<int>(doc.images.size()) - 1, {}, alpha, false};
    return doc.addMaterial(m);
}

// A wall quad (a, b at the bottom, c, d at the top) with the facade repeating every bayW x bayH.
void wall(MeshBuilder& b, Vec3 a, Vec3 bb, Vec3 c, Vec3 d, float bayW, float bayH) {
    float u = (bb - a).length() / bayW, v = (d - a).length() / bayH;
    b.quadUv(a, bb, c, d, 0, 0, u, v);
}

// Four textured walls of a box w x h x d from y0, facing out.
void walls(MeshBuilder& b, float w, float d, float y0, float h, float bayW, float bayH) {
    float x = w / 2, z = d / 2, y1 = y0 + h;
    wall(b, {-x, y0, z}, {x, y0, z}, {x, y1, z}, {-x, y1, z}, bayW, bayH);
    wall(b, {x, y0, -z}, {-x, y0, -z}, {-x, y1, -z}, {x, y1, -z}, bayW, bayH);
    wall(b, {x, y0, z}, {x, y0, -z}, {x, y1, -z}, {x, y1, z}, bayW, bayH);
    wall(b, {-x, y0, -z}, {-x, y0, z}, {-x, y1, z}, {-x, y1, -z}, bayW, bayH);
}

// A pitched roof over w x d at height y with its ridge along x.
void pitchedRoof(MeshBuilder& b, float w, float d, float y, float rise, Color tiles, Color gable) {
    float x = w / 2 + 0.3f, z = d / 2 + 0.4f;
    b.color(tiles);
    b.quad({-x, y, z}, {x, y, z}, {x, y + rise, 0}, {-x, y + rise, 0});
    b.quad({x, y, -z}, {-x, y, -z}, {-x, y + rise, 0}, {x, y + rise, 0});
    b.color(gable);
    b.triangle({w / 2, y, d / 2}, {w / 2, y, -d / 2}, {w / 2, y + rise, 0});
    b.triangle({-w / 2, y, -d / 2}, {-w / 2, y, d / 2}, {-w / 2, y + rise, 0});
}

void flatRoof(MeshBuilder& b, float w, float d, float y, Color roof, Color parapet) {
    b.color(roof).box({-w / 2, y - 0.05f, -d / 2}, {w / 2, y, d / 2});
    b.color(parapet);
    b.box({-w / 2, y, d / 2 - 0.3f}, {w / 2, y + 0.6f, d / 2});
    b.box({-w / 2, y, -d / 2}, {w / 2, y + 0.6f, -d / 2 + 0.3f});
    b.box({w / 2 - 0.3f, y, -d / 2}, {w / 2, y + 0.6f, d / 2});
    b.box({-w / 2, y, -d / 2}, {-w / 2 + 0.3f, y + 0.6f, d / 2});
}

int meshNode(Document& doc, const char* name, Mesh mesh, Vec3 at = {}, int parent = -1) {
    int n = doc.addNode(name, parent, at);
    mesh.name = name;
    doc.nodes[static_cast<size_t>(n)].mesh = doc.addMesh(std::move(mesh));
    return n;
}

// A door hinged on its left edge: the node sits on the hinge, so turning it about y opens it.
Mesh doorMesh(int material, float w, float h, Color c) {
    Mesh m;
    MeshBuilder b(m);
    b.material(material).color(c).box({0, 0, -0.04f}, {w, h, 0.04f});
    b.color(rgb(220, 190, 80)).box({w - 0.15f, h * 0.45f, 0.04f}, {w - 0.08f, h * 0.5f, 0.1f});
    return m;
}

bool save(Document& doc, const std::string& dir, const char* file, Written& out, std::string& error) {
    if (!writeGlb(doc, dir + "/" + file, error)) return false;
    out.files.push_back(std::string("models/") + file);
    return true;
}

bool house(const std::string& dir, Written& out, std::string& error, bool home) {
    Document doc;
    int plain = doc.addMaterial(Material{"Plain", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
    int facade = textured(doc, "Facade", "facade_house.png");
    float w = home ? 9 : 10, d = home ? 7 : 10, h = home ? 4.2f : 5;
    Mesh m;
    MeshBuilder b(m);
    b.material(facade).color(home ? rgb(255, 245, 230) : rgb(255, 255, 255));
    walls(b, w, d, 0.3f, h - 0.3f, 4, 3.5f);
    b.material(plain).color(rgb(120, 116, 110)).box({-w / 2 - 0.1f, 0, -d / 2 - 0.1f}, {w / 2 + 0.1f, 0.3f, d / 2 + 0.1f});
    pitchedRoof(b, w, d, h, home ? 2.6f : 2, home ? rgb(90, 70, 60) : rgb(170, 70, 50), home ? rgb(240, 230, 215) : rgb(230, 210, 170));
    if (home) b.color(rgb(140, 80, 60)).box({w / 4 - 0.4f, h + 0.8f, -0.6f}, {w / 4 + 0.4f, h + 3.2f, 0.2f});   // the chimney
    // The porch step and the door's frame.
    b.color(rgb(150, 146, 140)).box({-0.9f, 0, d / 2}, {0.9f, 0.3f, d / 2 + 0.8f});
    b.color(rgb(245, 245, 240)).box({-0.65f, 0.3f, d / 2}, {0.65f, 2.55f, d / 2 + 0.06f});
    meshNode(doc, "Building", std::move(m));
    meshNode(doc, "Door", doorMesh(plain, 1.1f, 2.1f, home ? rgb(60, 110, 80) : rgb(120, 60, 40)), {-0.55f, 0.35f, d / 2 + 0.1f});
    return save(doc, dir, home ? "building_home.glb" : "building_house.glb", out, error);
}

bool shop(const std::string& dir, Written& out, std::string& error) {
    Document doc;
    int plain = doc.addMaterial(Material{"Plain", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
    int front = textured(doc, "ShopFront", "facade_shop.png");
    int upper = textured(doc, "Facade", "facade_apartment.png");
    float w = 14, d = 12;
    Mesh m;
    MeshBuilder b(m);
    b.material(front);
    walls(b, w, d, 0, 4.5f, 7, 4.5f);
    b.material(plain).color(rgb(200, 196, 188));
    walls(b, w, d, 4.5f, 0.9f, 100, 100);
    flatRoof(b, w, d, 5.4f, rgb(90, 90, 96), rgb(200, 196, 188));
    (void)upper;
    b.color(rgb(60, 60, 66)).box({-w / 2, 4.3f, d / 2}, {w / 2, 4.6f, d / 2 + 0.2f});
    meshNode(doc, "Building", std::move(m));
    Mesh sign;
    MeshBuilder s(sign);
    s.material(plain).color(rgb(240, 240, 235)).box({-3, 0, 0}, {3, 1.1f, 0.15f});
    s.color(rgb(40, 120, 200)).box({-2.8f, 0.15f, 0.15f}, {2.8f, 0.95f, 0.18f});
    meshNode(doc, "Sign", std::move(sign), {0, 4.6f, d / 2 + 0.05f});
    return save(doc, dir, "building_shop.glb", out, error);
}

bool apartment(const std::string& dir, Written& out, std::string& error) {
    Document doc;
    int plain = doc.addMaterial(Material{"Plain", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
    int facade = textured(doc, "Facade", "facade_apartment.png");
    float w = 18, d = 16, h = 21.4f;
    Mesh m;
    MeshBuilder b(m);
    b.material(facade);
    walls(b, w, d, 0, h, 4.5f, 3.5667f);
    b.material(plain);
    flatRoof(b, w, d, h, rgb(80, 80, 86), rgb(190, 180, 170));
    b.color(rgb(70, 70, 76)).box({-1.2f, 0, d / 2}, {1.2f, 2.6f, d / 2 + 0.1f});
    meshNode(doc, "Building", std::move(m));
    return save(doc, dir, "building_apartment.glb", out, error);
}

bool tower(const std::string& dir, Written& out, std::string& error) {
    Document doc;
    int plain = doc.addMaterial(Material{"Plain", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
    int glass = textured(doc, "CurtainWall", "facade_tower.png");
    float w = 20, d = 20, h = 67;
    Mesh m;
    MeshBuilder b(m);
    b.material(plain).color(rgb(70, 72, 78)).box({-w / 2 - 0.5f, 0, -d / 2 - 0.5f}, {w / 2 + 0.5f, 4, d / 2 + 0.5f});   // the lobby
    b.material(glass);
    walls(b, w, d, 4, h - 4, 4, 3.5f);
    b.material(plain);
    flatRoof(b, w, d, h, rgb(90, 92, 98), rgb(200, 202, 206));
    b.color(rgb(200, 202, 206)).box({-8, h, -8}, {8, h + 3, 8});   // the crown
    b.color(rgb(220, 60, 50)).box({-0.15f, h + 3, -0.15f}, {0.15f, h + 9, 0.15f});   // the mast
    meshNode(doc, "Building", std::move(m));
    return save(doc, dir, "building_tower.glb", out, error);
}

bool garage(const std::string& dir, Written& out, std::string& error) {
    Document doc;
    int plain = doc.addMaterial(Material{"Plain", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
    int doorTex = textured(doc, "RollerDoor", "facade_garage.png");
    float w = 18, d = 14, h = 6.5f;
    Mesh m;
    MeshBuilder b(m);
    b.material(plain).color(rgb(210, 206, 198));
    // The front wall around the door opening (8 wide, 4.5 high), the other walls whole.
    b.box({-w / 2, 0, d / 2 - 0.3f}, {-4, h, d / 2});
    b.box({4, 0, d / 2 - 0.3f}, {w / 2, h, d / 2});
    b.box({-4, 4.5f, d / 2 - 0.3f}, {4, h, d / 2});
    b.box({-w / 2, 0, -d / 2}, {w / 2, h, -d / 2 + 0.3f});
    b.box({-w / 2, 0, -d / 2}, {-w / 2 + 0.3f, h, d / 2});
    b.box({w / 2 - 0.3f, 0, -d / 2}, {w / 2, h, d / 2});
    b.color(rgb(60, 62, 66)).box({-w / 2, 0, -d / 2}, {w / 2, 0.05f, d / 2});       // the floor
    flatRoof(b, w, d, h, rgb(90, 90, 96), rgb(240, 160, 40));
    b.color(rgb(240, 160, 40)).box({-w / 2, h - 1.2f, d / 2}, {w / 2, h - 0.9f, d / 2 + 0.05f});   // a stripe
    b.color(rgb(30, 30, 34)).box({-5, 4.7f, d / 2}, {5, 6.1f, d / 2 + 0.12f});
    b.color(rgb(250, 200, 60)).box({-4.7f, 4.9f, d / 2 + 0.12f}, {4.7f, 5.9f, d / 2 + 0.15f});
    meshNode(doc, "Building", std::move(m));
    Mesh door;
    MeshBuilder dm(door);
    dm.material(doorTex);
    wall(dm, {-4, 0, 0}, {4, 0, 0}, {4, 4.5f, 0}, {-4, 4.5f, 0}, 8, 4.5f);
    wall(dm, {4, 0, -0.05f}, {-4, 0, -0.05f}, {-4, 4.5f, -0.05f}, {4, 4.5f, -0.05f}, 8, 4.5f);
    meshNode(doc, "Door", std::move(door), {0, 0, d / 2 - 0.15f});
    return save(doc, dir, "building_garage.glb", out, error);
}

bool office(const std::string& dir, Written& out, std::string& error) {
    Document doc;
    int plain = doc.addMaterial(Material{"Plain", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
    int glass = textured(doc, "CurtainWall", "facade_tower.png");
    float w = 22, d = 20, h = 35.4f;
    Mesh m;
    MeshBuilder b(m);
    b.material(plain).color(rgb(210, 212, 216)).box({-w / 2, 0, -d / 2}, {w / 2, 4, d / 2});   // the lobby floor
    b.color(rgb(60, 64, 70)).box({-3, 0, d / 2}, {3, 3.2f, d / 2 + 0.1f});
    b.material(glass).color(rgb(235, 245, 255));
    walls(b, w, d, 4, h - 4, 4.4f, 3.49f);
    b.material(plain);
    flatRoof(b, w, d, h, rgb(90, 92, 98), rgb(210, 212, 216));
    meshNode(doc, "Building", std::move(m));
    return save(doc, dir, "building_office.glb", out, error);
}

bool townhouse(const std::string& dir, Written& out, std::string& error) {
    Document doc;
    int plain = doc.addMaterial(Material{"Plain", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
    int facade = textured(doc, "Facade", "facade_apartment.png");
    float w = 8, d = 12, h = 11.3f;
    Mesh m;
    MeshBuilder b(m);
    b.material(facade).color(rgb(240, 225, 215));
    walls(b, w, d, 0, h, 4, 3.7667f);
    b.material(plain);
    flatRoof(b, w, d, h, rgb(80, 80, 86), rgb(225, 215, 200));
    b.color(rgb(60, 50, 46)).box({-0.6f, 0, d / 2}, {0.6f, 2.4f, d / 2 + 0.1f});
    b.color(rgb(150, 146, 140)).box({-1, 0, d / 2}, {1, 0.25f, d / 2 + 0.7f});
    meshNode(doc, "Building", std::move(m));
    return save(doc, dir, "building_townhouse.glb", out, error);
}

bool shed(const std::string& dir, Written& out, std::string& error) {
    Document doc;
    int plain = doc.addMaterial(Material{"Plain", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
    int iron = textured(doc, "Corrugated", "facade_garage.png");
    float w = 12, d = 10, h = 5;
    Mesh m;
    MeshBuilder b(m);
    b.material(iron).color(rgb(200, 120, 80));
    walls(b, w, d, 0, h, 3, 2.5f);
    b.material(plain);
    pitchedRoof(b, w, d, h, 1, rgb(110, 112, 116), rgb(170, 100, 70));
    meshNode(doc, "Building", std::move(m));
    Mesh door;
    MeshBuilder dm(door);
    dm.material(plain).color(rgb(70, 52, 40)).box({0, 0, -0.05f}, {3.5f, 3.8f, 0.05f});
    meshNode(doc, "Door", std::move(door), {-1.75f, 0, d / 2 + 0.06f});
    return save(doc, dir, "building_shed.glb", out, error);
}

bool warehouse(const std::string& dir, Written& out, std::string& error) {
    Document doc;
    int plain = doc.addMaterial(Material{"Plain", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
    int iron = textured(doc, "Corrugated", "facade_garage.png");
    float w = 30, d = 22, h = 9.8f;
    Mesh m;
    MeshBuilder b(m);
    b.material(iron).color(rgb(170, 190, 170));
    walls(b, w, d, 0, h, 5, 4.9f);
    b.material(plain);
    flatRoof(b, w, d, h, rgb(100, 104, 108), rgb(120, 124, 128));
    b.color(rgb(220, 190, 50)).box({-13, 7.5f, d / 2}, {13, 8.5f, d / 2 + 0.08f});
    b.color(rgb(60, 62, 66)).box({-4.2f, 0, d / 2}, {4.2f, 6.2f, d / 2 + 0.04f});
    meshNode(doc, "Building", std::move(m));
    Mesh door;
    MeshBuilder dm(door);
    dm.material(iron).color(rgb(235, 235, 235));
    wall(dm, {-4, 0, 0}, {4, 0, 0}, {4, 6, 0}, {-4, 6, 0}, 8, 6);
    meshNode(doc, "Door", std::move(door), {0, 0, d / 2 + 0.1f});
    return save(doc, dir, "building_warehouse.glb", out, error);
}

// A flat square tile of `size` with one texture repeating every `repeat` metres.
bool tile(const std::string& dir, const char* file, const char* image, float size, float repeat, bool blend,
          Written& out, std::string& error) {
    Document doc;
    int mat = textured(doc, "Surface", image, blend ? Material::Alpha::Blend : Material::Alpha::Opaque);
    Mesh m;
    MeshBuilder b(m);
    b.material(mat);
    float h = size / 2, r = size / repeat;
    b.quadUv({-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}, 0, 0, r, r);
    meshNode(doc, "Tile", std::move(m));
    return save(doc, dir, file, out, error);
}

}  // namespace

bool writeBuildings(const std::string& dir, Written& out, std::string& error) {
    return house(dir, out, error, false) && house(dir, out, error, true) && shop(dir, out, error) &&
           apartment(dir, out, error) && tower(dir, out, error) && garage(dir, out, error) &&
           office(dir, out, error) && townhouse(dir, out, error) && shed(dir, out, error) &&
           warehouse(dir, out, error) &&
           tile(dir, "road_straight.glb", "road.png", 10, 10, false, out, error) &&
           tile(dir, "road_crossing.glb", "road_crossing.png", 10, 10, false, out, error) &&
           tile(dir, "pavement.glb", "pavement.png", 10, 5, false, out, error) &&
           tile(dir, "terrain_grass.glb", "grass.png", 50, 8, false, out, error) &&
           tile(dir, "terrain_sand.glb", "sand.png", 50, 8, false, out, error) &&
           tile(dir, "water.glb", "water.png", 50, 12.5f, true, out, error);
}

}  // namespace gen
