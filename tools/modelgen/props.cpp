// Street furniture, mission markers, rides and the other vehicles. Each stands on y = 0 (or is
// centred, for rings and gates' hoops), front towards +z. Named nodes are what components turn,
// light or hide: see content/models/README.md.

#include <cmath>

#include "tools/modelgen/mesh_builder.h"
#include "tools/modelgen/models.h"

namespace gen {

namespace {

using cm::kPi;

// A plain division with no gamma conversion: 128 becomes about 0.502. Alpha is fixed at 1.
Color rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }

// Material numbers belonging to one Document; they mean nothing in another, so each model gets its
// own set.
struct Mats {
    int plain, lamp, glass;
};

// Plain is white because glTF multiplies the vertex colour by the material's colour: whatever
// color() sets then comes out unchanged. This lets one material serve every painted part. Shapes
// in Lamp or Glass are mostly given white vertices for the same reason, to show the material's own
// colour.
Mats mats(Document& doc) {
    Mats m;
    m.plain = doc.addMaterial(Material{"Plain", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
    m.lamp = doc.addMaterial(Material{"Lamp", {1, 0.95f, 0.8f, 1}, -1, {0.9f, 0.82f, 0.55f}, Material::Alpha::Opaque, false});
    m.glass = doc.addMaterial(Material{"Glass", {0.6f, 0.75f, 0.85f, 0.45f}, -1, {}, Material::Alpha::Blend, false});
    return m;
}

// Gives the node and its mesh the same name and takes over the mesh, so the caller's copy is spent
// after the std::move. The number returned is needed only when another node hangs from this one,
// as the ferris wheel's cabins do.
int meshNode(Document& doc, const std::string& name, Mesh mesh, Vec3 at = {}, int parent = -1, Quat rot = {}) {
    int n = doc.addNode(name, parent, at, rot);
    mesh.name = name;
    doc.nodes[static_cast<size_t>(n)].mesh = doc.addMesh(std::move(mesh));
    return n;
}

// The file goes under dir, but the path recorded for the summary starts with a fixed "models/",
// whatever dir is. Nothing is recorded when the write fails.
bool save(Document& doc, const std::string& dir, const std::string& file, Written& out, std::string& error) {
    if (!writeGlb(doc, dir + "/" + file, error)) return false;
    out.files.push_back("models/" + file);
    return true;
}

using Build = void (*)(Document&, const Mats&);

// The foliage tiers overlap, the second starting at 3.2 inside the first, which ends at 3.6, so no
// gap shows between them. Each has its own start angle to keep their corners from lining up. The
// last ends in radius 0, a point.
void tree(Document& doc, const Mats& m) {
    Mesh mesh;
    MeshBuilder b(mesh);
    b.material(m.plain).color(rgb(110, 78, 50)).prism(0, 2.4f, 0.22f, 0.16f, 7);
    b.color(rgb(58, 128, 52)).prism(1.6f, 3.6f, 1.6f, 0.9f, 8, true, 0.2f);
    b.color(rgb(72, 146, 60)).prism(3.2f, 4.8f, 1.25f, 0.5f, 8, true, 0.6f);
    b.color(rgb(86, 160, 70)).prism(4.5f, 5.8f, 0.75f, 0.0f, 8, true, 0.1f);
    meshNode(doc, "Tree", std::move(mesh));
}

void lamp(Document& doc, const Mats& m) {
    Mesh pole;
    MeshBuilder b(pole);
    b.material(m.plain).color(rgb(50, 54, 60)).prism(0, 0.3f, 0.18f, 0.15f, 8);
    b.prism(0.3f, 5.6f, 0.08f, 0.06f, 8);
    // The arm reaches forward to z = 0.9, where the head's node is placed.
    b.box({-0.04f, 5.5f, -0.04f}, {0.04f, 5.6f, 0.9f});
    meshNode(doc, "Pole", std::move(pole));
    Mesh head;
    MeshBuilder h(head);
    // The head is modelled round its own origin and put in place by its node. The shade rises from
    // 5.45 to 5.63 and swallows the end of the arm, while the glowing box hangs 0.04 below it.
    h.material(m.plain).color(rgb(50, 54, 60)).block(0, -0.25f, 0.25f, -0.3f, 0.3f, 0.18f, -0.12f, 0.12f, -0.15f, 0.15f);
    h.material(m.lamp).color({1, 1, 1, 1}).box({-0.2f, -0.04f, -0.25f}, {0.2f, 0.0f, 0.25f});
    meshNode(doc, "Lamp", std::move(head), {0, 5.45f, 0.9f});
}

void bench(Document& doc, const Mats& m) {
    Mesh mesh;
    MeshBuilder b(mesh);
    b.material(m.plain).color(rgb(60, 62, 66));
    for (float x : {-0.8f, 0.8f}) {
        b.box({x - 0.05f, 0, -0.25f}, {x + 0.05f, 0.45f, 0.2f});
        b.box({x - 0.05f, 0.45f, -0.28f}, {x + 0.05f, 0.9f, -0.22f});
    }
    b.color(rgb(160, 110, 60));
    // Slats are 0.13 deep at a step of 0.16, leaving gaps of 0.03. The third runs from z = 0.07 to
    // 0.20, level with the front of the legs.
    for (int i = 0; i < 3; ++i) b.box({-1, 0.45f, -0.25f + i * 0.16f}, {1, 0.5f, -0.12f + i * 0.16f});
    for (int i = 0; i < 2; ++i) b.box({-1, 0.6f + i * 0.15f, -0.3f}, {1, 0.7f + i * 0.15f, -0.25f});
    meshNode(doc, "Bench", std::move(mesh));
}

void fence(Document& doc, const Mats& m) {
    // One 2 m section, to be laid end to end along x.
    Mesh mesh;
    MeshBuilder b(mesh);
    b.material(m.plain).color(rgb(235, 232, 222));
    // Posts are centred on the ends of the section, so at a spacing of 2 the last post of one
    // section and the first of the next fill the same space and look like one.
    for (float x : {-1.0f, 1.0f}) b.box({x - 0.06f, 0, -0.06f}, {x + 0.06f, 1.1f, 0.06f});
    for (float y : {0.35f, 0.85f}) b.box({-1, y, -0.03f}, {1, y + 0.1f, 0.03f});
    for (int i = 0; i < 7; ++i) {
        // Seven pickets run from -0.75 to 0.75, which leaves the same 0.25 step to the post at
        // either end. They sit on the front of the rails and end flush with the posts at z = 0.06.
        float x = -0.75f + i * 0.25f;
        b.box({x - 0.04f, 0.1f, 0.03f}, {x + 0.04f, 1.0f, 0.06f});
    }
    meshNode(doc, "Fence", std::move(mesh));
}

void trafficLight(Document& doc, const Mats& m) {
    Mesh pole;
    MeshBuilder b(pole);
    b.material(m.plain).color(rgb(40, 42, 46)).prism(0, 3.2f, 0.08f, 0.07f, 8);
    b.color(rgb(30, 32, 34)).box({-0.2f, 3.2f, -0.15f}, {0.2f, 4.3f, 0.15f});
    meshNode(doc, "Pole", std::move(pole));
    struct Light {
        const char* name;
        Color c;
        float y;
    } lights[] = {{"Red", rgb(230, 40, 30), 4.05f}, {"Amber", rgb(240, 170, 20), 3.75f}, {"Green", rgb(40, 200, 70), 3.45f}};
    for (const Light& l : lights) {
        // Each lens has its own material and its own node, so one lamp can be changed without
        // touching the other two. The second colour is the first at 0.8: red 230 becomes 0.902,
        // then about 0.72.
        int mat = doc.addMaterial(Material{std::string(l.name) + "Lamp", l.c, -1, {l.c.r * 0.8f, l.c.g * 0.8f, l.c.b * 0.8f},
                                           Material::Alpha::Opaque, false});
        Mesh lens;
        MeshBuilder lb(lens);
        // A prism is built along y; the quarter turn about x lays it along z, so the lens stands
        // out from the front of the housing at z = 0.15.
        lb.material(mat).color({1, 1, 1, 1}).at({0, 0, 0}, Quat::euler(90, 0, 0)).prism(0, 0.05f, 0.11f, 0.11f, 10);
        meshNode(doc, l.name, std::move(lens), {0, l.y, 0.15f});
    }
}

void streetSign(Document& doc, const Mats& m) {
    // A post 2.6 high with a square plate at its top, facing +z: a white rim round a blue face
    // with a white arrow pointing up (the way on).
    Mesh pole;
    MeshBuilder b(pole);
    b.material(m.plain).color(rgb(150, 154, 160)).prism(0, 2.9f, 0.045f, 0.04f, 8);
    meshNode(doc, "Pole", std::move(pole));
    Mesh plate;
    MeshBuilder p(plate);
    // The layers are stacked forwards, rim to 0.04, face to 0.05 and arrow to 0.06. Surfaces of
    // different colours at the same depth would flicker.
    p.material(m.plain).color(rgb(235, 238, 240)).box({-0.3f, -0.3f, 0}, {0.3f, 0.3f, 0.04f});
    p.color(rgb(38, 90, 205)).box({-0.26f, -0.26f, 0.04f}, {0.26f, 0.26f, 0.05f});
    p.color(rgb(245, 246, 248)).box({-0.04f, -0.18f, 0.05f}, {0.04f, 0.08f, 0.06f});
    // A single triangle facing +z, level with the front of the shaft. The two overlap between y =
    // 0.06 and 0.08, which does not show because they share a colour.
    p.triangle({0, 0.2f, 0.06f}, {-0.14f, 0.06f, 0.06f}, {0.14f, 0.06f, 0.06f});
    meshNode(doc, "Plate", std::move(plate), {0, 2.6f, 0.05f});
}

void bin(Document& doc, const Mats& m) {
    Mesh mesh;
    MeshBuilder b(mesh);
    b.material(m.plain).color(rgb(40, 110, 60)).prism(0, 0.9f, 0.28f, 0.32f, 10);
    // The lid starts at radius 0.34, just wider than the body's 0.32, to give an overhanging lip.
    b.color(rgb(30, 80, 44)).prism(0.9f, 1.0f, 0.34f, 0.3f, 10);
    meshNode(doc, "Bin", std::move(mesh));
}

// The bag, can and box all call their node "Rubbish", so a lookup by that name works whichever of
// them is loaded.
void rubbishBag(Document& doc, const Mats& m) {
    Mesh mesh;
    MeshBuilder b(mesh);
    b.material(m.plain).color(rgb(30, 30, 34)).prism(0, 0.45f, 0.25f, 0.18f, 7);
    b.prism(0.45f, 0.6f, 0.18f, 0.03f, 7);
    meshNode(doc, "Rubbish", std::move(mesh));
}

void rubbishCan(Document& doc, const Mats& m) {
    Mesh mesh;
    MeshBuilder b(mesh);
    // The quarter turn about z lays the can along x. Placement rotates first and moves second, so
    // the lift of 0.06, its radius, is still straight up and keeps it from sinking below y = 0.
    b.material(m.plain).color(rgb(200, 40, 40)).at({0, 0.06f, 0}, Quat::euler(0, 0, 90)).prism(-0.12f, 0.12f, 0.06f, 0.06f, 10);
    meshNode(doc, "Rubbish", std::move(mesh));
}

void rubbishBox(Document& doc, const Mats& m) {
    Mesh mesh;
    MeshBuilder b(mesh);
    b.material(m.plain).color(rgb(180, 140, 90)).box({-0.25f, 0, -0.2f}, {0.25f, 0.3f, 0.2f});
    b.color(rgb(150, 115, 70)).box({-0.25f, 0.3f, -0.2f}, {0.25f, 0.33f, -0.05f});
    meshNode(doc, "Rubbish", std::move(mesh));
}

void gate(Document& doc, const Mats& m) {
    // A mission gate: an arch 6 wide and 5 high to run through, its opening centred on x = 0.
    Mesh mesh;
    MeshBuilder b(mesh);
    b.material(m.plain);
    for (float x : {-3.2f, 3.2f}) b.color(rgb(240, 240, 240)).box({x - 0.25f, 0, -0.25f}, {x + 0.25f, 4, 0.25f});
    const int n = 10;
    for (int i = 0; i < n; ++i) {
        // The arch is half an ellipse, 3.2 by 1.4, followed from the left post top to the right
        // one in ten straight pieces. The first goes from (-3.2, 4) to about (-3.04, 4.43), which
        // is 0.46 long at a slope of about 70 degrees.
        float a0 = kPi * i / n, a1 = kPi * (i + 1) / n;
        Vec3 p0{-3.2f * std::cos(a0), 4 + 1.4f * std::sin(a0), 0}, p1{-3.2f * std::cos(a1), 4 + 1.4f * std::sin(a1), 0};
        b.color(i % 2 ? rgb(240, 90, 40) : rgb(255, 200, 40));
        Vec3 mid = (p0 + p1) * 0.5f, dir = (p1 - p0);
        b.at(mid, Quat::euler(0, 0, std::atan2(dir.y, dir.x) * cm::kRadToDeg));
        // The box is centred on the piece's midpoint and runs 0.05 past each end, which covers the
        // wedge-shaped gaps where neighbouring pieces meet at an angle.
        b.box({-dir.length() * 0.5f - 0.05f, -0.25f, -0.25f}, {dir.length() * 0.5f + 0.05f, 0.25f, 0.25f});
    }
    b.at({});
    meshNode(doc, "Gate", std::move(mesh));
}

void ring(Document& doc, const Mats& m) {
    // A checkpoint ring, 4 across, standing upright and centred on its origin.
    int glow = doc.addMaterial(Material{"Glow", {1, 0.85f, 0.2f, 1}, -1, {0.7f, 0.5f, 0.05f}, Material::Alpha::Opaque, false});
    Mesh mesh;
    MeshBuilder b(mesh);
    // The radius of 2 is measured to the middle of the tube, so the opening is about 3.64 across.
    // It takes 28 by 6 quads, or 336 triangles.
    b.material(glow).color({1, 1, 1, 1}).torusZ({0, 0, 0}, 2, 0.18f, 28, 6);
    (void)m;
    meshNode(doc, "Ring", std::move(mesh));
}

void ferrisWheel(Document& doc, const Mats& m) {
    // The stand, and the wheel (rim, spokes and eight cabins) that turns about z at the hub, 14 up.
    Mesh stand;
    MeshBuilder s(stand);
    s.material(m.plain).color(rgb(230, 230, 235));
    for (float z : {-1.4f, 1.4f})
        for (float x : {-6.0f, 6.0f}) {
            Vec3 foot{x, 0, z * 1.8f}, hub{0, 14, z};
            Vec3 mid = (foot + hub) * 0.5f, dir = hub - foot;
            s.at(mid, Quat::euler(std::atan2(dir.z, dir.y) * cm::kRadToDeg * -1.0f, 0, -std::atan2(dir.x, dir.y) * cm::kRadToDeg));
            // The box is centred on its own origin, so it reaches half the distance between foot
            // and hub each way; that distance is about 15.27.
            s.box({-0.25f, -dir.length() * 0.5f, -0.25f}, {0.25f, dir.length() * 0.5f, 0.25f});
        }
    s.at({}).color(rgb(90, 90, 96)).box({-7, 0, -3}, {7, 0.3f, 3});
    meshNode(doc, "Stand", std::move(stand));
    Mesh wheel;
    MeshBuilder w(wheel);
    w.material(m.plain).color(rgb(220, 60, 60));
    for (float z : {-1.1f, 1.1f}) w.ringZ({0, 0, z}, 11.6f, 12, 0.3f, 32);
    w.color(rgb(240, 240, 245));
    for (int i = 0; i < 16; ++i) {
        // at() replaces the placement rather than adding to it, so each angle is counted from
        // zero. Spokes end at 11.7, slightly inside the rim, whose inner radius is 11.6.
        w.at({0, 0, 0}, Quat::euler(0, 0, 22.5f * i));
        for (float z : {-1.1f, 1.1f}) w.box({0, -0.07f, z - 0.07f}, {11.7f, 0.07f, z + 0.07f});
    }
    w.at({}).color(rgb(90, 90, 96)).at({0, 0, 0}, Quat::euler(90, 0, 0)).prism(-1.5f, 1.5f, 0.6f, 0.6f, 10);
    w.at({});
    // The wheel is modelled round the origin and lifted by its node, so turning that node about z
    // turns it at the hub. Its number is kept as the parent of the cabins.
    int wheelNode = meshNode(doc, "Wheel", std::move(wheel), {0, 14, 0});
    const Color colours[4] = {rgb(70, 150, 220), rgb(250, 200, 50), rgb(80, 190, 110), rgb(230, 110, 170)};
    for (int i = 0; i < 8; ++i) {
        // Cabins hang from the rim; a component may keep them upright as the wheel turns.
        Mesh cabin;
        MeshBuilder c(cabin);
        // The origin of a cabin is the top of its hanger, the point where it meets the rim.
        // Turning the node about z therefore swings the cabin from there.
        c.material(m.plain).color(rgb(60, 60, 66)).box({-0.05f, -1.0f, -0.05f}, {0.05f, 0, 0.05f});
        c.color(colours[i % 4]).box({-0.9f, -2.4f, -0.8f}, {0.9f, -1.0f, 0.8f});
        // The glass is 0.02 wider than the body in x but narrower in z, so it shows only as a
        // strip on either side.
        c.material(m.glass).color({1, 1, 1, 1}).box({-0.92f, -1.9f, -0.7f}, {0.92f, -1.3f, 0.7f});
        float a = 2 * kPi * i / 8;
        // Positions are relative to the hub because the wheel is the parent: cabin 2 is at 90
        // degrees, (0, 12, 0), which is 26 above the ground while the wheel is unturned. The
        // cabins are carried round with it.
        meshNode(doc, "Cabin" + std::to_string(i), std::move(cabin), {12 * std::cos(a), 12 * std::sin(a), 0}, wheelNode);
    }
}

void displayWheel(Document& doc, const Mats& m) {
    // A prize-wheel sign for the wheel's zone: a post and a disc of twelve segments ("Wheel",
    // turning about z) under a fixed pointer.
    Mesh post;
    MeshBuilder p(post);
    p.material(m.plain).color(rgb(60, 62, 66)).box({-0.15f, 0, -0.15f}, {0.15f, 2.6f, 0.15f});
    p.color(rgb(255, 255, 255)).box({-0.15f, 4.75f, 0.12f}, {0.15f, 5.15f, 0.2f});
    meshNode(doc, "Post", std::move(post));
    Mesh disc;
    MeshBuilder d(disc);
    d.material(m.plain);
    const Color seg[6] = {rgb(220, 66, 60), rgb(245, 150, 40), rgb(245, 215, 50), rgb(110, 195, 70), rgb(50, 160, 200), rgb(150, 80, 200)};
    for (int i = 0; i < 12; ++i) {
        float a0 = 2 * kPi * i / 12, a1 = 2 * kPi * (i + 1) / 12;
        d.color(seg[i % 6]);
        // Going from a0 to the larger a1 makes the wedge face +z. With six colours for twelve
        // wedges of 30 degrees, opposite wedges match.
        d.triangle({0, 0, 0.12f}, {1.9f * std::cos(a0), 1.9f * std::sin(a0), 0.12f}, {1.9f * std::cos(a1), 1.9f * std::sin(a1), 0.12f});
    }
    d.color(rgb(250, 210, 80)).ringZ({0, 0, 0}, 1.9f, 2.1f, 0.3f, 36);
    d.at({0, 0, 0}, Quat::euler(90, 0, 0)).prism(-0.1f, 0.2f, 2.0f, 2.0f, 36);
    d.at({}).color(rgb(250, 210, 80)).at({0, 0, 0}, Quat::euler(90, 0, 0)).prism(0.1f, 0.25f, 0.3f, 0.3f, 12);
    // The centre is one outer radius, 2.1, above the top of the post at 2.6, so the rim just meets
    // it.
    meshNode(doc, "Wheel", std::move(disc), {0, 2.6f + 2.1f, 0});
}

void balloon(Document& doc, const Mats& m) {
    // A hot-air balloon: the envelope (striped, 12 high), ropes, the burner and a wicker basket.
    Mesh env;
    MeshBuilder e(env);
    e.material(m.plain);
    const int rings = 8, sides = 16;
    // The outline widens from 2.2 at the mouth to 5.5 at t = 0.7, where both halves of the formula
    // meet, then rounds in to the crown. The extra 0.001 keeps the crown's radius above zero,
    // where rounding could otherwise make it slightly negative.
    auto radius = [](float t) { return t < 0.7f ? 2.2f + 3.3f * std::sin(t / 0.7f * kPi / 2) : 5.5f * std::cos((t - 0.7f) / 0.3f * kPi / 2) + 0.001f; };
    for (int r = 0; r < rings; ++r) {
        float t0 = static_cast<float>(r) / rings, t1 = static_cast<float>(r + 1) / rings;
        for (int s = 0; s < sides; ++s) {
            // The colour depends on the panel and not on the height, which gives upright stripes.
            // The number of sides must stay even, or two panels of one colour would meet where the
            // circle closes.
            e.color(s % 2 ? rgb(230, 60, 50) : rgb(250, 210, 60));
            e.at({}, Quat::euler(0, 360.0f * s / sides, 0));
            // Each panel is built facing +z and then turned about y. It spans 11.25 degrees to
            // either side, which fills the 22.5 degree step between panels exactly.
            float a = kPi / sides;
            float r0 = radius(t0), r1 = radius(t1), y0 = 4 + 9 * t0, y1 = 4 + 9 * t1;
            e.quad({-r0 * std::sin(a), y0, r0 * std::cos(a)}, {r0 * std::sin(a), y0, r0 * std::cos(a)},
                   {r1 * std::sin(a), y1, r1 * std::cos(a)}, {-r1 * std::sin(a), y1, r1 * std::cos(a)});
        }
    }
    e.at({});
    meshNode(doc, "Envelope", std::move(env));
    Mesh basket;
    MeshBuilder b(basket);
    b.material(m.plain).color(rgb(150, 100, 55)).block(0, -0.8f, 0.8f, -0.8f, 0.8f, 1.1f, -0.85f, 0.85f, -0.85f, 0.85f, true, false);
    b.color(rgb(110, 72, 40)).box({-0.9f, 1.0f, -0.9f}, {0.9f, 1.15f, 0.9f});
    b.color(rgb(60, 50, 40));
    for (float x : {-0.8f, 0.8f})
        for (float z : {-0.8f, 0.8f}) b.box({x - 0.02f, 1.1f, z - 0.02f}, {x + 0.02f, 4.2f, z + 0.02f});
    meshNode(doc, "Basket", std::move(basket));
    Mesh burner;
    MeshBuilder f(burner);
    f.material(m.plain).color(rgb(120, 122, 128)).box({-0.3f, 0, -0.3f}, {0.3f, 0.4f, 0.3f});
    // The flame cone ends at 3.3 + 0.7 = 4, level with the mouth of the envelope. Changing the
    // material starts a second primitive in the same mesh, so it moves with the burner.
    f.material(m.lamp).color({1, 0.6f, 0.2f, 1}).prism(0.4f, 0.7f, 0.15f, 0.0f, 6);
    meshNode(doc, "Burner", std::move(burner), {0, 3.3f, 0});
}

void jetpack(Document& doc, const Mats& m) {
    // Worn on the back: two tanks, straps, and a nozzle under each ("NozzleLeft", "NozzleRight").
    Mesh body;
    MeshBuilder b(body);
    b.material(m.plain).color(rgb(90, 92, 100)).box({-0.22f, 0.0f, -0.08f}, {0.22f, 0.5f, 0.02f});
    b.color(rgb(200, 60, 50));
    // Each tank is built on its own axis and moved into place. The nozzle nodes below use the same
    // offsets, so a change here has to be made there too.
    for (float x : {-0.13f, 0.13f}) b.at({x, 0.05f, -0.14f}).prism(0, 0.5f, 0.1f, 0.1f, 10);
    b.at({});
    b.color(rgb(40, 40, 44)).box({-0.2f, 0.42f, 0.02f}, {0.2f, 0.46f, 0.2f});
    meshNode(doc, "Jetpack", std::move(body));
    for (float x : {-0.13f, 0.13f}) {
        Mesh nozzle;
        MeshBuilder n(nozzle);
        n.material(m.plain).color(rgb(60, 60, 64)).prism(-0.12f, 0, 0.08f, 0.05f, 10);
        n.material(m.lamp).color({1, 0.55f, 0.2f, 1}).prism(-0.14f, -0.12f, 0.06f, 0.06f, 10);
        // The name follows the sign of x. A nozzle's origin is its top, where it meets the tank,
        // so tilting the node swings it from the joint.
        meshNode(doc, x < 0 ? "NozzleLeft" : "NozzleRight", std::move(nozzle), {x, 0.05f, -0.14f});
    }
}

void boat(Document& doc, const Mats& m) {
    // A small motor boat, 5 long, its deck 0.6 above the water line at y = 0; "Propeller" turns
    // about z at the stern.
    Mesh hull;
    MeshBuilder b(hull);
    b.material(m.plain).color(rgb(240, 240, 236));
    // The hull has no top face because the blue trim, from 0.55 to 0.65, covers it.
    b.block(-0.4f, -0.7f, 0.7f, -2.3f, 1.6f, 0.6f, -1.0f, 1.0f, -2.5f, 1.8f, true, false);
    b.color(rgb(30, 70, 140)).block(0.55f, -1.02f, 1.02f, -2.52f, 1.82f, 0.65f, -1.02f, 1.02f, -2.52f, 1.82f);
    // The top rectangle shrinks to the single point (0, 0.65, 2.6), which turns the block into a
    // wedge with its tip 0.8 ahead of the hull.
    b.color(rgb(240, 240, 236)).block(0.6f, -0.6f, 0.6f, 1.6f, 1.8f, 0.65f, 0, 0, 2.6f, 2.6f, true, true);   // the bow
    b.color(rgb(200, 196, 190)).box({-0.7f, 0.65f, -1.4f}, {0.7f, 1.3f, -0.2f});
    // The windscreen stands on the cabin roof at 1.3 and leans 0.3 towards the stern. Its narrow
    // top and bottom faces are left out.
    b.material(m.glass).color({1, 1, 1, 1}).block(1.3f, -0.7f, 0.7f, -0.4f, -0.2f, 1.7f, -0.7f, 0.7f, -0.7f, -0.5f, false, false);
    meshNode(doc, "Hull", std::move(hull));
    Mesh prop;
    MeshBuilder p(prop);
    p.material(m.plain).color(rgb(180, 150, 60));
    for (int i = 0; i < 3; ++i) p.at({}, Quat::euler(0, 0, 120.0f * i)).box({-0.04f, 0, -0.02f}, {0.04f, 0.22f, 0.02f});
    // The stern slopes, and at this height it lies at about z = -2.33, so blades at -2.4 turn just
    // behind it. They reach 0.22 from the centre and stay under the water line.
    meshNode(doc, "Propeller", std::move(prop), {0, -0.25f, -2.4f});
}

}  // namespace

// Runs each builder on a Document of its own and stops at the first failed write. Files saved
// before that stay on disk and in out. A new prop needs a builder with the Build signature and a
// row in this table.
bool writeProps(const std::string& dir, Written& out, std::string& error) {
    struct Item {
        const char* file;
        Build build;
    } items[] = {
        {"tree.glb", tree},          {"street_lamp.glb", lamp},    {"bench.glb", bench},
        {"fence.glb", fence},        {"traffic_light.glb", trafficLight}, {"bin.glb", bin},
        {"street_sign.glb", streetSign},
        {"rubbish_bag.glb", rubbishBag}, {"rubbish_can.glb", rubbishCan}, {"rubbish_box.glb", rubbishBox},
        {"mission_gate.glb", gate},  {"checkpoint_ring.glb", ring}, {"ferris_wheel.glb", ferrisWheel},
        {"display_wheel.glb", displayWheel}, {"balloon.glb", balloon}, {"jetpack.glb", jetpack},
        {"boat.glb", boat},
    };
    for (const Item& it : items) {
        Document doc;
        // This must come before the builder, which uses these numbers for the same document.
        Mats m = mats(doc);
        it.build(doc, m);
        if (!save(doc, dir, it.file, out, error)) return false;
    }
    return true;
}

}  // namespace gen
