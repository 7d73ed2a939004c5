/*
 * Draws two scrolling cloud layers that share one cone and one index list. The constructor builds
 * the geometry and the device resources; load then reads the colours and the patterns and shows
 * the pictures of the given time, which update and updateColours build on. Those two write into
 * drawVertices_, and draw uploads it, so a change is seen at the next draw. Pictures go from one
 * image surface per layer into either half of that layer's texture. showPictures and update share
 * the step counters, so update loads a picture only when the step has changed.
 */
#include "imbrel/world/clouddome.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "imbrel/world/gameclock.h"
#include "imbrel/world/maptables.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/gfx/pgfxtypes.h"
#include "tovask/terrorlog.h"
#include "vantrel/io/vscript.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

constexpr uint32_t CLOUD_VERTEX_FORMAT = Platform::FVF_XYZ | Platform::FVF_DIFFUSE | Platform::FVF_TEX1;
constexpr uint32_t CLOUD_BLACK = 0xFF000000u;

template <class T>
void releaseCloudResource(T*& resource) {
    if (resource) resource->release();
    resource = nullptr;
}

// The pattern step of a layer at a second: floor(second / period x daySpeed).
int cloudStep(uint32_t second, int period, int daySpeed) {
    // The division is done in double so that a day speed above 1 can step inside a period: second
    // 900 of period 1800 at speed 2 gives step 1, where an integer division would give 0.
    return static_cast<int>(std::floor(static_cast<double>(second) / period * daySpeed));
}

}  // namespace

CloudDome::CloudDome(Platform::GfxDevice* device, const StarDome& stars) : stars_(stars) {
    // The colour files fill only the first 48 of the 60 vertices, so every entry needs a defined
    // colour first.
    for (auto& layer : colours_)
        for (auto& slot : layer)
            for (uint32_t& c : slot) c = CLOUD_BLACK;
    build();
    createResources(device);
}

CloudDome::~CloudDome() {
    releaseResources();
}

// Lays out five rings of 12 vertices, 30 degrees apart. Ring 0 collapses to the apex at height
// 1000; rings 1 to 3 widen by 750 and sink by a third of that height, which puts ring 3 at radius
// 2250 and height 0. Ring 3 spans u from 0 to 1 but v only from 0 to 0.5, so the cone covers one
// picture of the two in the texture.
void CloudDome::build() {
    const float degree = 3.14159265f / 180.0f;
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < 12; ++i) {
            float a = 30.0f * static_cast<float>(i) * degree;
            StarDomeVertex& v = baseVertices_[0][12 * k + i];
            // Ring 4, the skirt, keeps the radius of ring 3 and so hangs straight down from it to
            // -200.
            int ring = k < 4 ? k : 3;
            v.x = std::cos(a) * 750.0f * static_cast<float>(ring);
            v.z = std::sin(a) * 750.0f * static_cast<float>(ring);
            v.colour = CLOUD_BLACK;
            if (k < 4) {
                v.y = 1000.0f - 333.33334f * static_cast<float>(k);
                v.u = 0.5f + std::cos(a) * static_cast<float>(k) / 6.0f;
                v.v = 0.25f + std::sin(a) * static_cast<float>(k) / 12.0f;
            } else {
                v.y = -200.0f;
                v.u = 0.5f + std::cos(a) * 0.5714286f;
                v.v = 0.25f + std::sin(a) * 0.2857143f;
            }
        }
    }
    std::memcpy(baseVertices_[1], baseVertices_[0], sizeof baseVertices_[0]);
    // From here on only v and the colour of the drawn copy change; update adds its offset to the
    // untouched base v, so rounding errors do not build up.
    std::memcpy(drawVertices_, baseVertices_, sizeof drawVertices_);
    buildDomeIndices(indices_, 3);
}

