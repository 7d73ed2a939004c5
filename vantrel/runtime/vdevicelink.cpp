/*
 * Forwards the EngineDevice calls of the application and the frame loop to the GDevice singleton.
 * The adapter holds no state of its own and looks the singleton up on each call, so it follows the
 * device as it is created and released. The per-frame calls check getDevice() for null first,
 * which lets a frame run while no device exists.
 */
#include "vantrel/runtime/vdevicelink.h"

#include "vantrel/runtime/vgdevice.h"
#include "vantrel/runtime/vsysinfo.h"

namespace Vantrel {

namespace {

// The engine's display device behind the frame's narrow view of it.
class GDeviceLink : public EngineDevice {
public:
    int width() const override { return static_cast<int>(GDevice::instance().width_); }
    int height() const override { return static_cast<int>(GDevice::instance().height_); }

    bool create(bool fullScreen, SDL_Window* window) override {
        GDevice& device = GDevice::instance();
        // Video memory is read only once creation has succeeded; after a failure the recorded
        // value is not touched here.
        if (!device.create(fullScreen, window)) return false;
        SystemInfo::instance().setVideoMemory(device.getVideoMemory());
        return true;
    }
    bool release() override { return GDevice::instance().release(); }

    int32_t testCooperativeLevel() override {
        // Without a device nothing can be drawn: the frame treats it as lost and only culls.
        if (GDevice::instance().getDevice() == nullptr) return DEVICE_LOST;
        return GDevice::instance().testCooperativeLevel();
    }
    int32_t reset() override {
        // DEVICE_LOST is negative as an int32_t, so Engine::frame's `< 0` test takes a missing
        // device for a failed reset.
        if (GDevice::instance().getDevice() == nullptr) return DEVICE_LOST;
        return GDevice::instance().reset();
    }
    void clearAll() override {
        if (GDevice::instance().getDevice() != nullptr) GDevice::instance().clearAll();
    }
    bool beginScene() override {
        Platform::GfxDevice* device = GDevice::instance().getDevice();
        // Negative results mean failure. False also covers a missing device, and Engine::frame
        // then skips endScene.
        return device != nullptr && device->beginScene() >= 0;
    }
    void endScene() override {
        if (Platform::GfxDevice* device = GDevice::instance().getDevice()) device->endScene();
    }
    void present() override {
        if (GDevice::instance().getDevice() != nullptr) GDevice::instance().present();
    }
    void setRecordOnly(bool on) override {
        if (Platform::GfxDevice* device = GDevice::instance().getDevice()) device->setRecordOnly(on);
    }
    bool frameChanged() override {
        Platform::GfxDevice* device = GDevice::instance().getDevice();
        // A missing device counts as changed, so the pacer is not told that the picture stood
        // still.
        return device == nullptr || device->frameChanged();
    }
};

}  // namespace

EngineDevice& defaultEngineDevice() {
    static GDeviceLink device;
    return device;
}

}  // namespace Vantrel
