#pragma once
// What the application and the engine's frame ask of the display device, and what the frame asks of
// a view. The engine is bound to the real display device; tests put their own behind these.
#include <cstdint>

struct SDL_Window;

namespace Vantrel {

// Device results the frame tells apart (the display device's own numbers).
constexpr int32_t DEVICE_OK = 0;
constexpr int32_t DEVICE_LOST = static_cast<int32_t>(0x88760868u);
constexpr int32_t DEVICE_NOT_RESET = static_cast<int32_t>(0x88760869u);

class EngineDevice {
public:
    virtual ~EngineDevice() = default;
    // The settings the window is made with (the game's size).
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool create(bool fullScreen, SDL_Window* window) = 0;
    virtual bool release() = 0;
    // DEVICE_OK, DEVICE_LOST or DEVICE_NOT_RESET.
    virtual int32_t testCooperativeLevel() = 0;
    // Negative on failure.
    virtual int32_t reset() = 0;
    virtual void clearAll() = 0;
    virtual bool beginScene() = 0;
    virtual void endScene() = 0;
    virtual void present() = 0;
    // Frames that only sign what they would draw, and whether the frame the last present closed
    // differs from the picture shown (see Platform::GfxDevice).
    virtual void setRecordOnly(bool on) = 0;
    virtual bool frameChanged() = 0;
};

// The device the engine uses unless another is set: the engine's display device (GDevice).
EngineDevice& defaultEngineDevice();

// A rendered viewport as the frame sees it: a cull pass (which also updates the scene), a draw pass,
// and the hook that rebuilds what a device reset lost.
class GFrameView {
public:
    virtual ~GFrameView() = default;
    virtual void cullPass() = 0;
    virtual void drawPass() = 0;
    // False keeps the frame from drawing; the hook runs again on a later frame.
    virtual bool onReset() { return true; }
};

}  // namespace Vantrel
