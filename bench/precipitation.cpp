// One world tick and one draw of full rain and snow on the recording device (1,000 particles moved
// and copied into the particle buffer, 500 ground-height queries for the splashes), beside a plain
// loop that moves the same 1,000 points, asks the same height function for 500 of them and copies
// them into a buffer, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "benchsupport.h"
#include "imbrel/world/fog.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/worldtick.h"
#include "platform/gfx/precordingdevice.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/render/vtexture.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

// A sloping ground well below the drops: every query answers, no splash is marked.
bool benchGround(float x, float z, float& h) {
    h = -1000.0f + 0.5f * x + 0.25f * z;
    return true;
}

class BenchWeatherWorld : public WeatherWorld {
public:
    bool localPlayerPosition(Vantrel::Vec3&) override { return false; }
    bool groundHeight(float x, float z, float& h) override { return benchGround(x, z, h); }
    void playRainSound() override {}
    void stopRainSound() override {}
    Fog& fog() override { return fog_; }
    void setFlareHidden(bool) override {}
    bool flareHidden() const override { return false; }

private:
    Fog fog_;
};

void BM_FullRainAndSnowTickAndDraw(benchmark::State& state) {
    Platform::RecordingDevice* recorder = benchRecordingEngineDevice();
    if (!benchReady(state, recorder != nullptr, "no recording device")) return;
    Vantrel::GHTexManager::instance().setLoader(
        [](const std::string&, uint32_t, const Vantrel::GHTexLoadOptions&, Platform::GfxTexture** out) {
            return Platform::gfxSucceeded(Vantrel::GDevice::instance().getDevice()->createTexture(
                4, 4, 1, 0, Platform::FMT_A8R8G8B8, Platform::POOL_MANAGED, out));
        });
    {
        BenchWeatherWorld world;
        Rain rain(world);
        Snow snow(world);
        snow.setDensity(1.0f);
        rain.start(1.0f, 0.5f);
        snow.start(1.0f, 0.5f);
        for (int i = 0; i < 297; ++i) {
            rain.update();
            snow.update();
        }
        for (auto _ : state) {
            rain.update();
            snow.update();
            drawPrecipitation(rain, snow);
            recorder->clearCalls();
        }
        state.counters["particles"] = rain.activePerBlock() * 5 + snow.activePerBlock() * 5;
    }
    Vantrel::GParticleBuffer::releaseSharedBuffers();
    Vantrel::GHTexManager::instance().setLoader(nullptr);
    Vantrel::GDevice::instance().release();
}
BENCHMARK(BM_FullRainAndSnowTickAndDraw)->Unit(benchmark::kMicrosecond);

void BM_PlainMoveAndCopyOfThePoints(benchmark::State& state) {
    std::vector<Vantrel::Vec3> points(1000), copy(1000);
    for (int i = 0; i < 1000; ++i)
        points[i] = Vantrel::Vec3(-static_cast<float>(i % 100), 16.0f + static_cast<float>(i % 100),
                                  -static_cast<float>((i * 7) % 100));
    for (auto _ : state) {
        float heights = 0.0f;
        for (int i = 0; i < 1000; ++i) {
            Vantrel::Vec3& p = points[i];
            if (p.y > -8.0f)
                p.y -= 6.0f;
            else
                p.y = 16.0f + static_cast<float>(i % 100);
            float h = 0.0f;
            if (i < 500 && benchGround(p.x, p.z, h)) heights += h;
        }
        std::memcpy(copy.data(), points.data(), points.size() * sizeof(Vantrel::Vec3));
        benchmark::DoNotOptimize(heights);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainMoveAndCopyOfThePoints)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
