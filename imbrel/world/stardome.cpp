/*
 * Draws a sky dome whose vertex colours follow the time of day. The constructor builds the shape
 * in memory, load reads a set of colours per day slot, and update blends two sets into the
 * vertices and uploads them. These memory copies outlive the device buffers, so createResources
 * can refill new ones with the latest colours, and update may run before any buffer exists.
 * setBrightness only changes the texture factor that the next draw hands to the device.
 */
#include "imbrel/world/stardome.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/gfx/pgfxtypes.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vfile.h"
#include "vantrel/io/vscript.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

// Blends red, green and blue separately and takes the alpha from a alone. The mask keeps a result
// from spilling into the neighbouring channel.
uint32_t blendArgb(uint32_t a, uint32_t b, float f) {
    uint32_t out = a & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        out |= static_cast<uint32_t>(blendChannel(ca, cb, f) & 0xFF) << shift;
    }
    return out;
}

namespace {

// Must match the layout of StarDomeVertex: position, diffuse colour, one pair of texture
// coordinates.
constexpr uint32_t STAR_DOME_VERTEX_FORMAT = Platform::FVF_XYZ | Platform::FVF_DIFFUSE | Platform::FVF_TEX1;

// A failed lock keeps the colours already on screen.
void uploadStarVertices(Platform::GfxVertexBuffer* buffer, const void* vertices, size_t size) {
    void* data = nullptr;
    if (!buffer || !Platform::gfxSucceeded(buffer->lock(0, 0, &data, Platform::LOCK_DISCARD))) return;
    // A discard lock returns memory with undefined contents, so the whole array is copied even
    // when only colours changed.
    std::memcpy(data, vertices, size);
    buffer->unlock();
}

}  // namespace

// Band b joins ring b to ring b + 1 with 24 triangles, lowest band first. Returns the number of
// indices written, which out must have room for: lowestBand 4 gives 5 x 24 x 3 = 360.
int buildDomeIndices(uint16_t* out, int lowestBand) {
    int k = 0;
    for (int b = lowestBand; b >= 0; --b) {
        for (int i = 0; i < 12; ++i) {
            // Closes the ring: in band 0, i = 11 gives n = 0 and the triangle 23, 0, 11.
            int n = (i + 1) % 12;
            out[k++] = static_cast<uint16_t>(12 * b + i + 12);
            out[k++] = static_cast<uint16_t>(12 * b + n);
            out[k++] = static_cast<uint16_t>(12 * b + i);
        }
        for (int i = 0; i < 12; ++i) {
            int n = (i + 1) % 12;
            out[k++] = static_cast<uint16_t>(12 * b + i + 12);
            out[k++] = static_cast<uint16_t>(12 * b + n + 12);
            out[k++] = static_cast<uint16_t>(12 * b + n);
        }
    }
    return k;
}

StarDome& starDome() {
    static StarDome dome;
    return dome;
}

StarDome::StarDome() {
    const float degree = 3.14159265f / 180.0f;
    for (int r = 0; r < 6; ++r) {
        for (int i = 0; i < 12; ++i) {
            // e is the angle down from the zenith: ring 0 is twelve copies of the top point, ring
            // 3 lies at the horizon and ring 5 about 3031 below it.
            float e = 30.0f * static_cast<float>(r) * degree, a = 30.0f * static_cast<float>(i) * degree;
            StarDomeVertex& v = vertices_[12 * r + i];
            v.x = std::cos(a) * std::sin(e) * 4000.0f;
            v.y = std::cos(e) * 3500.0f;
            v.z = std::sin(a) * std::sin(e) * 4000.0f;
            v.colour = 0xFF000000u;
            v.u = 8.0f + std::cos(a) * 8.0f * static_cast<float>(r) / 6.0f;
            v.v = 8.0f + std::sin(a) * 8.0f * static_cast<float>(r) / 6.0f;
        }
    }
    buildDomeIndices(indices_, 4);
    for (auto& slot : colours_)
        for (uint32_t& c : slot) c = 0xFF000000u;
}

StarDome::~StarDome() {
    releaseResources();
}

