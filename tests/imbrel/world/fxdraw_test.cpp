// Overlay draws of Fx1 to Fx5 on the recording device (state and draw sequence per bucket, how meshes
// are gathered into calls) and the mesh animation (scroll, swing, fade and their cadence).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fxfixture.h"
#include "imbrel/world/fxbatch.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/mkdata/mapwriter.h"

using MkData::encodeFxLayer;
using MkData::FxMeshSource;
using MkData::fxQuad;

namespace {

// Supplies what the overlay draw asks from its surroundings: frame time, camera, ground option and
// the nearest wind front. With the defaults no time passes and layer 6 is allowed to draw; tests
// change the fields between frames.
class FxFakeNeighbours : public StandaloneMassNeighbours {
public:
    uint32_t lastElapsedMs() override { return elapsed; }
    bool cameraManipulatorSet() override { return manipulator; }
    int groundOption() override { return ground; }
    bool findNearest(float z, float& range, float& speed) override {
        // The position is recorded even when there is no front, and then range and speed stay as
        // the caller set them.
        askedZ.push_back(z);
        if (!front) return false;
        range = 1.0f;
        speed = frontSpeed;
        return true;
    }
    uint32_t elapsed = 0;
    bool manipulator = true;
    int ground = 1;
    bool front = false;
    float frontSpeed = 0.0f;
    std::vector<float> askedZ;
};

// n vertices in a short row near (x, z) with one triangle.
FxMeshSource fxRow(int index, int n, float x, float z, int rendertype = 0) {
    FxMeshSource m;
    m.texture = index;
    m.rendertype = rendertype;
    for (int i = 0; i < n; ++i) {
        MkData::FxVertexSource v;
        // The spacing is so small that even 1024 vertices span about one unit and the mesh stays
        // in a single cell.
        v.position[0] = x + 0.001f * static_cast<float>(i);
        v.position[2] = z;
        m.vertices.push_back(v);
    }
    // The triangle needs n to be at least 3, as the reader refuses an index that is not below the
    // vertex count.
    m.indices = {0, 1, 2};
    return m;
}

template <int N>
class FxDrawFixture {
public:
    FxDrawFixture() {
        // The table takes ids 0 to 7 but only 0 to 5 get a texture, so a test can use id 7 for a
        // bucket whose texture is missing.
        FxTextureBuckets<N>::init(8, &pool);
        for (int id = 0; id < 6; ++id) {
            Platform::GfxTexture* t = nullptr;
            device.createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, 1, &t);
            pool.byId.push_back(t);
        }
        device.createTexture(4, 4, 1, 0, Platform::FMT_A8R8G8B8, 1, &defaultTexture);
        frame.device = &device;
        frame.textures = &pool;
        frame.defaultTexture = defaultTexture;
    }
    ~FxDrawFixture() {
        FxTextureBuckets<N>::free();
        // The device is a member and is destroyed after this body, so the textures can still be
        // released here.
        for (Platform::GfxBaseTexture* t : pool.byId) t->release();
        defaultTexture->release();
    }
    // A block at the origin with these meshes and TEXTURES ids, every cell shown.
    FxTerrain<N>& load(const std::vector<FxMeshSource>& meshes, const std::vector<int>& ids) {
        // Showing the cells puts the meshes into their buckets. The calls recorded up to then are
        // cleared, so a test sees only what its own draw does.
        loadShownFxLayer(layer, meshes, ids);
        device.clearCalls();
        return layer;
    }
    std::vector<std::string> drawnVertexCounts() {
        std::vector<std::string> out;
        for (const std::string& c : device.callsStartingWith("drawIndexedPrimitiveUP")) {
            std::vector<std::string> words;
            size_t at = 0;
            // Splits the call at the spaces; word 3 is the vertex count, as in
            // "drawIndexedPrimitiveUP 4 0 3 1 101 44". The last word has no space after it and is
            // left out, which does not matter here.
            for (size_t next; (next = c.find(' ', at)) != std::string::npos; at = next + 1)
                words.push_back(c.substr(at, next - at));
            out.push_back(words.size() > 3 ? words[3] : c);
        }
        // Clears the record, so each call of this helper reports only the draws since the one
        // before.
        device.clearCalls();
        return out;
    }
    std::string tex(int id) { return device.nameOf(id < 0 ? defaultTexture : pool.byId[id]); }

