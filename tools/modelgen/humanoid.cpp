// The humanoid: a skeleton of 17 joints, a low-poly body skinned rigidly to it (each part follows
// one bone), the clips the game plays (idle, walk, run, jump, fall, swim, fly, sit, limp) and
// outfits for the three selectable characters and for pedestrians. Every outfit is the same body
// and skeleton in other colours, so one set of animation states fits them all.

#include <cmath>

#include "tools/modelgen/mesh_builder.h"
#include "tools/modelgen/models.h"

namespace gen {

namespace {

using cm::kPi;

// The values index kJoints, Pose::euler, the node array and the skin's joint list, so one order
// serves them all. Parents must come before their children, and each limb's three joints must be
// consecutive, because body() reaches them as up + 1 and up + 2.
enum Joint {
    Hips, Spine, Chest, Neck, Head,
    UpperArmL, LowerArmL, HandL, UpperArmR, LowerArmR, HandR,
    UpperLegL, LowerLegL, FootL, UpperLegR, LowerLegR, FootR,
    JointCount
};

// Heads are in model space, which suits both body() and the bind positions; writeHumanoids
// subtracts the parent's head to get a node's local translation.
struct JointSpec {
    const char* name;
    int parent;
    Vec3 head;   // world position at bind
};

// Standing, facing +z, feet on y = 0, about 1.8 tall; left is -x.
const JointSpec kJoints[JointCount] = {
    {"Hips", -1, {0, 0.95f, 0}},
    {"Spine", Hips, {0, 1.08f, 0}},
    {"Chest", Spine, {0, 1.28f, 0}},
    {"Neck", Chest, {0, 1.5f, 0}},
    {"Head", Neck, {0, 1.58f, 0}},
    {"UpperArm.L", Chest, {-0.22f, 1.45f, 0}},
    {"LowerArm.L", UpperArmL, {-0.24f, 1.17f, 0}},
    {"Hand.L", LowerArmL, {-0.25f, 0.92f, 0}},
    {"UpperArm.R", Chest, {0.22f, 1.45f, 0}},
    {"LowerArm.R", UpperArmR, {0.24f, 1.17f, 0}},
    {"Hand.R", LowerArmR, {0.25f, 0.92f, 0}},
    {"UpperLeg.L", Hips, {-0.1f, 0.9f, 0}},
    {"LowerLeg.L", UpperLegL, {-0.1f, 0.5f, 0}},
    {"Foot.L", LowerLegL, {-0.1f, 0.09f, 0}},
    {"UpperLeg.R", Hips, {0.1f, 0.9f, 0}},
    {"LowerLeg.R", UpperLegR, {0.1f, 0.5f, 0}},
    {"Foot.R", LowerLegR, {0.1f, 0.09f, 0}},
};

// The upper arms take the top's colour; sleeves colours only the lower arms, and shortSleeves puts
// skin there instead. In the same way shorts bares the lower legs, while legs colours the pelvis
// and thighs.
struct Outfit {
    const char* file;
    Color skin, hair, top, sleeves, legs, shoes;
    bool shortSleeves, shorts, longHair;
};

// Channels are 0..255 and alpha is 1. The writer's rounding to bytes gives the same numbers back.
Color rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1}; }

// Each row becomes one file. Rows are filled by position, so a new field in Outfit must be added
// at the same place in all of them.
const Outfit kOutfits[] = {
    // The three characters of the menu.
    {"humanoid_player1.glb", rgb(236, 188, 150), rgb(92, 58, 36), rgb(214, 64, 52), rgb(214, 64, 52), rgb(52, 76, 128), rgb(40, 40, 44), false, false, false},
    {"humanoid_player2.glb", rgb(198, 140, 100), rgb(230, 196, 110), rgb(54, 116, 206), rgb(240, 240, 236), rgb(90, 92, 100), rgb(232, 232, 228), true, false, false},
    {"humanoid_player3.glb", rgb(150, 100, 72), rgb(30, 26, 28), rgb(64, 168, 96), rgb(64, 168, 96), rgb(44, 44, 54), rgb(150, 60, 50), false, false, true},
    // Pedestrians.
    {"humanoid_pedestrian1.glb", rgb(240, 200, 170), rgb(150, 150, 150), rgb(120, 96, 70), rgb(120, 96, 70), rgb(60, 60, 64), rgb(50, 36, 28), false, false, false},
    {"humanoid_pedestrian2.glb", rgb(226, 176, 140), rgb(170, 70, 40), rgb(240, 196, 64), rgb(240, 196, 64), rgb(70, 110, 160), rgb(240, 240, 240), true, true, true},
    {"humanoid_pedestrian3.glb", rgb(120, 80, 58), rgb(20, 20, 24), rgb(150, 60, 150), rgb(150, 60, 150), rgb(200, 190, 170), rgb(60, 40, 30), false, false, false},
    {"humanoid_pedestrian4.glb", rgb(250, 214, 186), rgb(120, 80, 50), rgb(70, 150, 160), rgb(250, 214, 186), rgb(110, 70, 50), rgb(30, 30, 30), true, true, false},
};

