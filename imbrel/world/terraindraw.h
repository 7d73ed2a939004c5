#pragma once
// What the terrain layers' batch draws need of the frame: the device, where each texture id's
// texture comes from, the camera eye and the view distance. The frame passes fill one per pass, so
// the batches read no device singleton and the tests draw on a recording device.
#include <cstdint>

#include "platform/gfx/pgfxdevice.h"
#include "vantrel/scene/vmath.h"

// The texture of a terrain texture id, or null (the default texture is bound then).
class TerrainDrawTextures {
public:
    virtual ~TerrainDrawTextures() = default;
    virtual Platform::GfxBaseTexture* drawTexture(int id) = 0;
};

struct TerrainDrawFrame {
    Platform::GfxDevice* device = nullptr;
    // Bound on stage 0 for an id without a texture (the device's small default texture).
    Platform::GfxBaseTexture* defaultTexture = nullptr;
    TerrainDrawTextures* textures = nullptr;
    Vantrel::Vec3 eye;
    float viewDistance = 0.0f;
};

// Vertex formats of the two batches: position, normal, diffuse, two coordinate pairs (44 bytes);
// position, normal, one coordinate pair (32 bytes).
inline constexpr uint32_t TILE_VERTEX_FORMAT = 0x252;
inline constexpr uint32_t MASS_VERTEX_FORMAT = 0x112;
// From this view distance on, far cells and far plain objects move to the scene pass.
inline constexpr float FAR_PASS_DISTANCE = 1000.0f;