    Platform::RecordingDevice device;
    Platform::GfxTexture* defaultTexture = nullptr;
    FxTestTextures pool;
    TerrainDrawFrame frame;
    FxFakeNeighbours neighbours;
    FxTerrain<N> layer{nullptr};
    FxBatch<N> batch;
};

TEST(FxDraw, EachBucketSetsItsStatesAroundItsFourListsInOrder) {
    FxDrawFixture<2> f;
    // Bucket of id 1: one mesh in list 0 and one in list 2. Bucket of id 3: one mesh in list 1 only.
    // Id 7 has no texture in the pool: the default texture is bound on both stages.
    f.load({fxRow(1, 3, 10, 10, 0), fxRow(1, 4, 10, 10, 2), fxRow(2, 5, 10, 10, 1), fxRow(3, 6, 10, 10, 3)},
           {1, 3, 7});
    f.batch.draw(f.frame, f.neighbours);
    auto bind = [&](const std::string& t) {
        return std::vector<std::string>{"setTexture 0 " + t, "setTexture 1 " + t};
    };
    // For layer 2 one triangle is drawn from v vertices, and the last number is the vertex size of
    // 44 bytes.
    auto drawCall = [](int v) { return "drawIndexedPrimitiveUP 4 0 " + std::to_string(v) + " 1 101 44"; };
    std::vector<std::string> expected = {"setVertexShader 0x252"};
    auto add = [&](const std::vector<std::string>& calls) {
        expected.insert(expected.end(), calls.begin(), calls.end());
    };
    // The lists are drawn in the order 0, 2, 3, 1, not by number. These states come between list 0
    // and list 2, and stepD between list 3 and list 1. They are set even when a list is empty,
    // while textures are bound only for a list with meshes.
    const std::vector<std::string> stepB = {"setRenderState 137 0", "setTextureStageState 0 1 2",
                                            "setTextureStageState 0 4 2"};
    // The next bucket sets only render state 20 before its own list 0, so that list is drawn with
    // the values left here.
    const std::vector<std::string> stepD = {"setRenderState 137 1", "setTextureStageState 0 3 0",
                                            "setTextureStageState 0 1 4", "setTextureStageState 0 6 0",
                                            "setTextureStageState 0 4 4"};
    // id 1
    add({"setRenderState 20 6"});
    add(bind(f.tex(1)));
    add({drawCall(3)});
    add(stepB);
    add(bind(f.tex(1)));
    add({drawCall(4)});
    add({"setRenderState 20 2"});
    add(stepD);
    // id 3
    add({"setRenderState 20 6"});
    add(stepB);
    add({"setRenderState 20 2"});
    add(stepD);
    add(bind(f.tex(3)));
    add({drawCall(5)});
    // id 7
    add({"setRenderState 20 6"});
    add(stepB);
    add({"setRenderState 20 2"});
    add(bind(f.tex(-1)));
    add({drawCall(6)});
    add(stepD);
    EXPECT_EQ(f.device.calls(), expected);
}

