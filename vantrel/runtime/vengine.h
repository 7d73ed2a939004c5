#pragma once
// The top of the engine: the application with its window, the display device and the views drawn
// every frame, and the main loop each screen of the game runs.
#include <cstdint>
#include <functional>
#include <vector>

#include "vantrel/runtime/vdevicelink.h"
#include "vantrel/runtime/vframepacer.h"

namespace Vantrel {

class Application;

class Engine {
public:
    // The caption of the box shown when the display device is gone for good: the game's own name,
    // as on its window (the device is OpenGL's, no other library is to blame in it).
    static constexpr const char* DEVICE_ERROR_CAPTION = "Zerath";

    static Engine& instance();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The window and the keyboard thread. False when another copy runs or no window can be made.
    bool init();
    // The display device on the window, full screen or windowed.
    bool initDevice(bool fullScreen);
    // Pumps, dispatches, draws and sweeps until stop() (or the window closes), paced by the
    // FramePacer: a picture at most once a refresh, and a screen standing still only signed and
    // waited on. Returns at once when the device was lost for good.
    void run();
    // Ends the current loop after its pass.
    void stop() { running_ = false; }
    void setRunning(bool running) { running_ = running; }
    bool isRunning() const { return running_; }
    // Closes the packed archive, then the application (network, keyboard thread, device, window).
    bool shutdown();

    // Views are drawn in list order; a view may be added more than once. The engine deletes the
    // views still listed when it is destroyed (each once).
    void addView(GFrameView* view) { views_.push_back(view); }
    // Removes every occurrence; the view is not deleted.
    void removeView(GFrameView* view);
    int viewCount() const { return static_cast<int>(views_.size()); }
    bool isListed(const GFrameView* view) const;

    // One frame: the device's state decides between culling only, resetting, and drawing. Every view
    // listed when a pass over the views starts and still listed when its turn comes takes part.
    void frame();
    bool isDeviceUsable() const { return deviceUsable_; }
    // What the last frame came to.
    FramePacer::Outcome lastOutcome() const { return outcome_; }
    // A reset that failed leaves no device to draw with: recorded here, and the program ends.
    bool deviceFailed() const { return deviceFailed_; }

    // The managed textures' per-frame sweep (nothing until the texture manager installs it).
    void setTextureSweep(std::function<void()> sweep) { textureSweep_ = std::move(sweep); }
    // Runs after each presented frame (the developer tools draw their own window there); null: none.
    void setAfterPresent(std::function<void()> afterPresent) { afterPresent_ = std::move(afterPresent); }
    // What happens after a failed reset ended the loop. By default a message box with the caption
    // DEVICE_ERROR_CAPTION, the shutdown and the end of the process; tests replace it.
    void setDeviceFailureHandler(std::function<void()> handler) {
        deviceFailureHandler_ = std::move(handler);
    }
    // Forgets a recorded device failure (tests).
    void clearDeviceFailure() { deviceFailed_ = false; }

private:
    Engine();

    bool deviceUsable_ = false;
    bool deviceFailed_ = false;
    bool running_ = true;
    FramePacer::Outcome outcome_ = FramePacer::Outcome::NO_PICTURE;
    FramePacer pacer_;
    Application* application_;
    std::vector<GFrameView*> views_;
    std::function<void()> textureSweep_;
    std::function<void()> afterPresent_;
    std::function<void()> deviceFailureHandler_;
};

}  // namespace Vantrel
