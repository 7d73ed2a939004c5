#pragma once
// GDevice: the display device of the engine. It holds the display settings, creates the device on
// the application's window, chooses the texture formats the engine creates textures in, owns the
// 2D sprite of the interface and a small default texture for stages without one, loads textures and
// surfaces from archive entries, and offers one-line render-state setters.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/pgfxdevice.h"
#include "platform/gfx/psprite.h"

struct SDL_Window;

namespace Vantrel {

class GDevice {
public:
    static GDevice& instance();

    // Makes the device on `window` (created by the application with SDL_WINDOW_OPENGL). Windowed
    // when fullScreen is false: the back buffer is the window's client area. Returns false when the
    // device, its sprite or the default texture's fill fails.
    bool create(bool fullScreen, SDL_Window* window);
    // Releases the sprite, the default texture and the device; always true.
    bool release();
    // Resets the device with the kept presentation parameters.
    Platform::GfxResult reset();
    // GFX_OK, GFXERR_DEVICELOST or GFXERR_DEVICENOTRESET.
    Platform::GfxResult testCooperativeLevel();
    // Target, depth and stencil to the clear colour, 1.0 and 0.
    Platform::GfxResult clearAll();
    void present();
    // The frame's scene bracket on the device; false when there is no device or it refuses.
    bool beginScene() { return device_ && Platform::gfxSucceeded(device_->beginScene()); }
    void endScene() {
        if (device_) device_->endScene();
    }
    // The device's capabilities, read once when it is made: the loader thread asks for them while the
    // main thread draws, so they are never rewritten afterwards.
    const Platform::GfxCaps& getCaps() const { return caps_; }

    uint32_t getAlphaTextureFormat() const { return alphaTextureFormat_; }
    uint32_t getTextureFormat() const { return textureFormat_; }
    uint32_t getCompressedAlphaTextureFormat() const { return compressedAlphaTextureFormat_; }
    uint32_t getCompressedTextureFormat() const { return compressedTextureFormat_; }
    uint32_t getFullScreenFormat() const { return fullScreenFormat_; }
    const Platform::GfxPresentParameters& getPresentParameters() const { return params_; }

    // Reads the archive entry `name` and makes a texture of it (see pimageload.h for the arguments).
    // A missing entry gives GFXERR_INVALIDDATA without decoding anything.
    Platform::GfxResult createTextureFromArchive(const char* name, uint32_t width, uint32_t height,
                                                 uint32_t mipLevels, uint32_t usage, uint32_t format,
                                                 uint32_t pool, uint32_t filter, uint32_t mipFilter,
                                                 uint32_t colorKey, Platform::GfxImageInfo* srcInfo,
                                                 Platform::GfxPaletteEntry* palette,
                                                 Platform::GfxTexture** texture);
    Platform::GfxResult loadSurfaceFromArchive(Platform::GfxSurface* dest,
                                               const Platform::GfxPaletteEntry* destPalette,
                                               const Platform::GfxRect* destRect, const char* name,
                                               const Platform::GfxRect* srcRect, uint32_t filter,
                                               uint32_t colorKey, Platform::GfxImageInfo* srcInfo);
    // The archive lookup: fills `bytes` with the entry and returns true, or returns false when there
    // is no such entry. The packed archive (CVFSManager) unless replaced (tests).
    using ArchiveReader = std::function<bool(const char* name, std::vector<uint8_t>* bytes)>;
    void setArchiveReader(ArchiveReader reader) { archiveReader_ = std::move(reader); }

    // Binds a texture to a stage; null binds the default texture.
    void setTexture(uint32_t stage, Platform::GfxBaseTexture* texture);
    // A texture handle: anything whose getTexture() yields the texture (loading it on first use) or
    // null, which binds the default texture.
    template <class Handle>
    requires requires(Handle* h) {
        { h->getTexture() } -> std::convertible_to<Platform::GfxBaseTexture*>;
    }
    void setTexture(uint32_t stage, Handle* handle) {
        setTexture(stage, handle ? static_cast<Platform::GfxBaseTexture*>(handle->getTexture()) : nullptr);
    }
    // Binds the default texture to stage 0.
    void resetTexture();

