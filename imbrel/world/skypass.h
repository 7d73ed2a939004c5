#pragma once
// The device states and draw order of the sky pass (the frame's first draw) and of the lens flare at
// the end of the scene pass. Each sets every state it relies on rather than saving and restoring.
#include "vantrel/scene/vmath.h"

namespace Platform {
class GfxDevice;
}
class Sky;
class LensFlare;

// World transform: a translation by the eye's x and z. Then stars (texture x texture factor,
// add-smooth the vertex colour), sun and moon (texture added: source alpha, one) and the two cloud
// layers (texture x vertex colour, alpha blended); lighting, fog, depth test and depth writes off.
void drawSkyPass(Platform::GfxDevice& device, Sky& sky, const Vantrel::Vec3& eye);
// Texture x vertex colour in colour and alpha, added to the frame (source alpha, one), no depth
// writes, lighting and fog off. `sunWorld`: the sun's world position for the frame (the sky's sun).
void drawLensFlarePass(Platform::GfxDevice& device, LensFlare& flare, const Vantrel::Vec3& sunWorld);
