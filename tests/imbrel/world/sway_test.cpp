// The sway of trees and grass, vertex by vertex for fixed counters, time steps and wind fronts.
#include <gtest/gtest.h>

#include <vector>

#include "imbrel/world/massterrain.h"

namespace {

class SwayWindFake : public MassWind {
public:
    bool findNearest(float z, float& r, float& s) override {
        askedZ = z;
        askedRange = r;
        if (!found) return false;
        r = range;
        s = speed;
        return true;
    }
    bool found = false;
    float range = 0.0f, speed = 0.0f;
    float askedZ = 0.0f, askedRange = 0.0f;
};

// Vertex i at (i, heights[i], 100 + i) with the given normal.
MassObject swayObject(const std::vector<float>& heights, float nx, float ny, float nz, int kind) {
    MassObject o;
    o.vertices.resize(heights.size());
    for (size_t i = 0; i < heights.size(); ++i) {
        MassVertex& v = o.vertices[i];
        v.position[0] = static_cast<float>(i);
        v.position[1] = heights[i];
        v.position[2] = 100.0f + static_cast<float>(i);
        v.normal[0] = nx;
        v.normal[1] = ny;
        v.normal[2] = nz;
    }
    o.computeBounds();
    o.setupSway(kind);
    return o;
}

// Moves of each vertex's x, y and z from the loaded ones (a vertex 1000 up keeps about 1e-4).
std::vector<float> swayMoves(const MassObject& o, const std::vector<MassVertex>& out) {
    std::vector<float> moves;
    for (size_t i = 0; i < out.size(); ++i) {
        for (int k = 0; k < 3; ++k) moves.push_back(out[i].position[k] - o.vertices[i].position[k]);
    }
    return moves;
}

void expectMoves(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-4f) << "vertex " << i / 3 << " axis " << i % 3;
}

TEST(Sway, SmallTreesStandStill) {
    MassSway::resetCounters();
    for (int n : {0, 3, 5}) {
        SCOPED_TRACE(n);
        MassObject o = swayObject(std::vector<float>(n, 7.0f), 0, 1, 0, 10);
        if (n > 0) o.vertices[1].position[1] = 50.0f;
        o.setupSway(10);
        EXPECT_EQ(o.amplitude, 0.0f);
        std::vector<MassVertex> out(n);
        o.swayTopPlain(out.data(), 0.001f);
        expectMoves(swayMoves(o, out), std::vector<float>(3 * n, 0.0f));
    }
    EXPECT_EQ(MassSway::counter(), 0);
}