void StarDome::createResources(Platform::GfxDevice* device) {
    // Frees earlier buffers first, so a repeated call does not leak them; with a null device that
    // is all that happens.
    releaseResources();
    if (!device) return;
    device_ = device;
    if (!Platform::gfxSucceeded(device->createVertexBuffer(
            VERTICES * sizeof(StarDomeVertex), Platform::USAGE_DYNAMIC | Platform::USAGE_WRITEONLY,
            STAR_DOME_VERTEX_FORMAT, Platform::POOL_DEFAULT, &vertexBuffer_)))
        vertexBuffer_ = nullptr;
    if (!Platform::gfxSucceeded(device->createIndexBuffer(INDICES * sizeof(uint16_t),
                                                          Platform::USAGE_WRITEONLY, Platform::FMT_INDEX16,
                                                          Platform::POOL_DEFAULT, &indexBuffer_)))
        indexBuffer_ = nullptr;
    // A dome without either buffer is never drawn.
    if (!vertexBuffer_ || !indexBuffer_) {
        Tovask::writeErrorLog("StarDome createBuffer error\n");
        releaseResources();
        return;
    }
    void* data = nullptr;
    if (Platform::gfxSucceeded(indexBuffer_->lock(0, 0, &data, 0))) {
        std::memcpy(data, indices_, sizeof indices_);
        indexBuffer_->unlock();
    }
    uploadStarVertices(vertexBuffer_, vertices_, sizeof vertices_);
    uint32_t format = Vantrel::GDevice::instance().getTextureFormat();
    if (format == Platform::FMT_UNKNOWN) format = Platform::FMT_X8R8G8B8;
    texture_ = std::make_unique<Vantrel::GHTex>("data/sky/texture/star.dds", format, 0);
}

void StarDome::releaseResources() {
    if (vertexBuffer_) vertexBuffer_->release();
    if (indexBuffer_) indexBuffer_->release();
    vertexBuffer_ = nullptr;
    indexBuffer_ = nullptr;
    texture_.reset();
    device_ = nullptr;
}

void StarDome::draw() {
    // The index buffer needs no test, because createResources keeps both buffers or neither.
    if (!vertexBuffer_ || !device_) return;
    device_->setRenderState(Platform::RS_TEXTUREFACTOR, brightness_);
    device_->setVertexShader(STAR_DOME_VERTEX_FORMAT);
    device_->setStreamSource(0, vertexBuffer_, sizeof(StarDomeVertex));
    device_->setIndices(indexBuffer_, 0);
    if (showsStars()) {
        Vantrel::GDevice::instance().setTexture(0, texture_.get());
    } else {
        device_->setTexture(0, nullptr);
    }
    device_->drawIndexedPrimitive(Platform::PT_TRIANGLELIST, 0, VERTICES, 0, INDICES / 3);
}

bool StarDome::load(uint32_t second) {
    char path[64];
    std::snprintf(path, sizeof path, "data/sky/map/stardome%d.txt", currentMapId);
    Vantrel::ConfigScriptFile script;
    if (!script.open(path)) {
        Tovask::writeErrorLog("stardome data file(%s) error\n", path);
        return false;
    }
    return loadFrom(script, second);
}

bool StarDome::loadFrom(Vantrel::ConfigScriptFile& script, uint32_t second) {
    // Colours are stored as they are read: after a failure the slots already read stay replaced,
    // and the vertices keep their old colours until the next update.
    for (int slot = 0; slot < SLOTS; ++slot) {
        if (!script.readLine(nullptr, 0)) {
            Tovask::writeErrorLog("stardome data load error\n");
            return false;
        }
        for (int k = 0; k < FILE_VERTICES; ++k) {
            char key[8];
            std::snprintf(key, sizeof key, "%d", k);
            int32_t rgb[3] = {0, 0, 0};
            if (!script.readInts(key, rgb, sizeof(int32_t), 3)) {
                Tovask::writeErrorLog("stardome data load error\n");
                return false;
            }
            // 16, 32, 48 becomes 0xFF102030. Only the low eight bits of each value count, so 256
            // gives 0.
            colours_[slot][k] = 0xFF000000u | (static_cast<uint32_t>(rgb[0] & 0xFF) << 16) |
                                (static_cast<uint32_t>(rgb[1] & 0xFF) << 8) |
                                static_cast<uint32_t>(rgb[2] & 0xFF);
        }
        // The result is ignored, so a missing line after the last slot does not fail the load.
        script.readLine(nullptr, 0);
    }
    update(second);
    setBrightness(0);
    return true;
}

void StarDome::update(uint32_t second) {
    DaySlot d = daySlotOf(second);
    for (int k = 0; k < FILE_VERTICES; ++k)
        vertices_[k].colour = blendArgb(colours_[d.slot][k], colours_[d.next][k], d.fraction);
    // Below the horizon the dome keeps the horizon's colour.
    for (int i = 0; i < 12; ++i) {
        // Rings 4 and 5 copy ring 3, vertices 36 to 47, so this has to follow the blend.
        vertices_[48 + i].colour = vertices_[36 + i].colour;
        vertices_[60 + i].colour = vertices_[36 + i].colour;
    }
    uploadStarVertices(vertexBuffer_, vertices_, sizeof vertices_);
}

void StarDome::setBrightness(uint32_t v) {
    // Repeats the low byte in red, green and blue and keeps the top byte: 0x80 sets the lower
    // three bytes to 0x808080, and 0x100 wraps to 0.
    v &= 0xFF;
    brightness_ = (brightness_ & 0xFF000000u) | (v << 16) | (v << 8) | v;
}
