#include "tools/mkdata/charset.h"
#include "tools/mkdata/sourcekind.h"
#include "tools/mkdata/sourcelines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include "imbrel/character/motionslots.h"
#include "tools/mkdata/imagewriter.h"
#include "tools/mkdata/mkchar.h"
#include "tools/mkdata/mkdata_lib.h"

namespace MkData {

namespace {

using namespace CharacterSetIds;
using Vec3f = std::array<float, 3>;
using Quat = std::array<float, 4>;

constexpr int BODY_SLOTS[] = {2, 3, 4, 6, 11};
constexpr int PLAYER_GENDERS[] = {1, 2};
constexpr int FACES = 2;
constexpr int TEXTURE_SIZE = 64;

// Humanoid body skins: 1000 + gender x 100 + slot kind; faces 1000 + gender x 100 + 50 + face.
int32_t humanoidSkinId(int gender, int slotKind) {
    return 1000 + gender * 100 + slotKind;
}
int32_t humanoidFaceSkinId(int gender, int face) {
    return 1000 + gender * 100 + 50 + face;
}
// Beast skins: 1500 + slot kind.
int32_t beastSkinId(int slotKind) {
    return 1500 + slotKind;
}

Quat axisAngle(float x, float y, float z, float angle) {
    const float s = std::sin(angle / 2.0f);
    return {x * s, y * s, z * s, std::cos(angle / 2.0f)};
}

// The texture's four bands (v 0-0.25 torso, 0.25-0.5 legs, 0.5-0.75 arms and feet, 0.75-1 head).
float bandV(int band, float t) {
    return (static_cast<float>(band) + 0.15f + 0.7f * t) / 4.0f;
}

// An axis-aligned box of 24 positions (four per side, so each side keeps its own normal), every
// corner weighted 1.0 to `joint`, its texture coordinates inside `band`.
void addBox(Mesh& mesh, Vec3f lo, Vec3f hi, int32_t joint, int band) {
    struct Side {
        Vec3f normal;
        int axis;    // the fixed axis
        bool upper;  // at hi (true) or lo
        int u, v;    // the axes across the side
    };
    static const Side sides[] = {
        {{1, 0, 0}, 0, true, 2, 1},   {{-1, 0, 0}, 0, false, 2, 1}, {{0, 1, 0}, 1, true, 0, 2},
        {{0, -1, 0}, 1, false, 0, 2}, {{0, 0, 1}, 2, true, 0, 1},   {{0, 0, -1}, 2, false, 0, 1},
    };
    for (const Side& s : sides) {
        const int32_t first = static_cast<int32_t>(mesh.positions.size());
        const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            Vec3f p{};
            p[s.axis] = s.upper ? hi[s.axis] : lo[s.axis];
            p[s.u] = c[0] ? hi[s.u] : lo[s.u];
            p[s.v] = c[1] ? hi[s.v] : lo[s.v];
            mesh.positions.push_back({s.normal, p});
            mesh.weights.push_back({static_cast<int32_t>(mesh.positions.size() - 1), joint, 1.0f});
        }
        const float us[4] = {0.1f, 0.9f, 0.9f, 0.1f};
        // The client reads a skin's v as 1 - v (v up from the texture's last row): stored so, each
        // side samples its own band, not the one mirrored across the texture.
        const float vs[4] = {1 - bandV(band, 1), 1 - bandV(band, 1), 1 - bandV(band, 0), 1 - bandV(band, 0)};
        // The client culls a face whose corners, taken in order, turn away from the eye: each side is
        // wound about its outward normal. Corners 0, 1, 2 turn about u x v, whose sign along the fixed
        // axis is +1 when (u, v) follows the axis cyclically (x: y z, y: z x, z: x y).
        const bool cyclic = s.u == (s.axis + 1) % 3;
        const bool outward = cyclic == s.upper;
        const int turned[6] = {0, 1, 2, 0, 2, 3};
        const int reversed[6] = {0, 2, 1, 0, 3, 2};
        for (int k : outward ? turned : reversed) mesh.corners.push_back({first + k, us[k], vs[k]});
    }
}

// ---- The humanoid: joint 0 at the origin, the pelvis at 13, the head's top at 25.

struct JointDef {
    int32_t id, parent;
    Vec3f local;
    // The bind turn. The client turns a joint by its bind rotation times its current one, which
    // starts as the bind rotation and which a motion's key replaces: a joint whose bind rotation is
    // half a turn, and whose every key holds that same half, stands turned by the whole of it, with
    // a motion playing or none.
    Quat rotation{0, 0, 0, 1};
};
// The fists sit at the forearms' lower ends (the forearm joints 5 and 7 are the elbows) and turn an
// item's -y, a blade, ahead (+z, where the figure faces); the hip joints hang it at the belt's sides,
// outside the legs, its -y down and a little back, so that a sword's blade slants behind the leg.
// Halves of the turns, as said above: -90 and 20 degrees about x.
const Quat HELD_AHEAD = axisAngle(1, 0, 0, -0.7854f);
const Quat HUNG_DOWN = axisAngle(1, 0, 0, 0.1745f);
bool turned(const Quat& q) {
    return q[3] < 0.99999f;
}
const JointDef HUMANOID_JOINTS[] = {
    {0, 0, {0, 0, 0}},
    {1, 0, {0, 13, 0}},
    {2, 1, {0, 6, 0}},
    {3, 2, {0, 3, 0}},
    {4, 2, {3.2f, 2, 0}},
    {5, 4, {0, -5.5f, 0}},
    {6, 2, {-3.2f, 2, 0}},
    {7, 6, {0, -5.5f, 0}},
    {8, 1, {1.3f, -1, 0}},
    {9, 8, {0, -6, 0}},
    {10, 1, {-1.3f, -1, 0}},
    {11, 10, {0, -6, 0}},
    {RIGHT_GRIP, 7, {0, -3.3f, 0}, HELD_AHEAD},
    {LEFT_GRIP, 5, {0, -3.3f, 0}, HELD_AHEAD},
    {LEFT_HIP_SHEATH, 1, {3.1f, -0.5f, -0.3f}, HUNG_DOWN},
    {RIGHT_HIP_SHEATH, 1, {-3.1f, -0.5f, -0.3f}, HUNG_DOWN},
};
const JointDef BEAST_JOINTS[] = {
    {0, 0, {0, 0, 0}},   {1, 0, {0, 8, 0}},   {2, 1, {0, 1, 5}},    {3, 1, {2, -1, 4}},
    {4, 1, {-2, -1, 4}}, {5, 1, {2, -1, -4}}, {6, 1, {-2, -1, -4}},
};

// The select screen gives every joint of its figures the value 3.0, which multiplies each joint's
// offset from its parent and leaves the skins as they are. The humanoid's skeleton and its motions
// are therefore written at a third of the sizes above, so that a figure stands 25 tall and whole
// there. The world applies the species' value instead: 1.0 makes a figure a third of that, about 8.3
// tall, which the third-person camera (aimed 3.8 above the feet from 40 away) frames whole with room
// around it. The beast is rigged the same way and its species value shrinks it to a wolf's size
// beside that figure.
constexpr float HUMANOID_JOINT_SCALE = 3.0f;
constexpr float BEAST_JOINT_SCALE = 1.0f;
constexpr float HUMANOID_WORLD_SCALE = 1.0f;
constexpr float BEAST_WORLD_SCALE = 0.4f;

Vec3f divided(Vec3f v, float by) {
    return {v[0] / by, v[1] / by, v[2] / by};
}

// A joint's place in the bind pose at full size (the bind rotations are all identity).
template <size_t N>
Vec3f bindPlace(const JointDef (&defs)[N], int32_t id) {
    Vec3f at{0, 0, 0};
    // A chain is never longer than the skeleton; the bound also stops a loop of parents.
    for (size_t step = 0; step < N && id != 0; ++step) {
        const JointDef* d = nullptr;
        for (const JointDef& c : defs) d = c.id == id ? &c : d;
        if (!d) break;
        for (int k = 0; k < 3; ++k) at[static_cast<size_t>(k)] += d->local[static_cast<size_t>(k)];
        id = d->parent;
    }
    return at;
}

// The inventory's preview gives every joint and every part the value 30, where the select screen
// gives the joints 3 and the parts 1 and the world the species' 3 and 1: a vertex kept at an offset
// from its limb's joint would grow three times more than its joint's place in the preview, and the
// boxes would burst apart there. So every corner of a humanoid box hangs on a joint of its own, a
// leaf of the limb joint it moves with, and sits on it with no offset: the joint values alone place
// it, and the figure scales whole by any value, the same in the world, at select and in the preview.
// A corner shared by boxes of one limb shares its joint. The pose reader takes at most 255 joints:
// the demo's humanoid skins stay within that (the demo figure test loads them).
class CornerRig {
public:
    template <size_t N>
    CornerRig(const JointDef (&defs)[N], float jointScale) : jointScale_(jointScale) {
        for (const JointDef& d : defs) {
            joints_.push_back({d.id, d.parent, divided(d.local, jointScale), d.rotation});
            places_[d.id] = bindPlace(defs, d.id);
        }
    }
    // The mesh with each position weighted 1.0 to its corner's joint and written at that joint's
    // place in the skeleton as stored, so that its offset from the joint is nothing.
    Mesh rigged(Mesh mesh) {
        std::vector<bool> done(mesh.positions.size(), false);
        for (MeshWeight& w : mesh.weights) {
            const size_t at = static_cast<size_t>(w.position);
            if (at >= done.size() || done[at]) continue;
            done[at] = true;
            MeshPosition& p = mesh.positions[at];
            w.joint = cornerJoint(w.joint, p.position);
            w.weight = 1.0f;
            p.position = divided(p.position, jointScale_);
        }
        return mesh;
    }
    const std::vector<PoseJoint>& joints() const { return joints_; }

private:
    int32_t cornerJoint(int32_t limb, const Vec3f& at) {
        auto milli = [](float v) { return static_cast<long>(std::lround(v * 1000.0f)); };
        const auto key = std::make_tuple(limb, milli(at[0]), milli(at[1]), milli(at[2]));
        const auto found = ids_.find(key);
        if (found != ids_.end()) return found->second;
        // Joint ids run 0, 1, 2 ... in file order: the client finds a joint by id less the first id.
        const int32_t id = static_cast<int32_t>(joints_.size());
        const Vec3f& from = places_[limb];
        joints_.push_back({id,
                           limb,
                           divided({at[0] - from[0], at[1] - from[1], at[2] - from[2]}, jointScale_),
                           {0, 0, 0, 1}});
        places_[id] = at;
        ids_[key] = id;
        return id;
    }