TEST(FxDraw, MeshesGatherIntoOneCallUntilTheArraysWouldBeFull) {
    struct Case {
        std::vector<int> sizes;
        std::vector<std::string> calls;
    };
    // A call must stay below 1024 vertices: 511 + 511 = 1022 fits, 512 + 512 = 1024 does not. A
    // mesh of 1023 still goes out alone, while one of 1024 can never fit and is left out, so {10,
    // 1024} gives a single call.
    const Case cases[] = {
        {{511, 511}, {"1022"}}, {{512, 512}, {"512", "512"}}, {{600, 600, 600}, {"600", "600", "600"}},
        {{10, 1024}, {"10"}},   {{1023}, {"1023"}},
    };
    for (const Case& c : cases) {
        FxDrawFixture<1> f;
        std::vector<FxMeshSource> meshes;
        for (int n : c.sizes) meshes.push_back(fxRow(1, n, 10, 10));
        f.load(meshes, {2});
        f.batch.draw(f.frame, f.neighbours);
        EXPECT_EQ(f.drawnVertexCounts(), c.calls) << ::testing::PrintToString(c.sizes);
    }
}

TEST(FxDraw, IndexArrayIsStrictToo) {
    FxDrawFixture<1> f;
    // 1020 + 2052 = 3072 indices: not below 3072, so two calls.
    FxMeshSource a = fxRow(1, 3, 10, 10), b = fxRow(1, 3, 10, 10);
    // Three vertices per mesh keep the vertex limit far away, so only the index count can split
    // the call.
    a.indices.assign(1020, 0);
    b.indices.assign(2052, 1);
    f.load({a, b}, {2});
    f.batch.draw(f.frame, f.neighbours);
    EXPECT_EQ(f.drawnVertexCounts(), (std::vector<std::string>{"3", "3"}));
}

TEST(FxAnimation, TwentyMillisecondFramesAnimateEveryThirdFrame) {
    FxDrawFixture<1> f;
    FxMeshSource m = fxQuad(1, 10, 0, 10, 4, 4);
    m.scrollspeed = 1000;
    FxTerrain<1>& layer = f.load({m}, {2});
    f.neighbours.elapsed = 20;
    std::vector<float> scrolls;
    // The frames gather 20, 40 and then 60 ms. The third passes the threshold, animates with the
    // full 60 ms and starts again from 0, and so does the sixth.
    for (int frame = 0; frame < 6; ++frame) {
        f.batch.draw(f.frame, f.neighbours);
        scrolls.push_back(layer.mesh(0).scroll_);
    }
    // Speed 1000 over 60 ms scrolls by about 0.06.
    const float step = 1000.0f * 60.0f * 1.0000001e-6f;
    EXPECT_FLOAT_EQ(scrolls[0], 0.0f);
    EXPECT_FLOAT_EQ(scrolls[1], 0.0f);
    EXPECT_FLOAT_EQ(scrolls[2], step);
    EXPECT_FLOAT_EQ(scrolls[4], step);
    EXPECT_FLOAT_EQ(scrolls[5], 2 * step);
    EXPECT_EQ(f.batch.scrollTime(), 0u);
    // The scroll is added to the loaded u of 1.0, not to the u drawn last, so two steps give about
    // 1.12.
    EXPECT_FLOAT_EQ(layer.mesh(0).drawvertices_[1].uv[0], 1.0f + 2 * step);
    f.neighbours.elapsed = 100;
    f.batch.draw(f.frame, f.neighbours);
    // A frame longer than the threshold animates at once and with its whole length, here about 0.1
    // more.
    EXPECT_FLOAT_EQ(layer.mesh(0).scroll_, 2 * step + 1000.0f * 100.0f * 1.0000001e-6f);
}

