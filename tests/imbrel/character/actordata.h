#pragma once
// A generated character data set for actor tests, GL pictures and benchmarks: one three-joint skeleton
// (pose 9) with a square skin per body part, every species row the tests use with its nine motions and
// sounds under ids that name the row and slot, item skins for the players' heads, faces and one armour,
// one item mesh for a ground item, one texture, emotes and user joints. Plain files, so they go into an
// archive or a memory file source.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "imbrel/character/motionslots.h"
#include "imbrel/character/staticskin.h"
#include "tools/mkdata/mkchar.h"

namespace actordata {

constexpr int32_t POSE_ID = 9;
constexpr int32_t TEXTURE_ID = 5;
constexpr int32_t ARMOUR_ITEM = 1203405;  // slot 3; its skin is registered under 1200005
constexpr int32_t ARMOUR_SKIN = 34;
// A ground item: its item mesh (the plain square) and the scale its data gives, which a model lying on
// the ground does not take.
constexpr int32_t GROUND_ITEM = 700;
constexpr uint32_t GROUND_ITEM_MESH = 77;
constexpr float GROUND_ITEM_SCALE = 2.0f;
// Skill motions the stance and dash cycles are made from.
constexpr int32_t SKILL_MOTION = 5;
constexpr int32_t DASH_MOTIONS[5] = {11, 12, 13, 14, 15};
// The rows: players of gender 1 class 1 (base 1), of gender 2 class 1 (base 21), gender 1 class 2
// (base 6); the unknown monster (41); the unknown NPC (201).
inline const std::vector<int>& speciesRows() {
    static const std::vector<int> rows{1, 2, 3, 4, 5, 6, 21, 22, 23, 24, 25, 41, 201};
    return rows;
}
inline int32_t motionId(int row, int slot) {
    return 100000 + row * 10 + slot;
}
inline int32_t soundId(int row, int slot) {
    return 600000000 + row * 10 + slot;
}
// Walk and run motions swing joint 1 about x; every other motion holds one key at rest.
inline bool isMovingSlot(int slot) {
    return slot == MotionSlot::WALK || slot == MotionSlot::RUN;
}

struct Files {
    std::map<std::string, std::string> text;
    std::map<std::string, std::vector<uint8_t>> binary;
};

inline std::vector<MkData::PoseJoint> skeletonJoints() {
    return {
        {0, 0, {0, 0, 0}, {0, 0, 0, 1}}, {1, 0, {0, 1, 0}, {0, 0, 0, 1}}, {2, 1, {0, 1, 0}, {0, 0, 0, 1}}};
}

inline std::vector<uint8_t> motionFile(int32_t id, bool moving) {
    std::vector<MkData::MotionKey> keys(1);
    if (moving) {
        keys.resize(8);
        for (size_t k = 0; k < keys.size(); ++k) {
            const float a = 0.4f * static_cast<float>(k < 4 ? k : 8 - k);
            keys[k].rotation = {std::sin(a / 2), 0, 0, std::cos(a / 2)};
        }
    }
    std::vector<MkData::MotionTrack> tracks{{0, std::vector<MkData::MotionKey>(keys.size())},
                                            {1, keys},
                                            {2, std::vector<MkData::MotionKey>(keys.size())}};
    return MkData::writeMotion(id, POSE_ID, "m", tracks);
}

// The player bodies with heads and faces: (gender, class) pairs, trainees included.
inline std::vector<std::pair<int, int>> dressedBodies() {
    return {{1, 1}, {2, 1}, {1, 2}, {1, 0}, {2, 0}};
}
// The head and face skins of a body: 40 + 2 x index and the next.
inline int32_t headSkin(size_t body) {
    return 40 + 2 * static_cast<int32_t>(body);
}

// A square of `cells` x `cells` quads, 2 units wide, standing on joint 1 and bending with joint 2 above
// its middle: the body part of the benchmarks (the tests take the plain square).
inline MkData::Mesh gridMesh(int cells) {
    MkData::Mesh m;
    m.name = "grid";
    const int side = cells + 1;
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const float x = -1.0f + 2.0f * i / cells, y = -1.0f + 2.0f * j / cells;
            m.positions.push_back({{0, 0, 1}, {x, y, 0}});
            const int p = j * side + i;
            if (y <= 0.0f) {
                m.weights.push_back({p, 1, 1.0f});
            } else {
                m.weights.push_back({p, 1, 1.0f - y});
                m.weights.push_back({p, 2, y});
            }
        }
    }
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
            const float u0 = float(i) / cells, v0 = float(j) / cells, u1 = float(i + 1) / cells,
                        v1 = float(j + 1) / cells;
            m.corners.push_back({a, u0, v0});
            m.corners.push_back({b, u1, v0});
            m.corners.push_back({d, u1, v1});
            m.corners.push_back({a, u0, v0});
            m.corners.push_back({d, u1, v1});
            m.corners.push_back({c, u0, v1});
        }
    }
    return m;
}

