/*
 * Turns a damage value into one sprite per digit, animates the sprites and draws them as textured
 * quads. init has to run before spawnNumber, which copies the glyph coordinates into each sprite.
 * update then moves every sprite, writes its world-space vertices and erases the dead ones, and
 * draw uploads what update left. A sprite stays undrawn until an update at or after its start time
 * marks it shown, so update must come before draw.
 */
#include "imbrel/effect/damagenumbers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "imbrel/character/texturecaches.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/xeffect.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/pclock.h"
#include "tovask/terrorlog.h"

using Vantrel::Vec3;

namespace {

// A character's position here is its cell in the digit texture: '1' is cell 0, '0' is cell 9.
// Reordering the string would show wrong digits.
constexpr const char* DAMAGE_GLYPHS = "1234567890!";
constexpr float DAMAGE_CELL_WIDTH = 0.08333f;
constexpr uint32_t DAMAGE_VERTEX_FORMAT = Platform::FVF_XYZ | Platform::FVF_DIFFUSE | Platform::FVF_TEX1;
constexpr uint32_t DAMAGE_QUAD_BYTES = 4 * sizeof(EffectFiles::EffectVertex);

// Width, rise and alpha from start to end over the sprite's second.
struct DamageKindTrack {
    float x0, x1, y0, y1, a0, a1;
};
// Indexed by Kind, so the rows must keep the enum's order. CRITICAL follows CRITICAL_KEYFRAMES
// instead.
constexpr DamageKindTrack DAMAGE_TRACKS[6] = {
    {4, 2, 7, 14, 255, 30}, {0, 0, 12, 12, 0, 0},    {7, 5, 7, 14, 255, 30},
    {2, 10, 9, 9, 255, 30}, {10, 20, 9, 9, 255, 30}, {4, 2, 7, 14, 255, 30},
};
// Distance from one digit to the next, by Kind: the digits of a HIT of 120 sit at 0, 1.2 and 2.4.
constexpr float DAMAGE_ADVANCE[6] = {1.2f, 2.4f, 0.0f, 2.4f, 3.6f, 1.2f};

struct CriticalKeyframe {
    uint32_t atMs;
    uint8_t alpha;
};
// Times count from the sprite's start. Passing one sets alpha to its value, and between them alpha
// falls by 2 per update. The update after the last one ends the sprite, so it lives a little over
// 1400 ms.
constexpr CriticalKeyframe CRITICAL_KEYFRAMES[4] = {{100, 120}, {800, 70}, {1100, 30}, {1400, 0}};

// Returns only red, green and blue; updateSprite puts alpha into the top byte.
uint32_t damageColour(const DamageNumberSprite& s) {
    switch (s.kind) {
        case DamageNumberManager::HIT:
            return s.colourClass == 1 ? 0xFF0000u : s.colourClass == 2 ? 0x0000FFu : 0xFEFFB5u;
        case DamageNumberManager::CRITICAL:
            return s.colourClass == 2 ? 0xD2FDFFu : 0xFFDE00u;
        case DamageNumberManager::OTHER_HIT:
            return 0x0000FFu;
        case DamageNumberManager::STATE_CHANGE:
            return 0x9900CCu;
        default:
            return 0xFFFFFFu;
    }
}

}  // namespace

DamageNumberManager& DamageNumberManager::instance() {
    static DamageNumberManager manager;
    return manager;
}

void DamageNumberManager::init() {
    float u0 = 0.0f;
    for (int i = 0; i < GLYPH_CELLS; ++i) {
        const float u1 = u0 + DAMAGE_CELL_WIDTH;
        // Same corner order as the positions in updateSprite, with v = 1 at the bottom; changing
        // one without the other would twist or flip the glyphs.
        const float corners[4][2] = {{u1, 1.0f}, {u0, 1.0f}, {u1, 0.0f}, {u0, 0.0f}};
        std::memcpy(glyphUV_[i], corners, sizeof corners);
        u0 += DAMAGE_CELL_WIDTH;
    }
    // Lets init run again without holding on to the earlier buffer and textures; it also drops all
    // live sprites.
    release();
    DXTextureList& list = DXTextureList::instance();
    digits_ = list.load(DIGIT_TEXTURE, Platform::FMT_A8R8G8B8, 0);
    critical_ = list.load(CRITICAL_TEXTURE, Platform::FMT_A8R8G8B8, 0);
    miss_ = list.load(MISS_TEXTURE, Platform::FMT_A8R8G8B8, 0);
    Platform::GfxDevice* device = EffectScene::current().device();
    if (!device || !Platform::gfxSucceeded(device->createVertexBuffer(
                       DAMAGE_QUAD_BYTES, Platform::USAGE_DYNAMIC | Platform::USAGE_WRITEONLY,
                       DAMAGE_VERTEX_FORMAT, Platform::POOL_DEFAULT, &vertexBuffer_)))
        vertexBuffer_ = nullptr;
}