TEST(FxAnimation, ScrollWrapsOnceAboveTheTextureWidthAndNeverBelowZero) {
    struct Case {
        float start;
        int speed;
        float t;
        float expected;
    };
    // 1023.9 + 0.5 goes over 1024 and becomes 0.4. 1000 + 1100 = 2100 is still too large after one
    // width is taken off (1076) and is expected at 0, not at 52. A negative scroll stays negative.
    const Case cases[] = {{1023.9f, 500, 0.001f, 0.4f},
                          {1000.0f, 1100, 1.0f, 0.0f},
                          {0.0f, -1000, 0.001f, -1.0f},
                          {5.0f, 0, 1.0f, 5.0f}};
    for (const Case& c : cases) {
        Fx1Mesh m;
        std::vector<uint8_t> bytes = encodeFxLayer(1, {fxQuad(1, 0, 0, 0, 1, 1)});
        std::vector<Fx1Mesh> read;
        ASSERT_TRUE(parseFxLayerFile<1>(bytes.data(), bytes.size(), read, nullptr));
        m = read[0];
        m.scroll_ = c.start;
        m.scrollspeed_ = c.speed;
        FxVertex36 out[4];
        m.animate(out, c.t);
        EXPECT_NEAR(m.scroll_, c.expected, 1e-3) << c.start << " " << c.speed;
        // Speed 0 leaves the drawn copy as loaded.
        EXPECT_NEAR(out[1].uv[0], c.speed == 0 ? 1.0f : 1.0f + c.expected, 1e-3);
    }
    // The two-set layers scroll the first set's u and the second set's v.
    std::vector<uint8_t> bytes = encodeFxLayer(2, {fxQuad(1, 0, 0, 0, 1, 1)});
    std::vector<Fx2Mesh> two;
    ASSERT_TRUE(parseFxLayerFile<2>(bytes.data(), bytes.size(), two, nullptr));
    // 1000 x 0.0005 = 0.5, added to u of the first set and v of the second; the other two
    // coordinates must stay at 1.
    two[0].scrollspeed_ = 1000;
    FxVertex44 out[4];
    two[0].animate(out, 0.0005f);
    EXPECT_FLOAT_EQ(out[2].uv[0], 1.5f);
    EXPECT_FLOAT_EQ(out[2].uv[1], 1.0f);
    EXPECT_FLOAT_EQ(out[2].uv2[0], 1.0f);
    EXPECT_FLOAT_EQ(out[2].uv2[1], 1.5f);
}

TEST(FxAnimation, ThirdLayerSwingsBackAndForthOrRestartsByType) {
    for (int type : {0, 1}) {
        FxMeshSource q = fxQuad(1, 0, 0, 0, 1, 1);
        q.swinglimit = 5;
        q.swingspeed = 10;
        q.swingtype = type;
        q.swingdirection[1] = 2.0f;
        std::vector<uint8_t> bytes = encodeFxLayer(3, {q});
        std::vector<Fx3Mesh> read;
        ASSERT_TRUE(parseFxLayerFile<3>(bytes.data(), bytes.size(), read, nullptr));
        Fx3Mesh& m = read[0];
        EXPECT_FLOAT_EQ(m.swingmin_, -5.0f);
        EXPECT_FLOAT_EQ(m.swingmax_, 5.0f);
        FxVertex36 out[4];
        std::vector<float> path;
        // Each step moves 10 x 100 x 0.001 = 1 unit.
        for (int step = 0; step < 18; ++step) {
            m.animate(out, 0.001f);
            // Rounded to thousandths so that the float sums can be compared exactly with whole
            // numbers.
            path.push_back(std::round(m.swing_ * 1000.0f) / 1000.0f);
        }
        // The step that would reach 6 is over the limit. Type 0 holds at 5 and turns, so 5 appears
        // twice; type 1 jumps back to 0 and keeps its direction.
        std::vector<float> expected =
            type == 0 ? std::vector<float>{1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -5, -4}
                      : std::vector<float>{1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0};
        EXPECT_EQ(path, expected) << "type " << type;
        // The offset is the direction times the swing, added to the loaded position. The box keeps
        // its loaded extent and does not follow the movement.
        EXPECT_NEAR(out[0].position[1], 2.0f * m.swing_, 1e-4);
        EXPECT_FLOAT_EQ(m.bound_.min.y, 0.0f);
    }
}