// Creates the resources in order and stops at the first failure. What was made before it stays
// until releaseResources, and failed_ stays true, which keeps update, updateColours and draw from
// using a partial set.
void CloudDome::createResources(Platform::GfxDevice* device) {
    device_ = device;
    if (!device || !Platform::gfxSucceeded(device->createVertexBuffer(
                       VERTICES * sizeof(StarDomeVertex), Platform::USAGE_DYNAMIC | Platform::USAGE_WRITEONLY,
                       CLOUD_VERTEX_FORMAT, Platform::POOL_DEFAULT, &vertexBuffer_))) {
        vertexBuffer_ = nullptr;
        Tovask::writeErrorLog("CloudDome createVertexBuffer error\n");
        return;
    }
    if (!Platform::gfxSucceeded(device->createIndexBuffer(
            360 * sizeof(uint16_t), Platform::USAGE_DYNAMIC | Platform::USAGE_WRITEONLY,
            Platform::FMT_INDEX16, Platform::POOL_DEFAULT, &indexBuffer_))) {
        indexBuffer_ = nullptr;
        Tovask::writeErrorLog("CloudDome createIndexBuffer error\n");
        return;
    }
    void* data = nullptr;
    if (Platform::gfxSucceeded(indexBuffer_->lock(0, 0, &data, 0))) {
        std::memcpy(data, indices_, sizeof indices_);
        indexBuffer_->unlock();
    }
    // Set ahead of the steps below so that each early return leaves it true; only the end of the
    // function clears it.
    failed_ = true;
    // The textures and the image surfaces share this one format, since copyToHalf copies pixels
    // from one to the other.
    uint32_t format = Vantrel::GDevice::instance().getAlphaTextureFormat();
    if (format == Platform::FMT_UNKNOWN) format = Platform::FMT_A8R8G8B8;
    // One level: only level 0 is ever written, and a sampled unwritten level would show black.
    static const char* const textureErrors[LAYERS] = {"CloudDome CreateTexture1 error\n",
                                                      "CloudDome CreateTexture2 error\n"};
    static const char* const surfaceErrors[LAYERS] = {"CloudDome GetSurfaceLevel error\n",
                                                      "CloudDome GetSurfaceLeve2 error\n"};
    for (int layer = 0; layer < LAYERS; ++layer) {
        if (!Platform::gfxSucceeded(device->createTexture(PICTURE_SIDE, 2 * PICTURE_SIDE, 1,
                                                          Platform::USAGE_RENDERTARGET, format,
                                                          Platform::POOL_DEFAULT, &layerTexture_[layer]))) {
            layerTexture_[layer] = nullptr;
            Tovask::writeErrorLog("%s", textureErrors[layer]);
            return;
        }
    }
    for (int layer = 0; layer < LAYERS; ++layer) {
        if (!Platform::gfxSucceeded(layerTexture_[layer]->getSurfaceLevel(0, &layerSurface_[layer]))) {
            layerSurface_[layer] = nullptr;
            Tovask::writeErrorLog("%s", surfaceErrors[layer]);
            return;
        }
    }
    for (int layer = 0; layer < LAYERS; ++layer) {
        if (!Platform::gfxSucceeded(
                device->createImageSurface(PICTURE_SIDE, PICTURE_SIDE, format, &image_[layer]))) {
            image_[layer] = nullptr;
            Tovask::writeErrorLog("CloudDome createImageSurface1 error\n");
            return;
        }
    }
    failed_ = false;
}

void CloudDome::releaseResources() {
    for (int layer = 0; layer < LAYERS; ++layer) {
        releaseCloudResource(image_[layer]);
        releaseCloudResource(layerSurface_[layer]);
        releaseCloudResource(layerTexture_[layer]);
    }
    releaseCloudResource(indexBuffer_);
    releaseCloudResource(vertexBuffer_);
}

bool CloudDome::load(uint32_t day, uint32_t second, uint32_t speed) {
    if (!vertexBuffer_) return false;
    // With a vertex buffer but without the other resources the load counts as done and no file is
    // read; the dome then simply draws nothing.
    if (failed_) return true;
    char path[80];
    std::snprintf(path, sizeof path, "data/sky/map/clouddome%d.txt", currentMapId);
    Vantrel::ConfigScriptFile colourScript;
    if (!colourScript.open(path)) {
        Tovask::writeErrorLog("clouddome data file error\n");
        return false;
    }
    if (!loadColours(colourScript)) return false;
    int e = gameSpeedDivisor(speed);
    if (e == 0) {
        Tovask::writeErrorLog("\n game_speed error \n");
        return false;
    }
    Vantrel::ConfigScriptFile patternScript;
    std::snprintf(path, sizeof path, "data/sky/map/cloudpattern%d_%u.txt", currentMapId, speed);
    if (!patternScript.open(path)) {
        Tovask::writeErrorLog("clouddome pattern data file error\n");
        // A map without a pattern file for this speed falls back to the file of map 0; only when
        // that is absent too does the load fail.
        std::snprintf(path, sizeof path, "data/sky/map/cloudpattern0_%u.txt", speed);
        if (!patternScript.open(path)) return false;
    }
    if (!loadPatterns(patternScript, e)) return false;
    if (!showPictures(day, second)) return false;
    updateColours(second);
    return true;
}