// A limb between two points: an eight-sided tapered tube along its bone, rigid to `joint`.
void limb(MeshBuilder& b, int joint, Vec3 from, Vec3 to, float r0, float r1) {
    // The two points must differ, since the direction is divided by the length.
    Vec3 d = to - from;
    float len = d.length();
    // Turn +y onto the limb's direction.
    Vec3 axis = cm::cross(Vec3{0, 1, 0}, d / len);
    // The cross product's length is the sine of the angle between +y and the limb, and d.y / len
    // is its cosine. The left upper arm runs by (-0.02, -0.31, 0), which gives about 176 degrees.
    float s = axis.length();
    Quat q;
    // For a vertical limb the axis vanishes and cannot be normalised. One pointing down, like the
    // thighs, gets a half turn about z; one pointing up needs no turn.
    if (s > 1e-5f) {
        float angle = std::atan2(s, d.y / len) * cm::kRadToDeg;
        q = Quat::axisAngle(axis / s, angle);
    } else if (d.y < 0) {
        q = Quat::axisAngle({0, 0, 1}, 180);
    }
    b.joint(joint).at(from, q);
    b.prism(0, len, r0, r1, 8, true, kPi / 8);
    // The boxes in body() are given in model space, so the limb's placement must not stay in force
    // after it.
    b.at({});
}

