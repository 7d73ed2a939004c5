#include "vantrel/runtime/vdevicelink.h"

#include "tovask/tlog.h"

namespace Vantrel {

namespace {

// Stands in until the display device is linked in: it has the default settings and cannot be made.
class NoDevice : public EngineDevice {
public:
    int width() const override { return 1024; }
    int height() const override { return 768; }
    bool create(bool, SDL_Window*) override {
        Tovask::logWrite("engine", Tovask::LOG_ERROR, "no display device in this build\n", -1);
        return false;
    }
    bool release() override { return true; }
    int32_t testCooperativeLevel() override { return DEVICE_LOST; }
    int32_t reset() override { return -1; }
    void clearAll() override {}
    bool beginScene() override { return false; }
    void endScene() override {}
    void present() override {}
};

}  // namespace

EngineDevice& defaultEngineDevice() {
    static NoDevice device;
    return device;
}

}  // namespace Vantrel