    float jointScale_;
    std::vector<PoseJoint> joints_;
    std::map<int32_t, Vec3f> places_;  // full-size bind places
    std::map<std::tuple<int32_t, long, long, long>, int32_t> ids_;
};

// Gender 2 is a little slimmer and shorter in the arms; the heights stay, so every body stands 25 tall.
Mesh humanoidPart(int gender, int slotKind, int face) {
    const float w = gender == 2 ? 0.85f : 1.0f;
    Mesh m;
    m.name = "part" + std::to_string(slotKind);
    switch (slotKind) {
        case 2:  // torso
            addBox(m, {-2.6f * w, 13.5f, -1.4f}, {2.6f * w, 22, 1.4f}, 2, 0);
            break;
        case 3:  // legs
            addBox(m, {0.2f, 6, -1}, {2.4f * w, 12, 1}, 8, 1);
            addBox(m, {0.3f, 1, -0.9f}, {2.3f * w, 6, 0.9f}, 9, 1);
            addBox(m, {-2.4f * w, 6, -1}, {-0.2f, 12, 1}, 10, 1);
            addBox(m, {-2.3f * w, 1, -0.9f}, {-0.3f, 6, 0.9f}, 11, 1);
            break;
        case 4:  // arms and hands
            addBox(m, {2.7f * w, 15.5f, -0.8f}, {4.1f * w, 21.5f, 0.8f}, 4, 2);
            addBox(m, {2.8f * w, 12.5f, -0.7f}, {4.0f * w, 15.5f, 0.7f}, 5, 2);
            addBox(m, {-4.1f * w, 15.5f, -0.8f}, {-2.7f * w, 21.5f, 0.8f}, 6, 2);
            addBox(m, {-4.0f * w, 12.5f, -0.7f}, {-2.8f * w, 15.5f, 0.7f}, 7, 2);
            break;
        case 6:  // feet
            addBox(m, {0.3f, 0, -1}, {2.3f * w, 1, 2.2f}, 9, 2);
            addBox(m, {-2.3f * w, 0, -1}, {-0.3f, 1, 2.2f}, 11, 2);
            break;
        case 11:  // belt
            addBox(m, {-2.7f * w, 11.5f, -1.5f}, {2.7f * w, 13.5f, 1.5f}, 1, 0);
            break;
        case HEAD_SLOT_KIND:
            addBox(m, {-1.6f, 22, -1.6f}, {1.6f, 25, 1.6f}, 3, 3);
            break;
        default:  // the face: a plate on the head's front, a little wider for face 2
            addBox(m, {-1.1f - 0.2f * static_cast<float>(face - 1), 22.6f, 1.6f},
                   {1.1f + 0.2f * static_cast<float>(face - 1), 24.4f, 1.8f}, 3, 3);
            break;
    }
    return m;
}

Mesh beastPart(int slotKind) {
    Mesh m;
    m.name = "beast" + std::to_string(slotKind);
    if (slotKind == 2) {
        addBox(m, {-2.5f, 6, -5}, {2.5f, 10, 5}, 1, 0);
        const float legs[4][2] = {{2, 4}, {-2, 4}, {2, -4}, {-2, -4}};
        for (int i = 0; i < 4; ++i)
            addBox(m, {legs[i][0] - 0.7f, 0, legs[i][1] - 0.7f}, {legs[i][0] + 0.7f, 7, legs[i][1] + 0.7f},
                   3 + i, 1);
    } else if (slotKind == HEAD_SLOT_KIND) {
        addBox(m, {-1.6f, 7.5f, 5}, {1.6f, 10.5f, 9}, 2, 3);
    } else {  // the tail, the beast's appearance part
        addBox(m, {-0.4f, 8.5f, -7.5f}, {0.4f, 9.3f, -5}, 1, 2);
    }
    return m;
}

// ---- Item meshes, at the world figure's scale (8.3 tall; the hands and the ground give them no
// scale of their own). A dropped item stands one unit above the ground (the item map raises its
// origin so), so the goods rest on y = -1; the sword keeps its grip at the origin, where a fist or a
// hip holds it. Bands: 0 the colour, 1 darker, 2 lighter, 3 the accent.

constexpr float GROUND_Y = -1.0f;

void addBlade(Mesh& m) {
    // 3.75 units from the grip's end to the point, reaching from the hand to below the knee, the
    // blade along -y: dropped, the sword stands with its point in the ground and its hilt out.
    addBox(m, {-0.08f, -0.5f, -0.08f}, {0.08f, 0.25f, 0.08f}, 0, 3);  // grip
    addBox(m, {-0.3f, -0.62f, -0.1f}, {0.3f, -0.5f, 0.1f}, 0, 1);     // guard
    addBox(m, {-0.1f, -3.5f, -0.03f}, {0.1f, -0.62f, 0.03f}, 0, 2);   // blade
}

// A box standing on the ground, `w` wide (x), `h` tall from `base`, `d` deep (z), centred on x and z.
void addStanding(Mesh& m, float w, float base, float h, float d, int band, float x = 0, float z = 0) {
    addBox(m, {x - w / 2, GROUND_Y + base, z - d / 2}, {x + w / 2, GROUND_Y + base + h, z + d / 2}, 0, band);
}

const std::map<std::string, std::function<void(Mesh&)>>& itemShapes() {
    static const std::map<std::string, std::function<void(Mesh&)>> shapes = {
        {"blade", addBlade},
        // What an item without a mesh of its own shows: a small crate.
        {"box", [](Mesh& m) { addStanding(m, 0.6f, 0, 0.6f, 0.6f, 0); }},
        // A square bottle: the body, its shoulder, the neck and the stopper.
        {"bottle",
         [](Mesh& m) {
             addStanding(m, 0.46f, 0, 0.5f, 0.46f, 0);
             addStanding(m, 0.34f, 0.5f, 0.08f, 0.34f, 1);
             addStanding(m, 0.16f, 0.58f, 0.18f, 0.16f, 2);
             addStanding(m, 0.22f, 0.76f, 0.12f, 0.22f, 3);
         }},
        // A bound book on its spine's end: the covers, the pages' edge set in, the spine.
        {"book",
         [](Mesh& m) {
             addStanding(m, 0.7f, 0, 0.9f, 0.06f, 0, 0, 0.1f);
             addStanding(m, 0.7f, 0, 0.9f, 0.06f, 0, 0, -0.1f);
             addStanding(m, 0.64f, 0.04f, 0.82f, 0.14f, 3, 0.02f);
             addStanding(m, 0.06f, 0, 0.9f, 0.26f, 1, -0.35f);
         }},
        // A paper talisman: a tall thin sheet with a seal across it.
        {"talisman",
         [](Mesh& m) {
             addStanding(m, 0.34f, 0, 0.9f, 0.02f, 0);
             addStanding(m, 0.22f, 0.45f, 0.22f, 0.04f, 3);
         }},
        // A lump of ore: three stones heaped, with veins of the accent.
        {"ore",
         [](Mesh& m) {
             addStanding(m, 0.6f, 0, 0.36f, 0.5f, 0);
             addStanding(m, 0.34f, 0.36f, 0.22f, 0.3f, 1, 0.1f, -0.05f);
             addStanding(m, 0.2f, 0.1f, 0.2f, 0.2f, 3, -0.33f, 0.1f);
         }},
        // A log lying along x, its cut ends in the accent.
        {"log",
         [](Mesh& m) {
             addStanding(m, 1.3f, 0, 0.32f, 0.32f, 0);
             addStanding(m, 0.04f, 0.03f, 0.26f, 0.26f, 3, 0.67f);
             addStanding(m, 0.04f, 0.03f, 0.26f, 0.26f, 3, -0.67f);
         }},
        // A rice ball: three layers narrowing upward and a band of laver round the foot.
        {"riceball",
         [](Mesh& m) {
             addStanding(m, 0.56f, 0, 0.2f, 0.3f, 0);
             addStanding(m, 0.4f, 0.2f, 0.16f, 0.28f, 0);
             addStanding(m, 0.22f, 0.36f, 0.12f, 0.24f, 2);
             addStanding(m, 0.24f, 0, 0.22f, 0.34f, 3);
         }},
        // A money pouch: the bag, its tie and the gathered mouth.
        {"pouch",
         [](Mesh& m) {
             addStanding(m, 0.5f, 0, 0.4f, 0.44f, 0);
             addStanding(m, 0.26f, 0.4f, 0.07f, 0.24f, 3);
             addStanding(m, 0.34f, 0.47f, 0.12f, 0.3f, 1);
         }},
        // A folded robe: the body, the sleeves across its top and the sash.
        {"robe",
         [](Mesh& m) {
             addStanding(m, 1.1f, 0, 1.4f, 0.16f, 0);
             addStanding(m, 2.2f, 1.0f, 0.36f, 0.14f, 1);
             addStanding(m, 1.14f, 0.6f, 0.14f, 0.2f, 3);
         }},
    };
    return shapes;
}

Mesh itemMesh(const std::string& shape) {
    Mesh m;
    m.name = shape;
    const auto found = itemShapes().find(shape);
    (found != itemShapes().end() ? found->second : itemShapes().at("box"))(m);
    return m;
}

// ---- Motions: every joint but 0 gets a track; a pose function gives each key's local rotation.

using PoseAt = std::function<Quat(int32_t joint, float phase)>;  // phase 0..1 over the motion

template <size_t N>
std::vector<uint8_t> motionFile(int32_t id, int32_t pose, const JointDef (&defs)[N], float jointScale,
                                int keys, const PoseAt& rotation,
                                const std::function<Vec3f(int32_t, float, Vec3f)>& position) {
    std::vector<MotionTrack> tracks;
    for (const JointDef& d : defs) {
        if (d.id == 0) continue;
        MotionTrack t;
        t.joint = static_cast<uint32_t>(d.id);
        for (int k = 0; k < keys; ++k) {
            const float phase = static_cast<float>(k) / static_cast<float>(keys);
            const Vec3f at = position ? position(d.id, phase, d.local) : d.local;
            // A motion never turns the weapon joints: they keep their bind turn.
            t.keys.push_back(
                {divided(at, jointScale), turned(d.rotation) ? d.rotation : rotation(d.id, phase)});
        }
        tracks.push_back(std::move(t));
    }
    return writeMotion(id, pose, "m" + std::to_string(id), tracks);
}

constexpr float TWO_PI = 6.2831853f;

Quat swingX(float amplitude, float phase, float offset = 0.0f) {
    return axisAngle(1, 0, 0, amplitude * std::sin(TWO_PI * (phase + offset)));
}

// A humanoid motion by kind: limbs swinging at `amplitude`, arms raised by `raise`, the body leaning
// by `lean` and, for a fall, the pelvis turning to lie.
struct HumanoidMove {
    int keys = 20;
    float legSwing = 0, armSwing = 0, raise = 0, lean = 0, sway = 0.05f;
    bool fall = false, lying = false, rightArmStrike = false;
};

std::vector<uint8_t> humanoidMotion(int32_t id, const HumanoidMove& mv) {
    auto rotation = [mv](int32_t joint, float phase) -> Quat {
        switch (joint) {
            case 1:
                if (mv.lying) return axisAngle(1, 0, 0, -1.5f);
                if (mv.fall) return axisAngle(1, 0, 0, -1.5f * phase);
                return axisAngle(1, 0, 0, mv.lean);
            case 2:
                return axisAngle(0, 0, 1, mv.sway * std::sin(TWO_PI * phase));
            case 4:
                return axisAngle(1, 0, 0, -mv.raise + mv.armSwing * std::sin(TWO_PI * (phase + 0.5f)));
            case 6:
                if (mv.rightArmStrike) return axisAngle(1, 0, 0, -2.2f * std::sin(3.14159f * phase));
                return axisAngle(1, 0, 0, -mv.raise + mv.armSwing * std::sin(TWO_PI * phase));
            case 8:
                return swingX(mv.legSwing, phase);
            case 10:
                return swingX(mv.legSwing, phase, 0.5f);
            case 9:
            case 11:
                return axisAngle(1, 0, 0, mv.legSwing * 0.5f * (1 + std::sin(TWO_PI * phase)));
            default:
                return {0, 0, 0, 1};
        }
    };
    auto position = [mv](int32_t joint, float phase, Vec3f local) -> Vec3f {
        if (joint == 1 && (mv.fall || mv.lying)) local[1] = mv.lying ? 1.5f : 13.0f - 11.5f * phase;
        return local;
    };
    return motionFile(id, HUMANOID_POSE, HUMANOID_JOINTS, HUMANOID_JOINT_SCALE, mv.keys, rotation, position);
}

HumanoidMove humanoidSlotMove(int slot) {
    HumanoidMove mv;
    switch (slot) {
        case MotionSlot::BATTLE_IDLE:
            mv.raise = 0.6f;
            mv.sway = 0.1f;
            break;
        case MotionSlot::WALK:
            mv.keys = 10;
            mv.legSwing = 0.45f;
            mv.armSwing = 0.35f;
            break;
        case MotionSlot::RUN:
            mv.keys = 6;
            mv.legSwing = 0.8f;
            mv.armSwing = 0.6f;
            mv.lean = 0.2f;
            break;
        case MotionSlot::DEATH:
            mv.keys = 10;
            mv.fall = true;
            break;
        case MotionSlot::DEAD_POSE:
            mv.keys = 2;
            mv.lying = true;
            break;
        case MotionSlot::SPECIAL_IDLE_1:
            mv.raise = 1.2f;
            break;
        case MotionSlot::SPECIAL_IDLE_2:
            mv.lean = 0.3f;
            mv.sway = 0.15f;
            break;
        case MotionSlot::SELECT_CHOSEN:
            mv.keys = 15;
            mv.raise = 2.6f;
            break;
        default:
            break;
    }
    return mv;
}

std::vector<uint8_t> beastMotion(int32_t id, int slot) {
    const bool moving = slot == MotionSlot::WALK || slot == MotionSlot::RUN;
    const float swing = slot == MotionSlot::RUN ? 0.7f : moving ? 0.4f : 0.0f;
    const bool down = slot == MotionSlot::DEATH || slot == MotionSlot::DEAD_POSE;
    const int keys = slot == MotionSlot::RUN               ? 6
                     : moving || slot == MotionSlot::DEATH ? 10
                     : slot == MotionSlot::DEAD_POSE       ? 2
                                                           : 20;
    auto rotation = [=](int32_t joint, float phase) -> Quat {
        if (joint == 1 && down)
            return axisAngle(0, 0, 1, slot == MotionSlot::DEAD_POSE ? 1.5f : 1.5f * phase);
        if (joint == 2) return axisAngle(1, 0, 0, 0.1f * std::sin(TWO_PI * phase));
        if (joint >= 3 && joint <= 6) return swingX(swing, phase, (joint == 3 || joint == 6) ? 0.0f : 0.5f);
        return {0, 0, 0, 1};
    };
    auto position = [=](int32_t joint, float phase, Vec3f local) -> Vec3f {
        if (joint == 1 && down) local[1] = slot == MotionSlot::DEAD_POSE ? 3.0f : 8.0f - 5.0f * phase;
        return local;
    };
    return motionFile(id, BEAST_POSE, BEAST_JOINTS, BEAST_JOINT_SCALE, keys, rotation, position);
}

// A texture of the four bands in shades of the colour; the fourth band is skin-coloured with dark
// stripes (the head's hair), or the accent when one is given.
std::vector<uint8_t> bodyTexture(Colour c, std::optional<Colour> accent = std::nullopt) {
    auto shade = [](Colour col, float f) {
        auto ch = [f](uint8_t v) {
            return static_cast<uint32_t>(std::min(255.0f, static_cast<float>(v) * f));
        };
        return 0xFF000000u | ch(col.r) << 16 | ch(col.g) << 8 | ch(col.b);
    };
    return ddsDxt1(TEXTURE_SIZE, TEXTURE_SIZE, [&](int x, int y) {
        const int band = y * 4 / TEXTURE_SIZE;
        if (band == 3 && accent) return shade(*accent, (x / 4) % 4 == 0 ? 0.8f : 1.0f);
        if (band == 3) return (x / 4) % 8 == 3 ? 0xFF302018u : 0xFFE0B090u;
        const float f = band == 0 ? 1.0f : band == 1 ? 0.7f : 1.2f;
        return shade(c, (y / 4) % 4 == 0 ? f * 0.8f : f);
    });
}

bool readColour(std::istringstream& words, Colour& c) {
    int r, g, b;
    if (!(words >> r >> g >> b) || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
    c = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
    return true;
}

std::vector<uint8_t> bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace

bool isCharacterSource(const std::string& source) {
    return sourceKindWord(source) == "@characters";
}

bool parseCharacterSource(const std::string& source, CharacterSetDesc& desc, std::string* error) {
    SourceLines lines(source);
    auto fail = [&](const std::string& why) { return lines.fail(error, why); };
    std::istringstream& words = lines.words();
    std::string word;
    while (lines.next(word)) {
        if (word == "@characters") continue;
        if (word == "class") {
            CharacterSetDesc::ClassLook c;
            if (!(words >> c.characterClass >> c.texture) || c.characterClass < 1 || c.characterClass > 4 ||
                c.texture <= 0 || !readColour(words, c.colour))
                return fail("class CLASS(1-4) TEXTURE R G B expected");
            desc.classes.push_back(c);
        } else if (word == "creature") {
            CharacterSetDesc::Creature c;
            std::string kind, shape;
            if (!(words >> kind >> c.model >> shape >> c.texture) || (kind != "monster" && kind != "npc") ||
                (shape != "humanoid" && shape != "beast") || c.model < 1 || c.texture <= 0 ||
                !readColour(words, c.colour))
                return fail("creature monster|npc MODEL humanoid|beast TEXTURE R G B expected");
            c.npc = kind == "npc";
            c.beast = shape == "beast";
            if ((c.npc ? 200 : 40) + c.model >= 300) return fail("model past the species table");
            desc.creatures.push_back(c);
        } else if (word == "itemskin") {
            CharacterSetDesc::ItemSkin s;
            if (!(words >> s.number >> s.shape >> s.texture) || itemShapes().count(s.shape) == 0 ||
                s.texture < 0 || !readColour(words, s.colour))
                return fail("itemskin NUMBER SHAPE TEXTURE R G B [R G B] expected, the shape one of " + [] {
                    std::string names;
                    for (const std::string& n : itemShapeNames()) names += " " + n;
                    return names;
                }());
            // The accent is optional; a line that starts one gives all three.
            if (!(words >> std::ws).eof() && !readColour(words, s.accent))
                return fail("itemskin accent R G B expected");
            desc.itemSkins.push_back(s);
        } else if (word == "armour") {
            CharacterSetDesc::Armour a;
            if (!(words >> a.skin >> a.slotKind >> a.texture) || a.skin <= 0 || a.texture <= 0)
                return fail("armour SKIN SLOT TEXTURE expected");
            bool known = false;
            for (int s : BODY_SLOTS) known = known || s == a.slotKind;
            if (!known) return fail("armour slot kind must be 2, 3, 4, 6 or 11");
            desc.armours.push_back(a);
        } else if (word == "skillmotion" || word == "held") {
            int32_t id;
            auto& list = word == "held" ? desc.heldMotions : desc.skillMotions;
            while (words >> id) list.push_back(id);
            if (!words.eof()) return fail("motion ids expected");
        } else if (word == "emote") {
            CharacterSetDesc::Emote e;
            std::string utf8;
            if (!(words >> e.index >> utf8 >> e.stance) || e.index < 0 || e.index > 14)
                return fail("emote INDEX(0-14) WORD STANCE expected");
            if (!toCp949(utf8, e.word)) return fail("emote word not convertible to CP949");
            desc.emotes.push_back(e);
        } else if (word == "pick") {
            std::string shape;
            float radius = 0.0f;
            if (!(words >> shape >> radius) || (shape != "humanoid" && shape != "beast") ||
                !(radius > 0.0f) || radius > 50.0f)
                return fail("pick humanoid|beast RADIUS(0-50) expected");
            (shape == "beast" ? desc.beastPickRadius : desc.humanoidPickRadius) = radius;
        } else if (word == "sounds") {
            if (!(words >> desc.sounds[0] >> desc.sounds[1] >> desc.sounds[2]))
                return fail("sounds WALK RUN DEATH expected");
        } else {
            return fail("unknown word '" + word + "'");
        }
    }
    if (desc.classes.empty()) return fail("no class");
    return true;
}

const std::vector<std::string>& itemShapeNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, build] : itemShapes()) out.push_back(name);
        return out;
    }();
    return names;
}

