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

}  // namespace

void drawSkyPass(Platform::GfxDevice& d, Sky& sky, const Vantrel::Vec3& eye) {
    Platform::GfxMatrix world{};
    for (int i = 0; i < 4; ++i) world.m[i][i] = 1.0f;
    world.m[3][0] = eye.x;
    world.m[3][2] = eye.z;
    d.setTransform(Platform::TS_WORLD, world);

    d.setRenderState(Platform::RS_LIGHTING, 0);
    d.setRenderState(Platform::RS_FOGENABLE, 0);
    d.setRenderState(Platform::RS_ZWRITEENABLE, 0);
    d.setRenderState(Platform::RS_ZENABLE, 0);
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
    sky.drawStars();

    d.setRenderState(Platform::RS_ALPHABLENDENABLE, 1);
    d.setRenderState(Platform::RS_SRCBLEND, Platform::BLEND_SRCALPHA);
    d.setRenderState(Platform::RS_DESTBLEND, Platform::BLEND_ONE);
    setSkyStageColour(d, 0, Platform::TOP_SELECTARG1, Platform::TA_TEXTURE, Platform::TA_DIFFUSE);
    setSkyStageAlpha(d, 0, Platform::TOP_SELECTARG1, Platform::TA_TEXTURE, Platform::TA_DIFFUSE);
    d.setTextureStageState(1, Platform::TSS_COLOROP, Platform::TOP_DISABLE);
    d.setRenderState(Platform::RS_CULLMODE, Platform::CULL_NONE);
    sky.drawSun();
    sky.drawMoon();

    d.setRenderState(Platform::RS_DESTBLEND, Platform::BLEND_INVSRCALPHA);
    setSkyStageColour(d, 0, Platform::TOP_MODULATE, Platform::TA_TEXTURE, Platform::TA_DIFFUSE);
    setSkyStageAlpha(d, 0, Platform::TOP_SELECTARG1, Platform::TA_TEXTURE, Platform::TA_DIFFUSE);
    d.setTextureStageState(1, Platform::TSS_COLOROP, Platform::TOP_DISABLE);
    d.setTextureStageState(1, Platform::TSS_ALPHAOP, Platform::TOP_DISABLE);
    sky.drawClouds();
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