// Colour comes from the vertices, and one white material serves the whole body. Colour and joint
// stay set on the builder until changed, so the order of the calls decides which bone a part
// follows.
Mesh body(const Outfit& o) {
    Mesh m;
    m.name = "Body";
    MeshBuilder b(m);
    b.material(0);
    const JointSpec* J = kJoints;
    // Pelvis and torso.
    b.color(o.legs).joint(Hips);
    // The arguments are a height with its x and z range, then the same for the upper end.
    // Neighbouring blocks overlap in height, here up to 1.08 against the spine's start at 1.06, so
    // a bend does not open a gap between rigid parts.
    b.block(0.82f, -0.17f, 0.17f, -0.1f, 0.1f, 1.08f, -0.17f, 0.17f, -0.1f, 0.1f);
    b.color(o.top).joint(Spine);
    b.block(1.06f, -0.17f, 0.17f, -0.1f, 0.1f, 1.3f, -0.19f, 0.19f, -0.11f, 0.11f);
    b.joint(Chest);
    b.block(1.28f, -0.19f, 0.19f, -0.11f, 0.12f, 1.5f, -0.2f, 0.2f, -0.1f, 0.1f);
    // Neck, head, hair, face.
    b.color(o.skin).joint(Neck);
    b.block(1.48f, -0.05f, 0.05f, -0.05f, 0.05f, 1.6f, -0.05f, 0.05f, -0.05f, 0.05f);
    b.joint(Head);
    b.block(1.58f, -0.1f, 0.1f, -0.11f, 0.11f, 1.84f, -0.11f, 0.11f, -0.12f, 0.12f);
    b.color(o.hair);
    // Starts at 1.8, below the skull's top at 1.84, so the cap encloses it.
    b.block(1.8f, -0.12f, 0.12f, -0.13f, 0.12f, 1.88f, -0.1f, 0.1f, -0.11f, 0.1f);
    b.block(1.62f, -0.12f, 0.12f, -0.135f, -0.09f, 1.82f, -0.12f, 0.12f, -0.135f, -0.09f);
    // Long hair reaches down to 1.38, behind the chest, but still belongs to the Head joint and
    // turns with it.
    if (o.longHair) b.block(1.38f, -0.13f, 0.13f, -0.15f, -0.06f, 1.66f, -0.12f, 0.12f, -0.14f, -0.08f);
    b.color(rgb(30, 30, 36));
    // The face slopes from z 0.11 to 0.12 and is near 0.115 at this height, so a box out to 0.125
    // stands about 0.01 proud of it instead of being hidden.
    b.box({-0.065f, 1.71f, 0.11f}, {-0.03f, 1.74f, 0.125f});
    b.box({0.03f, 1.71f, 0.11f}, {0.065f, 1.74f, 0.125f});
    // A darker, redder skin tone: green and blue drop more than red, so 236, 188, 150 becomes
    // about 201, 141, 113.
    b.color(Color{o.skin.r * 0.85f, o.skin.g * 0.75f, o.skin.b * 0.75f, 1});
    b.box({-0.035f, 1.64f, 0.11f}, {0.035f, 1.655f, 0.12f});
    // Arms.
    for (int side = 0; side < 2; ++side) {
        int up = side == 0 ? UpperArmL : UpperArmR, low = up + 1, hand = up + 2;
        b.color(o.top);
        // The tube starts 0.03 above the joint to sink into the shoulder; the pivot itself stays
        // at the joint's head.
        limb(b, up, J[up].head + Vec3{0, 0.03f, 0}, J[low].head, 0.065f, 0.055f);
        b.color(o.shortSleeves ? o.skin : o.sleeves);
        limb(b, low, J[low].head, J[hand].head, 0.052f, 0.045f);
        b.color(o.skin).joint(hand);
        b.boxCentred(J[hand].head + Vec3{0, -0.05f, 0.01f}, {0.07f, 0.11f, 0.09f});
    }
    // Legs and shoes.
    for (int side = 0; side < 2; ++side) {
        int up = side == 0 ? UpperLegL : UpperLegR, low = up + 1, foot = up + 2;
        b.color(o.legs);
        limb(b, up, J[up].head, J[low].head, 0.085f, 0.07f);
        b.color(o.shorts ? o.skin : o.legs);
        limb(b, low, J[low].head, J[foot].head, 0.065f, 0.05f);
        b.color(o.shoes).joint(foot);
        Vec3 f = J[foot].head;
        // The sole lies on y = 0 and the upper face at 0.1 covers the ankle at 0.09. The shoe
        // reaches further towards +z, the way the figure faces.
        b.block(0, f.x - 0.06f, f.x + 0.06f, -0.07f, 0.17f, 0.1f, f.x - 0.055f, f.x + 0.055f, -0.06f, 0.06f);
    }
    return m;
}

// ---- clips ------------------------------------------------------------------------------------

// A pose: a rotation per joint (Euler degrees, the game's convention) and the hips' lift.
struct Pose {
    // Zero means the bind pose, because the joints have no rotation there. Each rotation is
    // relative to the parent joint, so turning Hips carries the whole body.
    Vec3 euler[JointCount];
    Vec3 hipsOffset;
};

using PoseFn = Pose (*)(float phase);   // phase 0..1 over the clip

// One full sine per unit of phase, so phases 0 and 1 agree and clips loop. A shift of 0.25 gives
// the cosine and 0.5 flips the sign.
float wave(float phase, float shift = 0) { return std::sin(2 * kPi * (phase + shift)); }

Pose idle(float p) {
    Pose q{};
    float breath = wave(p);
    q.euler[Chest] = {1.5f * breath, 0, 0};
    // Undoes most of the chest's tilt, leaving the head to nod by only half a degree.
    q.euler[Neck] = {-1.0f * breath, 0, 0};
    q.euler[Head] = {0, 4 * wave(p, 0.25f), 0};
    q.euler[UpperArmL] = {2 * breath, 0, -4};
    q.euler[UpperArmR] = {2 * breath, 0, 4};
    q.euler[LowerArmL] = {-8, 0, 0};
    q.euler[LowerArmR] = {-8, 0, 0};
    return q;
}