TEST(FxAnimation, FifthLayerTurnsAtATenthOfItsLimitAndRestoresAlpha) {
    FxMeshSource q = fxQuad(1, 0, 0, 0, 1, 1);
    q.swinglimit = 5;
    q.swingspeed = 1;
    q.fadespeed = 1;
    q.swingdirection[0] = 1.0f;
    for (auto& v : q.vertices) v.diffuse = 0xc8102030u;
    std::vector<uint8_t> bytes = encodeFxLayer(5, {q});
    std::vector<Fx5Mesh> read;
    ASSERT_TRUE(parseFxLayerFile<5>(bytes.data(), bytes.size(), read, nullptr));
    Fx5Mesh& m = read[0];
    EXPECT_FLOAT_EQ(m.swingmin_, -0.5f);
    EXPECT_FLOAT_EQ(m.swingmax_, 0.5f);
    FxVertex36 out[4];
    // Each step: swing 0.1, fade 10 alpha steps.
    for (int step = 1; step <= 4; ++step) {
        m.animate(out, 0.001f);
        EXPECT_EQ(out[3].diffuse, (static_cast<uint32_t>(200 - 10 * step) << 24) | 0x102030u) << step;
    }
    // Adding 0.1 in floats may reach the limit of 0.5 a step sooner or later, so the loop waits
    // for the step to change sign and gives up after three tries.
    int steps = 0;
    while (m.swingstep_ > 0.0f && steps++ < 3) m.animate(out, 0.001f);
    EXPECT_FLOAT_EQ(m.swing_, 0.5f);
    // Turning brings back the loaded alpha, so each sweep fades from the same start. The turn at
    // the lower end below does so too.
    EXPECT_EQ(out[3].diffuse, 0xc8102030u);
    EXPECT_FLOAT_EQ(out[3].position[0], 0.5f);
    steps = 0;
    while (m.swingstep_ < 0.0f && steps++ < 20) m.animate(out, 0.001f);
    EXPECT_FLOAT_EQ(m.swing_, -0.5f);
    EXPECT_EQ(out[3].diffuse, 0xc8102030u);
    // Fading past zero stops at alpha 0.
    m.fadespeed_ = 100;
    // Speed 1 takes 10 alpha steps, so 100 takes 1000, far more than the 200 there are. The result
    // must stop at 0 instead of wrapping round in the top byte.
    m.animate(out, 0.001f);
    EXPECT_EQ(out[3].diffuse >> 24, 0u);
}

template <int N>
FxMesh<N> fxReadOne(const FxMeshSource& source) {
    std::vector<uint8_t> bytes = encodeFxLayer(N, {source});
    std::vector<FxMesh<N>> read;
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. The
    // default mesh below keeps an empty result from being indexed.
    EXPECT_TRUE(parseFxLayerFile<N>(bytes.data(), bytes.size(), read, nullptr));
    return read.empty() ? FxMesh<N>() : read[0];
}

FxMeshSource fxBox(float sx, float sy, float sz) {
    FxMeshSource m = fxQuad(1, 0, 0, 0, sx, sz);
    // Raising the one vertex at the far corner is enough to give the bounding box the height sy.
    m.vertices[2].position[1] = sy;
    return m;
}

