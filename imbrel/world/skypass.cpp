#include "imbrel/world/skypass.h"

#include "imbrel/world/lensflare.h"
#include "imbrel/world/sky.h"
#include "platform/gfx/pgfxdevice.h"
#include "platform/gfx/pgfxtypes.h"

namespace {

void setSkyStageColour(Platform::GfxDevice& d, uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
    d.setTextureStageState(stage, Platform::TSS_COLOROP, op);
    d.setTextureStageState(stage, Platform::TSS_COLORARG1, arg1);
    d.setTextureStageState(stage, Platform::TSS_COLORARG2, arg2);
}

void setSkyStageAlpha(Platform::GfxDevice& d, uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
    d.setTextureStageState(stage, Platform::TSS_ALPHAOP, op);
    d.setTextureStageState(stage, Platform::TSS_ALPHAARG1, arg1);
    d.setTextureStageState(stage, Platform::TSS_ALPHAARG2, arg2);
}

// Every state a draw of the sky could change and a later pass could find: what the sky pass drawn
// behind the terrain puts back, so that the passes after it start from the terrain pass's states.
// The stream and index buffers are left out: every draw binds its own.
class KeptDeviceStates {
public:
    explicit KeptDeviceStates(Platform::GfxDevice& d) : device_(d) {
        for (uint32_t state = 0; state < Platform::RS_COUNT; ++state)
            d.getRenderState(state, &render_[state]);
        for (uint32_t stage = 0; stage < STAGES; ++stage) {
            for (uint32_t type = 0; type < Platform::TSS_COUNT; ++type)
                d.getTextureStageState(stage, type, &stages_[stage][type]);
            textures_[stage] = d.getTexture(stage);
        }
        d.getTransform(Platform::TS_WORLD, &world_);
        d.getViewport(&viewport_);
        d.getMaterial(&material_);
        fvf_ = d.getVertexShader();
    }
    ~KeptDeviceStates() {
        Platform::GfxDevice& d = device_;
        // Only what changed goes back: an unchanged state costs the device nothing to keep.
        for (uint32_t state = 0; state < Platform::RS_COUNT; ++state) {
            uint32_t now = 0;
            d.getRenderState(state, &now);
            if (now != render_[state]) d.setRenderState(state, render_[state]);
        }
        for (uint32_t stage = 0; stage < STAGES; ++stage) {
            for (uint32_t type = 0; type < Platform::TSS_COUNT; ++type) {
                uint32_t now = 0;
                d.getTextureStageState(stage, type, &now);
                if (now != stages_[stage][type]) d.setTextureStageState(stage, type, stages_[stage][type]);
            }
            if (d.getTexture(stage) != textures_[stage]) d.setTexture(stage, textures_[stage]);
        }
        d.setTransform(Platform::TS_WORLD, world_);
        d.setViewport(viewport_);
        d.setMaterial(material_);
        if (d.getVertexShader() != fvf_) d.setVertexShader(fvf_);
    }
    KeptDeviceStates(const KeptDeviceStates&) = delete;
    KeptDeviceStates& operator=(const KeptDeviceStates&) = delete;

private:
    static constexpr uint32_t STAGES = 4;
    Platform::GfxDevice& device_;
    uint32_t render_[Platform::RS_COUNT] = {};
    uint32_t stages_[STAGES][Platform::TSS_COUNT] = {};
    Platform::GfxBaseTexture* textures_[STAGES] = {};
    Platform::GfxMatrix world_{};
    Platform::GfxViewport viewport_{};
    Platform::GfxMaterial material_{};
    uint32_t fvf_ = 0;
};

enum class SkyDraws {
    // The states only: what the passes after the sky rely on.
    none,
    // Over whatever is on the frame, the depth test off.
    overAll,
    // Depth-tested at the far plane, behind what is already drawn.
    behindDrawn,
};

void runSkyPass(Platform::GfxDevice& d, Sky& sky, const Vantrel::Vec3& eye, SkyDraws draws) {
    const bool drawn = draws != SkyDraws::none;
    Platform::GfxMatrix world{};
    for (int i = 0; i < 4; ++i) world.m[i][i] = 1.0f;
    world.m[3][0] = eye.x;
    world.m[3][2] = eye.z;
    d.setTransform(Platform::TS_WORLD, world);

    d.setRenderState(Platform::RS_LIGHTING, 0);
    d.setRenderState(Platform::RS_FOGENABLE, 0);
    d.setRenderState(Platform::RS_ZWRITEENABLE, 0);
    if (draws == SkyDraws::behindDrawn) {
        d.setRenderState(Platform::RS_ZENABLE, 1);
        d.setRenderState(Platform::RS_ZFUNC, Platform::CMP_LESSEQUAL);
    } else {
        d.setRenderState(Platform::RS_ZENABLE, 0);
    }
    d.setRenderState(Platform::RS_ALPHABLENDENABLE, 0);
    d.setRenderState(Platform::RS_ALPHATESTENABLE, 0);
    d.setRenderState(Platform::RS_FILLMODE, Platform::FILL_SOLID);
    d.setRenderState(Platform::RS_CULLMODE, Platform::CULL_CW);
    d.setRenderState(Platform::RS_SHADEMODE, Platform::SHADE_GOURAUD);
    for (uint32_t stage = 0; stage < 4; ++stage) {
        d.setTextureStageState(stage, Platform::TSS_COLOROP, Platform::TOP_DISABLE);
        d.setTextureStageState(stage, Platform::TSS_ALPHAOP, Platform::TOP_DISABLE);
    }
    for (uint32_t stage = 0; stage < 3; ++stage) {
        d.setTextureStageState(stage, Platform::TSS_MINFILTER, Platform::TEXF_LINEAR);
        d.setTextureStageState(stage, Platform::TSS_MAGFILTER, Platform::TEXF_LINEAR);
        d.setTextureStageState(stage, Platform::TSS_MIPFILTER, Platform::TEXF_LINEAR);
        d.setTextureStageState(stage, Platform::TSS_ADDRESSU, Platform::TADDRESS_WRAP);
        d.setTextureStageState(stage, Platform::TSS_ADDRESSV, Platform::TADDRESS_WRAP);
    }
    d.setRenderState(Platform::RS_POINTSPRITEENABLE, 0);
    d.setRenderState(Platform::RS_POINTSCALEENABLE, 0);

    if (sky.stars().showsStars()) {
        setSkyStageColour(d, 0, Platform::TOP_MODULATE, Platform::TA_TEXTURE, Platform::TA_TFACTOR);
        setSkyStageColour(d, 1, Platform::TOP_ADDSMOOTH, Platform::TA_CURRENT, Platform::TA_DIFFUSE);
    } else {
        // Without star brightness the star texels times black add nothing: black add-smooth the sky
        // colour is that colour exactly, so the dome's colours alone give the same pixels without
        // reading the texture at every one of them (the whole screen behind the world).
        // Stage 1 stays off as set above.
        setSkyStageColour(d, 0, Platform::TOP_SELECTARG1, Platform::TA_DIFFUSE, Platform::TA_DIFFUSE);
    }
    if (drawn) sky.drawStars();

    d.setRenderState(Platform::RS_ALPHABLENDENABLE, 1);
    d.setRenderState(Platform::RS_SRCBLEND, Platform::BLEND_SRCALPHA);
    d.setRenderState(Platform::RS_DESTBLEND, Platform::BLEND_ONE);
    setSkyStageColour(d, 0, Platform::TOP_SELECTARG1, Platform::TA_TEXTURE, Platform::TA_DIFFUSE);
    setSkyStageAlpha(d, 0, Platform::TOP_SELECTARG1, Platform::TA_TEXTURE, Platform::TA_DIFFUSE);
    d.setTextureStageState(1, Platform::TSS_COLOROP, Platform::TOP_DISABLE);
    d.setRenderState(Platform::RS_CULLMODE, Platform::CULL_NONE);
    if (drawn) sky.drawSun();
    if (drawn) sky.drawMoon();

    d.setRenderState(Platform::RS_DESTBLEND, Platform::BLEND_INVSRCALPHA);
    setSkyStageColour(d, 0, Platform::TOP_MODULATE, Platform::TA_TEXTURE, Platform::TA_DIFFUSE);
    setSkyStageAlpha(d, 0, Platform::TOP_SELECTARG1, Platform::TA_TEXTURE, Platform::TA_DIFFUSE);
    d.setTextureStageState(1, Platform::TSS_COLOROP, Platform::TOP_DISABLE);
    d.setTextureStageState(1, Platform::TSS_ALPHAOP, Platform::TOP_DISABLE);
    if (drawn) sky.drawClouds();
}

}  // namespace

