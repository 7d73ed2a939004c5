// The main game's frame callbacks and draw passes.
#include "imbrel/session/mainframe.h"

#include <cmath>

#include "imbrel/character/localplayer.h"
#include "imbrel/effect/damagenumbers.h"
#include "imbrel/effect/delayedcommands.h"
#include "imbrel/effect/effectmanager.h"
#include "imbrel/effect/particleeffects.h"
#include "imbrel/effect/shadowmanager.h"
#include "imbrel/world/lensflare.h"
#include "imbrel/world/massterrain.h"
#include "imbrel/world/precipitation.h"
#include "imbrel/world/sky.h"
#include "imbrel/world/skymaterial.h"
#include "imbrel/world/skypass.h"
#include "imbrel/world/terraindraw.h"
#include "imbrel/world/terrainmanager.h"
#include "imbrel/world/terrainpool.h"
#include "imbrel/world/worldtick.h"
#include "platform/gfx/pgfxdevice.h"
#include "vantrel/render/vrenderstate.h"
#include "vantrel/render/vview.h"
#include "vantrel/runtime/vgdevice.h"

using namespace Platform;
using Vantrel::Matrix4;
using Vantrel::Vec3;

namespace {

// Borrowed, not owned: whoever installs other parts must keep them alive until another pointer or
// null is installed.
MainFrameParts* installedFrameParts = nullptr;

// Looked up at the start of each callback, so parts swapped between two callbacks take effect at
// the next one, while a running pass keeps the reference it started with.
MainFrameParts& frameParts() {
    return installedFrameParts ? *installedFrameParts : MainFrameParts::game();
}

// Copies without transposing: flat index i goes to row i / 4, column i % 4, so element 14 lands in
// m[3][2]. matrixOfFrame walks the same indices the other way, and both must keep the same layout
// or positions would end up in the wrong cells.
GfxMatrix frameMatrixOf(const Matrix4& m) {
    GfxMatrix out;
    for (int i = 0; i < 16; ++i) out.m[i / 4][i % 4] = m.m[i];
    return out;
}

Matrix4 matrixOfFrame(const GfxMatrix& g) {
    Matrix4 out;
    for (int i = 0; i < 16; ++i) out.m[i] = g.m[i / 4][i % 4];
    return out;
}

// On the device the pass draws with, which need not be the engine's.
void applyPassMaterial(GfxDevice& d, const Vantrel::GRSMaterial* material) {
    // A null material leaves the one set by the pass before in force.
    if (material == nullptr) return;
    auto colour = [](const Vantrel::GColor& c) { return GfxColorValue{c.r, c.g, c.b, c.a}; };
    d.setMaterial(GfxMaterial{colour(material->diffuse_), colour(material->ambient_),
                              colour(material->specular_), colour(material->emissive_), material->power_});
}

void applyDayMaterial(GfxDevice& d, int which) {
    applyPassMaterial(d, SkyMaterialTable::dayMaterial(which));
}

// Sets the operation together with both arguments, so a pass cannot pick up an argument left
// behind by the one before it.
void stageColour(GfxDevice& d, uint32_t stage, uint32_t op, uint32_t a1, uint32_t a2) {
    d.setTextureStageState(stage, TSS_COLOROP, op);
    d.setTextureStageState(stage, TSS_COLORARG1, a1);
    d.setTextureStageState(stage, TSS_COLORARG2, a2);
}

void stageAlpha(GfxDevice& d, uint32_t stage, uint32_t op, uint32_t a1, uint32_t a2) {
    d.setTextureStageState(stage, TSS_ALPHAOP, op);
    d.setTextureStageState(stage, TSS_ALPHAARG1, a1);
    d.setTextureStageState(stage, TSS_ALPHAARG2, a2);
}

// Colour and alpha go off together; a stage still on from a two-texture draw would otherwise mix
// its texture into a one-texture draw.
void stageOff(GfxDevice& d, uint32_t stage) {
    d.setTextureStageState(stage, TSS_COLOROP, TOP_DISABLE);
    d.setTextureStageState(stage, TSS_ALPHAOP, TOP_DISABLE);
}

void stageAddress(GfxDevice& d, uint32_t stage, uint32_t mode) {
    d.setTextureStageState(stage, TSS_ADDRESSU, mode);
    d.setTextureStageState(stage, TSS_ADDRESSV, mode);
}

void stageFilters(GfxDevice& d, uint32_t stage, uint32_t minFilter, uint32_t magFilter, uint32_t mipFilter) {
    d.setTextureStageState(stage, TSS_MINFILTER, minFilter);
    d.setTextureStageState(stage, TSS_MAGFILTER, magFilter);
    d.setTextureStageState(stage, TSS_MIPFILTER, mipFilter);
}

// Sets the two factors and nothing more. Blending itself is switched by RS_ALPHABLENDENABLE, which
// drawTerrainPass turns off and drawScenePass turns on.
void blend(GfxDevice& d, uint32_t source, uint32_t destination) {
    d.setRenderState(RS_SRCBLEND, source);
    d.setRenderState(RS_DESTBLEND, destination);
}

// The eye is the one mainPreFrame stored, so the batches measure distances from the same point the
// terrain cull was given. The frame points at the caller's device and must not outlive the pass.
TerrainDrawFrame terrainFrame(GfxDevice& d, MainFrameParts& parts, TerrainManager& terrain) {
    TerrainDrawFrame frame;
    frame.device = &d;
    frame.textures = parts.drawTextures();
    frame.eye = mainFrameState().cameraEye;
    frame.viewDistance = terrain.viewDistance();
    return frame;
}

// Draws the terrain a second time with the shadow texture projected through stage 1. Stage 0 and
// the render states are taken over from drawTerrainPass, so it has to run straight after the
// opaque draws.
void drawTerrainShadowPass(GfxDevice& d, MainFrameParts& parts, TerrainManager& terrain,
                           const TerrainDrawFrame& frame) {
    GfxMatrix kept = GfxMatrix::identity();
    d.getTransform(TS_TEXTURE0 + 1, &kept);
    GfxMatrix projection = GfxMatrix::identity();
    parts.shadowProjection(projection);
    d.setTransform(TS_TEXTURE0 + 1, projection);
    d.setTexture(1, parts.shadowTexture());
    // The vertex position in camera space serves as the texture coordinate, so the projection must
    // lead from camera space into the shadow texture. The projected flag divides by the fourth
    // component: a transformed (2, 1, 0, 4) samples at (0.5, 0.25).
    d.setTextureStageState(1, TSS_TEXCOORDINDEX, TCI_CAMERASPACEPOSITION);
    d.setTextureStageState(1, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT4 | TTFF_PROJECTED);
    stageColour(d, 1, TOP_MODULATE, TA_TEXTURE, TA_CURRENT);
    d.setTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
    d.setTextureStageState(1, TSS_MAGFILTER, TEXF_NONE);
    d.setTextureStageState(1, TSS_MIPFILTER, TEXF_NONE);
    // Clamping keeps terrain outside the shadow texture on its edge texels; wrapping would repeat
    // the shadows across the land.
    stageAddress(d, 1, TADDRESS_CLAMP);
    // Tiles mirror their texture and the mass layers wrap it, as in the opaque draws. A different
    // mode here would make the second drawing's texture disagree with the first.
    stageAddress(d, 0, TADDRESS_MIRROR);
    terrain.tileBuffer().drawShadowPass(frame);
    stageAddress(d, 0, TADDRESS_WRAP);
    terrain.massBuffer().drawShadowPass(frame);
    terrain.fx6Batch().drawShadowPass(frame);
    d.setTransform(TS_TEXTURE0 + 1, kept);
    d.setTexture(1, nullptr);
    // Stage 1 goes back to its own vertex coordinates with no transform. drawScenePass turns this
    // stage on for the overlay layers without choosing a coordinate source itself, so the
    // camera-space setting must not stay behind.
    d.setTextureStageState(1, TSS_TEXCOORDINDEX, 1);
    d.setTextureStageState(1, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
    d.setTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    d.setTextureStageState(1, TSS_MAGFILTER, TEXF_LINEAR);
    d.setTextureStageState(1, TSS_MIPFILTER, TEXF_LINEAR);
}

}  // namespace

Platform::GfxDevice* MainFrameParts::device() {
    return Vantrel::GDevice::instance().getDevice();
}

TerrainManager& MainFrameParts::terrain() {
    return TerrainManager::instance();
}

// Goes through the virtual terrain(), so parts that replace the terrain also supply that terrain's
// pool.
TerrainDrawTextures* MainFrameParts::drawTextures() {
    return terrain().pool();
}

// The leading scope operator reaches the free function; a bare call would find this method again
// and recurse without end.
void MainFrameParts::worldTick() {
    ::worldTick();
}

// The height is the ground's under the player, not the player's own. At x 10, z 20 over ground 3
// the result is (10, 3, 20); where the terrain knows no height it is (10, 0, 20). Without a player
// the output is left untouched.
bool MainFrameParts::localPlayerPosition(Vec3& out) {
    LocalPlayerLink& player = localPlayerLink();
    if (!player.exists()) return false;
    float ground = 0.0f;
    if (!terrain().getHeight(player.x(), player.z(), ground)) ground = 0.0f;
    out.set(player.x(), ground, player.z());
    return true;
}

// Effects advance before the due commands fire, so what a command changes is taken up by the
// effects' update of the next frame.
void MainFrameParts::updateEffects() {
    EffectManager::instance().update();
    // The main game's only firing of the delayed commands: the death countdown and the timed ends
    // of the screen wait here.
    DelayedCommandQueue::instance().fireDueEffects();
}

// The device is passed on without a test, because drawScenePass has already returned when there is
// none. The same holds for the damage numbers and the particles.
void MainFrameParts::drawEffects() {
    EffectManager::instance().drawAll(device());
}

void MainFrameParts::drawDamageNumbers() {
    DamageNumberManager::instance().draw(device());
}

void MainFrameParts::drawParticles() {
    ParticleEffectManager::instance().draw(device());
}

void MainFrameParts::renderShadows() {
    ShadowManager::instance().render();
}

// Must be read after renderShadows: mainPreFrame runs that earlier in the frame, so the matrix and
// the texture belong together.
void MainFrameParts::shadowProjection(Platform::GfxMatrix& out) {
    out = frameMatrixOf(ShadowManager::instance().textureMatrix());
}

Platform::GfxBaseTexture* MainFrameParts::shadowTexture() {
    return ShadowManager::instance().shadowTexture();
}

void MainFrameParts::drawShadows() {
    ShadowManager::instance().draw();
}

void MainFrameParts::setSkyStates(const Vec3& eye) {
    if (GfxDevice* d = device()) setSkyPassStates(*d, Sky::instance(), eye);
}

void MainFrameParts::drawSky(const Vec3& eye) {
    if (GfxDevice* d = device()) drawSkyBehind(*d, Sky::instance(), eye);
}

// Needs the scope operator too, since the bare name would find this method, which takes no
// arguments.
void MainFrameParts::drawPrecipitation() {
    ::drawPrecipitation(Rain::instance(), Snow::instance());
}

void MainFrameParts::drawLensFlare() {
    if (GfxDevice* d = device())
        drawLensFlarePass(*d, LensFlare::instance(), Sun::instance().worldPosition());
}

// Built on first use, so it does not depend on the order in which static objects are initialised.
MainFrameParts& MainFrameParts::game() {
    static MainFrameParts parts;
    return parts;
}

void setMainFrameParts(MainFrameParts* parts) {
    installedFrameParts = parts;
}

void bindMainFrameCallbacks(Vantrel::GView* view, void* handler) {
    if (view == nullptr) return;
    view->setCallback(Vantrel::GView::ON_CULLED, mainPreFrame, handler);
    // The sky's states come first, as the terrain and the scene graph rely on them; its pixels come
    // after the opaque terrain, so that the terrain's depth hides every covered sky pixel before it
    // is shaded (at the start view the terrain covers the whole screen). The terrain pass neither
    // blends nor alpha-tests and draws only within the view distance, far inside the far plane, so
    // the picture is the one the sky drawn first gives.
    view->setCallback(Vantrel::GView::ON_DRAW_FIRST, setSkyStates, handler);
    view->setCallback(Vantrel::GView::ON_DRAW_SECOND, drawTerrainAndSky, handler);
    view->setCallback(Vantrel::GView::ON_DRAW_AFTER, drawScenePass, handler);
}

// Each step feeds the next: the tick comes first so that the player's position is this frame's,
// and the eye and the ray must be stored before the cull. Without a device the view stays the
// identity, which puts the eye at the origin, and the tick, the cull and the effects still run.
void mainPreFrame(void*) {
    MainFrameParts& parts = frameParts();
    parts.worldTick();
    MainFrameState& state = mainFrameState();
    GfxMatrix viewTransform = GfxMatrix::identity();
    if (GfxDevice* d = parts.device()) d->getTransform(TS_VIEW, &viewTransform);
    const Matrix4 view = matrixOfFrame(viewTransform);
    Matrix4 placement;
    // The view transform takes the world into camera space, so its inverse places the camera and
    // the inverse's translation is the eye. An unrotated view that moves the world by (-5, 0, -2)
    // gives the eye (5, 0, 2). The rigid inverse holds only for rotation and translation, not for
    // scale.
    Matrix4::invertRigid(placement, view);
    placement.getTranslation(state.cameraEye);

    // The ray of this frame goes to the cull: the buildings' test shortens it there, and the
    // shortened ray stands until the next frame. Rebuilt after the cull, as once, it threw away what
    // every test had found.
    Vec3 player;
    // Without a player the ray runs from the eye to the world origin.
    if (!parts.localPlayerPosition(player)) player.set(0.0f, 0.0f, 0.0f);
    Vec3 towards(player.x - state.cameraEye.x, player.y - state.cameraEye.y, player.z - state.cameraEye.z);
    const float length = std::sqrt(towards.x * towards.x + towards.y * towards.y + towards.z * towards.z);
    // A camera exactly on the player has no direction to the player; looking along +z keeps the ray
    // a unit one for the building layer.
    if (length > 0.0f) {
        // With the eye at (0, 30, 40) and the player at the origin the difference is (0, -30,
        // -40), the length 50 and the direction (0, -0.6, -0.8).
        towards.set(towards.x / length, towards.y / length, towards.z / length);
    } else {
        towards.set(0.0f, 0.0f, 1.0f);
    }
    state.cameraToPlayerRay.origin = state.cameraEye;
    state.cameraToPlayerRay.direction = towards;
    // Stored beside the unit direction, so the ray ends at the player. It is 0 in the case of the
    // substituted +z direction.
    state.cameraToPlayerRay.length = length;
    parts.terrain().cullBlocks(view);

    parts.updateEffects();
    // The shadow texture has to be filled here, before the draw callbacks, as the terrain pass
    // projects it later in the same frame.
    parts.renderShadows();
}

void setSkyStates(void*) {
    MainFrameParts& parts = frameParts();
    GfxDevice* d = parts.device();
    if (d == nullptr) return;
    const Vec3& eye = mainFrameState().cameraEye;
    Matrix4 world;
    // Height is left out: an eye at (120, 35, -60) moves the world by (120, 0, -60), so the sky
    // keeps up with the camera sideways but does not rise with it.
    world.setTranslation(eye.x, 0.0f, eye.z);
    d->setTransform(TS_WORLD, frameMatrixOf(world));
    parts.setSkyStates(eye);
}

void drawSky(void*) {
    MainFrameParts& parts = frameParts();
    if (parts.device() == nullptr) return;
    parts.drawSky(mainFrameState().cameraEye);
}

void drawTerrainAndSky(void* handler) {
    drawTerrainPass(handler);
    drawSky(handler);
}

void drawTerrainPass(void*) {
    MainFrameParts& parts = frameParts();
    GfxDevice* d = parts.device();
    if (d == nullptr) return;
    TerrainManager& terrain = parts.terrain();
    // Decides whether the terrain is drawn a second time. Without shadow cells the pass ends after
    // the opaque draws.
    const bool shadows = terrain.collectShadowCells();
    // Takes back the translation setSkyStates put there; otherwise the terrain would slide along
    // with the camera.
    d->setTransform(TS_WORLD, GfxMatrix::identity());
    stageColour(*d, 0, TOP_MODULATE2X, TA_TEXTURE, TA_DIFFUSE);
    d->setTextureStageState(0, TSS_ALPHAOP, TOP_DISABLE);
    stageOff(*d, 1);
    stageOff(*d, 2);
    stageFilters(*d, 0, TEXF_ANISOTROPIC, TEXF_ANISOTROPIC, TEXF_LINEAR);
    applyDayMaterial(*d, SkyMaterialTable::TERRAIN);
    d->setRenderState(RS_LIGHTING, 1);
    d->setRenderState(RS_FOGENABLE, 1);
    d->setRenderState(RS_ZWRITEENABLE, 1);
    d->setRenderState(RS_ZENABLE, 1);
    d->setRenderState(RS_ALPHABLENDENABLE, 0);
    d->setRenderState(RS_ALPHATESTENABLE, 0);
    d->setRenderState(RS_CULLMODE, CULL_CW);
    stageAddress(*d, 0, TADDRESS_WRAP);
    const TerrainDrawFrame frame = terrainFrame(*d, parts, terrain);
    terrain.massBuffer().draw(frame);
    // This batch is opaque and goes with the masses. The other five fx batches wait for
    // drawScenePass, where blending is on.
    terrain.fx6Batch().draw(frame, mainMassNeighbours());
    stageAddress(*d, 0, TADDRESS_MIRROR);
    terrain.tileBuffer().draw(frame);
    if (shadows) drawTerrainShadowPass(*d, parts, terrain, frame);
}

// Draws the blended layers from the ground outwards, over the finished scene. The order matters
// because blending mixes with what is already on the screen. Each block sets just the states that
// differ from the block before it, so moving a block means checking what it inherits.
void drawScenePass(void*) {
    MainFrameParts& parts = frameParts();
    GfxDevice* d = parts.device();
    if (d == nullptr) return;
    TerrainManager& terrain = parts.terrain();
    const TerrainDrawFrame frame = terrainFrame(*d, parts, terrain);
    // The scene graph leaves the last node's transform behind; everything below writes world-space
    // vertices.
    d->setTransform(TS_WORLD, GfxMatrix::identity());
    d->setRenderState(RS_LIGHTING, 1);
    stageColour(*d, 0, TOP_MODULATE2X, TA_TEXTURE, TA_DIFFUSE);
    d->setTextureStageState(0, TSS_ALPHAOP, TOP_DISABLE);
    stageOff(*d, 1);
    stageOff(*d, 2);
    stageFilters(*d, 0, TEXF_LINEAR, TEXF_LINEAR, TEXF_LINEAR);
    stageAddress(*d, 0, TADDRESS_WRAP);
    stageAddress(*d, 1, TADDRESS_WRAP);
    applyDayMaterial(*d, SkyMaterialTable::TERRAIN);
    // Depth is still tested, so solid things hide these layers, but not written, so one
    // translucent layer does not cut holes into the next.
    d->setRenderState(RS_ZWRITEENABLE, 0);
    d->setRenderState(RS_ZENABLE, 1);
    d->setRenderState(RS_ALPHATESTENABLE, 0);
    d->setRenderState(RS_ALPHABLENDENABLE, 1);

    // Far terrain.
    d->setRenderState(RS_TEXTUREFACTOR, FAR_TERRAIN_FACTOR);
    // The factor's alpha is 0x50, or 80 of 255, so a fully opaque texel covers about 31 percent of
    // what lies behind it.
    stageAlpha(*d, 0, TOP_MODULATE, TA_TEXTURE, TA_TFACTOR);
    blend(*d, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
    terrain.tileBuffer().drawFar(frame);
    terrain.massBuffer().drawFar(frame);

    // Overlay layers.
    d->setRenderState(RS_CULLMODE, CULL_NONE);
    applyPassMaterial(*d, SkyMaterialTable::overlayMaterial());
    blend(*d, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
    stageColour(*d, 0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
    stageAlpha(*d, 0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
    stageColour(*d, 1, TOP_MODULATE2X, TA_TEXTURE, TA_CURRENT);
    // ADDSMOOTH gives a + b - a * b: alphas of 0.5 and 0.5 make 0.75, and the sum cannot pass 1.
    // Just the fx2 and fx4 batches use this second texture; the stage goes off before the others.
    stageAlpha(*d, 1, TOP_ADDSMOOTH, TA_TEXTURE, TA_CURRENT);
    stageFilters(*d, 1, TEXF_LINEAR, TEXF_LINEAR, TEXF_LINEAR);
    MassNeighbours& neighbours = mainMassNeighbours();
    terrain.fx2Batch().draw(frame, neighbours);
    terrain.fx4Batch().draw(frame, neighbours);
    stageOff(*d, 1);
    terrain.fx1Batch().draw(frame, neighbours);
    terrain.fx3Batch().draw(frame, neighbours);
    terrain.fx5Batch().draw(frame, neighbours);

    // Buildings near the camera and the animated ones.
    applyDayMaterial(*d, SkyMaterialTable::TERRAIN);
    // Buildings are solid apart from their cut-out texels. They write depth again, and texels the
    // alpha test rejects leave neither colour nor depth, so what lies behind shows through.
    d->setRenderState(RS_ZWRITEENABLE, 1);
    d->setRenderState(RS_ALPHATESTENABLE, 1);
    blend(*d, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
    stageColour(*d, 0, TOP_MODULATE2X, TA_TEXTURE, TA_DIFFUSE);
    // Takes the texture's alpha alone, so vertex alpha cannot sway the alpha test or the blend.
    stageAlpha(*d, 0, TOP_SELECTARG1, TA_TEXTURE, TA_DIFFUSE);
    stageOff(*d, 1);
    terrain.massBuffer().drawByDistance(frame, neighbours);
    terrain.massBuffer().drawAnimated(frame, neighbours);

    // Blob shadows.
    d->setRenderState(RS_LIGHTING, 0);
    d->setRenderState(RS_FOGENABLE, 0);
    d->setTextureStageState(0, TSS_MIPFILTER, TEXF_NONE);
    parts.drawShadows();

    // Effects.
    d->setRenderState(RS_ZWRITEENABLE, 0);
    d->setRenderState(RS_ALPHATESTENABLE, 0);
    d->setRenderState(RS_LIGHTING, 0);
    d->setRenderState(RS_FOGENABLE, 0);
    // The result is source + destination * (1 - source). Black texels leave the picture as it is,
    // and 0.5 over 0.5 gives 0.75, so overlapping effects brighten without running past full
    // white.
    blend(*d, BLEND_ONE, BLEND_INVSRCCOLOR);
    d->setTextureStageState(0, TSS_ALPHAOP, TOP_DISABLE);
    stageOff(*d, 1);
    d->setRenderState(RS_TEXTUREFACTOR, EFFECT_FACTOR);
    d->setVertexShader(EFFECT_VERTEX_FORMAT);
    stageColour(*d, 0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
    stageAlpha(*d, 0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
    parts.drawEffects();

    // Damage numbers.
    blend(*d, BLEND_SRCALPHA, BLEND_INVSRCALPHA);
    stageColour(*d, 0, TOP_MODULATE2X, TA_TEXTURE, TA_DIFFUSE);
    stageAlpha(*d, 0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
    // Point sampling without mip levels keeps the edges of the digits sharp.
    stageFilters(*d, 0, TEXF_POINT, TEXF_POINT, TEXF_NONE);
    parts.drawDamageNumbers();

    // Rain and snow set their own states.
    parts.drawPrecipitation();

    // Particles.
    d->setRenderState(RS_ZWRITEENABLE, 0);
    stageColour(*d, 0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
    stageAlpha(*d, 0, TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE);
    parts.drawParticles();

    // Comes last, so nothing in this pass covers the flare.
    parts.drawLensFlare();
}
