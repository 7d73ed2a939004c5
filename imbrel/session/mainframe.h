#pragma once
// The main game's frame on the main view's callbacks: after the cull the world tick, the camera eye,
// the camera-to-player ray, the terrain cull (which tests that ray against the buildings), the
// effects' update and the shadow texture; then the sky, the terrain with its projected shadows, and
// after the scene graph the far terrain, overlay layers, buildings, shadows, effects, damage numbers,
// rain and snow, particles and lens flare.
// Each pass sets every device state it relies on itself, but for the texture-1 transform of the
// shadow pass, which is read back and restored. Main thread only.
#include <cstdint>

#include "imbrel/world/framestate.h"
#include "vantrel/scene/vbound.h"
#include "vantrel/scene/vmath.h"

namespace Platform {
class GfxDevice;
class GfxBaseTexture;
struct GfxMatrix;
}  // namespace Platform
namespace Vantrel {
class GView;
}
class TerrainManager;
class TerrainDrawTextures;

// What the passes draw beside the world's own layers.
class MainFrameParts {
public:
    virtual ~MainFrameParts() = default;
    virtual Platform::GfxDevice* device();
    virtual TerrainManager& terrain();
    // The textures the terrain's batches draw with: the terrain's texture pool.
    virtual TerrainDrawTextures* drawTextures();
    virtual void worldTick();
    // The local player's position; false without a local actor.
    virtual bool localPlayerPosition(Vantrel::Vec3& out);
    virtual void updateEffects();
    virtual void renderShadows();
    // The projection into the shadow texture and the texture; no texture skips nothing but binds none.
    virtual void shadowProjection(Platform::GfxMatrix& out);
    virtual Platform::GfxBaseTexture* shadowTexture();
    virtual void drawShadows();
    // The effect managers: the free, map, item-joint and monster-joint effects.
    virtual void drawEffects();
    virtual void drawDamageNumbers();
    virtual void drawParticles();
    // The sky pass's own states, set before the terrain; the sky itself, drawn behind the terrain.
    virtual void setSkyStates(const Vantrel::Vec3& eye);
    virtual void drawSky(const Vantrel::Vec3& eye);
    virtual void drawPrecipitation();
    virtual void drawLensFlare();

    static MainFrameParts& game();
};

// Null restores the game's parts.
void setMainFrameParts(MainFrameParts* parts);

// Installs the four frame callbacks on the main view; `handler` is their (unread) argument.
void bindMainFrameCallbacks(Vantrel::GView* view, void* handler);
void mainPreFrame(void* handler);
// Before the terrain: the world moved with the eye on the ground plane and the sky pass's states.
void setSkyStates(void* handler);
// After the opaque terrain: the sky where the terrain left the far depth; leaves the states as found.
void drawSky(void* handler);
void drawTerrainPass(void* handler);
void drawTerrainAndSky(void* handler);
void drawScenePass(void* handler);

inline constexpr uint32_t FAR_TERRAIN_FACTOR = 0x50505050u;
inline constexpr uint32_t EFFECT_FACTOR = 0xFF505050u;
// Position, diffuse colour, one coordinate pair.
inline constexpr uint32_t EFFECT_VERTEX_FORMAT = 0x142;
