/*
 * Installs a factory on the GDevice singleton, so that creating the device yields a FaultyDevice
 * whose recorded calls a test reads as text lines. The singleton owns that device; recorder merely
 * points at it between makeDevice and TearDown. Size and caps are read while the device is made,
 * but the failure flags are looked at on each buffer creation, so a test can flip them midway.
 * TearDown clears the factory and restores the size, because the singleton outlives the fixture.
 */
#pragma once
// The engine's display device replaced by a recording one that can be told to fail buffer creation
// or buffer locks, for tests of what views, culls and particles ask of the device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/precordingdevice.h"
#include "vantrel/render/vparticle.h"
#include "vantrel/runtime/vgdevice.h"

namespace viewstest {

// A vertex buffer whose lock always fails.
class UnlockableVertexBuffer : public Platform::GfxVertexBuffer {
public:
    Platform::GfxResult lock(uint32_t, uint32_t, void**, uint32_t) override {
        return Platform::GFXERR_INVALIDCALL;
    }
    Platform::GfxResult unlock() override { return Platform::GFX_OK; }
    void getDesc(Platform::GfxBufferDesc* desc) override { *desc = {}; }
};

// Flags start off, and then buffer creation goes to the plain recording device. A creation failure
// returns before out is written.
class FaultyDevice : public Platform::RecordingDevice {
public:
    FaultyDevice(uint32_t w, uint32_t h) : RecordingDevice(w, h) {}
    bool failVertexBuffers = false;
    bool lockFailingVertexBuffers = false;
    bool failIndexBuffers = false;
    Platform::GfxResult createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                           Platform::GfxVertexBuffer** out) override {
        // Checked first, so it wins when both vertex buffer flags are set.
        if (failVertexBuffers) return Platform::GFXERR_OUTOFVIDEOMEMORY;
        // Creation reports success here, so the caller meets the failure only when it locks the
        // buffer.
        if (lockFailingVertexBuffers) {
            *out = new UnlockableVertexBuffer;
            return Platform::GFX_OK;
        }
        return RecordingDevice::createVertexBuffer(length, usage, fvf, pool, out);
    }
    Platform::GfxResult createIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                          Platform::GfxIndexBuffer** out) override {
        if (failIndexBuffers) return Platform::GFXERR_OUTOFVIDEOMEMORY;
        return RecordingDevice::createIndexBuffer(length, usage, format, pool, out);
    }
};

class RecordingFixture : public ::testing::Test {
protected:
    // Point sprites up to 64 pixels unless a test says otherwise.
    float maxPointSize = 64.0f;
    // To take effect, these and maxPointSize must be changed before makeDevice runs.
    uint32_t width = 1024, height = 768;

    void SetUp() override { makeDevice(); }
    void makeDevice() {
        Vantrel::GDevice& device = Vantrel::GDevice::instance();
        device.width_ = width;
        device.height_ = height;
        device.cameraRotation_ = Platform::GfxMatrix::identity();
        device.setDeviceFactory(
            [this](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
                auto made = std::make_unique<FaultyDevice>(width, height);
                Platform::GfxCaps caps{};
                caps.maxPointSize = maxPointSize;
                caps.maxActiveLights = 8;
                caps.maxTextureWidth = caps.maxTextureHeight = 4096;
                made->setCaps(caps);
                // Taken before the move below, which hands the device over and leaves made empty.
                recorder = made.get();
                *r = Platform::GFX_OK;
                return std::unique_ptr<Platform::GfxDevice>(std::move(made));
            });
        ASSERT_TRUE(device.create(false, nullptr));
        // Drops the calls made during creation, so a test sees only its own.
        recorder->clearCalls();
    }
    void TearDown() override {
        // The shared buffers were made on this device, so they go before it does.
        Vantrel::GParticleBuffer::releaseSharedBuffers();
        Vantrel::GDevice::instance().release();
        // The factory captures this fixture and must not outlast it.
        Vantrel::GDevice::instance().setDeviceFactory(nullptr);
        Vantrel::GDevice::instance().width_ = 1024;
        Vantrel::GDevice::instance().height_ = 768;
        recorder = nullptr;
    }
    std::vector<std::string> takeCalls() {
        std::vector<std::string> calls = recorder->calls();
        recorder->clearCalls();
        return calls;
    }
    std::string defaultTexture() const {
        // The name the recorder gives this texture, for comparing with recorded lines.
        return recorder->nameOf(Vantrel::GDevice::instance().getDefaultTexture());
    }

    FaultyDevice* recorder = nullptr;
};

}  // namespace viewstest
