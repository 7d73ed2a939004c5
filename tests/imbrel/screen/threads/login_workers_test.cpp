// The login screen's workers beside its step machine, each forced to finish before and after the
// step that started it; run under ThreadSanitizer too. Whatever the order, the list and the address
// arrive and only the main thread moves the states.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "../../../support/waitfor.h"
#include "imbrel/screen/loginwindow.h"
#include "platform/gfx/precordingdevice.h"
#include "tools/testserver/loginpeer.h"
#include "vantrel/runtime/vgdevice.h"

namespace {

struct SilentLoginPort : LoginSessionPort {
    bool setConnection(const std::string&) override { return true; }
    void openConnection() override {}
    void stopEngine() override {}
    Platform::Window* platformWindow() override { return nullptr; }
};

TestServer::DemoServer workerServer(int number) {
    TestServer::DemoServer s;
    s.number = number;
    s.host = "127.0.0.1";
    s.port = 6000 + number;
    return s;
}

bool stepWorkersUntil(LoginWindow& w, int state) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testwait::LOADED_MACHINE_MS);
    while (w.loginState() != state) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        w.step();
        std::this_thread::yield();
    }
    return true;
}

TEST(LoginWorkerThreads, EachWorkerFinishingBeforeOrAfterItsStepLeadsOn) {
    Vantrel::GDevice& device = Vantrel::GDevice::instance();
    device.setDeviceFactory([](SDL_Window*, const Platform::GfxPresentParameters&, Platform::GfxResult* r) {
        *r = Platform::GFX_OK;
        return std::unique_ptr<Platform::GfxDevice>(std::make_unique<Platform::RecordingDevice>(1024, 768));
    });
    ASSERT_TRUE(device.create(false, nullptr));
    TestServer::LoginServerPeer peer({workerServer(1), workerServer(2)}, 0);
    ASSERT_TRUE(peer.start());
    LoginServerSettings settings;
    settings.portBase = peer.basePort();
    settings.timeoutMs = 2000;
    settings.ipFile = "/nonexistent/ip.txt";
    SilentLoginPort port;

    for (WorkerOrder order : {WorkerOrder::WORKER_FIRST, WorkerOrder::STEP_FIRST, WorkerOrder::FREE}) {
        SCOPED_TRACE(static_cast<int>(order));
        auto window = std::make_unique<LoginWindow>(settings, &port);
        window->create();
        window->setWorkerOrder(order);
        window->setLoginState(9);
        window->step();
        EXPECT_EQ(10, window->loginState());
        ASSERT_TRUE(stepWorkersUntil(*window, 12));
        EXPECT_EQ(2, window->serverCount());
        // The second server's row.
        window->updateTransform();
        Vantrel::Event click(0, Vantrel::EVENT_MOUSE_CLICK, 270 + 9 + 10, 85 + 82 + 31 + 5, 1, 0);
        window->handleEvent(&click);
        ASSERT_EQ(13, window->loginState());
        window->step();
        EXPECT_EQ(14, window->loginState());
        ASSERT_TRUE(stepWorkersUntil(*window, 15));
        EXPECT_EQ("127.0.0.1 6002", window->gameServerAddress().substr(0, 14));
        // A list fetch started while an address worker runs, and the window deleted with both alive.
        window->setLoginState(13);
        window->step();
        window->setLoginState(9);
        window->step();
        window.reset();
    }
    peer.stop();
    device.release();
    device.setDeviceFactory(nullptr);
}

}  // namespace