TEST(FxDistance, ViewRangeFollowsTheMeshSizeAndSwingTurnsAtATenthOfTheLimit) {
    // The expected ranges are squares, ready to compare with a squared distance: 250000 is 500
    // units, 2250000 is 1500, 90000 is 300 and 3240000 is 1800.
    struct Case {
        float sx, sy, sz;
        int range;
    };
    // 10 x 2 x 10: d = 8; 1 x 40 x 1: measured by its height; 3 x 2 x 3: below 8; 200 x 2 x 200: 64 and
    // above.
    const Case cases[] = {{10, 2, 10, 250000}, {1, 40, 1, 2250000}, {3, 2, 3, 90000}, {200, 2, 200, 3240000}};
    for (const Case& c : cases) {
        Fx6Mesh m = fxReadOne<6>(fxBox(c.sx, c.sy, c.sz));
        EXPECT_EQ(m.viewrange_, c.range) << c.sx << " x " << c.sy;
    }
    FxMeshSource q = fxQuad(1, 0, 0, 0, 1, 1);
    q.swinglimit = 10;
    q.swingspeed = 1;
    q.swingdirection[1] = 1.0f;
    for (int type : {0, 1}) {
        q.swingtype = type;
        Fx6Mesh m = fxReadOne<6>(q);
        EXPECT_FLOAT_EQ(m.swingmin_, -1.0f);
        EXPECT_FLOAT_EQ(m.swingmax_, 1.0f);
        FxVertex32 out[4];
        // Type 0 is done when the swing reaches 1. Type 1 is done when it is back at 0, and the
        // test on steps keeps the 0 it starts from from ending the loop at once.
        int steps = 0;
        // 0.1 a step: the turning point is reached within eleven steps.
        while (steps++ < 11 && m.swing_ < 1.0f && !(type == 1 && steps > 1 && m.swing_ == 0.0f))
            m.animate(out, 0.001f);
        if (type == 0) {
            EXPECT_FLOAT_EQ(m.swing_, 1.0f);
            // The sign has turned at the limit, while type 1 below keeps a step of +100 and only
            // restarts the swing.
            EXPECT_FLOAT_EQ(m.swingstep_, -100.0f);
            EXPECT_FLOAT_EQ(out[0].position[1], 1.0f);
        } else {
            EXPECT_FLOAT_EQ(m.swing_, 0.0f);
            EXPECT_FLOAT_EQ(m.swingstep_, 100.0f);
            EXPECT_GE(steps, 10);
        }
    }
}

TEST(FxDistance, WithoutTheCameraManipulatorNothingIsDrawnAndTimeDoesNotGather) {
    FxDrawFixture<6> f;
    FxMeshSource q = fxQuad(1, 10, 0, 10, 4, 4);
    q.swinglimit = 10;
    q.swingspeed = 5;
    q.swingdirection[1] = 1.0f;
    FxTerrain<6>& layer = f.load({q}, {1});
    f.neighbours.manipulator = false;
    f.neighbours.elapsed = 100;
    f.batch.draw(f.frame, f.neighbours);
    EXPECT_EQ(f.device.calls(), (std::vector<std::string>{"setVertexShader 0x112"}));
    EXPECT_EQ(f.batch.scrollTime(), 0u);
    // scrollTime alone would not prove it, because a frame that gathers 100 ms and animates also
    // ends with 0. The unmoved swing does.
    EXPECT_FLOAT_EQ(layer.mesh(0).swing_, 0.0f);
    f.neighbours.manipulator = true;
    f.device.clearCalls();
    f.batch.draw(f.frame, f.neighbours);
    EXPECT_EQ(f.drawnVertexCounts(), (std::vector<std::string>{"4"}));
    EXPECT_GT(layer.mesh(0).swing_, 0.0f);
}

// Per frame: whether the mesh was drawn, with the eye moved before the frame as given.
std::vector<int> fxDrawnPerFrame(uint32_t frameMs, const std::vector<float>& eyeX) {
    FxDrawFixture<6> f;
    // The flat quad's box is 10 x 2 x 10, as its y axis grows by 2, which gives the range of 500.
    f.load({fxQuad(1, 0, 0, 0, 10, 10)}, {1});  // range 500 around (5, 5)
    f.neighbours.elapsed = frameMs;
    std::vector<int> drawn;
    for (float x : eyeX) {
        f.frame.eye = Vantrel::Vec3(x, 0.0f, 5.0f);
        f.batch.draw(f.frame, f.neighbours);
        // There is one mesh, so the number of draw calls is 0 or 1. Reading it also clears the
        // record for the next frame.
        drawn.push_back(static_cast<int>(f.drawnVertexCounts().size()));
    }
    return drawn;
}