// Reads 48 time slots, each a heading line, 48 lines keyed "0" to "47" and one closing line. A
// keyed line holds six numbers: red, green and blue for layer 0, then the same for layer 1. Each
// is cut to its low 8 bits, so 256 would read as 0.
bool CloudDome::loadColours(Vantrel::ConfigScriptFile& script) {
    for (int slot = 0; slot < SLOTS; ++slot) {
        if (!script.readLine(nullptr, 0)) {
            Tovask::writeErrorLog("clouddome data load error\n");
            return false;
        }
        for (int k = 0; k < FILE_VERTICES; ++k) {
            char key[8];
            std::snprintf(key, sizeof key, "%d", k);
            int32_t rgb[6] = {};
            if (!script.readInts(key, rgb, sizeof(int32_t), 6)) {
                Tovask::writeErrorLog("clouddome data load error\n");
                return false;
            }
            for (int layer = 0; layer < LAYERS; ++layer) {
                const int32_t* c = rgb + 3 * layer;
                colours_[layer][slot][k] = CLOUD_BLACK | (static_cast<uint32_t>(c[0] & 0xFF) << 16) |
                                           (static_cast<uint32_t>(c[1] & 0xFF) << 8) |
                                           static_cast<uint32_t>(c[2] & 0xFF);
            }
        }
        // The result is ignored, so the last slot may end the file without a closing line.
        script.readLine(nullptr, 0);
    }
    return true;
}

// Sizes the tables for a cycle of ten days with e entries a day for layer 0 and 2e for layer 1.
// With e = 48 that is 480 and 960 entries, and periods of 1800 and 900 seconds.
bool CloudDome::loadPatterns(Vantrel::ConfigScriptFile& script, int e) {
    e_ = e;
    patterns_[0].assign(size_t(e) * 10, 0);
    patterns_[1].assign(size_t(e) * 20, 0);
    std::memset(daySpeed_, 0, sizeof daySpeed_);
    if (!script.readInts("CLOUD_SPEED", daySpeed_, 1, 10)) {
        Tovask::writeErrorLog("clouddome pattern speed data error\n");
        return false;
    }
    if (!script.readInts("CLOUD1", patterns_[0].data(), 1, e * 10)) {
        Tovask::writeErrorLog("clouddome pattern cloud1 data error\n");
        return false;
    }
    if (!script.readInts("CLOUD2", patterns_[1].data(), 1, e * 20)) {
        Tovask::writeErrorLog("clouddome pattern cloud2 data error\n");
        return false;
    }
    period_[0] = 86400 / e;
    period_[1] = 86400 / (2 * e);
    return true;
}

bool CloudDome::showPictures(uint32_t day, uint32_t second) {
    if (e_ == 0) return false;
    int d = static_cast<int>(day % 10);
    int ds = daySpeed_[d];
    count_[0] = cloudStep(second, period_[0], ds);
    // The step wraps within the day's own block of e entries. With e = 48, day 13 and day speed 2,
    // second 50400 gives step 56, which wraps to 8, and 8 + 48 x 3 = entry 152.
    index_[0] = count_[0] % e_ + e_ * d;
    if (!loadPicture(0, patterns_[0][index_[0]])) {
        Tovask::writeErrorLog("loadSurface load_surface1 fail\n");
        return false;
    }
    // Both halves get the same picture, so layer 0 shows no change until its first step.
    copyToHalf(0, false);
    copyToHalf(0, true);

    // Layer 2 is shown mid-way through its step: the previous picture is the one half a layer-2
    // step earlier, which at the start of a day belongs to the previous day of the cycle. A day speed
    // of 0 never steps, so its previous picture is the current one.
    int64_t previousSecond = second;
    int previousDay = d;
    if (ds > 0) {
        // With e = 48 and day speed 2 this goes back 450 seconds. Second 100 of day 20 becomes
        // second 86050 of cycle day 9, whose step 191 wraps to 95 and picks entry 959, the last of
        // the table.
        previousSecond -= 86400 / (e_ * ds * 2);
        if (previousSecond < 0) {
            previousSecond += 86400;
            // Day 0 is handled apart because day - 1 would wrap round as unsigned and give 5
            // instead of 9.
            previousDay = day == 0 ? 9 : static_cast<int>((day - 1) % 10);
        }
    }
    int previousStep = cloudStep(static_cast<uint32_t>(previousSecond), period_[1], ds);
    index_[1] = previousStep % (2 * e_) + 2 * e_ * previousDay;
    if (!loadPicture(1, patterns_[1][index_[1]])) {
        Tovask::writeErrorLog("loadSurface load_surface2-1 fail\n");
        return false;
    }
    // Must come before the next loadPicture, which overwrites the same image surface.
    copyToHalf(1, false);
    count_[1] = cloudStep(second, period_[1], ds);
    index_[1] = count_[1] % (2 * e_) + 2 * e_ * d;
    if (!loadPicture(1, patterns_[1][index_[1]])) {
        Tovask::writeErrorLog("loadSurface load_surface2-2 fail\n");
        return false;
    }
    copyToHalf(1, true);
    return true;
}

