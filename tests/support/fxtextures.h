#pragma once
// A texture pool for overlay-layer draws outside the game: the caller's textures handed out by id,
// every id of kind 1, users not counted. Free of gtest, so the benchmarks include it as well as the
// tests.
#include <cstdint>
#include <vector>

#include "imbrel/world/terraindraw.h"
#include "imbrel/world/tileterrain.h"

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
