/*
 * A test fixture that lets tests compare the exact device calls drawing code makes. The factory is
 * installed before create() runs, and the calls logged during creation are dropped, so takeCalls()
 * starts from an empty log.
 */
#pragma once
// The engine's display device replaced by a recording one, for what skins and item models ask of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/precordingdevice.h"
#include "vantrel/runtime/vgdevice.h"

namespace chartest {

class RecordingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Vantrel::GDevice& device = Vantrel::GDevice::instance();
        device.setDeviceFactory(
            [this](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
                auto made = std::make_unique<Platform::RecordingDevice>(640, 480);
                // The raw pointer is taken before ownership moves out below, so it is good only
                // while the device lives.
                recorder = made.get();
                *r = Platform::GFX_OK;
                return std::unique_ptr<Platform::GfxDevice>(std::move(made));
            });
        ASSERT_TRUE(device.create(false, nullptr));
        recorder->clearCalls();
    }
    void TearDown() override {
        Vantrel::GDevice::instance().release();
        // The factory captures this fixture, which the singleton outlives, so it must not stay
        // installed.
        Vantrel::GDevice::instance().setDeviceFactory(nullptr);
        recorder = nullptr;
    }
    std::vector<std::string> takeCalls() {
        std::vector<std::string> calls = recorder->calls();
        recorder->clearCalls();
        return calls;
    }

    Platform::RecordingDevice* recorder = nullptr;
};

}  // namespace chartest