// `gridCells` 0: every skin the plain square; otherwise a grid of that many cells a side.
inline Files build(int gridCells = 0) {
    Files f;
    f.binary["data/char/bind/body.bnd"] = MkData::writeBindPose(POSE_ID, "body", skeletonJoints());
    f.text["data/char/bindlist.txt"] = MkData::writeList({"body.bnd"});

    std::vector<std::string> skinFiles;
    auto addSkin = [&](int32_t id) {
        const std::string name = "s" + std::to_string(id) + ".skn";
        f.binary["data/char/skin/" + name] =
            MkData::writeSkin(id, POSE_ID, gridCells > 0 ? gridMesh(gridCells) : MkData::squareMesh(1));
        skinFiles.push_back(name);
    };
    addSkin(31);
    addSkin(ARMOUR_SKIN);
    const auto bodies = dressedBodies();
    for (size_t b = 0; b < bodies.size(); ++b) {
        addSkin(headSkin(b));
        addSkin(headSkin(b) + 1);
    }
    f.text["data/char/skinlist.txt"] = MkData::writeList(skinFiles);
    f.text["data/char/tex256256list.txt"] = MkData::writeList({std::to_string(TEXTURE_ID) + ".png"});

    std::vector<std::string> motionFiles;
    auto addMotion = [&](int32_t id, bool moving) {
        const std::string name = "m" + std::to_string(id) + ".mot";
        f.binary["data/char/mot/" + name] = motionFile(id, moving);
        motionFiles.push_back(name);
    };
    std::vector<std::vector<std::string>> species;
    for (int row : speciesRows()) {
        for (int slot = 0; slot < MotionSlot::COUNT; ++slot)
            addMotion(motionId(row, slot), isMovingSlot(slot));
        const int kind = row < 40 ? 0 : row < 200 ? 1 : 2;
        const int number = row < 40 ? row : row < 200 ? row - 40 : row - 200;
        std::vector<std::string> r{std::to_string(kind),
                                   std::to_string(number),
                                   std::to_string(POSE_ID),
                                   "2",
                                   "15",
                                   "6",
                                   "15",
                                   "3",
                                   "1"};
        for (int slot = 0; slot < MotionSlot::COUNT; ++slot) r.push_back(std::to_string(motionId(row, slot)));
        for (int slot = 0; slot < MotionSlot::COUNT; ++slot) r.push_back(std::to_string(soundId(row, slot)));
        species.push_back(r);
    }
    // Stance and dash cycles for the bodies of gender 1 and 2, class 0 to 2.
    for (int gender = 1; gender <= 2; ++gender) {
        for (int cls = 0; cls <= 2; ++cls) {
            addMotion(stanceMotionId(cls, gender, SKILL_MOTION), false);
            for (int32_t m : DASH_MOTIONS) addMotion(stanceMotionId(cls, gender, m), true);
        }
    }
    f.text["data/char/motlist.txt"] = MkData::writeList(motionFiles);
    f.text["data/char/actormotion.txt"] = MkData::writeNumericList(species);

    std::vector<std::vector<std::string>> skins;
    for (size_t b = 0; b < bodies.size(); ++b) {
        const PlayerBody body = playerBody(bodies[b].first, bodies[b].second, 0, 1, 1);
        for (auto& row : MkData::playerHeadAndFaceRows(body, headSkin(b), headSkin(b) + 1, TEXTURE_ID))
            skins.push_back(row);
        skins.push_back({"0", std::to_string(body.baseSpecies), "3",
                         std::to_string(reducedItemId(ARMOUR_ITEM)), std::to_string(ARMOUR_SKIN),
                         std::to_string(TEXTURE_ID)});
    }
    // Monsters and NPCs show their appearance value 0 as the body skin.
    skins.push_back({"1", "1", "15", "0", "31", std::to_string(TEXTURE_ID)});
    skins.push_back({"2", "1", "15", "0", "31", std::to_string(TEXTURE_ID)});
    f.text["data/char/skin.txt"] = MkData::writeNumericList(skins);

    // Emote 2: stance 1 (battle), class motions 900001-900004 (not loaded: the mixer refuses them).
    f.text["data/char/emoticon.txt"] = MkData::writeNumericList(
        {{"2", "bow", "0", "1", "900001", "900002", "900003", "900004", "0", "0", "0", "0"}});
    std::vector<std::vector<std::string>> joints;
    for (int s = 0; s <= 40; ++s) joints.push_back({std::to_string(s), "1", "2", "2", "1"});
    f.text["data/char/userjoint.txt"] = MkData::writeNumericList(joints);
    f.binary[MkData::staticSkinPath(GROUND_ITEM_MESH)] =
        MkData::writeStaticSkin(GROUND_ITEM_MESH, MkData::squareMesh());
    return f;
}

// The ground item's data entry; its mesh must already be loaded (the item table's step does both).
inline StaticSkinData groundItemData() {
    StaticSkinData data;
    data.itemId = GROUND_ITEM;
    data.textureId = TEXTURE_ID;
    data.staticSkinId = static_cast<int32_t>(GROUND_ITEM_MESH);
    data.scale = GROUND_ITEM_SCALE;
    return data;
}

}  // namespace actordata
