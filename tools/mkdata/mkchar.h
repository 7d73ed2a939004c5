#pragma once
// Writers for the character resource files and lists, so tests, fuzz seeds and demo data build
// skeletons, motions, skins and item meshes from plain values instead of keeping opaque binaries.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imbrel/character/motionslots.h"

namespace MkData {

struct PoseJoint {
    int32_t id = 0;
    int32_t parent = 0;
    std::array<float, 3> position{};
    std::array<float, 4> rotation{0, 0, 0, 1};
};

// A bind pose. `count` overrides the stored joint count (-1: the number of joints given).
std::vector<uint8_t> writeBindPose(int32_t poseId, const std::string& name,
                                   const std::vector<PoseJoint>& joints, int64_t count = -1);

struct MotionKey {
    std::array<float, 3> position{};
    std::array<float, 4> rotation{0, 0, 0, 1};
};
struct MotionTrack {
    uint32_t joint = 0;
    std::vector<MotionKey> keys;
    int64_t keyCount = -1;  // overrides the stored key count
};

std::vector<uint8_t> writeMotion(int32_t animationId, int32_t poseId, const std::string& name,
                                 const std::vector<MotionTrack>& tracks);

struct MeshCorner {
    int32_t position = 0;
    float u = 0, v = 0;
};
struct MeshPosition {
    std::array<float, 3> normal{0, 1, 0};
    std::array<float, 3> position{};
};
struct MeshWeight {
    int32_t position = 0;
    int32_t joint = 0;
    float weight = 1;
};
struct Mesh {
    std::string name = "mesh";
    std::vector<MeshCorner> corners;  // three per face
    std::vector<MeshPosition> positions;
    std::vector<MeshWeight> weights;
};

// A skin bound to a skeleton.
std::vector<uint8_t> writeSkin(int32_t skinId, int32_t poseId, const Mesh& mesh);
// An item mesh, stored under `number`: the N of its archive name "data/item/skin/giN.skn".
std::vector<uint8_t> writeStaticSkin(uint32_t number, const Mesh& mesh, uint32_t reserved = 0);
std::string staticSkinPath(uint32_t number);

// A list of file names, one a line (the bind, skin, motion and texture lists).
std::string writeList(const std::vector<std::string>& lines);
// A numeric list ("emoticon.txt", "skin.txt", "actormotion.txt", "userjoint.txt"): a count, then each
// row's values separated by tabs, each row ended by a line break.
std::string writeNumericList(const std::vector<std::vector<std::string>>& rows);

// The two "skin.txt" rows (kind 0, the body's base species) that give a player body its head and face.
std::vector<std::vector<std::string>> playerHeadAndFaceRows(const PlayerBody& body, int32_t headSkin,
                                                            int32_t faceSkin, int32_t texture);

// A square of two triangles around the origin in the x-y plane, 2 units wide, every corner weighted 1.0
// to `joint`: the smallest mesh that draws something.
Mesh squareMesh(int32_t joint = 0);

}  // namespace MkData