std::vector<MapFile> buildCharacterSet(const CharacterSetDesc& desc) {
    std::vector<MapFile> out;
    auto add = [&out](const std::string& path, std::vector<uint8_t> b) {
        out.push_back({path, std::move(b)});
    };
    auto addText = [&out](const std::string& path, const std::string& s) { out.push_back({path, bytes(s)}); };

    // Skins, then the skeletons: the humanoid's corner joints come from its skins.
    CornerRig humanoidRig(HUMANOID_JOINTS, HUMANOID_JOINT_SCALE);
    CornerRig beastRig(BEAST_JOINTS, BEAST_JOINT_SCALE);
    std::vector<MapFile> skinFiles;
    std::vector<std::string> skinNames;
    auto addSkin = [&](int32_t id, int32_t pose, const Mesh& mesh) {
        const std::string name = "s" + std::to_string(id) + ".skn";
        skinFiles.push_back({"data/char/skin/" + name, writeSkin(id, pose, mesh)});
        skinNames.push_back(name);
    };
    auto addHumanoidSkin = [&](int32_t id, const Mesh& mesh) {
        addSkin(id, HUMANOID_POSE, humanoidRig.rigged(mesh));
    };
    for (int g : PLAYER_GENDERS) {
        for (int slot : BODY_SLOTS) addHumanoidSkin(humanoidSkinId(g, slot), humanoidPart(g, slot, 0));
        addHumanoidSkin(humanoidSkinId(g, HEAD_SLOT_KIND), humanoidPart(g, HEAD_SLOT_KIND, 0));
        for (int f = 1; f <= FACES; ++f)
            addHumanoidSkin(humanoidFaceSkinId(g, f), humanoidPart(g, FACE_SLOT_KIND, f));
    }
    for (const auto& a : desc.armours) {
        Mesh m = humanoidPart(1, a.slotKind, 0);
        for (MeshPosition& p : m.positions)  // worn over the body: a little larger around the joints
            for (float& c : p.position) c *= 1.04f;
        addHumanoidSkin(a.skin, m);
    }
    bool anyBeast = false;
    for (const auto& c : desc.creatures) anyBeast = anyBeast || c.beast;
    if (anyBeast) {
        for (int slot : {2, HEAD_SLOT_KIND, FACE_SLOT_KIND})
            addSkin(beastSkinId(slot), BEAST_POSE, beastRig.rigged(beastPart(slot)));
    }
    add("data/char/bind/humanoid.bnd", writeBindPose(HUMANOID_POSE, "humanoid", humanoidRig.joints()));
    add("data/char/bind/beast.bnd", writeBindPose(BEAST_POSE, "beast", beastRig.joints()));
    addText("data/char/bindlist.txt", writeList({"humanoid.bnd", "beast.bnd"}));
    for (MapFile& f : skinFiles) out.push_back(std::move(f));
    addText("data/char/skinlist.txt", writeList(skinNames));

    // Textures: one id space over the five lists and the item textures.
    std::vector<std::string> list256, list512, list256x512, itemList;
    for (const auto& c : desc.classes) {
        const std::string name = std::to_string(c.texture) + ".dds";
        add("data/char/tex256256/" + name, bodyTexture(c.colour));
        list256.push_back(name);
    }
    for (const auto& c : desc.creatures) {
        const std::string name = std::to_string(c.texture) + ".dds";
        add(std::string(c.npc ? "data/char/tex256512/" : "data/char/tex512512/") + name,
            bodyTexture(c.colour));
        (c.npc ? list256x512 : list512).push_back(name);
    }
    for (const auto& s : desc.itemSkins) {
        add(staticSkinPath(s.number), writeStaticSkin(s.number, itemMesh(s.shape)));
        if (s.texture <= 0) continue;
        const std::string name = std::to_string(s.texture) + ".dds";
        add("data/item/texture/" + name, bodyTexture(s.colour, s.accent));
        itemList.push_back(name);
    }
    addText("data/char/tex10241024list.txt", "");
    addText("data/char/tex512512list.txt", writeList(list512));
    addText("data/char/tex256512list.txt", writeList(list256x512));
    addText("data/char/tex256256list.txt", writeList(list256));
    addText("data/item/texturelist.txt", writeList(itemList));

    // Motions, at ten keys a second.
    std::vector<std::string> motionNames;
    std::set<int32_t> motionIds;
    auto addMotion = [&](int32_t id, std::vector<uint8_t> file) {
        if (!motionIds.insert(id).second) return;
        const std::string name = "m" + std::to_string(id) + ".mot";
        add("data/char/mot/" + name, std::move(file));
        motionNames.push_back(name);
    };
    for (int slot = 0; slot < MotionSlot::COUNT; ++slot)
        addMotion(HUMANOID_MOTION_BASE + slot,
                  humanoidMotion(HUMANOID_MOTION_BASE + slot, humanoidSlotMove(slot)));
    if (anyBeast)
        for (int slot = 0; slot < MotionSlot::COUNT; ++slot)
            addMotion(BEAST_MOTION_BASE + slot, beastMotion(BEAST_MOTION_BASE + slot, slot));
    // A monster plays a skill's motion id as listed, a player the id with its gender in the millions
    // place: each needs its own file, or the skill's action never ends on a player.
    for (int32_t listed : desc.skillMotions) {
        std::vector<int32_t> ids{listed};
        for (int g : PLAYER_GENDERS)
            ids.push_back((10 * (listed / 10'000'000) + g) * 1'000'000 + listed % 1'000'000);
        for (int32_t id : ids) {
            HumanoidMove mv;
            mv.keys = 8;
            mv.rightArmStrike = true;
            mv.lean = 0.15f;
            addMotion(id, humanoidMotion(id, mv));
        }
    }
    // Held skills play per class and gender; trainees (class 0) included.
    for (int32_t m : desc.heldMotions) {
        for (int c = 0; c <= 4; ++c) {
            for (int g : PLAYER_GENDERS) {
                const int32_t id = stanceMotionId(c, g, m);
                if (id == 0) continue;
                HumanoidMove mv;
                mv.keys = 10;
                mv.raise = 0.3f * static_cast<float>(c + 1);
                mv.legSwing = 0.2f * static_cast<float>(g);
                addMotion(id, humanoidMotion(id, mv));
            }
        }
    }
    for (int c = 1; c <= 4; ++c) {
        for (const auto& e : desc.emotes) {
            const int32_t id = EMOTE_MOTION_BASE + c * 100 + e.index;
            HumanoidMove mv;
            mv.keys = 15;
            mv.raise = 0.4f * static_cast<float>(e.index % 5 + 1);
            mv.sway = 0.05f * static_cast<float>(c);
            addMotion(id, humanoidMotion(id, mv));
        }
    }
    addText("data/char/motlist.txt", writeList(motionNames));

    // Emotes: the four class motions and the stance value.
    std::vector<std::vector<std::string>> emoteRows;
    for (const auto& e : desc.emotes) {
        std::vector<std::string> row{std::to_string(e.index), e.word, "0", std::to_string(e.stance)};
        for (int c = 1; c <= 4; ++c) row.push_back(std::to_string(EMOTE_MOTION_BASE + c * 100 + e.index));
        for (int k = 0; k < 4; ++k) row.push_back("0");
        emoteRows.push_back(row);
    }
    addText("data/char/emoticon.txt", writeNumericList(emoteRows));

    // Body-part keys: every (kind, species, slot, value) once.
    std::vector<std::vector<std::string>> skinRows;
    std::set<std::vector<std::string>> seen;
    auto skinRow = [&](std::vector<std::string> row) {
        if (seen.insert({row[0], row[1], row[2], row[3]}).second) skinRows.push_back(std::move(row));
    };
    auto str = [](int64_t v) { return std::to_string(v); };
    auto decimal = [](float v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
        return std::string(text);
    };
    std::map<int, int32_t> classTexture;
    for (const auto& c : desc.classes) classTexture[c.characterClass] = c.texture;
    for (int c = 0; c <= 4; ++c) {
        const int bodyTex = classTexture.count(static_cast<int>(bodyClass(c)))
                                ? classTexture[static_cast<int>(bodyClass(c))]
                                : desc.classes.front().texture;
        for (int g : PLAYER_GENDERS) {
            for (int face = 1; face <= FACES; ++face) {
                const PlayerBody body = playerBody(g, c, 0, face, 1);
                for (int slot : BODY_SLOTS)
                    skinRow({"0", str(body.baseSpecies), str(slot), "0", str(humanoidSkinId(g, slot)),
                             str(bodyTex)});
                for (auto& row : playerHeadAndFaceRows(body, humanoidSkinId(g, HEAD_SLOT_KIND),
                                                       humanoidFaceSkinId(g, face), bodyTex))
                    skinRow(row);
            }
        }
    }
    for (const auto& cr : desc.creatures) {
        const std::string kind = cr.npc ? "2" : "1";
        if (cr.beast) {
            skinRow({kind, str(cr.model), "2", "0", str(beastSkinId(2)), str(cr.texture)});
            skinRow({kind, str(cr.model), str(HEAD_SLOT_KIND), "0", str(beastSkinId(HEAD_SLOT_KIND)),
                     str(cr.texture)});
            skinRow({kind, str(cr.model), str(FACE_SLOT_KIND), "1", str(beastSkinId(FACE_SLOT_KIND)),
                     str(cr.texture)});
            continue;
        }
        for (int slot : BODY_SLOTS)
            skinRow({kind, str(cr.model), str(slot), "0", str(humanoidSkinId(1, slot)), str(cr.texture)});
        skinRow({kind, str(cr.model), str(HEAD_SLOT_KIND), "0", str(humanoidSkinId(1, HEAD_SLOT_KIND)),
                 str(cr.texture)});
        skinRow(
            {kind, str(cr.model), str(FACE_SLOT_KIND), "1", str(humanoidFaceSkinId(1, 1)), str(cr.texture)});
    }
    addText("data/char/skin.txt", writeNumericList(skinRows));

    // Species: every player species 1-40 on the humanoid, then the creatures.
    std::vector<std::vector<std::string>> speciesRows;
    auto speciesRow = [&](const std::string& kind, int number, int32_t pose, int32_t motionBase,
                          float radius) {
        const float worldScale = pose == HUMANOID_POSE ? HUMANOID_WORLD_SCALE : BEAST_WORLD_SCALE;
        std::vector<std::string> row{kind, str(number),     str(pose),          "4", "10", "8",
                                     "6",  decimal(radius), decimal(worldScale)};
        for (int slot = 0; slot < MotionSlot::COUNT; ++slot) row.push_back(str(motionBase + slot));
        for (int slot = 0; slot < MotionSlot::COUNT; ++slot) {
            int32_t sound = slot == MotionSlot::WALK    ? desc.sounds[0]
                            : slot == MotionSlot::RUN   ? desc.sounds[1]
                            : slot == MotionSlot::DEATH ? desc.sounds[2]
                                                        : 0;
            row.push_back(str(sound));
        }
        speciesRows.push_back(row);
    };
    for (int s = 1; s <= 40; ++s)
        speciesRow("0", s, HUMANOID_POSE, HUMANOID_MOTION_BASE, desc.humanoidPickRadius);
    for (const auto& cr : desc.creatures)
        speciesRow(cr.npc ? "2" : "1", cr.model, cr.beast ? BEAST_POSE : HUMANOID_POSE,
                   cr.beast ? BEAST_MOTION_BASE : HUMANOID_MOTION_BASE,
                   cr.beast ? desc.beastPickRadius : desc.humanoidPickRadius);
    addText("data/char/actormotion.txt", writeNumericList(speciesRows));

    // Weapon joints: the right and left fists in battle, the left and right hips in peace (a weapon of
    // the right hand hangs at the left hip).
    std::vector<std::vector<std::string>> jointRows;
    for (int s = 1; s <= 40; ++s)
        jointRows.push_back(
            {str(s), str(RIGHT_GRIP), str(LEFT_GRIP), str(LEFT_HIP_SHEATH), str(RIGHT_HIP_SHEATH)});
    addText("data/char/userjoint.txt", writeNumericList(jointRows));
    return out;
}

}  // namespace MkData
