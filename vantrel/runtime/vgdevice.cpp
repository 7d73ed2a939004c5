/*
 * Makes the one graphics device, picks the texture and screen formats it can handle, and passes
 * texture, state and frame calls on to it. create() fills params_, makes the device, asks it for
 * capabilities and formats, then builds the sprite and the default texture on top of it; reset()
 * later hands the same params_ back. Frame and state calls made without a device do nothing or
 * return GFXERR_INVALIDCALL. Archive loads first read the whole entry into memory and decode it
 * from there.
 */
#include "vantrel/runtime/vgdevice.h"

#include <SDL.h>

#include <cstring>

#include "platform/gfx/pgfxmemory.h"
#include "platform/gfx/pgldevice.h"
#include "platform/gfx/pimageload.h"
#include "vantrel/io/vvfs.h"

namespace Vantrel {

using namespace Platform;

GDevice& GDevice::instance() {
    static GDevice device;
    return device;
}

GDevice::GDevice() = default;

GDevice::~GDevice() {
    release();
}

GfxResult GDevice::setState(uint32_t state, uint32_t value) {
    return device_ ? device_->setRenderState(state, value) : GFXERR_INVALIDCALL;
}

bool GDevice::create(bool fullScreen, SDL_Window* window) {
    release();
    windowed_ = !fullScreen;

    params_ = GfxPresentParameters{};
    params_.windowed = windowed_;
    params_.waitForVSync = waitForVSync_;
    params_.enableAutoDepthStencil = true;
    params_.autoDepthStencilFormat = FMT_D16;
    if (!windowed_) {
        params_.backBufferWidth = width_;
        params_.backBufferHeight = height_;
    }

    GfxResult result = GFXERR_NOTAVAILABLE;
    // Formats can only be asked of a device that exists, so it is made with a D16 depth buffer,
    // and the formats chosen below enter params_ afterwards, for reset() to pass on.
    device_ = factory_ ? factory_(window, params_, &result) : createGLDevice(window, params_, &result);
    if (!device_) return false;
    caps_ = device_->getCaps();

    // Full-screen format: the first of the list for the colour depth the device can show.
    fullScreenFormat_ = FMT_UNKNOWN;
    // Order is preference, here and in modes32; when nothing in the list is accepted the format
    // stays FMT_UNKNOWN.
    static const uint32_t modes16[] = {FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5};
    static const uint32_t modes32[] = {FMT_X8R8G8B8, FMT_A8R8G8B8};
    if (colorDepth_ == 16) {
        for (uint32_t f : modes16)
            if (device_->checkFullScreenFormat(f)) {
                fullScreenFormat_ = f;
                break;
            }
    } else {
        for (uint32_t f : modes32)
            if (device_->checkFullScreenFormat(f)) {
                fullScreenFormat_ = f;
                break;
            }
    }
    chooseFormats();
    if (!windowed_) {
        params_.backBufferFormat = fullScreenFormat_;
        uint32_t depth = FMT_D16;
        // There is no break, so the last match wins: D24S8 before D24X8 before D32, and D16 when
        // none fits. If D32 and D24X8 match but D24S8 does not, depth ends as D24X8.
        for (uint32_t f : {FMT_D32, FMT_D24X8, FMT_D24S8})
            if (device_->checkDepthStencilMatch(fullScreenFormat_, f)) depth = f;
        params_.autoDepthStencilFormat = depth;
    } else {
        params_.backBufferFormat = device_->getDisplayFormat();
    }

    sprite_ = std::make_unique<GfxSprite>(device_.get());
    if (!makeDefaultTexture()) return false;
    videoMemory_ = device_->getAvailableTextureMem() / 1000000u;
    return true;
}

void GDevice::chooseFormats() {
    auto first = [&](std::initializer_list<uint32_t> list) {
        for (uint32_t f : list)
            if (device_->checkTextureFormat(f)) return f;
        return uint32_t(FMT_UNKNOWN);
    };
    alphaTextureFormat_ = first({FMT_A8R8G8B8, FMT_A4R4G4B4, FMT_A8R3G3B2, FMT_A1R5G5B5, FMT_DXT2});
    textureFormat_ = first({FMT_R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5, FMT_A1R5G5B5, FMT_X4R4G4B4,
                            FMT_R3G3B2, FMT_DXT1});
    // Without DXT support both compressed choices fall back to uncompressed formats: a device that
    // takes A4R4G4B4 and A1R5G5B5 but no DXT gives A4R4G4B4 here and A1R5G5B5 below.
    compressedAlphaTextureFormat_ =
        first({FMT_DXT3, FMT_DXT2, FMT_A4R4G4B4, FMT_A8R3G3B2, FMT_A8R8G8B8, FMT_A1R5G5B5});
    compressedTextureFormat_ =
        first({FMT_DXT1, FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_R8G8B8, FMT_X4R4G4B4, FMT_R5G6B5});
}

// Fills a 64 by 64 texture with one flat colour, in 32 bits per pixel or, if that is refused, in
// 16. Needs device_; a failed lock or unlock makes create() fail, while having no texture at all
// does not.
bool GDevice::makeDefaultTexture() {
    gfxRelease(defaultTexture_);
    uint32_t format = FMT_A8R8G8B8;
    if (gfxFailed(device_->createTexture(64, 64, 1, 0, format, POOL_MANAGED, &defaultTexture_))) {
        format = FMT_A4R4G4B4;
        if (gfxFailed(device_->createTexture(64, 64, 1, 0, format, POOL_MANAGED, &defaultTexture_))) {
            defaultTexture_ = nullptr;
            return true;  // no default texture; creation still succeeds
        }
    }
    GfxLockedRect lr;
    if (gfxFailed(defaultTexture_->lockRect(0, &lr, nullptr, 0))) return false;
    // grey 120 at alpha 80 (of 255); in 4 bits per channel the nearest is 7 grey, 5 alpha
    const uint32_t grey = 0x50787878u;
    for (uint32_t y = 0; y < 64; ++y) {
        // Rows are found by the pitch, which may exceed the 64 * 4 = 256 bytes that the pixels of
        // a 32-bit row fill.
        auto* row = static_cast<uint8_t*>(lr.bits) + size_t(y) * uint32_t(lr.pitch);
        for (uint32_t x = 0; x < 64; ++x) packPixel(format, grey, row + x * gfxBytesPerPixel(format));
    }
    return gfxSucceeded(defaultTexture_->unlockRect(0));
}

bool GDevice::release() {
    // the default texture goes with the device that made it
    gfxRelease(defaultTexture_);
    // The sprite was built on the raw device pointer, so it has to go before the device.
    sprite_.reset();
    device_.reset();
    return true;
}

GfxResult GDevice::reset() {
    if (!device_) return GFXERR_INVALIDCALL;
    return device_->reset(params_);
}

GfxResult GDevice::testCooperativeLevel() {
    return device_ ? device_->testCooperativeLevel() : GFXERR_INVALIDCALL;
}

GfxResult GDevice::clearAll() {
    if (!device_) return GFXERR_INVALIDCALL;
    return device_->clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, clearColor_, 1.0f, 0);
}