// A mesh starts out as near, so it can be drawn once before its flag is first refreshed. With 16
// ms frames the gathered time is 48 after the third, still under the threshold, and 64 in the
// fourth, which animates.
TEST(FxDistance, MeshesHideBeyondTheirRangeAndEveryFrameAnimatingStillCulls) {
    // 16 ms frames: frames 1 to 3 refresh (far), frame 4 animates with the old flag although the eye
    // came near, frame 5 refreshes.
    EXPECT_EQ(fxDrawnPerFrame(16, {605, 605, 605, 5, 5, 5}), (std::vector<int>{0, 0, 0, 0, 1, 1}));
    // 50 ms frames animate every frame; from the second on the flags follow the eye.
    EXPECT_EQ(fxDrawnPerFrame(50, {605, 605, 5, 605, 5}), (std::vector<int>{1, 0, 1, 0, 1}));
    // Only the horizontal distance counts: 499 units away in x is near.
    EXPECT_EQ(fxDrawnPerFrame(16, {504, 506}), (std::vector<int>{1, 0}));
}

TEST(FxDistance, MarkedMeshesMoveToTheShadowPassForOneFrame) {
    FxDrawFixture<6> f;
    FxTerrain<6>& layer = f.load({fxQuad(1, 0, 0, 0, 10, 10), fxQuad(2, 100, 0, 0, 10, 10)}, {3, 4});
    // Only mesh 0 lies in cell (0, 0); mesh 1 starts at x = 100 in the next column. The mark takes
    // mesh 0 out of the normal draw and puts it on the shadow list.
    layer.markShadowCell(0, 0);
    layer.markShadowCell(5, 5);  // an empty cell
    f.batch.draw(f.frame, f.neighbours);
    EXPECT_EQ(f.drawnVertexCounts(), (std::vector<std::string>{"4"}));
    ASSERT_EQ(f.batch.shadowList().size(), 1u);
    EXPECT_EQ(f.batch.shadowList()[0], &layer.node(0));
    // Must come after draw, which fills the shadow list. The pass sets the vertex shader and
    // texture itself and does not rely on what draw left.
    f.batch.drawShadowPass(f.frame);
    EXPECT_EQ(f.device.calls(), (std::vector<std::string>{"setVertexShader 0x112", "setTexture 0 " + f.tex(3),
                                                          "drawIndexedPrimitiveUP 4 0 4 2 101 32"}));
    f.device.clearCalls();
    // The mark holds for one draw: this one empties the list and draws both meshes normally again.
    f.batch.draw(f.frame, f.neighbours);
    EXPECT_TRUE(f.batch.shadowList().empty());
    EXPECT_EQ(f.drawnVertexCounts(), (std::vector<std::string>{"4", "4"}));
}

TEST(FxDistance, RayQueryTestsAMeshOnceUntilTheMarksAreCleared) {
    Fx6Terrain layer(nullptr);
    // The quad covers x 50 to 80 and z 10 to 20, so it crosses the cell border at x = 64. The line
    // at x = 70 meets it, the one at x = 200 does not.
    std::vector<uint8_t> bytes = encodeFxLayer(6, {fxQuad(1, 50, 0, 10, 30, 10)});  // cells (0, 0) and (1, 0)
    ASSERT_TRUE(layer.load(bytes.data(), bytes.size(), 10000, 10000));
    layer.setTextureId(1);
    layer.buildCells(Vantrel::GBoundingBox(Vantrel::Vec3(0, 0, 0), Vantrel::Vec3(1024, 0, 1024)));
    Vantrel::Ray miss(Vantrel::Vec3(200, 50, 15), Vantrel::Vec3(200, -50, 15));
    Vantrel::Ray hit(Vantrel::Vec3(70, 50, 15), Vantrel::Vec3(70, -50, 15));
    EXPECT_FALSE(layer.rayHitsCell(0, 0, miss));
    // Same query: the mesh was tested in cell (0, 0) and is not tested again.
    EXPECT_FALSE(layer.rayHitsCell(1, 0, hit));
    // The marks are shared by the layer class, and a new query has to clear them first or meshes
    // tested earlier are skipped.
    Fx6Terrain::clearRayMarks();
    EXPECT_TRUE(layer.rayHitsCell(1, 0, hit));
    EXPECT_FALSE(layer.mesh(0).raytested_);
}

