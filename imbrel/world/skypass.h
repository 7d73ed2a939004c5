#pragma once
// The device states and draw order of the sky pass and of the lens flare at the end of the scene
// pass. Each sets every state it relies on; only the sky drawn behind the terrain puts back what it
// changed, since the passes after it rely on the terrain pass's states.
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
// The states drawSkyPass sets itself (not those its elements' draws set), without drawing: what the
// passes after the sky rely on when the sky is drawn later, behind them.
void setSkyPassStates(Platform::GfxDevice& device, Sky& sky, const Vantrel::Vec3& eye);
// The same picture as drawSkyPass where nothing was drawn on the frame since its clear, and nothing
// where something opaque was: the sky is depth-tested at the far plane (the viewport's depth range
// pinned to 1, less-or-equal) against a depth buffer cleared to 1, so the rasteriser skips every
// covered pixel. Everything drawn so far must lie in front of the far plane by more than the depth
// buffer's last step. Leaves every state as it found it (the stream and index buffers aside).
void drawSkyBehind(Platform::GfxDevice& device, Sky& sky, const Vantrel::Vec3& eye);
// Texture x vertex colour in colour and alpha, added to the frame (source alpha, one), no depth
// writes, lighting and fog off. `sunWorld`: the sun's world position for the frame (the sky's sun).
void drawLensFlarePass(Platform::GfxDevice& device, LensFlare& flare, const Vantrel::Vec3& sunWorld);