// The shared gait of walk, run and limp. Legs swing in opposition, and each arm opposes the leg on
// its own side. For walk at phase 0.25, s is 1: the left thigh is at -26 (forward) and the right
// at 26, the left arm at 22 (back), the right knee at 40 + 5 = 45 and the left knee at 5.
Pose stride(float p, float legSwing, float knee, float armSwing, float elbow, float lean, float bob) {
    Pose q{};
    float s = wave(p);   // left leg forward at 0.25
    q.euler[UpperLegL] = {-legSwing * s, 0, 0};
    q.euler[UpperLegR] = {legSwing * s, 0, 0};
    // Only one half of the wave bends each knee; the constant 5 keeps it from locking straight.
    q.euler[LowerLegL] = {knee * std::max(0.0f, wave(p, 0.5f)) + 5, 0, 0};
    q.euler[LowerLegR] = {knee * std::max(0.0f, wave(p)) + 5, 0, 0};
    q.euler[FootL] = {legSwing * 0.3f * s, 0, 0};
    q.euler[FootR] = {-legSwing * 0.3f * s, 0, 0};
    q.euler[UpperArmL] = {armSwing * s, 0, -5};
    q.euler[UpperArmR] = {-armSwing * s, 0, 5};
    q.euler[LowerArmL] = {-elbow, 0, 0};
    q.euler[LowerArmR] = {-elbow, 0, 0};
    q.euler[Spine] = {lean, 4 * s, 0};
    q.euler[Chest] = {0, -6 * s, 0};
    // Two bobs per cycle, one for each step: highest when the legs pass at 0 and 0.5, lowest when
    // they are spread at 0.25 and 0.75.
    q.hipsOffset = {0, bob * std::cos(4 * kPi * p), 0};
    return q;
}

Pose walk(float p) { return stride(p, 26, 40, 22, 15, 3, 0.025f); }
Pose run(float p) { return stride(p, 42, 85, 40, 70, 12, 0.05f); }

Pose limp(float p) {
    Pose q = stride(p, 18, 30, 12, 12, 5, 0.0f);
    // The right leg stays stiff and the body dips when it carries the weight.
    q.euler[LowerLegR] = {3, 0, 0};
    // Scales what stride() set, so the right thigh swings 10.8 degrees instead of 18. This must
    // come after the call.
    q.euler[UpperLegR].x *= 0.6f;
    // The tilt and the dip share one half-wave, which peaks at phase 0.75 with 6 degrees and 0.05
    // down, and both are zero in the first half.
    q.euler[Spine].z = 6 * std::max(0.0f, wave(p, 0.5f));
    q.hipsOffset = {0, -0.05f * std::max(0.0f, wave(p, 0.5f)), 0};
    return q;
}

Pose jump(float p) {
    Pose q{};
    // Crouch, push off, tuck, reach for the landing.
    float crouch = p < 0.25f ? p / 0.25f : p < 0.4f ? 1 - (p - 0.25f) / 0.15f : 0;
    // Crouch rises to 1 at phase 0.25 and is back to 0 at 0.4, where tuck takes over and peaks at
    // 0.7. There the thighs are at -50, the knees at 70 and the hips 0.1 lower.
    float tuck = p > 0.4f ? std::sin(kPi * std::min(1.0f, (p - 0.4f) / 0.6f)) : 0;
    q.euler[UpperLegL] = q.euler[UpperLegR] = {-40 * crouch - 50 * tuck, 0, 0};
    q.euler[LowerLegL] = q.euler[LowerLegR] = {80 * crouch + 70 * tuck, 0, 0};
    q.euler[Spine] = {20 * crouch, 0, 0};
    // After the push the arms swing up, and the tuck pulls them in: -60 at phase 0.7, then -150 at
    // the end. The last pose therefore differs from the first, and makeClip treats this clip
    // apart.
    float arms = p < 0.3f ? 30 * crouch : -150 * std::min(1.0f, (p - 0.3f) / 0.2f) * (1 - 0.6f * tuck);
    q.euler[UpperArmL] = {arms, 0, -10};
    q.euler[UpperArmR] = {arms, 0, 10};
    q.euler[LowerArmL] = q.euler[LowerArmR] = {-20, 0, 0};
    q.hipsOffset = {0, -0.25f * crouch - 0.1f * tuck, 0};
    return q;
}

