// The batch that gathers effect layers of many instances: runs by texture and blend in the order each
// first came, indices moved past the vertices a run already holds, layers naming vertices they lack
// left out, overlong runs split, and one draw from memory per run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imbrel/effect/effectbatch.h"
#include "platform/gfx/precordingdevice.h"
#include "vantrel/render/vtexture.h"

namespace {

using EffectFiles::EffectVertex;

// `count` vertices at x = first, first + 1, ...
std::vector<EffectVertex> verticesFrom(float first, size_t count) {
    std::vector<EffectVertex> v(count);
    for (size_t i = 0; i < count; ++i) v[i].x = first + static_cast<float>(i);
    return v;
}

const std::vector<uint16_t> QUAD = {0, 1, 2, 2, 1, 3};

TEST(EffectLayerBatch, LayersGatherIntoRunsByTextureAndBlend) {
    Vantrel::GHTex a, b;
    struct Layer {
        Vantrel::GHTex* texture;
        int blend;
        float firstX;
        std::vector<uint16_t> indices;
    };
    struct Run {
        Vantrel::GHTex* texture;
        bool alphaBlend;
        std::vector<float> xs;  // each vertex's x, in order
        std::vector<uint32_t> indices;
    };
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        std::vector<Run> runs;
    } cases[] = {
        {"one texture and blend: one run, the second quad's indices after the first's vertices",
         {{&a, 0, 0, QUAD}, {&a, 0, 10, QUAD}},
         {{&a, false, {0, 1, 2, 3, 10, 11, 12, 13}, {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}}}},
        {"runs in the order each first came; every blend but 1 adds",
         {{&a, 0, 0, QUAD}, {&b, 1, 10, QUAD}, {&a, 2, 20, QUAD}, {&a, 1, 30, QUAD}},
         {{&a, false, {0, 1, 2, 3, 20, 21, 22, 23}, {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}},
          {&b, true, {10, 11, 12, 13}, {0, 1, 2, 2, 1, 3}},
          {&a, true, {30, 31, 32, 33}, {0, 1, 2, 2, 1, 3}}}},
        {"no texture is a texture of its own",
         {{nullptr, 0, 0, QUAD}, {&a, 0, 10, QUAD}, {nullptr, 0, 20, QUAD}},
         {{nullptr, false, {0, 1, 2, 3, 20, 21, 22, 23}, {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}},
          {&a, false, {10, 11, 12, 13}, {0, 1, 2, 2, 1, 3}}}},
        {"a layer naming a vertex it lacks is left out, also as a run's first",
         {{&b, 0, 0, {0, 1, 4}}, {&a, 0, 10, QUAD}, {&a, 0, 20, {0, 1, 2, 2, 1, 9}}, {&a, 0, 30, QUAD}},
         {{&a, false, {10, 11, 12, 13, 30, 31, 32, 33}, {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}}}},
        {"a broken last triangle is dropped, the whole ones kept",
         {{&a, 0, 0, {0, 1, 2, 3, 2}}},
         {{&a, false, {0, 1, 2, 3}, {0, 1, 2}}}},
        {"a layer without a triangle adds nothing", {{&a, 0, 0, {0, 1}}, {&a, 0, 10, {}}}, {}},
    };
    Platform::RecordingDevice device;
    EffectLayerBatch batch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One batch for every case: a frame's runs are emptied by its draw, and the next frame starts
        // from nothing.
        for (const Layer& l : c.layers) batch.add(l.texture, l.blend, verticesFrom(l.firstX, 4), l.indices);
        std::vector<Run> runs;
        for (size_t i = 0; i < batch.runCount(); ++i) {
            const EffectLayerBatch::Run& r = batch.run(i);
            std::vector<float> xs;
            for (const EffectVertex& v : r.vertices) xs.push_back(v.x);
            runs.push_back({r.texture, r.alphaBlend, xs, r.indices});
        }
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].texture, c.runs[i].texture) << i;
            EXPECT_EQ(runs[i].alphaBlend, c.runs[i].alphaBlend) << i;
            EXPECT_EQ(runs[i].xs, c.runs[i].xs) << i;
            EXPECT_EQ(runs[i].indices, c.runs[i].indices) << i;
        }
        device.clearCalls();
        batch.draw(&device);
        EXPECT_EQ(device.callsStartingWith("drawIndexedPrimitiveUP").size(), c.runs.size());
        EXPECT_EQ(batch.runCount(), 0u);
    }
}

TEST(EffectLayerBatch, EachRunIsOneDrawFromMemory) {
    Vantrel::GHTex a;
    EffectLayerBatch batch;
    for (int i = 0; i < 300; ++i) batch.add(&a, 1, verticesFrom(0, 4), QUAD);
    batch.add(&a, 0, verticesFrom(0, 3), {0, 1, 2});
    Platform::RecordingDevice device;
    batch.draw(&device);
    // Source and destination blend (19, 20): source alpha (5) over inverse source alpha (6) or one (2);
    // 32-bit indices (102) into vertices of 24 bytes.
    const std::vector<std::string> expected = {"setRenderState 19 5",
                                               "setRenderState 20 6",
                                               "setTexture 0 null",
                                               "setVertexShader 0x142",
                                               "drawIndexedPrimitiveUP 4 0 1200 600 102 24",
                                               "setRenderState 19 5",
                                               "setRenderState 20 2",
                                               "setTexture 0 null",
                                               "setVertexShader 0x142",
                                               "drawIndexedPrimitiveUP 4 0 3 1 102 24"};
    EXPECT_EQ(device.calls(), expected);
    device.clearCalls();
    batch.draw(&device);
    EXPECT_TRUE(device.calls().empty()) << "a drawn frame leaves nothing for the next";
}

TEST(EffectLayerBatch, ARunPastItsVertexBoundContinuesInAnother) {
    Vantrel::GHTex a;
    EffectLayerBatch batch;
    const size_t big = 65536;  // the most vertices a mesh may have
    const std::vector<EffectVertex> vertices = verticesFrom(0, big);
    const std::vector<uint16_t> last = {0, 1, 65535};
    for (int i = 0; i < 17; ++i) batch.add(&a, 0, vertices, last);
    ASSERT_EQ(batch.runCount(), 2u);
    EXPECT_EQ(batch.run(0).vertices.size(), 16 * big);
    EXPECT_EQ(batch.run(0).indices.back(), 16u * 65536u - 1u);
    EXPECT_EQ(batch.run(1).vertices.size(), big);
    EXPECT_EQ(batch.run(1).indices, (std::vector<uint32_t>{0, 1, 65535}));
    // A layer after the split joins the newer run.
    batch.add(&a, 0, verticesFrom(0, 4), QUAD);
    EXPECT_EQ(batch.runCount(), 2u);
    EXPECT_EQ(batch.run(1).vertices.size(), big + 4);
    EXPECT_EQ(batch.run(1).indices.back(), 65536u + 3u);
}

}  // namespace
