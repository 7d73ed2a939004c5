#pragma once
// What the main game hangs on the world for its run and takes back at its end: the registry as the
// actors' world, the terrain as the sounds' world and as the view option's target, the main view as
// the sky's frame (its eye, view and frustum, and the terrain's segment test for the sun), and a
// fresh lens flare. Main thread only.
#include "imbrel/world/skyframe.h"

namespace Vantrel {
class GView;
class GPerspectiveCamera;
}  // namespace Vantrel
class TerrainManager;

// The sky's view of the main game: the frame's eye, the main view's matrix and camera extents and
// the terrain between the eye and the sun.
class MainSkyFrame final : public SkyFrame {
public:
    MainSkyFrame(const Vantrel::GView* view, const Vantrel::GPerspectiveCamera* camera,
                 TerrainManager& terrain)
        : view_(view), camera_(camera), terrain_(terrain) {}
    // The installed world options' "sky" and "bright".
    int skyDetail() const override;
    int brightness() const override;
    Vantrel::Vec3 cameraEye() const override;
    bool viewMatrix(Vantrel::Matrix4& out) const override;
    bool frustumExtents(float& left, float& right, float& bottom, float& top) const override;
    bool isSegmentBlocked(const Vantrel::Vec3& from, const Vantrel::Vec3& to) override;

private:
    const Vantrel::GView* view_;
    const Vantrel::GPerspectiveCamera* camera_;
    TerrainManager& terrain_;
};

class MainGameWorld {
public:
    MainGameWorld() = default;
    ~MainGameWorld() { leave(); }
    MainGameWorld(const MainGameWorld&) = delete;
    MainGameWorld& operator=(const MainGameWorld&) = delete;

    // After the scene is set up on `view` with `camera`.
    void enter(const Vantrel::GView* view, const Vantrel::GPerspectiveCamera* camera);
    // Once; also from the destructor.
    void leave();
    bool entered() const { return entered_; }

private:
    MainSkyFrame* sky_ = nullptr;
    bool entered_ = false;
};
