#pragma once
// Character shadows. Near the player the actors are drawn from a light's point of view into a square
// texture that the terrain pass projects onto the ground; every other actor gets a dark blob under
// its feet. The shadow option chooses the quality: 1 the largest texture the device allows and a
// wide casting radius, 2 a 1024 texture and a small radius, 3 no projected shadows and the local
// player's blob only. The light follows the sun by day and the nearest lamp at night.
//
// Every frame the main game calls `render` before the scene (it reads the view the device kept from
// the previous frame), the terrain pass reads `mode`, `shadowTexture` and `textureMatrix`, and the
// scene pass calls `draw` for the blobs. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "vantrel/scene/vmath.h"

class Actor;
namespace Platform {
class GfxDevice;
class GfxTexture;
class GfxSurface;
class GfxRenderToSurface;
}  // namespace Platform
namespace Vantrel {
class GHTex;
}

// What the shadows read of the world. The default reaches the player data, the actor registry, the
// light maps, the sun, the options and the engine's device; tests install their own.
class ShadowScene {
public:
    virtual ~ShadowScene() = default;
    virtual Actor* localPlayer();
    // The registry's actors (the local player is not among them).
    virtual std::vector<Actor*> actors();
    // Whether the actor's animation shows it this frame.
    virtual bool shows(Actor& actor);
    virtual void drawForShadow(Actor& actor);
    // The species' blob half-size.
    virtual float blobRadius(const Actor& actor);
    virtual float nightFactor();
    // Radians.
    virtual float sunAngle();
    // The angle from (x, z) towards the nearest selected lamp within reach; false when none.
    virtual bool nearestLight(float x, float z, float& angle);
    virtual int shadowOption();
    // The target size the player asked for (0: chosen by the device).
    virtual int shadowTargetOption();
    // Whether the device draws on the processor.
    virtual bool softwareRenderer();
    virtual Platform::GfxDevice* device();

    static ShadowScene& current();
    // Null goes back to the default. The caller keeps ownership.
    static void install(ShadowScene* scene);
};

class ShadowManager {
public:
    static constexpr const char* BLOB_TEXTURE_PATH = "data/effect/tex/shadow.dds";
    static constexpr uint32_t TARGET_CLEAR = 0x00FFFFFFu;
    static constexpr uint32_t CASTER_FACTOR = 0x95808080u;
    static constexpr uint32_t MAX_TARGET_SIZE = 4096;
    static constexpr uint32_t SMALL_TARGET_SIZE = 1024;
    // A software renderer fills a 4096 target in about half a second a frame; 1024 keeps the
    // projected shadows at a usable frame rate there.
    static constexpr uint32_t SOFTWARE_TARGET_SIZE = 1024;
    static constexpr uint32_t MIN_TARGET_SIZE = 64;
    static constexpr float NEAR_CASTERS_SQUARED = 23104.0f;  // 152 x 152 (mode 1)
    static constexpr float FEW_CASTERS_SQUARED = 1936.0f;    // 44 x 44 (other modes)
    static constexpr float BLOB_HEIGHT = 0.4f;
    static constexpr uint32_t BLOB_VERTEX_FORMAT = 0x102;  // position, one coordinate pair

    static ShadowManager& instance();
    // The manager once something has made it, else null (the terrain asks without making it).
    static ShadowManager* existing();
    ~ShadowManager();
    ShadowManager(const ShadowManager&) = delete;
    ShadowManager& operator=(const ShadowManager&) = delete;

    // (Re)configures from the shadow option: the blob texture once, then the render target for modes
    // other than 3. A target that cannot be made, bound or drawn into leaves the blobs of mode 3.
    void init();
    void render();
    void draw();
    // The target and the blob texture go while the device still exists (the program's end, tests).
    void release();

    bool ready() const { return ready_; }
    // 3 whenever there is no target to project.
    int mode() const { return mode_; }
    uint32_t targetSize() const { return targetSize_; }
    Platform::GfxTexture* shadowTexture() const { return shadowTexture_; }
    Platform::GfxSurface* shadowSurface() const { return shadowSurface_; }
    const Vantrel::Matrix4& textureMatrix() const { return textureMatrix_; }
    const Vantrel::Matrix4& projection() const { return shadowProjection_; }
    const Vantrel::Matrix4& bias() const { return bias_; }
    float lightAngle() const { return lightAngle_; }
    float lightDistance() const { return lightDistance_; }
    const Vantrel::Vec3& lightPosition() const { return lightPosition_; }
    const Vantrel::Matrix4& lightView() const { return lightView_; }

    struct BlobVertex {
        float x, y, z, u, v;
    };
    // The last blob drawn.
    const BlobVertex& blobVertex(int i) const { return blobVertices_[i]; }

    // The first target size tried for an option other than 2 and 3: the size asked for (rounded down
    // to a power of two, at least MIN_TARGET_SIZE), else SOFTWARE_TARGET_SIZE on a software renderer,
    // never above the device's widest texture or MAX_TARGET_SIZE.
    static uint32_t largeTargetSize(uint32_t widestTexture, bool software, int asked);
    // The daylight angle of the light for a sun angle: clamped to the east and west quarters, else
    // opposite the sun.
    static float sunLightAngle(float sunAngle);
    // The left-handed look-at view from `eye` towards `at`, up (0, 1, 0).
    static Vantrel::Matrix4 lookAt(const Vantrel::Vec3& eye, const Vantrel::Vec3& at);

private:
    ShadowManager();
    void releaseTarget();
    // A render target of size x size that binds and clears; false (all released) otherwise.
    bool createTarget(Platform::GfxDevice& device, uint32_t size);

    bool ready_ = false;
    BlobVertex blobVertices_[4];
    std::unique_ptr<Vantrel::GHTex> blobTexture_;
    std::unique_ptr<Platform::GfxRenderToSurface> renderToSurface_;
    Platform::GfxSurface* shadowSurface_ = nullptr;
    Platform::GfxTexture* shadowTexture_ = nullptr;
    Vantrel::Matrix4 shadowProjection_;
    Vantrel::Matrix4 textureMatrix_;
    Vantrel::Matrix4 bias_;
    Vantrel::Matrix4 lightView_;
    Vantrel::Vec3 lightPosition_;
    float lightAngle_ = 0.0f;
    float lightDistance_ = 60.0f;
    int mode_ = 3;
    uint32_t targetSize_ = 0;
};