    // One render state each; the device's result is returned.
    Platform::GfxResult enableLighting() { return setState(Platform::RS_LIGHTING, 1); }
    Platform::GfxResult disableLighting() { return setState(Platform::RS_LIGHTING, 0); }
    Platform::GfxResult zTestOn() { return setState(Platform::RS_ZENABLE, 1); }
    Platform::GfxResult disableZTest() { return setState(Platform::RS_ZENABLE, 0); }
    Platform::GfxResult zWriteOn() { return setState(Platform::RS_ZWRITEENABLE, 1); }
    Platform::GfxResult disableZWrite() { return setState(Platform::RS_ZWRITEENABLE, 0); }
    Platform::GfxResult enableAlphaTest() { return setState(Platform::RS_ALPHATESTENABLE, 1); }
    Platform::GfxResult disableAlphaTest() { return setState(Platform::RS_ALPHATESTENABLE, 0); }
    Platform::GfxResult ditherOff() { return setState(Platform::RS_DITHERENABLE, 0); }
    Platform::GfxResult alphaBlendOn() { return setState(Platform::RS_ALPHABLENDENABLE, 1); }
    Platform::GfxResult disableAlphaBlend() { return setState(Platform::RS_ALPHABLENDENABLE, 0); }
    Platform::GfxResult enableFog() { return setState(Platform::RS_FOGENABLE, 1); }
    Platform::GfxResult disableFog() { return setState(Platform::RS_FOGENABLE, 0); }

    // The device itself (null before create) and the interface's sprite.
    Platform::GfxDevice* getDevice() const { return device_.get(); }
    Platform::GfxSprite* getSprite() const { return sprite_.get(); }
    Platform::GfxTexture* getDefaultTexture() const { return defaultTexture_; }
    // Available texture memory in millions of bytes, read at creation (for the system information).
    uint32_t getVideoMemory() const { return videoMemory_; }

    // Tests (and a program without a window) replace how the device is made.
    using DeviceFactory = std::function<std::unique_ptr<Platform::GfxDevice>(
        SDL_Window* window, const Platform::GfxPresentParameters& params, Platform::GfxResult* result)>;
    void setDeviceFactory(DeviceFactory factory) { factory_ = std::move(factory); }

    // Settings, written by the game before the device is made.
    uint32_t minDepthBits_ = 16;
    uint32_t minStencilBits_ = 0;
    uint32_t width_ = 1024;
    uint32_t height_ = 768;
    uint32_t colorDepth_ = 32;  // 16: 16-bit full-screen formats; anything else 32-bit ones
    bool windowed_ = true;
    // Present waits for the vertical retrace; tests turn it off.
    bool waitForVSync_ = true;
    uint32_t clearColor_ = 0xFF000000u;
    // The camera of the frame being drawn, written by the view's cull: its position in the world and
    // its rotation (camera to world, no translation).
    Platform::GfxVector eyePosition_{0.0f, 0.0f, 0.0f};
    Platform::GfxMatrix cameraRotation_ = Platform::GfxMatrix::identity();

    GDevice(const GDevice&) = delete;
    GDevice& operator=(const GDevice&) = delete;

private:
    GDevice();
    ~GDevice();
    Platform::GfxResult setState(uint32_t state, uint32_t value);
    void chooseFormats();
    bool makeDefaultTexture();
    bool readEntry(const char* name, std::vector<uint8_t>* bytes);

    Platform::GfxPresentParameters params_;
    std::unique_ptr<Platform::GfxDevice> device_;
    std::unique_ptr<Platform::GfxSprite> sprite_;
    Platform::GfxTexture* defaultTexture_ = nullptr;
    uint32_t fullScreenFormat_ = Platform::FMT_UNKNOWN;
    uint32_t alphaTextureFormat_ = Platform::FMT_UNKNOWN;
    uint32_t textureFormat_ = Platform::FMT_UNKNOWN;
    uint32_t compressedAlphaTextureFormat_ = Platform::FMT_UNKNOWN;
    uint32_t compressedTextureFormat_ = Platform::FMT_UNKNOWN;
    uint32_t videoMemory_ = 0;
    Platform::GfxCaps caps_{};
    ArchiveReader archiveReader_;
    DeviceFactory factory_;
};

}  // namespace Vantrel
