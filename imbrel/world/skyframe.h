#pragma once
// What the sky, the sun and the lens flare ask of the game around them: the "sky" and "bright"
// options, the main view (its view matrix and frustum extents), the frame's camera eye and the
// terrain's segment test. The main game installs MainSkyFrame when it enters the world; until then
// (and in tests that install nothing) ViewlessSkyFrame answers.
#include "imbrel/world/worldoptions.h"
#include "vantrel/scene/vmath.h"

class SkyFrame {
public:
    virtual ~SkyFrame() = default;
    // The "sky" option: 1, 2 or 3.
    virtual int skyDetail() const = 0;
    // The "bright" option (0 to 100).
    virtual int brightness() const = 0;
    // The camera position of the current frame, world coordinates.
    virtual Vantrel::Vec3 cameraEye() const = 0;
    // The main view's view matrix; false while there is no main view.
    virtual bool viewMatrix(Vantrel::Matrix4& out) const = 0;
    // The main view's perspective frustum extents at the near plane; false without a main view.
    virtual bool frustumExtents(float& left, float& right, float& bottom, float& top) const = 0;
    // The centre block's tile ground or mass meshes cut the segment from `from` to `to`.
    virtual bool isSegmentBlocked(const Vantrel::Vec3& from, const Vantrel::Vec3& to) = 0;
};

// Before the main game enters the world: the options the world reads (detail 1 and brightness 0
// until the session installs the player's), the eye at the origin, no main view (the flare draws
// nothing) and nothing blocking the sun.
class ViewlessSkyFrame : public SkyFrame {
public:
    int skyDetail() const override { return worldOptions().sky(); }
    int brightness() const override { return worldOptions().bright(); }
    Vantrel::Vec3 cameraEye() const override { return Vantrel::Vec3(); }
    bool viewMatrix(Vantrel::Matrix4&) const override { return false; }
    bool frustumExtents(float&, float&, float&, float&) const override { return false; }
    bool isSegmentBlocked(const Vantrel::Vec3&, const Vantrel::Vec3&) override { return false; }
};

// Null restores ViewlessSkyFrame. The frame outlives every sky call made while it is installed.
void setSkyFrame(SkyFrame* frame);
SkyFrame& skyFrame();