Pose fall(float p) {
    Pose q{};
    // One wave drives arms and legs with opposite signs on the two sides, so the limbs flail
    // around fixed, uneven rest angles.
    float f = wave(p);
    q.euler[UpperArmL] = {-100 + 15 * f, 0, -50};
    q.euler[UpperArmR] = {-100 - 15 * f, 0, 50};
    q.euler[LowerArmL] = q.euler[LowerArmR] = {-25, 0, 0};
    q.euler[UpperLegL] = {-25 + 15 * f, 0, -8};
    q.euler[UpperLegR] = {-10 - 15 * f, 0, 8};
    q.euler[LowerLegL] = {45, 0, 0};
    q.euler[LowerLegR] = {30, 0, 0};
    q.euler[Spine] = {-8, 0, 0};
    q.euler[Head] = {-15, 0, 0};
    return q;
}

Pose swim(float p) {
    Pose q{};
    // Lying on the water, a crawl stroke: each arm goes all the way round.
    q.euler[Hips] = {80, 0, 0};
    q.euler[Head] = {-50, 30 * wave(p, 0.25f) * 0.5f, 0};
    // A whole turn per cycle, so -360 at the end equals 0 at the start. With 24 keys a step is 15
    // degrees, small enough for the blend to go the right way round. The other arm is half a turn
    // apart.
    q.euler[UpperArmL] = {-360 * p, 0, -10};
    q.euler[UpperArmR] = {-360 * p + 180, 0, 10};
    q.euler[LowerArmL] = q.euler[LowerArmR] = {-15, 0, 0};
    // Three kicks per stroke; the factor must be a whole number or the loop would jump.
    float kick = wave(p * 3);
    q.euler[UpperLegL] = {15 * kick, 0, 0};
    q.euler[UpperLegR] = {-15 * kick, 0, 0};
    q.euler[LowerLegL] = q.euler[LowerLegR] = {15, 0, 0};
    q.euler[FootL] = q.euler[FootR] = {50, 0, 0};
    q.hipsOffset = {0, -0.55f, 0};
    return q;
}

Pose fly(float p) {
    Pose q{};
    // Under a jetpack: legs together and trailing, hands on the grips in front.
    float sway = wave(p);
    q.euler[Spine] = {8, 0, 2 * sway};
    // The thighs sway against each other between 8 and 16 degrees, around a trailing angle of 12.
    q.euler[UpperLegL] = {12 + 4 * sway, 0, -3};
    q.euler[UpperLegR] = {12 - 4 * sway, 0, 3};
    q.euler[LowerLegL] = q.euler[LowerLegR] = {25, 0, 0};
    q.euler[FootL] = q.euler[FootR] = {35, 0, 0};
    q.euler[UpperArmL] = {-45, 0, -15};
    q.euler[UpperArmR] = {-45, 0, 15};
    q.euler[LowerArmL] = q.euler[LowerArmR] = {-50, 0, 0};
    return q;
}

Pose sit(float p) {
    Pose q{};
    // At the wheel: thighs forward, shins down, hands on the wheel.
    float look = 3 * wave(p);
    q.euler[UpperLegL] = {-85, 0, -4};
    q.euler[UpperLegR] = {-85, 0, 4};
    // Thigh and shin angles add up: -85 + 80 leaves the shins within 5 degrees of vertical.
    q.euler[LowerLegL] = q.euler[LowerLegR] = {80, 0, 0};
    q.euler[UpperArmL] = {-55, 0, -8};
    q.euler[UpperArmR] = {-55, 0, 8};
    q.euler[LowerArmL] = q.euler[LowerArmR] = {-35, 0, 0};
    q.euler[Spine] = {-8, 0, 0};
    q.euler[Head] = {5, look, 0};
    // Lowers the hips from 0.95 to 0.53, the height of the seated figure.
    q.hipsOffset = {0, -0.42f, 0};
    return q;
}

// keys counts the intervals, so a clip gets keys + 1 key times. The length is in seconds, as glTF
// reads its times.
struct ClipSpec {
    const char* name;
    float length;
    int keys;
    PoseFn pose;
};

const ClipSpec kClips[] = {
    {"idle", 3.0f, 12, idle},   {"walk", 1.0f, 16, walk}, {"run", 0.66f, 16, run},
    {"jump", 0.8f, 16, jump},   {"fall", 1.0f, 12, fall}, {"swim", 1.6f, 24, swim},
    {"fly", 2.0f, 12, fly},     {"sit", 2.0f, 8, sit},    {"limp", 1.4f, 16, limp},
};

