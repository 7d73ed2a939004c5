#pragma once
// GView: one rendered viewport. It clears its rectangle, culls its scene through the camera of its
// view platform into draw items, draws them between the game's own passes (callbacks), answers pick
// rays, measures cull and draw times and can show a frames-per-second counter. The engine draws every
// registered view each frame through the GFrameView interface.
#include <cstdint>
#include <ostream>

#include "vantrel/render/vcull.h"
#include "vantrel/render/vstats.h"
#include "vantrel/runtime/vdevicelink.h"
#include "vantrel/scene/vcolor.h"

namespace Platform {
class GfxTexture;
}

namespace Vantrel {

class GScene;
class GViewPlatform;

// What a device reset needs of the font manager: its fonts are rebuilt before the view's own reset
// callback. The GUI's font manager installs itself; until then nothing is rebuilt.
class GViewFonts {
public:
    virtual ~GViewFonts() = default;
    virtual void releaseFonts() = 0;
    virtual void createFonts() = 0;
};
// Returns the one installed before (null: none).
GViewFonts* setViewFonts(GViewFonts* fonts);

class GView : public GFrameView {
public:
    using Callback = void (*)(void* user);
    enum CallbackSlot : int {
        ON_RESET = 0,
        ON_CULLED,
        ON_DRAW_FIRST,
        ON_DRAW_SECOND,
        ON_DRAW_AFTER,
        ON_OVERLAY
    };

    // The statistics report and the frames-per-second counter are developer aids: views made while
    // this is on turn both on. Off by default; the game turns it on in its developer mode.
    static void setDeveloperOverlay(bool on);
    static bool developerOverlay();

    GView();
    ~GView() override;
    GView(const GView&) = delete;
    GView& operator=(const GView&) = delete;

    // Low bytes of each.
    void setClearColor(int red, int green, int blue, int alpha);
    void setClearColor(GColor32 color);
    GColor32 getClearColor() const { return clearColor_; }
    // Clamped to [0, 1].
    void setClearDepth(float depth);
    void setViewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
    void getViewport(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width, std::uint32_t* height) const;
    // Counted: the old scene is released, the new one referenced (null allowed).
    void setScene(GScene* scene);
    GScene* getScene() const { return scene_; }
    // Not counted.
    void setViewPlatform(GViewPlatform* platform) { platform_ = platform; }
    GViewPlatform* getViewPlatform() const { return platform_; }
    void setSceneAndPlatform(GScene* scene, GViewPlatform* platform) {
        setScene(scene);
        setViewPlatform(platform);
    }
    void setCallback(CallbackSlot slot, Callback callback, void* user);
    Matrix4& getViewMatrix(Matrix4& out) const {
        out = viewMatrix_;
        return out;
    }
    // Makes the traverser the flag asks for when it is missing; the flag is set with
    // setStatisticsOn.
    void setStatistics(bool on);
    // Culls and draws with the statistics traverser (made when missing) and reports its averages.
    void setStatisticsOn(bool on);
    bool isStatisticsOn() const { return statisticsOn_; }
    void setShowCounter(bool on) { showCounter_ = on; }
    bool isCounterShown() const { return showCounter_; }
    void setNodeMask(std::uint32_t mask) { nodeMask_ = mask; }
    void setStateGroupMask(std::uint32_t mask) { stateGroupMask_ = mask; }
    // Where the statistics report goes (the standard error stream unless set).
    void setReportStream(std::ostream* out) { report_ = out; }

    void cull();
    void draw();
    // Rebuilds the fonts, then calls the reset callback. Always true.
    bool deviceReset();

    // The ray under a window pixel (viewport origin not subtracted). Left as it was unless the
    // platform's camera is a perspective camera.
    Ray& getPickRay(Ray& out, int x, int y) const;
    // The point on the near plane under a window pixel; (0, 0, 0) without a perspective camera.
    Vec3& getPickPoint(Vec3& out, int x, int y) const;

    GCull* getCull() const { return cull_; }
    GStatsCull* getStatsCull() const { return statsCull_; }
    double getFramesPerSecond() const { return framesPerSecond_; }
    double getCullTime() const { return cullTime_; }
    double getDrawTime() const { return drawTime_; }
    int getFrameCount() const { return frameCount_; }

    // GFrameView.
    void cullPass() override { cull(); }
    void drawPass() override { draw(); }
    bool onReset() override { return deviceReset(); }

private:
    struct Slot {
        Callback callback = nullptr;
        void* user = nullptr;
    };
    void call(CallbackSlot slot) {
        if (slots_[slot].callback) slots_[slot].callback(slots_[slot].user);
    }
    void loadViewTransform();
    void drawCounter();
    // Near and far points of the pick line in world space; false without a perspective camera.
    bool pickPoints(int x, int y, Vec3* nearPoint, Vec3* farPoint) const;

    GColor32 clearColor_{0, 255, 0, 0};
    float clearDepth_ = 1.0f;
    std::uint32_t vx_ = 0, vy_ = 0, vw_ = 0, vh_ = 0;
    GScene* scene_ = nullptr;
    GViewPlatform* platform_ = nullptr;
    Matrix4 viewMatrix_;
    bool statisticsOn_ = false;
    GCull* cull_ = nullptr;
    GStatsCull* statsCull_ = nullptr;
    GVector<GRenderState*> overrideStates_;
    std::uint32_t nodeMask_ = 0xFFFFFFFFu;
    std::uint32_t stateGroupMask_ = 0;
    Slot slots_[6];
    TimeValue reportStamp_, cullStart_, cullEnd_, drawEnd_;
    double cullTime_ = 0.0;
    double drawTime_ = 0.0;
    int frameCount_ = 0;
    double reportPeriod_ = 2.0;
    bool showCounter_ = false;
    double framesPerSecond_ = 0.0;
    Platform::GfxTexture* counterTexture_ = nullptr;
    std::ostream* report_ = nullptr;
};

}  // namespace Vantrel