void DamageNumberManager::release() {
    clear();
    if (vertexBuffer_) vertexBuffer_->release();
    vertexBuffer_ = nullptr;
    // Taken out of the list first, so the list's own teardown cannot release them again.
    for (Platform::GfxTexture** t : {&digits_, &critical_, &miss_}) {
        if (*t && DXTextureList::instance().remove(*t)) (*t)->release();
        *t = nullptr;
    }
}

void DamageNumberManager::spawnNumber(int32_t value, int32_t ownerId, uint8_t ownerType, uint32_t delayMs,
                                      int kind) {
    // kind indexes the six-entry tables, so anything outside them is refused here.
    if (kind < HIT || kind > STATE_CHANGE) return;
    const uint32_t start = Platform::timeGetTime() + delayMs;
    uint8_t colourClass = 2;
    // Owner type 1 gets class 1 for zero or less and 3 for a positive value; other owners keep 2.
    // For a HIT that means red, pale yellow and blue.
    if (ownerType == 1) colourClass = value <= 0 ? 1 : 3;
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    float x = 0.0f;
    for (const char* c = text; *c; ++c) {
        const char* at = std::strchr(DAMAGE_GLYPHS, *c);
        // Skips the minus sign before x advances, so -35 is laid out exactly like 35.
        if (!at) continue;
        const int cell = static_cast<int>(at - DAMAGE_GLYPHS);
        DamageNumberSprite s;
        s.ownerId = ownerId;
        s.ownerType = ownerType;
        s.kind = kind;
        s.colourClass = colourClass;
        s.xOffset = x;
        s.startTime = start;
        for (int k = 0; k < 4; ++k) {
            s.vertices[k].u = glyphUV_[cell][k][0];
            s.vertices[k].v = glyphUV_[cell][k][1];
        }
        numbers_.push_back(s);
        x += DAMAGE_ADVANCE[kind];
    }
}

void DamageNumberManager::spawnText(int32_t ownerId, uint8_t ownerType, uint32_t delayMs) {
    DamageNumberSprite s;
    s.ownerId = ownerId;
    s.ownerType = ownerType;
    s.kind = MISS;
    s.colourClass = 2;
    s.xOffset = 1.0f;
    s.startTime = Platform::timeGetTime() + delayMs;
    // The whole picture in the sprite's corner order. Position and colour are rewritten by
    // updateSprite before the first draw.
    const float whole[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        s.vertices[k].u = whole[k][0];
        s.vertices[k].v = whole[k][1];
        s.vertices[k].color = 0xFF0000FFu;
    }
    texts_.push_back(s);
}