// Samples the pose function into one rotation channel per joint, even for joints that stay at
// zero, so each clip states the whole pose. One more channel moves the hips. nodes maps a Joint to
// its node index in the document.
Clip makeClip(const ClipSpec& spec, const int nodes[JointCount]) {
    Clip c;
    c.name = spec.name;
    std::vector<float> times;
    // Walk has 16 intervals over 1 s: 17 times at steps of 0.0625, from 0 to 1.
    for (int k = 0; k <= spec.keys; ++k) times.push_back(spec.length * static_cast<float>(k) / static_cast<float>(spec.keys));
    for (int j = 0; j < JointCount; ++j) {
        Channel rot;
        rot.node = nodes[j];
        rot.path = Channel::Path::Rotation;
        rot.times = times;
        for (int k = 0; k <= spec.keys; ++k) {
            // The last key repeats the first, so looping clips join without a jump.
            float phase = k == spec.keys ? 0.0f : static_cast<float>(k) / static_cast<float>(spec.keys);
            // Jump does not loop: its last key is sampled at phase 1, with the arms still raised.
            // The comparison is by name, so renaming the clip changes its end.
            if (std::string(spec.name) == "jump") phase = static_cast<float>(k) / static_cast<float>(spec.keys);
            rot.rotations.push_back(Quat::euler(spec.pose(phase).euler[j]));
        }
        c.channels.push_back(rot);
    }
    Channel lift;
    lift.node = nodes[Hips];
    lift.path = Channel::Path::Translation;
    lift.times = times;
    for (int k = 0; k <= spec.keys; ++k) {
        // The same phase rule as for the rotations; if the two differed, the hips would fall out
        // of step with the legs at the last key.
        float phase = k == spec.keys ? 0.0f : static_cast<float>(k) / static_cast<float>(spec.keys);
        if (std::string(spec.name) == "jump") phase = static_cast<float>(k) / static_cast<float>(spec.keys);
        // An animated translation replaces the node's own instead of adding to it, so the bind
        // position has to be included.
        lift.translations.push_back(kJoints[Hips].head + spec.pose(phase).hipsOffset);
    }
    c.channels.push_back(lift);
    return c;
}

}  // namespace

// Builds and writes one complete document per outfit. It stops at the first failure; files written
// before that stay on disk and in out.files.
bool writeHumanoids(const std::string& dir, Written& out, std::string& error) {
    for (const Outfit& o : kOutfits) {
        Document doc;
        // The only material, hence the index 0 in body(). glTF multiplies vertex colours by the
        // base colour, so white leaves them unchanged.
        doc.addMaterial(Material{"Body", {1, 1, 1, 1}, -1, {}, Material::Alpha::Opaque, false});
        int armature = doc.addNode("Armature");
        int nodes[JointCount];
        for (int j = 0; j < JointCount; ++j) {
            const JointSpec& s = kJoints[j];
            // With no bind rotations, local translations are plain differences: Spine sits 1.08 -
            // 0.95 = 0.13 above Hips.
            Vec3 local = s.parent < 0 ? s.head : s.head - kJoints[s.parent].head;
            // Reads the parent's entry in nodes, which is filled already because parents come
            // first in the enum.
            nodes[j] = doc.addNode(s.name, s.parent < 0 ? armature : nodes[s.parent], local);
        }
        Skin skin;
        skin.name = "Skeleton";
        // Adding the joints in enum order makes a Joint value valid as the joint number stored in
        // the vertices.
        for (int j = 0; j < JointCount; ++j) {
            skin.joints.push_back(nodes[j]);
            skin.bindPositions.push_back(kJoints[j].head);
        }
        doc.skins.push_back(skin);
        int mesh = doc.addMesh(body(o));
        // The body is a second root beside the armature. glTF places a skinned mesh by its joints
        // and ignores the transform of its own node.
        int bodyNode = doc.addNode("Body");
        doc.nodes[static_cast<size_t>(bodyNode)].mesh = mesh;
        doc.nodes[static_cast<size_t>(bodyNode)].skin = 0;
        for (const ClipSpec& c : kClips) doc.clips.push_back(makeClip(c, nodes));
        if (!writeGlb(doc, dir + "/" + o.file, error)) return false;
        // Recorded only after a successful write, and with the fixed prefix models/ whatever dir
        // is.
        out.files.push_back(std::string("models/") + o.file);
    }
    return true;
}

}  // namespace gen
