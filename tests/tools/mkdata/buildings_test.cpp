// The demo maps' BUILDING objects as the client reads them from the demo set: the terrain pass culls
// a face whose corners, in order, turn away from the eye, so a building whose faces turn inward is
// drawn inside out (its near walls and roof vanish and the far walls' insides show through), and a
// tree or grass card wound one way only vanishes when seen from behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demoset.h"
#include "imbrel/world/massterrain.h"

namespace {

struct BuildingVec {
    float x, y, z;
};

BuildingVec buildingCorner(const MassObject& o, uint16_t index) {
    const float* p = o.vertices.at(index).position;
    return {p[0], p[1], p[2]};
}

BuildingVec buildingTurn(const BuildingVec& a, const BuildingVec& b, const BuildingVec& c) {
    const BuildingVec u{b.x - a.x, b.y - a.y, b.z - a.z}, w{c.x - a.x, c.y - a.y, c.z - a.z};
    return {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
}

float buildingDot(const BuildingVec& a, const BuildingVec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Whether the object's corners span all three axes: a solid, whose faces must turn away from its
// middle; else a flat card (tree, grass), which has no inside and must show from both of its sides.
bool buildingIsSolid(const MassObject& o) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const MassVertex& v : o.vertices) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v.position[k]);
            hi[k] = std::max(hi[k], v.position[k]);
        }
    }
    return hi[0] > lo[0] && hi[1] > lo[1] && hi[2] > lo[2];
}

// A solid's faces turned towards its middle, and a card's faces turned towards its vertex normal's
// side and away from it.
struct BuildingTurns {
    size_t inward = 0;
    size_t alongNormal = 0;
    size_t againstNormal = 0;
};

BuildingTurns buildingFaceTurns(const MassObject& o) {
    BuildingVec middle{0, 0, 0};
    for (const MassVertex& v : o.vertices) {
        middle.x += v.position[0] / static_cast<float>(o.vertices.size());
        middle.y += v.position[1] / static_cast<float>(o.vertices.size());
        middle.z += v.position[2] / static_cast<float>(o.vertices.size());
    }
    BuildingTurns turns;
    for (size_t i = 0; i + 2 < o.indices.size(); i += 3) {
        const BuildingVec a = buildingCorner(o, o.indices[i]), b = buildingCorner(o, o.indices[i + 1]),
                          c = buildingCorner(o, o.indices[i + 2]);
        const BuildingVec turn = buildingTurn(a, b, c);
        const BuildingVec out{(a.x + b.x + c.x) / 3 - middle.x, (a.y + b.y + c.y) / 3 - middle.y,
                              (a.z + b.z + c.z) / 3 - middle.z};
        turns.inward += buildingDot(turn, out) <= 0.0f;
        const float* n = o.vertices.at(o.indices[i]).normal;
        const float along = buildingDot(turn, BuildingVec{n[0], n[1], n[2]});
        turns.alongNormal += along > 0.0f;
        turns.againstNormal += along < 0.0f;
    }
    return turns;
}

TEST(DemoBuildings, SolidsTurnEveryFaceOutwardAndCardsShowBothSides) {
    size_t solids = 0, cards = 0;
    for (const auto& [name, bytes] : demoset::demo().entries) {
        if (!name.ends_with(".bld")) continue;
        SCOPED_TRACE(name);
        std::vector<MassObject> objects;
        std::string why;
        ASSERT_TRUE(
            parseBuildingFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), objects, &why))
            << why;
        for (size_t k = 0; k < objects.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "object " << k);
            ASSERT_FALSE(objects[k].indices.empty());
            const BuildingTurns turns = buildingFaceTurns(objects[k]);
            const size_t faces = objects[k].indices.size() / 3;
            if (buildingIsSolid(objects[k])) {
                EXPECT_EQ(turns.inward, 0u) << "of " << faces;
                ++solids;
            } else {
                EXPECT_EQ(turns.alongNormal, faces / 2) << "of " << faces;
                EXPECT_EQ(turns.againstNormal, faces / 2) << "of " << faces;
                ++cards;
            }
        }
    }
    // Map 1's three buildings, its trees and grass.
    EXPECT_GE(solids, 3u);
    EXPECT_GE(cards, 4u);
}

// A solid seen from anywhere outside shows the faces on that side and hides the rest: from the eye
// at each of the 26 directions around a box, exactly the faces whose side the eye is on turn to it.
TEST(DemoBuildings, ABoxShowsTheSidesFacingTheEye) {
    const auto& bytes = demoset::demo().entries;
    const auto found =
        std::find_if(bytes.begin(), bytes.end(), [](const auto& e) { return e.first.ends_with(".bld"); });
    ASSERT_NE(found, bytes.end());
    std::vector<MassObject> objects;
    std::string why;
    ASSERT_TRUE(parseBuildingFile(reinterpret_cast<const uint8_t*>(found->second.data()),
                                  found->second.size(), objects, &why))
        << why;
    const auto box = std::find_if(objects.begin(), objects.end(), buildingIsSolid);
    ASSERT_NE(box, objects.end());
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const MassVertex& v : box->vertices) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v.position[k]);
            hi[k] = std::max(hi[k], v.position[k]);
        }
    }
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dz = -1; dz <= 1; ++dz) {
                if (dx == 0 && dy == 0 && dz == 0) continue;
                const int d[3] = {dx, dy, dz};
                float eye[3];
                for (int k = 0; k < 3; ++k)
                    eye[k] = d[k] < 0 ? lo[k] - 100.0f : d[k] > 0 ? hi[k] + 100.0f : (lo[k] + hi[k]) / 2;
                SCOPED_TRACE(testing::Message() << "eye side " << dx << " " << dy << " " << dz);
                // Two triangles for each face the eye is beyond.
                const size_t want = 2u * static_cast<size_t>((dx != 0) + (dy != 0) + (dz != 0));
                size_t shown = 0;
                for (size_t i = 0; i + 2 < box->indices.size(); i += 3) {
                    const BuildingVec a = buildingCorner(*box, box->indices[i]);
                    const BuildingVec toEye{eye[0] - a.x, eye[1] - a.y, eye[2] - a.z};
                    shown += buildingDot(buildingTurn(a, buildingCorner(*box, box->indices[i + 1]),
                                                      buildingCorner(*box, box->indices[i + 2])),
                                         toEye) > 0.0f;
                }
                EXPECT_EQ(shown, want);
            }
        }
    }
}

}  // namespace
