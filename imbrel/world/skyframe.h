#pragma once
// What the sky, the sun and the lens flare ask of the game around them: the "sky" and "bright"
// options, the main view (its view matrix and frustum extents), the frame's camera eye and the
// terrain's segment test. The main game's frame installs the real one; until then (and in tests that
// install nothing) the defaults stand: the options the world reads (detail 1 and brightness 0 until
// the session installs the player's), the eye at the origin, no main view (the flare draws nothing)
// and nothing blocking the sun.
#include "imbrel/world/worldoptions.h"
#include "vantrel/scene/vmath.h"

class SkyFrame {
public:
    virtual ~SkyFrame() = default;
    // The "sky" option: 1, 2 or 3.
    virtual int skyDetail() const { return worldOptions().sky(); }
    // The "bright" option (0 to 100).
    virtual int brightness() const { return worldOptions().bright(); }
    // The camera position of the current frame, world coordinates.
    virtual Vantrel::Vec3 cameraEye() const { return Vantrel::Vec3(); }
    // The main view's view matrix; false while there is no main view.
    virtual bool viewMatrix(Vantrel::Matrix4& out) const {
        (void)out;
        return false;
    }
    // The main view's perspective frustum extents at the near plane; false without a main view.
    virtual bool frustumExtents(float& left, float& right, float& bottom, float& top) const {
        (void)left;
        (void)right;
        (void)bottom;
        (void)top;
        return false;
    }
    // The centre block's tile ground or mass meshes cut the segment from `from` to `to`.
    virtual bool isSegmentBlocked(const Vantrel::Vec3& from, const Vantrel::Vec3& to) {
        (void)from;
        (void)to;
        return false;
    }
};

// Null restores the defaults. The frame outlives every sky call made while it is installed.
void setSkyFrame(SkyFrame* frame);
SkyFrame& skyFrame();
