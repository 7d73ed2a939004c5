/*
 * Runs each test against a fresh recording device: SetUp installs a factory in the GDevice
 * singleton and has it create the recorder, tests read its call log, and TearDown releases the
 * device and uninstalls the factory. The factory captures the fixture, so it must not outlive it.
 */
#pragma once
// The engine's display device replaced by a recording one, for tests of what the render code asks of
// the device.
#include "platform/gfx/precordingdevice.h"
#include "vantrel/render/vstateset.h"
#include "vantrel/runtime/vgdevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rendertest {

class RecordingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Vantrel::GDevice& device = Vantrel::GDevice::instance();
        device.setDeviceFactory(
            [this](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult*) {
                auto made = std::make_unique<Platform::RecordingDevice>(64, 64);
                // The raw pointer is taken before ownership moves to the engine.
                recorder_ = made.get();
                return std::unique_ptr<Platform::GfxDevice>(std::move(made));
            });
        ASSERT_TRUE(device.create(false, nullptr));
        // Drops the calls made during creation, so tests start with an empty log.
        recorder_->clearCalls();
    }
    void TearDown() override {
        Vantrel::GDevice::instance().release();
        Vantrel::GDevice::instance().setDeviceFactory(nullptr);
        recorder_ = nullptr;
    }

    // Reading also empties the log, so a result covers just the calls since the previous take.
    std::vector<std::string> takeCalls() {
        std::vector<std::string> calls = recorder_->calls();
        recorder_->clearCalls();
        return calls;
    }
    std::string defaultTextureName() const {
        return recorder_->nameOf(Vantrel::GDevice::instance().getDefaultTexture());
    }

    // Borrowed from the engine's device; valid between SetUp and TearDown.
    Platform::RecordingDevice* recorder_ = nullptr;
};

}  // namespace rendertest
