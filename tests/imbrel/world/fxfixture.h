#pragma once
// The overlay-layer draw tests' shared pieces, for the recording device and the OpenGL device alike:
// the texture pool of tests/support/fxtextures.h, and a layer loaded from mesh sources over one block
// at the origin with every cell shown.
#include <gtest/gtest.h>

#include <vector>

#include "../../support/fxtextures.h"
#include "imbrel/world/fxbatch.h"
#include "tools/mkdata/mapwriter.h"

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