void GDevice::present() {
    if (device_) device_->present();
}

bool GDevice::readEntry(const char* name, std::vector<uint8_t>* bytes) {
    if (!name) return false;
    // A set reader replaces the packed archive altogether: when it returns false, the archive is
    // not tried as a second source.
    if (archiveReader_) return archiveReader_(name, bytes);
    return CVFSManager::instance().readVector(name, *bytes);
}

GfxResult GDevice::createTextureFromArchive(const char* name, uint32_t width, uint32_t height,
                                            uint32_t mipLevels, uint32_t usage, uint32_t format,
                                            uint32_t pool, uint32_t filter, uint32_t mipFilter,
                                            uint32_t colorKey, GfxImageInfo* srcInfo,
                                            GfxPaletteEntry* palette, GfxTexture** texture) {
    // Cleared first, so that the early returns below leave the caller a null pointer rather than
    // an old one. The entry is read before the device is checked: a missing entry gives
    // GFXERR_INVALIDDATA even without a device.
    if (texture) *texture = nullptr;
    std::vector<uint8_t> bytes;
    if (!readEntry(name, &bytes)) return GFXERR_INVALIDDATA;
    if (!device_) return GFXERR_INVALIDCALL;
    return createTextureFromMemory(device_.get(), bytes.data(), bytes.size(), width, height, mipLevels, usage,
                                   format, pool, filter, mipFilter, colorKey, srcInfo, palette, texture);
}

GfxResult GDevice::loadSurfaceFromArchive(GfxSurface* dest, const GfxPaletteEntry* destPalette,
                                          const GfxRect* destRect, const char* name, const GfxRect* srcRect,
                                          uint32_t filter, uint32_t colorKey, GfxImageInfo* srcInfo) {
    std::vector<uint8_t> bytes;
    if (!readEntry(name, &bytes)) return GFXERR_INVALIDDATA;
    return loadSurfaceFromMemory(dest, destPalette, destRect, bytes.data(), bytes.size(), srcRect, filter,
                                 colorKey, srcInfo);
}

void GDevice::setTexture(uint32_t stage, GfxBaseTexture* texture) {
    if (!device_) return;
    // If the default texture could not be created either, null goes to the device.
    device_->setTexture(stage, texture ? texture : defaultTexture_);
}

void GDevice::resetTexture() {
    if (device_) device_->setTexture(0, defaultTexture_);
}

}  // namespace Vantrel
