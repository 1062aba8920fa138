// Cars, the motorbike and the helicopter. Sizes follow the garage's templates: each car's
// centre is the template's origin, its wheels sit where the template's wheels are (radius
// 0.36 with the ground 0.45 below the centre), and the node names are the template's:
// "Body" and "Wheels" with "WheelFrontLeft", "WheelFrontRight", "WheelRearLeft", "WheelRearRight".

#include <cmath>

#include "tools/modelgen/mesh_builder.h"
#include "tools/modelgen/models.h"

namespace gen {

namespace {

// Maps 0..255 channels to 0..1 with alpha fixed at 1, so 51 becomes 0.2. Nothing is clamped, so
// callers keep to that range.
Color rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }

// Indices handed back by addMaterial for one Document. They mean nothing in another document, so
// every write function below makes its own set before it builds a mesh.
struct Materials {
    int paint, glass, lamp, tail;
};

Materials vehicleMaterials(Document& doc) {
    Materials m;
    // Paint is plain white so that the colour set on the mesh builder decides the look. One
    // material can then serve bodywork, tyres, trim and dark plastic.
    m.paint = doc.addMaterial(Material{"Paint", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
    // Here the tint is in the material itself, with alpha 0.5 and blending. The car and cockpit
    // glass is therefore built with the builder's colour set to white.
    m.glass = doc.addMaterial(Material{"Glass", {0.55f, 0.7f, 0.82f, 0.5f}, -1, {}, Material::Alpha::Blend, false});
    m.lamp = doc.addMaterial(Material{"Lamp", {1, 1, 0.9f, 1}, -1, {0.9f, 0.88f, 0.7f}, Material::Alpha::Opaque, false});
    m.tail = doc.addMaterial(Material{"TailLamp", {0.9f, 0.1f, 0.08f, 1}, -1, {0.6f, 0.05f, 0.03f}, Material::Alpha::Opaque, false});
    return m;
}

// The kind picks the nose, tail and window slopes in carBody and then the extra parts in its
// switch. A new kind without changes there gets the fallback slopes and no extras.
enum class Kind { Saloon, Sports, OffRoader, Supercar, Hatchback, Van, Pickup, Taxi };

// The kCars table fills this by position, so a field added or moved here shifts the meaning of
// every row. The front of a car is towards +z and y is measured from its centre.
struct CarSpec {
    const char* file;
    Kind kind;
    // Full sizes, which carBody halves to work outwards from the centre.
    float width, length;
    float bodyBottom, bodyTop;        // sill and belt line, from the centre
    float cabinTop;                   // roof
    // Measured at the belt line, with the front the larger value. The saloon's 0.9 and -1.3 make a
    // cabin 2.2 long there, and the roof comes out shorter because the glass leans in.
    float cabinFront, cabinBack;      // along z
    // Positive offsets that are mirrored to all four corners. The saloon's 1.4 gives a wheelbase
    // of 2.8.
    float wheelX, wheelZ;
    Color paint;
};

// From the garage's templates (body and cabin boxes, wheel places).
const CarSpec kCars[] = {
    {"car_saloon.glb", Kind::Saloon, 1.8f, 4.3f, -0.1f, 0.5f, 1.0f, 0.9f, -1.3f, 0.8f, 1.4f, rgb(199, 31, 31)},
    {"car_sports.glb", Kind::Sports, 1.9f, 4.2f, -0.1f, 0.4f, 0.8f, 0.5f, -1.1f, 0.85f, 1.35f, rgb(242, 199, 26)},
    {"car_offroader.glb", Kind::OffRoader, 2.0f, 4.6f, -0.1f, 0.7f, 1.4f, 1.1f, -1.7f, 0.9f, 1.55f, rgb(38, 77, 178)},
    {"car_supercar.glb", Kind::Supercar, 2.0f, 4.5f, -0.1f, 0.35f, 0.73f, 0.65f, -1.05f, 0.9f, 1.5f, rgb(26, 26, 31)},
    {"car_hatchback.glb", Kind::Hatchback, 1.7f, 3.7f, -0.1f, 0.5f, 1.05f, 0.7f, -1.3f, 0.75f, 1.1f, rgb(51, 158, 77)},
    {"car_van.glb", Kind::Van, 2.0f, 4.9f, -0.1f, 0.8f, 1.7f, 1.3f, -2.3f, 0.9f, 1.7f, rgb(235, 235, 230)},
    {"car_pickup.glb", Kind::Pickup, 2.0f, 5.0f, -0.1f, 0.65f, 1.3f, 1.5f, -0.3f, 0.9f, 1.75f, rgb(128, 84, 51)},
    {"car_taxi.glb", Kind::Taxi, 1.8f, 4.4f, -0.1f, 0.5f, 1.0f, 0.9f, -1.3f, 0.8f, 1.45f, rgb(255, 217, 26)},
};

// Height and radius belong together: -0.09 - 0.36 = -0.45, the ground. Changing one without the
// other sinks or lifts the car's wheels.
constexpr float kWheelY = -0.09f, kWheelRadius = 0.36f, kWheelWidth = 0.28f;

// Built around the origin with the axle along x, so a node can place it and spin it about its own
// centre. Tyre, hub and spoke bar share that centre.
Mesh wheelMesh(const Materials& mat, float radius, float width) {
    Mesh m;
    m.name = "Wheel";
    MeshBuilder b(m);
    b.material(mat.paint).color(rgb(24, 24, 26));
    b.cylinderX({0, 0, 0}, radius, width, 14);
    b.color(rgb(170, 172, 178));
    // Each inner part is 0.02 wider than the one around it, so it stands 0.01 proud on both sides.
    // At equal widths the end faces would lie in one plane and flicker.
    b.cylinderX({0, 0, 0}, radius * 0.55f, width + 0.02f, 10);
    b.color(rgb(90, 92, 98));
    // The bar is the part that breaks the wheel's round symmetry, so it makes the turning visible.
    b.boxCentred({0, 0, 0}, {width + 0.04f, radius * 0.18f, radius * 0.9f});
    return m;
}

// Material and colour stay set on the builder until changed, so the order of the calls below
// decides how each shape looks. Moving a shape past a material or color call recolours it.
Mesh carBody(const CarSpec& c, const Materials& mat) {
    Mesh m;
    m.name = "Body";
    MeshBuilder b(m);
    float hw = c.width / 2, hl = c.length / 2;
    float bottom = c.bodyBottom, belt = c.bodyTop, roof = c.cabinTop;
    Color dark = rgb(38, 38, 42), trim = rgb(60, 62, 66);
    b.material(mat.paint).color(c.paint);

    // The lower body: a slab whose ends slope in (nose and tail), a little narrower at the top.
    float nose = c.kind == Kind::Van ? 0.15f : c.kind == Kind::Sports || c.kind == Kind::Supercar ? 0.55f : 0.35f;
    float tail = c.kind == Kind::Van || c.kind == Kind::Hatchback || c.kind == Kind::OffRoader ? 0.1f : 0.25f;
    // The arguments are the lower height with its x and z ranges, then the upper height with its
    // own. For the saloon, z runs from -2.15 to 2.15 at the sill and from -1.9 to 1.8 at the belt,
    // while the half width goes from 0.9 to 0.84.
    b.block(bottom, -hw, hw, -hl, hl, belt, -hw + 0.06f, hw - 0.06f, -hl + tail, hl - nose);
    // Wheel arches: dark boxes under the body at each wheel.
    b.color(dark);
    // The two signs mirror one box to the four corners. Its outer edge is at hw - 0.12 + 0.13, so
    // it shows 0.01 beyond the side.
    for (float sz : {-1.0f, 1.0f})
        for (float sx : {-1.0f, 1.0f})
            b.boxCentred({sx * (hw - 0.12f), bottom + 0.02f, sz * c.wheelZ}, {0.26f, 0.1f, 0.95f});
    // Bumpers.
    b.color(trim);
    // Sunk 0.08 into the slab's end and standing out 0.04, as at the rear. The saloon thus
    // measures 4.38 between bumpers, not the 4.3 in its spec.
    b.box({-hw + 0.02f, bottom - 0.02f, hl - 0.08f}, {hw - 0.02f, bottom + 0.16f, hl + 0.04f});
    b.box({-hw + 0.02f, bottom - 0.02f, -hl - 0.04f}, {hw - 0.02f, bottom + 0.16f, -hl + 0.08f});

    // The cabin: glass all round, a roof in the paint colour, pillars at the corners.
    float cf = c.cabinFront, cb = c.cabinBack;
    // How far the windscreen leans back between belt and roof. The saloon's 0.5 moves its front
    // edge from z 0.9 to 0.4.
    float slopeF = c.kind == Kind::Van ? 0.25f : c.kind == Kind::Sports || c.kind == Kind::Supercar ? 0.75f : 0.5f;
    // The same for the rear window, leaning forward. Saloon, sports, supercar and taxi take the
    // long 0.45 slope, the others stand nearly upright.
    float slopeB = c.kind == Kind::Van || c.kind == Kind::Hatchback || c.kind == Kind::OffRoader ? 0.08f : c.kind == Kind::Pickup ? 0.05f : 0.45f;
    float inset = 0.1f;
    b.material(mat.glass).color({1, 1, 1, 1});
    // The glass ends 0.05 below the roof height, on exactly the footprint where the roof block
    // begins. Change the 0.08 inset or the slopes in both calls, or a gap opens between them.
    b.block(belt, -hw + inset, hw - inset, cb, cf, roof - 0.05f, -hw + inset + 0.08f, hw - inset - 0.08f, cb + slopeB, cf - slopeF,
            false, false);
    b.material(mat.paint).color(c.paint);
    // The roof narrows a little more towards its top. For the saloon that leaves it 1.4 wide, from
    // z -0.82 to 0.37.
    b.block(roof - 0.05f, -hw + inset + 0.08f, hw - inset - 0.08f, cb + slopeB, cf - slopeF, roof, -hw + inset + 0.1f,
            hw - inset - 0.1f, cb + slopeB + 0.03f, cf - slopeF - 0.03f, false, true);
    for (float sx : {-1.0f, 1.0f}) {
        // The pillars stand upright in x while the glass leans inwards. At this x their outer face
        // meets the glass at the belt and their inner face meets it at the top.
        float x = sx * (hw - inset - 0.04f);
        // A-pillar and C-pillar as thin slanted blocks.
        b.block(belt, x - 0.04f, x + 0.04f, cf - 0.08f, cf, roof - 0.04f, x - 0.04f, x + 0.04f, cf - slopeF - 0.06f, cf - slopeF, false, false);
        b.block(belt, x - 0.04f, x + 0.04f, cb, cb + 0.1f, roof - 0.04f, x - 0.04f, x + 0.04f, cb + slopeB, cb + slopeB + 0.1f, false, false);
    }

    // Lamps.
    b.material(mat.lamp).color({1, 1, 1, 1});
    // Slightly above the middle of the body's side: (-0.1 + 0.5) / 2 + 0.08 = 0.28 for the saloon.
    // The tail lamps and the saloon's grille use this height too.
    float lampY = (bottom + belt) * 0.5f + 0.08f;
    for (float sx : {-1.0f, 1.0f})
        b.box({sx * (hw - 0.38f) - 0.16f, lampY - 0.06f, hl - nose * 0.45f - 0.02f}, {sx * (hw - 0.38f) + 0.16f, lampY + 0.06f, hl - nose * 0.45f + 0.03f});
    // The colour is still white from the headlamps, so the red comes from the material alone.
    b.material(mat.tail);
    for (float sx : {-1.0f, 1.0f})
        b.box({sx * (hw - 0.3f) - 0.14f, lampY - 0.05f, -hl + tail * 0.45f - 0.03f}, {sx * (hw - 0.3f) + 0.14f, lampY + 0.06f, -hl + tail * 0.45f + 0.02f});
    // The cases below set colours but no material. Without this return to paint, their parts would
    // be drawn as tail lamps.
    b.material(mat.paint);

    // What makes each kind itself.
    switch (c.kind) {
        case Kind::Taxi:
            b.color(rgb(30, 30, 32)).box({-0.3f, roof, -0.35f}, {0.3f, roof + 0.18f, -0.05f});
            b.color(rgb(255, 255, 240)).box({-0.26f, roof + 0.04f, -0.36f}, {0.26f, roof + 0.14f, -0.34f});
            b.color(rgb(30, 30, 32));
            // Boxes 0.2 long at steps of 0.4 leave equal gaps where the body's paint shows. They
            // run from z -1.2 to 1.0.
            for (int i = 0; i < 6; ++i)   // a chequered band along each side
                for (float sx : {-1.0f, 1.0f})
                    b.box({sx * hw - 0.01f, belt - 0.12f, -1.2f + i * 0.4f}, {sx * hw + 0.01f, belt - 0.02f, -1.0f + i * 0.4f});
            break;
        case Kind::Sports:
            b.color(rgb(30, 30, 32)).box({-hw + 0.15f, belt + 0.18f, -hl + 0.05f}, {hw - 0.15f, belt + 0.23f, -hl + 0.35f});
            // The posts end at belt + 0.2, which is 0.02 inside the wing, so the two join without
            // a seam.
            for (float sx : {-0.6f, 0.6f}) b.box({sx - 0.04f, belt, -hl + 0.15f}, {sx + 0.04f, belt + 0.2f, -hl + 0.25f});
            break;
        case Kind::Supercar:
            b.color(rgb(200, 40, 30));
            // The stripe is 0.01 thick and straddles the belt line, so its upper half lies above
            // the bonnet instead of in the same plane. It stops 0.05 short of the bonnet's front
            // edge, which the nose slope puts at hl - 0.55.
            b.box({-0.1f, belt - 0.005f, -hl + 0.2f}, {0.1f, belt + 0.005f, hl - 0.6f});   // a racing stripe
            b.color(rgb(30, 30, 32));
            for (float sx : {-1.0f, 1.0f}) b.box({sx * hw - 0.03f, bottom + 0.15f, -0.9f}, {sx * hw + 0.01f, belt - 0.05f, -0.3f});
            b.box({-hw + 0.1f, belt + 0.05f, -hl + 0.02f}, {hw - 0.1f, belt + 0.1f, -hl + 0.3f});
            break;
        case Kind::OffRoader:
            b.color(rgb(40, 40, 44));
            // The ends are taken from the cabin and its slope, so the rails follow the roof if the
            // spec changes. Here they run from z -1.4 to 0.4.
            for (float sx : {-0.55f, 0.55f}) b.box({sx - 0.03f, roof, cb + 0.3f}, {sx + 0.03f, roof + 0.08f, cf - slopeF - 0.2f});
            b.box({-0.6f, roof + 0.06f, cb + 0.4f}, {0.6f, roof + 0.1f, cb + 0.48f});
            b.box({-0.6f, roof + 0.06f, cf - slopeF - 0.4f}, {0.6f, roof + 0.1f, cf - slopeF - 0.32f});
            // cylinderX lies along x, and the quarter turn about y points its axis along the car.
            b.at({0, belt - 0.05f, -hl - 0.12f}, Quat::euler(0, 90, 0));   // the spare wheel on the back
            b.cylinderX({0, 0, 0}, 0.34f, 0.2f, 12);
            // Back to no offset and no turn. Otherwise the front bar below would be placed
            // relative to the spare wheel.
            b.at({});
            b.box({-hw, bottom - 0.05f, hl - 0.05f}, {hw, bottom + 0.2f, hl + 0.12f});
            break;
        case Kind::Van:
            b.color(rgb(200, 200, 196)).box({-hw + 0.02f, belt - 0.4f, -1.4f}, {-hw + 0.03f, roof - 0.1f, 0.1f});
            b.color(rgb(40, 120, 200)).box({hw - 0.01f, belt - 0.2f, -1.8f}, {hw + 0.01f, belt - 0.05f, 0.6f});
            b.box({-hw - 0.01f, belt - 0.2f, -1.8f}, {-hw + 0.01f, belt - 0.05f, 0.6f});
            break;
        case Kind::Pickup:
            // The open bed behind the cab: floor and three walls.
            b.color(Color{c.paint.r * 0.8f, c.paint.g * 0.8f, c.paint.b * 0.8f, 1});
            b.box({-hw + 0.05f, belt - 0.02f, -hl + 0.05f}, {hw - 0.05f, belt + 0.02f, cb - 0.1f});
            b.color(c.paint);
            // The conditions make each wall 0.1 thick inwards from the side while keeping the
            // smaller x in the first corner. With hw = 1 that gives 0.9 to 1 on the right and -1
            // to -0.9 on the left.
            for (float sx : {-1.0f, 1.0f}) b.box({sx * hw - (sx > 0 ? 0.1f : 0.0f), belt, -hl + 0.02f}, {sx * hw + (sx < 0 ? 0.1f : 0.0f), belt + 0.35f, cb - 0.05f});
            b.box({-hw, belt, -hl}, {hw, belt + 0.35f, -hl + 0.1f});
            b.color(rgb(50, 50, 54)).box({-hw + 0.1f, roof - 0.02f, cb + 0.05f}, {hw - 0.1f, roof + 0.12f, cb + 0.12f});
            break;
        case Kind::Hatchback:
            // It starts 0.05 behind the top of the rear window and the roof's upper edge lies 0.03
            // ahead of that point, so it overhangs the roof by 0.08.
            b.color(rgb(40, 40, 44)).box({-0.5f, roof - 0.02f, cb + slopeB - 0.05f}, {0.5f, roof + 0.04f, cb + slopeB + 0.15f});
            break;
        case Kind::Saloon:
            b.color(rgb(180, 182, 188));
            b.box({-0.35f, lampY - 0.08f, hl - 0.02f}, {0.35f, lampY + 0.06f, hl + 0.01f});   // the grille
            break;
    }
    return m;
}

// Materials come first because the meshes store their indices. A failed write returns before the
// file is listed, so out names only files that were written.
bool writeCar(const CarSpec& c, const std::string& dir, Written& out, std::string& error) {
    Document doc;
    Materials mat = vehicleMaterials(doc);
    int body = doc.addNode("Body");
    doc.nodes[static_cast<size_t>(body)].mesh = doc.addMesh(carBody(c, mat));
    // One wheel mesh serves all four wheel nodes, which differ only in name and place.
    int wheel = doc.addMesh(wheelMesh(mat, kWheelRadius, kWheelWidth));
    int wheels = doc.addNode("Wheels");
    // Paired by index with the places below: left is -x and front is +z. Reordering one list alone
    // would put the names on the wrong corners.
    const char* names[4] = {"WheelFrontLeft", "WheelFrontRight", "WheelRearLeft", "WheelRearRight"};
    const Vec3 places[4] = {{-c.wheelX, kWheelY, c.wheelZ}, {c.wheelX, kWheelY, c.wheelZ},
                            {-c.wheelX, kWheelY, -c.wheelZ}, {c.wheelX, kWheelY, -c.wheelZ}};
    for (int i = 0; i < 4; ++i) {
        int n = doc.addNode(names[i], wheels, places[i]);
        doc.nodes[static_cast<size_t>(n)].mesh = wheel;
    }
    if (!writeGlb(doc, dir + "/" + c.file, error)) return false;
    // The listed path has a fixed models/ prefix, whatever dir is.
    out.files.push_back(std::string("models/") + c.file);
    return true;
}

// A motorbike, 2.1 long, its centre 0.45 above the ground, like a car: "Frame", "Handlebar",
// "WheelFront", "WheelRear".
bool writeMotorbike(const std::string& dir, Written& out, std::string& error) {
    Document doc;
    Materials mat = vehicleMaterials(doc);
    Mesh frame;
    frame.name = "Frame";
    {
        MeshBuilder b(frame);
        b.material(mat.paint).color(rgb(210, 40, 40));
        b.block(0.05f, -0.16f, 0.16f, -0.3f, 0.45f, 0.35f, -0.13f, 0.13f, -0.2f, 0.35f);   // tank and body
        b.color(rgb(30, 30, 32));
        b.block(0.3f, -0.15f, 0.15f, -0.75f, -0.1f, 0.38f, -0.14f, 0.14f, -0.7f, -0.15f);   // seat
        b.color(rgb(90, 92, 98)).box({-0.14f, -0.25f, -0.25f}, {0.14f, 0.05f, 0.3f});      // engine
        b.color(rgb(170, 172, 178));
        b.box({0.14f, -0.2f, -0.7f}, {0.22f, -0.1f, 0.1f});                                 // exhaust
        b.box({-0.04f, -0.05f, -0.95f}, {0.04f, 0.3f, -0.6f});                             // rear arm
        b.material(mat.tail).box({-0.08f, 0.28f, -0.95f}, {0.08f, 0.34f, -0.9f});
    }
    Mesh bar;
    bar.name = "Handlebar";
    {
        MeshBuilder b(bar);
        b.material(mat.paint).color(rgb(170, 172, 178));
        b.box({-0.04f, -0.5f, -0.04f}, {0.04f, 0.1f, 0.04f});   // the fork, down to the front wheel
        b.color(rgb(30, 30, 32)).box({-0.38f, 0.1f, -0.03f}, {0.38f, 0.15f, 0.03f});
        b.material(mat.lamp).box({-0.09f, -0.05f, 0.04f}, {0.09f, 0.07f, 0.1f});
    }
    // A smaller radius than the cars', so the wheel nodes sit lower: -0.11 - 0.34 = -0.45 again
    // puts the tyres on the ground.
    Mesh wheel = wheelMesh(mat, 0.34f, 0.14f);
    int frameNode = doc.addNode("Frame");
    doc.nodes[static_cast<size_t>(frameNode)].mesh = doc.addMesh(frame);
    // The bar and fork are modelled around this point, so turning the node steers both. The tilt
    // swings the fork's lower end, 0.5 down, about 0.17 forwards to z 0.79, close to the front
    // wheel's 0.78.
    int barNode = doc.addNode("Handlebar", -1, {0, 0.5f, 0.62f}, Quat::euler(-20, 0, 0));
    doc.nodes[static_cast<size_t>(barNode)].mesh = doc.addMesh(bar);
    int w = doc.addMesh(wheel);
    // addNode runs before the subscript picks an element, so a list that has just grown is no
    // trouble here.
    doc.nodes[static_cast<size_t>(doc.addNode("WheelFront", -1, {0, -0.11f, 0.78f}))].mesh = w;
    doc.nodes[static_cast<size_t>(doc.addNode("WheelRear", -1, {0, -0.11f, -0.8f}))].mesh = w;
    if (!writeGlb(doc, dir + "/motorbike.glb", error)) return false;
    out.files.push_back("models/motorbike.glb");
    return true;
}

// The helicopter, its origin the body's centre (the skids' rails 0.75 below): "Body", "Cockpit"
// (glass), "TailBoom", "Skids", "TopRotor" (turns about y, at the mast's top) and "TailRotor"
// (turns about x, on the tail's right).
bool writeHelicopter(const std::string& dir, Written& out, std::string& error) {
    Document doc;
    Materials mat = vehicleMaterials(doc);
    Color red = rgb(210, 52, 38), white = rgb(236, 236, 232), dark = rgb(40, 40, 44);
    // Adds a top-level node and gives it its own mesh, which is moved in. The local mesh must not
    // be used after the call.
    auto node = [&](const char* name, Mesh mesh, Vec3 at) {
        int n = doc.addNode(name, -1, at);
        doc.nodes[static_cast<size_t>(n)].mesh = doc.addMesh(std::move(mesh));
        return n;
    };
    Mesh body;
    body.name = "Body";
    {
        MeshBuilder b(body);
        b.material(mat.paint).color(red);
        b.block(-0.65f, -0.8f, 0.8f, -1.6f, 0.9f, 0.55f, -0.7f, 0.7f, -1.4f, 0.4f);     // the cabin's shell
        // Starts at the shell's upper height with the same x and z ranges, so the two blocks meet
        // edge to edge.
        b.block(0.55f, -0.7f, 0.7f, -1.4f, 0.4f, 0.75f, -0.45f, 0.45f, -1.2f, 0.1f);     // the roof fairing
        // Slightly wider than the shell, so it shows on the sides, but shorter, so its ends stay
        // buried inside.
        b.color(white).block(-0.2f, -0.81f, 0.81f, -1.3f, 0.6f, -0.05f, -0.81f, 0.81f, -1.3f, 0.6f, false, false);   // a stripe
        b.color(dark).box({-0.12f, 0.75f, -0.12f}, {0.12f, 1.05f, 0.12f});             // the mast
        b.box({-0.5f, 0.2f, -1.62f}, {0.5f, 0.5f, -1.5f});                               // the engine's exhaust grille
    }
    Mesh cockpit;
    cockpit.name = "Cockpit";
    {
        MeshBuilder b(cockpit);
        // The glass block begins about 0.08 inside the shell's sloping front, both low and high,
        // which leaves no slit between them.
        b.material(mat.glass).color({1, 1, 1, 1});
        // The glass nose: from the shell's front forward and down.
        b.block(-0.6f, -0.78f, 0.78f, 0.8f, 1.9f, 0.5f, -0.66f, 0.66f, 0.35f, 1.1f, true, true);
    }
    Mesh boom;
    boom.name = "TailBoom";
    {
        MeshBuilder b(boom);
        b.material(mat.paint).color(red);
        // Coordinates here start at the boom's root. Its node at z -1.4 puts that root just inside
        // the shell's back and the far end at -5.6.
        b.block(-0.2f, -0.25f, 0.25f, -4.2f, 0, 0.25f, -0.12f, 0.12f, -4.2f, 0, true, true);
        b.color(white).block(-0.05f, -0.06f, 0.06f, -4.4f, -3.7f, 1.2f, -0.05f, 0.05f, -4.5f, -4.1f);   // the fin
        b.color(red).box({-0.8f, 0.05f, -3.9f}, {0.8f, 0.1f, -3.6f});                                     // the stabiliser
    }
    Mesh skids;
    skids.name = "Skids";
    {
        MeshBuilder b(skids);
        b.material(mat.paint).color(dark);
        for (float sx : {-1.0f, 1.0f}) {
            // The underside at -0.1 plus the node's -0.65 gives the rails' -0.75.
            b.box({sx * 0.95f - 0.06f, -0.1f, -1.4f}, {sx * 0.95f + 0.06f, -0.01f, 1.3f});
            b.box({sx * 0.95f - 0.05f, -0.01f, 1.3f}, {sx * 0.95f + 0.05f, 0.16f, 1.45f});
            for (float z : {-0.8f, 0.6f}) b.box({sx * 0.72f - 0.04f, -0.04f, z - 0.04f}, {sx * 0.95f, 0.3f, z + 0.04f});
        }
    }
    Mesh top;
    top.name = "TopRotor";
    {
        MeshBuilder b(top);
        b.material(mat.paint).color(rgb(60, 60, 64));
        b.prism(-0.06f, 0.08f, 0.2f, 0.16f, 8);
        for (int i = 0; i < 4; ++i) {
            // Each blade gets its full angle, 0, 90, 180 and 270 degrees, about the mast's axis.
            b.at({}, Quat::euler(0, 90.0f * i, 0));
            // A blade reaches out one way only, from 0.15 to 4.6, so four are needed. Its root
            // starts inside the hub, which is 0.2 in radius at the base.
            b.block(-0.02f, -0.13f, 0.13f, 0.15f, 4.6f, 0.03f, -0.1f, 0.1f, 0.15f, 4.6f);
        }
        b.at({});
    }
    Mesh tailRotor;
    tailRotor.name = "TailRotor";
    {
        MeshBuilder b(tailRotor);
        b.material(mat.paint).color(rgb(60, 60, 64));
        b.cylinderX({0, 0, 0}, 0.1f, 0.12f, 8);
        // Each bar runs through the centre, so two of them at right angles make four blades.
        for (int i = 0; i < 2; ++i) {
            b.at({}, Quat::euler(90.0f * i, 0, 0));
            b.box({-0.02f, -0.7f, -0.07f}, {0.02f, 0.7f, 0.07f});
        }
        b.at({});
    }
    node("Body", std::move(body), {0, 0, 0});
    node("Cockpit", std::move(cockpit), {0, 0, 0});
    node("TailBoom", std::move(boom), {0, 0.2f, -1.4f});
    node("Skids", std::move(skids), {0, -0.65f, 0});
    // The hub's underside is at 1.1 - 0.06 = 1.04, just below the mast's top at 1.05, so they
    // overlap slightly. Moving the mast means moving this node.
    node("TopRotor", std::move(top), {0, 1.1f, 0});
    // This is measured from the body, not from the boom. At this height the fin spans about z
    // -5.86 to -5.34, so the hub sits beside it.
    node("TailRotor", std::move(tailRotor), {0.18f, 0.9f, -5.75f});
    if (!writeGlb(doc, dir + "/helicopter.glb", error)) return false;
    out.files.push_back("models/helicopter.glb");
    return true;
}

}  // namespace

// Stops at the first car that fails. Cars written before it stay on disk and in out.
bool writeCars(const std::string& dir, Written& out, std::string& error) {
    for (const CarSpec& c : kCars)
        if (!writeCar(c, dir, out, error)) return false;
    return true;
}

// The helicopter is tried only once the motorbike has been written.
bool writeVehicles(const std::string& dir, Written& out, std::string& error) {
    return writeMotorbike(dir, out, error) && writeHelicopter(dir, out, error);
}

}  // namespace gen
