#pragma once
// Floating damage numbers and the miss picture: one camera-facing quad per digit over its owner,
// rising, resizing and fading for about a second. Every sprite is uploaded on its own into one small
// dynamic buffer and drawn with mesh 0's quad indices, in world space.
#include <cstdint>
#include <list>

#include "imbrel/effect/effectfiles.h"
#include "vantrel/scene/vmath.h"

namespace Platform {
class GfxDevice;
class GfxVertexBuffer;
class GfxTexture;
}  // namespace Platform

struct DamageNumberSprite {
    int32_t ownerId = 0;
    uint8_t ownerType = 0;
    int32_t kind = 0;
    uint8_t colourClass = 2;
    float xOffset = 0;
    float rise = 7;
    float side = 0;
    uint8_t alpha = 255;
    bool alive = true;
    bool shown = false;
    uint32_t startTime = 0;
    int32_t keyframe = 0;
    // Right-bottom, left-bottom, right-top, left-top.
    EffectFiles::EffectVertex vertices[4];
};

class DamageNumberManager {
public:
    enum Kind { HIT = 0, CRITICAL = 1, MISS = 2, OTHER_HIT = 3, OTHER_CRITICAL = 4, STATE_CHANGE = 5 };
    static constexpr int GLYPH_CELLS = 12;
    static constexpr int32_t CRITICAL_SOUND_ID = 800000005;
    static constexpr int CRITICAL_SOUND_CLASS = 4;
    inline static const char* const DIGIT_TEXTURE = "data/effect/tex/att-font.dds";
    inline static const char* const CRITICAL_TEXTURE = "data/effect/tex/cri-font.dds";
    inline static const char* const MISS_TEXTURE = "data/effect/tex/miss.tga";

    static DamageNumberManager& instance();

    // The glyph cells, the three textures and the vertex buffer (on the device of the effect scene).
    void init();
    // Sprites, buffer and textures, while the device exists.
    void release();

    // One sprite per decimal digit of the value; the sign shows nothing and takes no room.
    void spawnNumber(int32_t value, int32_t ownerId, uint8_t ownerType, uint32_t delayMs, int kind);
    void spawnText(int32_t ownerId, uint8_t ownerType, uint32_t delayMs);
    void update(uint32_t now);
    void draw(Platform::GfxDevice* device);
    void clear();

    const std::list<DamageNumberSprite>& numbers() const { return numbers_; }
    const std::list<DamageNumberSprite>& texts() const { return texts_; }
    // The (u, v) of corner k of glyph cell i.
    float glyphU(int cell, int corner) const { return glyphUV_[cell][corner][0]; }
    float glyphV(int cell, int corner) const { return glyphUV_[cell][corner][1]; }
    Platform::GfxVertexBuffer* vertexBuffer() const { return vertexBuffer_; }
    Platform::GfxTexture* digitTexture() const { return digits_; }
    Platform::GfxTexture* missTexture() const { return miss_; }

private:
    DamageNumberManager() = default;
    // False when the sprite has died.
    bool updateSprite(DamageNumberSprite& s, uint32_t now);
    void drawList(Platform::GfxDevice* device, const std::list<DamageNumberSprite>& sprites,
                  Platform::GfxTexture* texture);

    std::list<DamageNumberSprite> numbers_;
    std::list<DamageNumberSprite> texts_;
    float glyphUV_[GLYPH_CELLS][4][2] = {};
    Platform::GfxTexture* digits_ = nullptr;
    Platform::GfxTexture* critical_ = nullptr;
    Platform::GfxTexture* miss_ = nullptr;
    Platform::GfxVertexBuffer* vertexBuffer_ = nullptr;
};