TEST(Sway, EightVertexTreeMovesItsFirstFour) {
    // y1 20, y4 10: amplitude (20 - 10) x 0.1 / 2 = 0.5. Step 1: m 3, phase 0.3, turns down at 0.15;
    // step 2: m 6, phase 0.3 - 0.6 = -0.3, turns up at -0.3.
    MassSway::resetCounters();
    MassObject o = swayObject({20, 20, 20, 20, 10, 10, 0, 0}, 0, 1, 0, 10);
    EXPECT_FLOAT_EQ(o.amplitude, 0.5f);
    std::vector<MassVertex> out(8);
    o.swayTopPlain(out.data(), 0.001f);
    expectMoves(swayMoves(o, out),
                {0, 0, 0.3f, 0, 0, 0.3f, 0, 0, 0.3f, 0, 0, 0.3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FLOAT_EQ(o.direction, -100.0f);
    EXPECT_FLOAT_EQ(o.upper, 0.15f);
    o.swayTopPlain(out.data(), 0.001f);
    EXPECT_NEAR(out[3].position[2] - o.vertices[3].position[2], -0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(o.direction, 100.0f);
    EXPECT_NEAR(o.lower, -0.3f, 1e-6f);
    // The drawn copy keeps the pose for the still frames.
    EXPECT_FLOAT_EQ(o.drawn[0].position[2], out[0].position[2]);
}

TEST(Sway, NineVertexTreeNearAFront) {
    // y1 30, y4 15, y7 0: amplitude 1.5 / 2 = 0.75, middle factor 15 / 30 x 0.7 = 0.35; sway direction
    // (0, 0.6, 0.8). Step: m 1 (strength 1), phase 0.1, dz 0.08. A front 20 units behind at speed 4:
    // strength 4, oz = (100 - 20) x 4 x 0.75 x 0.007 + 0.08 = 1.76; the middle row moves 0.616.
    MassSway::resetCounters();
    MassObject o = swayObject({30, 30, 30, 15, 15, 15, 0, 0, 0}, 0, 0.6f, 0.8f, 10);
    EXPECT_FLOAT_EQ(o.amplitude, 0.75f);
    EXPECT_FLOAT_EQ(o.middleFactor, 0.35f);
    SwayWindFake wind;
    wind.found = true;
    wind.range = -20.0f;
    wind.speed = 4.0f;
    std::vector<MassVertex> out(9);
    o.swayTop(out.data(), 0.001f, wind);
    EXPECT_FLOAT_EQ(wind.askedZ, 100.0f);
    EXPECT_FLOAT_EQ(wind.askedRange, 100.0f);
    expectMoves(swayMoves(o, out), {0,      0, 1.76f, 0,      0, 1.76f, 0, 0, 1.76f, 0, 0, 0.616f, 0, 0,
                                    0.616f, 0, 0,     0.616f, 0, 0,     0, 0, 0,     0, 0, 0,      0});
    EXPECT_FLOAT_EQ(o.strength, 4.0f);
    // Without the front: z follows dz only. Step 2: m 2 x 4 = 8, phase 0.1 - 0.8 = -0.7; dz -0.56.
    wind.found = false;
    o.swayTop(out.data(), 0.001f, wind);
    EXPECT_NEAR(out[0].position[2] - o.vertices[0].position[2], -0.56f, 1e-5f);
    EXPECT_NEAR(out[3].position[2] - o.vertices[3].position[2], 0.616f, 1e-5f);  // kept from the last step
    EXPECT_FLOAT_EQ(o.strength, 3.95f);
}

TEST(Sway, AmplitudeHalvesWithEachKind) {
    const std::vector<float> tree = {30, 30, 30, 10, 10, 10, 0};
    struct Case {
        int kind;
        float amplitude;
    } cases[] = {{10, 1.0f}, {11, 0.5f}, {12, 0.25f}, {13, 0.125f}, {14, 0.0625f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        MassObject o = swayObject(tree, 0, 1, 0, c.kind);
        EXPECT_FLOAT_EQ(o.amplitude, c.amplitude);
        EXPECT_FLOAT_EQ(o.middleFactor, 0.3f);
    }
    // Kind 14 turns at half the limit of kind 13 for the same step.
    MassObject k13 = swayObject(tree, 0, 1, 0, 13), k14 = swayObject(tree, 0, 1, 0, 14);
    std::vector<MassVertex> out(7);
    MassSway::resetCounters();
    k13.swayTopPlain(out.data(), 0.001f);
    MassSway::resetCounters();
    k14.swayTopPlain(out.data(), 0.001f);
    EXPECT_FLOAT_EQ(k14.upper * 2.0f, k13.upper);
    // Grass: 0.005 of the box diagonal, at most 2, halved per kind from 20.
    MassObject big = swayObject({0, 1000}, 0, 1, 0, 20), big24 = swayObject({0, 1000}, 0, 1, 0, 24);
    EXPECT_FLOAT_EQ(big.amplitude, 1.0f);
    EXPECT_FLOAT_EQ(big24.amplitude, 2.0f / 32.0f);
}

TEST(Sway, FlatNineVertexTreeHasNoMiddleShare) {
    MassObject o = swayObject({10, 20, 10, 10, 5, 10, 10, 20, 10}, 0, 1, 0, 10);
    EXPECT_EQ(o.middleFactor, 0.0f);
    EXPECT_FLOAT_EQ(o.amplitude, 0.75f);
}

TEST(Sway, WholeObjectMovesAlongItsNormal) {
    // Kind 20 with amplitude 1 (clamped): step 1, n 1: phase 0.1, o = (0.03, 0.09, 0.03); every
    // vertex moves (0.03, 0.7 x 0.09, 1.5 x 0.03).
    MassSway::resetCounters();
    MassObject o = swayObject({0, 1000, 0, 1000}, 0.3f, 0.9f, 0.3f, 20);
    SwayWindFake wind;
    std::vector<MassVertex> out(4);
    o.swayWhole(out.data(), 0.001f, wind);
    EXPECT_FLOAT_EQ(wind.askedRange, 32.0f);
    std::vector<float> want;
    for (int i = 0; i < 4; ++i) want.insert(want.end(), {0.03f, 0.063f, 0.045f});
    expectMoves(swayMoves(o, out), want);
    EXPECT_FLOAT_EQ(o.upper, 0.05f);
}

TEST(Sway, CountersCycle) {
    MassSway::resetCounters();
    MassObject tree = swayObject({30, 30, 30, 10, 10, 10, 0}, 0, 1, 0, 10);
    MassObject grass = swayObject({0, 10, 0, 10}, 0, 1, 0, 20);
    std::vector<MassVertex> out(7);
    SwayWindFake wind;
    std::vector<int> top, whole;
    for (int i = 0; i < 7; ++i) {
        tree.swayTopPlain(out.data(), 0.0001f);
        top.push_back(MassSway::counter());
        grass.swayWhole(out.data(), 0.0001f, wind);
        whole.push_back(MassSway::counterWhole());
    }
    EXPECT_EQ(top, (std::vector<int>{1, 2, 3, 4, 0, 1, 2}));
    EXPECT_EQ(whole, (std::vector<int>{1, 2, 3, 4, 5, 0, 1}));
}

TEST(Sway, StrengthDecaysToItsFloor) {
    SwayWindFake wind;
    wind.found = true;
    wind.speed = 1.7f;
    MassObject tree = swayObject({30, 30, 30, 10, 10, 10, 0}, 0, 1, 0, 10);
    MassObject grass = swayObject({0, 10, 0, 10}, 0, 1, 0, 20);
    std::vector<MassVertex> out(7);
    tree.swayTop(out.data(), 0.0001f, wind);
    wind.speed = 2.35f;
    grass.swayWhole(out.data(), 0.0001f, wind);
    EXPECT_FLOAT_EQ(tree.strength, 1.7f);
    EXPECT_FLOAT_EQ(grass.strength, 2.35f);
    wind.found = false;
    std::vector<float> treeSteps, grassSteps;
    for (int i = 0; i < 6; ++i) {
        tree.swayTop(out.data(), 0.0001f, wind);
        grass.swayWhole(out.data(), 0.0001f, wind);
        treeSteps.push_back(tree.strength);
        grassSteps.push_back(grass.strength);
    }
    EXPECT_NEAR(treeSteps[0], 1.65f, 1e-5f);
    EXPECT_NEAR(grassSteps[0], 2.25f, 1e-5f);
    // Both stop once at or below the floor (the last step of each may land a hair under it).
    EXPECT_LE(treeSteps[5], 1.5f);
    EXPECT_GT(treeSteps[5], 1.44f);
    EXPECT_EQ(treeSteps[5], treeSteps[4]);
    EXPECT_LE(grassSteps[5], 2.0f);
    EXPECT_GT(grassSteps[5], 1.89f);
    EXPECT_EQ(grassSteps[5], grassSteps[4]);
}

}  // namespace
