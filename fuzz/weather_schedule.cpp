// The weather schedule over arbitrary text, then every hour of the ten-day cycle applied, with rain
// and snow stepped after each change.
#include <cstdint>
#include <cstdlib>

#include "imbrel/world/fog.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/weather.h"
#include "vantrel/io/vscript.h"

namespace {

class FuzzWeatherWorld : public WeatherWorld {
public:
    // With no player position to offer, rain and snow have to cope with a refused lookup at each
    // step.
    bool localPlayerPosition(Vantrel::Vec3&) override { return false; }
    // The ground is flat at height 20 everywhere, and the lookup always succeeds.
    bool groundHeight(float, float, float& h) override {
        h = 20.0f;
        return true;
    }
    void playRainSound() override {}
    void stopRainSound() override {}
    Fog& fog() override { return fog_; }
    void setFlareHidden(bool hidden) override { hidden_ = hidden; }
    bool flareHidden() const override { return hidden_; }

private:
    Fog fog_;
    bool hidden_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    // These three live across runs, and the world comes first because rain and snow are built on
    // it. The resets below keep one input's weather out of the next.
    static FuzzWeatherWorld world;
    static Rain rain(world);
    static Snow snow(world);
    rain.reset();
    snow.reset();
    Weather weather(rain, snow, world);
    Vantrel::ConfigScriptFile script;
    script.openMemory(input, static_cast<uint32_t>(size));
    weather.loadFrom(script);
    for (uint32_t day = 0; day < 10; ++day) {
        // Both ends are included, so each day has 25 lookups: 86400 is the closing midnight, the
        // same moment as second 0 of the following day.
        for (uint32_t second = 0; second <= 86400; second += 3600) {
            weather.lookUp(day, second);
            rain.update();
            snow.update();
            if (rain.target() > 100 || snow.target() > 100 || rain.splashCount() > Rain::MAX_SPLASHES)
                std::abort();
        }
    }
    return 0;
}
