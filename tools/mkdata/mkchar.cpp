/*
 * Turns plain structs into the bytes of bind poses, motions and skins, and into the text lists
 * that go with them. Each binary writer fills its own ResourceWriter with leading numbers, then
 * counts and elements in a fixed order, and returns the bytes. The order of the calls is the file
 * layout, so moving one changes the format. Joint and position indices are written as given,
 * without a check against the arrays they point into.
 */
#include "tools/mkdata/mkchar.h"

#include "imbrel/data/recordbytes.h"

namespace MkData {

namespace {

class ResourceWriter {
public:
    // Takes int64_t so that sizes, signed ids and unsigned numbers all arrive unchanged, then
    // keeps the low 32 bits: -1 is stored as 0xFFFFFFFF. The buffer grows first because putU32
    // writes into bytes that must already be there.
    void i32(int64_t v) {
        size_t at = bytes.size();
        bytes.resize(at + 4);
        RecordBytes::putU32(bytes.data(), at, static_cast<uint32_t>(v));
    }
    void f32(float v) {
        size_t at = bytes.size();
        bytes.resize(at + 4);
        RecordBytes::putF32(bytes.data(), at, v);
    }
    template <size_t N>
    void floats(const std::array<float, N>& values) {
        for (float v : values) f32(v);
    }
    void string(const std::string& s) {
        // The length counts bytes, and no terminator follows the text.
        i32(static_cast<int64_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> bytes;
};

void writeMesh(ResourceWriter& w, const Mesh& mesh) {
    w.string(mesh.name);
    w.i32(static_cast<int64_t>(mesh.corners.size() / 3));
    // Integer division drops an incomplete last face here just as in the count above: 7 corners
    // give 2 faces and 6 corners written.
    for (size_t c = 0; c < mesh.corners.size() / 3 * 3; ++c) {
        w.i32(mesh.corners[c].position);
        w.f32(mesh.corners[c].u);
        w.f32(mesh.corners[c].v);
    }
    w.i32(static_cast<int64_t>(mesh.positions.size()));
    for (const MeshPosition& p : mesh.positions) {
        w.floats(p.normal);
        w.floats(p.position);
    }
    w.i32(static_cast<int64_t>(mesh.weights.size()));
    for (const MeshWeight& m : mesh.weights) {
        w.i32(m.position);
        w.i32(m.joint);
        w.f32(m.weight);
    }
}

}  // namespace

std::vector<uint8_t> writeBindPose(int32_t poseId, const std::string& name,
                                   const std::vector<PoseJoint>& joints, int64_t count) {
    ResourceWriter w;
    w.i32(poseId);
    w.string(name);
    // An override changes the stored number alone. Every joint given is still written, so a count
    // of 5 over 2 joints gives a file whose count and contents disagree.
    w.i32(count < 0 ? static_cast<int64_t>(joints.size()) : count);
    for (const PoseJoint& j : joints) {
        w.i32(j.id);
        w.i32(j.parent);
        w.floats(j.position);
        w.floats(j.rotation);
    }
    return w.bytes;
}

std::vector<uint8_t> writeMotion(int32_t animationId, int32_t poseId, const std::string& name,
                                 const std::vector<MotionTrack>& tracks) {
    ResourceWriter w;
    w.i32(animationId);
    w.i32(poseId);
    w.string(name);
    w.i32(0);
    w.i32(static_cast<int64_t>(tracks.size()));
    for (const MotionTrack& t : tracks) {
        w.i32(t.joint);
        w.i32(t.keyCount < 0 ? static_cast<int64_t>(t.keys.size()) : t.keyCount);
        for (const MotionKey& k : t.keys) {
            w.floats(k.position);
            w.floats(k.rotation);
        }
    }
    return w.bytes;
}

std::vector<uint8_t> writeSkin(int32_t skinId, int32_t poseId, const Mesh& mesh) {
    ResourceWriter w;
    w.i32(skinId);
    w.i32(poseId);
    writeMesh(w, mesh);
    return w.bytes;
}

std::vector<uint8_t> writeStaticSkin(uint32_t number, const Mesh& mesh, uint32_t reserved) {
    ResourceWriter w;
    w.i32(number);
    w.i32(reserved);
    writeMesh(w, mesh);
    return w.bytes;
}

std::string staticSkinPath(uint32_t number) {
    return "data/item/skin/gi" + std::to_string(number) + ".skn";
}

std::string writeList(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

std::string writeNumericList(const std::vector<std::vector<std::string>>& rows) {
    std::string out = std::to_string(rows.size()) + "\r\n";
    for (const auto& row : rows) {
        // The tab goes before each value but the first, so a row has no trailing tab.
        for (size_t i = 0; i < row.size(); ++i) out += (i ? "\t" : "") + row[i];
        out += "\r\n";
    }
    return out;
}

std::vector<std::vector<std::string>> playerHeadAndFaceRows(const PlayerBody& body, int32_t headSkin,
                                                            int32_t faceSkin, int32_t texture) {
    const std::string species = std::to_string(body.baseSpecies);
    return {
        {"0", species, std::to_string(HEAD_SLOT_KIND), std::to_string(body.headValue),
         std::to_string(headSkin), std::to_string(texture)},
        {"0", species, std::to_string(FACE_SLOT_KIND), std::to_string(body.faceValue),
         std::to_string(faceSkin), std::to_string(texture)},
    };
}

Mesh squareMesh(int32_t joint) {
    Mesh m;
    m.name = "square";
    m.positions = {
        {{0, 0, 1}, {-1, -1, 0}}, {{0, 0, 1}, {1, -1, 0}}, {{0, 0, 1}, {1, 1, 0}}, {{0, 0, 1}, {-1, 1, 0}}};
    // Faces 0-1-2 and 0-2-3 share a diagonal and run counter-clockwise seen from +z, the side the
    // normals face. v is 1 at y = -1 and 0 at y = 1.
    m.corners = {{0, 0, 1}, {1, 1, 1}, {2, 1, 0}, {0, 0, 1}, {2, 1, 0}, {3, 0, 0}};
    for (int32_t p = 0; p < 4; ++p) m.weights.push_back({p, joint, 1.0f});
    return m;
}

}  // namespace MkData
