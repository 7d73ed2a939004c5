// The overlay layer reader over arbitrary bytes, as each of the seven layers; whatever a layer accepts
// is sorted into cells, shown, drawn and animated on a recording device and hidden through its
// texture buckets, and every index is checked against its mesh's vertices.
#include <cstdint>
#include <cstdlib>

#include "imbrel/world/fxbatch.h"
#include "platform/gfx/precordingdevice.h"

namespace {

class FuzzFxNeighbours : public StandaloneMassNeighbours {
public:
    uint32_t lastElapsedMs() override { return 30; }
    int groundOption() override { return 1; }
    bool cameraManipulatorSet() override { return true; }
    bool findNearest(float z, float& range, float& speed) override {
        range = z;
        speed = 3.0f;
        return z > 0.0f;
    }
};

template <int N>
void fuzzOneFxLayer(const uint8_t* input, size_t size) {
    std::vector<FxMesh<N>> meshes;
    if (!parseFxLayerFile<N>(input, size, meshes, nullptr)) return;
    for (const FxMesh<N>& m : meshes) {
        if (m.vertices_.size() != m.vertexcount_ || m.indices_.size() != m.indexcount_) std::abort();
        if (m.rendertype_ < 0 || m.rendertype_ > 3) std::abort();
        for (uint16_t i : m.indices_) {
            if (i >= m.vertexcount_) std::abort();
        }
    }
    FxTextureBuckets<N>::init(8, nullptr);
    {
        FxTerrain<N> layer(nullptr);
        if (!layer.load(input, size, 10000, 10000)) std::abort();
        for (int id = -1; id < 9; ++id) layer.setTextureId(id);
        layer.buildCells(Vantrel::GBoundingBox(Vantrel::Vec3(0, 0, 0), Vantrel::Vec3(1024, 0, 1024)));
        layer.acquireTextures();
        FxTextureBuckets<N>::link();
        for (int c = 0; c < 256; ++c) layer.showCell(c / 16, c % 16);
        layer.markShadowCell(0, 0);
        static Platform::RecordingDevice device;
        static FxBatch<N> batch;
        FuzzFxNeighbours neighbours;
        TerrainDrawFrame frame;
        frame.device = &device;
        // 30 ms frames: the second draw animates.
        batch.draw(frame, neighbours);
        batch.draw(frame, neighbours);
        batch.drawShadowPass(frame);
        device.clearCalls();
        for (int c = 255; c >= 0; --c) layer.hideCell(c / 16, c % 16);
        layer.releaseTextures();
        FxTextureBuckets<N>::purge();
    }
    FxTextureBuckets<N>::free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    fuzzOneFxLayer<1>(input, size);
    fuzzOneFxLayer<2>(input, size);
    fuzzOneFxLayer<3>(input, size);
    fuzzOneFxLayer<4>(input, size);
    fuzzOneFxLayer<5>(input, size);
    fuzzOneFxLayer<6>(input, size);
    fuzzOneFxLayer<7>(input, size);
    return 0;
}