void drawSkyPass(Platform::GfxDevice& d, Sky& sky, const Vantrel::Vec3& eye) {
    runSkyPass(d, sky, eye, SkyDraws::overAll);
}

void setSkyPassStates(Platform::GfxDevice& d, Sky& sky, const Vantrel::Vec3& eye) {
    runSkyPass(d, sky, eye, SkyDraws::none);
}

void drawSkyBehind(Platform::GfxDevice& d, Sky& sky, const Vantrel::Vec3& eye) {
    KeptDeviceStates kept(d);
    Platform::GfxViewport viewport{};
    d.getViewport(&viewport);
    // Every sky fragment at the far plane: it passes only where the depth buffer still holds the
    // cleared far depth, i.e. exactly where nothing opaque was drawn, and the sky's own elements all
    // pass over each other as when the depth test was off.
    viewport.minZ = 1.0f;
    viewport.maxZ = 1.0f;
    d.setViewport(viewport);
    runSkyPass(d, sky, eye, SkyDraws::behindDrawn);
}

void drawLensFlarePass(Platform::GfxDevice& d, LensFlare& flare, const Vantrel::Vec3& sunWorld) {
    d.setRenderState(Platform::RS_LIGHTING, 0);
    d.setRenderState(Platform::RS_FOGENABLE, 0);
    d.setRenderState(Platform::RS_ZWRITEENABLE, 0);
    d.setRenderState(Platform::RS_ALPHATESTENABLE, 0);
    d.setRenderState(Platform::RS_ALPHABLENDENABLE, 1);
    d.setRenderState(Platform::RS_SRCBLEND, Platform::BLEND_SRCALPHA);
    d.setRenderState(Platform::RS_DESTBLEND, Platform::BLEND_ONE);
    setSkyStageColour(d, 0, Platform::TOP_MODULATE, Platform::TA_TEXTURE, Platform::TA_DIFFUSE);
    setSkyStageAlpha(d, 0, Platform::TOP_MODULATE, Platform::TA_TEXTURE, Platform::TA_DIFFUSE);
    d.setTextureStageState(1, Platform::TSS_COLOROP, Platform::TOP_DISABLE);
    d.setTextureStageState(1, Platform::TSS_ALPHAOP, Platform::TOP_DISABLE);
    flare.drawFor(sunWorld);
}