TEST(FxWind, SeventhLayerTurnsByTheSharedCounterAndFollowsTheWind) {
    // The counter is shared by the meshes of layer 7 and outlives a test, so it is set back for
    // the trace below to start at 1.
    fx7ResetSwingCounter();
    FxMeshSource q = fxQuad(1, 0, 0, 0, 400, 400);  // diagonal over 400: size factor capped at 2
    q.swingdirection[2] = 1.0f;
    Fx7Mesh m = fxReadOne<7>(q);
    EXPECT_FLOAT_EQ(m.sizefactor_, 2.0f);
    FxFakeNeighbours wind;
    FxVertex32 out[4];
    struct Step {
        float swing, low, high, step;
    };
    // c = 1, 2, 3: swing moves by c x 100 x 0.001 x 2 x 0.8 and each turn moves the turning point to c x 0.1.
    const Step steps[] = {
        {0.16f, 0.0f, 0.1f, -100.0f}, {-0.16f, -0.2f, 0.1f, 100.0f}, {0.32f, -0.2f, 0.3f, -100.0f}};
    for (const Step& s : steps) {
        m.animate(out, 0.001f, &wind);
        EXPECT_NEAR(m.swing_, s.swing, 1e-5);
        EXPECT_NEAR(m.swingmin_, s.low, 1e-5);
        EXPECT_NEAR(m.swingmax_, s.high, 1e-5);
        EXPECT_FLOAT_EQ(m.swingstep_, s.step);
        EXPECT_NEAR(out[2].position[2], 400.0f + 2.0f * m.swing_, 1e-3);
    }
    // Three steps were made above, so these four bring the count to seven.
    for (int k = 0; k < 4; ++k) m.animate(out, 0.001f, &wind);
    EXPECT_EQ(fx7SwingCounter(), 0);  // the seventh step used 7 and set it back
    // The fourth vertex's z asks the wind; a faster front raises the strength, none lets it decay above 2.
    EXPECT_FLOAT_EQ(wind.askedZ.back(), 400.0f);
    wind.front = true;
    wind.frontSpeed = 5.0f;
    m.animate(out, 0.001f, &wind);
    EXPECT_FLOAT_EQ(m.windstrength_, 5.0f);
    wind.front = false;
    m.animate(out, 0.001f, &wind);
    // Without a front the strength loses a hundredth per step: 5.0 becomes 4.95.
    EXPECT_FLOAT_EQ(m.windstrength_, 4.95f);
}

TEST(FxWind, MeshesWithFewerThanFourVerticesAskAtTheirLastVertex) {
    FxMeshSource three = fxQuad(1, 0, 0, 0, 8, 8), none;
    three.vertices.pop_back();
    // The old indices name vertex 3, which is gone, and the reader would refuse them.
    three.indices = {0, 1, 2};
    FxFakeNeighbours wind;
    wind.front = true;
    wind.frontSpeed = 3.0f;
    Fx7Mesh small = fxReadOne<7>(three);
    FxVertex32 out[3];
    small.animate(out, 0.001f, &wind);
    EXPECT_EQ(wind.askedZ, (std::vector<float>{8.0f}));
    Fx7Mesh empty = fxReadOne<7>(none);
    // No vertices means nothing is written, so a null target is fine here. The wind is not asked
    // either, as there is no vertex to take a z from, and the strength keeps its starting value of
    // 1.
    empty.animate(nullptr, 0.001f, &wind);
    EXPECT_EQ(wind.askedZ.size(), 1u);
    EXPECT_FLOAT_EQ(empty.windstrength_, 1.0f);
}

}  // namespace