bool DamageNumberManager::updateSprite(DamageNumberSprite& s, uint32_t now) {
    EffectScene& scene = EffectScene::current();
    Vec3 owner;
    // A sprite dies with its owner's position, even while it still waits for its start time.
    if (!scene.damageOwnerPosition(s.ownerId, s.ownerType, owner)) return false;
    if (!Platform::timeReached(now, s.startTime)) return true;
    // shown is still false only on the first update after the start, so the sound plays once per
    // sprite.
    if (!s.shown && s.kind == CRITICAL)
        scene.playSoundAtActor(CRITICAL_SOUND_CLASS, CRITICAL_SOUND_ID, s.ownerId, s.ownerType);
    s.shown = true;
    bool alive = true;
    if (s.kind == CRITICAL) {
        s.side = 2.0f * scene.random() + 4.0f;
        s.rise = 12.0f;
        // Stops at 0, since an unsigned byte would wrap round to nearly opaque.
        s.alpha = s.alpha < 2 ? 0 : static_cast<uint8_t>(s.alpha - 2);
        if (s.keyframe > 3) {
            alive = false;
        } else if (static_cast<int32_t>(now - (s.startTime + CRITICAL_KEYFRAMES[s.keyframe].atMs)) > 0) {
            s.alpha = CRITICAL_KEYFRAMES[s.keyframe].alpha;
            ++s.keyframe;
        }
    } else {
        // t runs from 0 to 1 over one second. A HIT at 500 ms has t = 0.5: x = 3, side = 1.5, rise
        // = 10.5 and alpha = 142.
        float t = static_cast<float>(now - s.startTime) * 0.001f;
        if (t > 1.0f) {
            alive = false;
            t = 1.0f;
        }
        const DamageKindTrack& k = DAMAGE_TRACKS[s.kind];
        const float x = k.x0 + (k.x1 - k.x0) * t;
        s.rise = k.y0 + (k.y1 - k.y0) * t;
        s.alpha = static_cast<uint8_t>(k.a0 + (k.a1 - k.a0) * t);
        switch (s.kind) {
            case OTHER_HIT:
                s.side = 2.0f * scene.random() + x / 2.0f;
                break;
            case OTHER_CRITICAL:
                s.side = (scene.random() + x) / 2.0f;
                break;
            case MISS:
                s.side = x;
                break;
            default:
                s.side = x / 2.0f;
        }
    }
    float corners[4][2];
    const float o = s.xOffset;
    if (s.kind == MISS) {
        const float w = s.side;
        // Here side is half the width, so the miss picture is twice as wide as it is high: 14 by 7
        // at the start, 10 by 5 at the end.
        const float c[4][2] = {{o + w, -w / 2}, {o - w, -w / 2}, {o + w, w / 2}, {o - w, w / 2}};
        std::memcpy(corners, c, sizeof c);
    } else {
        const float h = s.side / 2;
        const float c[4][2] = {{o + h, -h}, {o - h, -h}, {o + h, h}, {o - h, h}};
        std::memcpy(corners, c, sizeof c);
    }
    const Vantrel::Matrix4 camera = scene.cameraOrientation();
    const uint32_t colour = static_cast<uint32_t>(s.alpha) << 24 | damageColour(s);
    for (int i = 0; i < 4; ++i) {
        Vec3 v;
        // Only the direction is turned, then the owner's position is added. xOffset is turned
        // along with the corners, so digits stay side by side for the viewer, while rise is added
        // along the world's y.
        Vantrel::transformDirection(Vec3(corners[i][0], corners[i][1], 0.0f), camera, v);
        s.vertices[i].x = v.x + owner.x;
        s.vertices[i].y = v.y + owner.y + s.rise;
        s.vertices[i].z = v.z + owner.z;
        s.vertices[i].color = colour;
    }
    return alive;
}

void DamageNumberManager::update(uint32_t now) {
    for (std::list<DamageNumberSprite>* list : {&numbers_, &texts_})
        for (auto it = list->begin(); it != list->end();) {
            if (updateSprite(*it, now))
                ++it;
            else
                it = list->erase(it);
        }
}

void DamageNumberManager::draw(Platform::GfxDevice* device) {
    if (!device || !vertexBuffer_) return;
    // Mesh 0 is the quad every sprite draws with: two triangles over its first four vertices.
    const XObjMesh* quad = EffectManager::instance().mesh(0);
    if (!quad || !quad->indexBuffer || quad->indices.size() < 6) return;
    // The vertex buffer holds just four vertices, so a larger index would read past it.
    for (size_t i = 0; i < 6; ++i)
        if (quad->indices[i] >= 4) return;
    device->setVertexShader(DAMAGE_VERTEX_FORMAT);
    device->setIndices(quad->indexBuffer, 0);
    device->setStreamSource(0, vertexBuffer_, sizeof(EffectFiles::EffectVertex));
    drawList(device, numbers_, digits_);
    drawList(device, texts_, miss_);
}

void DamageNumberManager::drawList(Platform::GfxDevice* device, const std::list<DamageNumberSprite>& sprites,
                                   Platform::GfxTexture* texture) {
    if (!texture) return;
    device->setTexture(0, texture);
    for (const DamageNumberSprite& s : sprites) {
        // Sprites still waiting for their start have no positions yet.
        if (!s.shown) continue;
        void* p = nullptr;
        // Each sprite rewrites the whole buffer: fresh storage keeps the lock from waiting on the
        // previous sprite's draw.
        if (!Platform::gfxSucceeded(vertexBuffer_->lock(0, 0, &p, Platform::LOCK_DISCARD)) || !p) continue;
        std::memcpy(p, s.vertices, DAMAGE_QUAD_BYTES);
        vertexBuffer_->unlock();
        device->drawIndexedPrimitive(Platform::PT_TRIANGLELIST, 0, 4, 0, 2);
    }
}

void DamageNumberManager::clear() {
    numbers_.clear();
    texts_.clear();
}
