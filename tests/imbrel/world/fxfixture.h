#pragma once
// The overlay-layer draw tests' shared pieces, for the recording device and the OpenGL device alike:
// a texture pool handing out the test's textures by id (every id of kind 1), and a layer loaded from
// mesh sources over one block at the origin with every cell shown.
#include <gtest/gtest.h>

#include <vector>

#include "imbrel/world/fxbatch.h"
#include "tools/mkdata/mapwriter.h"

class FxTestTextures : public TerrainTextureUsers, public TerrainDrawTextures {
public:
    void addUser(int) override {}
    void removeUser(int) override {}
    void getTexture(int) override {}
    bool textureType(int, uint8_t& type) override {
        type = 1;
        return true;
    }
    Platform::GfxBaseTexture* drawTexture(int id) override {
        return id >= 0 && id < static_cast<int>(byId.size()) ? byId[id] : nullptr;
    }
    std::vector<Platform::GfxBaseTexture*> byId;
};

// The layer of block (10000, 10000) with these meshes and TEXTURES ids, linked and every cell shown.
template <int N>
void loadShownFxLayer(FxTerrain<N>& layer, const std::vector<MkData::FxMeshSource>& meshes,
                      const std::vector<int>& textureIds) {
    const std::vector<uint8_t> bytes = MkData::encodeFxLayer(N, meshes);
    ASSERT_TRUE(layer.load(bytes.data(), bytes.size(), 10000, 10000));
    for (int id : textureIds) layer.setTextureId(id);
    layer.buildCells(Vantrel::GBoundingBox(Vantrel::Vec3(0, 0, 0), Vantrel::Vec3(1024, 0, 1024)));
    layer.acquireTextures();
    FxTextureBuckets<N>::link();
    for (int c = 0; c < 256; ++c) layer.showCell(c / 16, c % 16);
}