bool CloudDome::loadPicture(int layer, int pictureNumber) {
    // Recorded before anything can fail, so picture() tells what was asked for.
    picture_[layer] = pictureNumber;
    if (!image_[layer]) return false;
    char path[64];
    std::snprintf(path, sizeof path, "data/sky/texture/cloud%d.dds", pictureNumber);
    return Platform::gfxSucceeded(Vantrel::GDevice::instance().loadSurfaceFromArchive(
        image_[layer], nullptr, nullptr, path, nullptr, Platform::FILTER_NONE, CLOUD_BLACK, nullptr));
}

void CloudDome::copyToHalf(int layer, bool bottom) {
    if (!device_ || !image_[layer] || !layerSurface_[layer]) return;
    Platform::GfxRect rect{0, 0, static_cast<int32_t>(PICTURE_SIDE), static_cast<int32_t>(PICTURE_SIDE)};
    Platform::GfxPoint point{0, bottom ? static_cast<int32_t>(PICTURE_SIDE) : 0};
    device_->copyRects(image_[layer], &rect, 1, layerSurface_[layer], &point);
}

// The image still holds the picture of the old step, so copying it to the top half first makes it
// the previous one; loading first would lose it. If several steps were passed at once, only the
// newest picture is loaded.
void CloudDome::stepLayer(int layer, int step, int d) {
    if (step == count_[layer]) return;
    int stepsPerDay = layer == 0 ? e_ : 2 * e_;
    copyToHalf(layer, false);
    index_[layer] = step % stepsPerDay + stepsPerDay * d;
    // A picture that does not load leaves the previous one in the image, shown again below.
    loadPicture(layer, patterns_[layer][index_[layer]]);
    copyToHalf(layer, true);
    count_[layer] = step;
}

void CloudDome::update(uint32_t day, uint32_t second) {
    if (!vertexBuffer_ || failed_ || e_ == 0 || static_cast<int64_t>(second) == lastSecond_) return;
    lastSecond_ = second;
    int d = static_cast<int>(day % 10);
    uint32_t ds = daySpeed_[d];
    uint32_t period1 = static_cast<uint32_t>(period_[0]);
    // Runs from 0 up to just under 0.5 over a step. With period 1800 and speed 2, second 1000
    // gives 2000 % 1800 = 200 and an offset of about 0.056.
    offset_[0] = static_cast<float>((second * ds) % period1) * 0.5f / static_cast<float>(period1);
    // Layer 1 has half the period and so moves twice as fast; taking off 0.5 wraps it at its own
    // step.
    offset_[1] = 2.0f * offset_[0];
    if (offset_[1] >= 0.5f) offset_[1] -= 0.5f;
    // The offset falls back to 0 in the same call in which the bottom picture moves to the top, so
    // the picture in view stays in place across a step.
    stepLayer(0, cloudStep(second, period_[0], static_cast<int>(ds)), d);
    stepLayer(1, cloudStep(second, period_[1], static_cast<int>(ds)), d);
    for (int layer = 0; layer < LAYERS; ++layer)
        for (int k = 0; k < VERTICES; ++k)
            drawVertices_[layer][k].v = baseVertices_[layer][k].v + offset_[layer];
}

void CloudDome::updateColours(uint32_t second) {
    if (!vertexBuffer_ || failed_) return;
    DaySlot d = daySlotOf(second);
    for (int layer = 0; layer < LAYERS; ++layer) {
        for (int k = 0; k < FILE_VERTICES; ++k)
            drawVertices_[layer][k].colour =
                blendArgb(colours_[layer][d.slot][k], colours_[layer][d.next][k], d.fraction);
        // The skirt colours are copied at this moment, so a later change in the star dome shows
        // only after the next call.
        for (int k = FILE_VERTICES; k < VERTICES; ++k)
            drawVertices_[layer][k].colour = stars_.vertices()[k].colour;
    }
}

// Sets the vertex format, buffers and texture only; blending, depth and matrices are left as the
// caller set them.
void CloudDome::draw() {
    if (!vertexBuffer_ || failed_ || !device_) return;
    device_->setVertexShader(CLOUD_VERTEX_FORMAT);
    device_->setIndices(indexBuffer_, 0);
    device_->setStreamSource(0, vertexBuffer_, sizeof(StarDomeVertex));
    for (int layer = 0; layer < LAYERS; ++layer) {
        device_->setTexture(0, layerTexture_[layer]);
        void* data = nullptr;
        // Both layers go through one vertex buffer. Discarding hands out fresh memory, so the
        // first layer's draw can still read its own vertices.
        if (Platform::gfxSucceeded(vertexBuffer_->lock(0, 0, &data, Platform::LOCK_DISCARD))) {
            std::memcpy(data, drawVertices_[layer], sizeof drawVertices_[layer]);
            vertexBuffer_->unlock();
        }
        device_->drawIndexedPrimitive(Platform::PT_TRIANGLELIST, 0, VERTICES, 0, TRIANGLES);
    }
}
