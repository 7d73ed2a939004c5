#include "vantrel/runtime/vengine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/window.h"
#include "tovask/terrorlog.h"
#include "tovask/tlog.h"
#include "vantrel/io/vvfs.h"
#include "vantrel/runtime/vapplication.h"

namespace Vantrel {

namespace {

int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Engine& Engine::instance() {
    static Engine engine;
    return engine;
}

Engine::Engine() : application_(&Application::instance()) {}

Engine::~Engine() {
    // Each view once, however often it was added.
    std::sort(views_.begin(), views_.end());
    views_.erase(std::unique(views_.begin(), views_.end()), views_.end());
    for (GFrameView* view : views_) delete view;
    views_.clear();
}

bool Engine::init() {
    return application_->createWindow();
}

bool Engine::initDevice(bool fullScreen) {
    return application_->setupDisplay(fullScreen);
}

void Engine::run() {
    if (deviceFailed_) return;
    running_ = true;
    Platform::Window& window = application_->window();
    pacer_.setRefreshRate(window.refreshRate());
    // Each screen's loop starts by drawing.
    pacer_.redraw();
    bool recordOnly = false;
    do {
        application_->pumpMessages(running_);
        EngineDevice& device = application_->device();
        if (pacer_.recordOnly() != recordOnly) {
            recordOnly = pacer_.recordOnly();
            device.setRecordOnly(recordOnly);
        }
        frame();
        if (textureSweep_) textureSweep_();
        if (!running_) break;
        const bool focused = !window.isOpen() || window.hasFocus();
        const bool changed = outcome_ != FramePacer::Outcome::PRESENTED || device.frameChanged();
        const FramePacer::Rest rest = pacer_.afterPass(outcome_, changed, focused, nowMicros());
        // Network events held back are the next pass's work: no waiting then.
        if (rest.waitMicros <= 0 || application_->heldNetworkEvents() > 0) continue;
        if (rest.untilInput)
            application_->waitForInput(rest.waitMicros);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(rest.waitMicros));
    } while (running_);
    // Whatever draws next (another screen's loop, a frame called directly) is shown.
    if (recordOnly) application_->device().setRecordOnly(false);

    if (deviceFailed_) {
        if (deviceFailureHandler_) {
            deviceFailureHandler_();
        } else {
            Platform::showMessageBox(DEVICE_ERROR_CAPTION, "The display device could not be reset.");
            shutdown();
            std::exit(1);
        }
    }
}

bool Engine::shutdown() {
    CVFSManager::instance().close();
    return application_->close();
}

void Engine::removeView(GFrameView* view) {
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

bool Engine::isListed(const GFrameView* view) const {
    return std::find(views_.begin(), views_.end(), view) != views_.end();
}

void Engine::frame() {
    EngineDevice& device = application_->device();
    const int32_t state = device.testCooperativeLevel();
    outcome_ = FramePacer::Outcome::NO_PICTURE;
    if (state == DEVICE_LOST) {
        outcome_ = FramePacer::Outcome::NOT_SHOWN;
        // The scene goes on updating while nothing can be shown.
        const std::vector<GFrameView*> walk = views_;
        for (GFrameView* view : walk) {
            if (isListed(view)) view->cullPass();
        }
        deviceUsable_ = false;
        return;
    }
    if (state == DEVICE_NOT_RESET) {
        // A reset is worth a line when chasing display trouble, not on a user's terminal.
        Tovask::debugTrace("nolost\n");
        if (device.reset() < 0) {
            Tovask::logWrite("Engine", Tovask::LOG_ERROR, "Engine::frame() device reset failed\n", -1);
            deviceFailed_ = true;
            deviceUsable_ = false;
            stop();
            return;
        }
        deviceUsable_ = false;
        const std::vector<GFrameView*> walk = views_;
        for (GFrameView* view : walk) {
            if (isListed(view) && !view->onReset()) return;
        }
    }
    deviceUsable_ = true;
    if (views_.empty()) {
        device.clearAll();
        if (device.beginScene()) device.endScene();
        return;
    }
    // Over a copy: a view may leave the list in its own passes (or take another out), and a walk by
    // position would then draw the next view without its cull. A view taken out is not drawn.
    const std::vector<GFrameView*> walk = views_;
    for (GFrameView* view : walk) {
        if (!isListed(view)) continue;
        view->cullPass();
        if (isListed(view)) view->drawPass();
    }
    device.present();
    outcome_ = FramePacer::Outcome::PRESENTED;
    if (afterPresent_) afterPresent_();
}

}  // namespace Vantrel
