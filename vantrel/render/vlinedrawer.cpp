/*
 * Turns vertex counts into line counts and submits the caller's vertices straight to the device,
 * drawing nothing without a device or with fewer than two vertices.
 */
#include "vantrel/render/vlinedrawer.h"

#include "platform/gfx/pgfxdevice.h"
#include "vantrel/runtime/vgdevice.h"

namespace Vantrel {

namespace {

// The struct's size is passed as the stride, so padding would shift every vertex after the first.
static_assert(sizeof(GLineDrawer::Vertex) == 16, "an XYZ + DIFFUSE vertex is 16 bytes");

void drawLines(uint32_t type, uint32_t primitives, const GLineDrawer::Vertex* vertices) {
    Platform::GfxDevice* device = GDevice::instance().getDevice();
    if (!device || primitives == 0) return;
    device->setVertexShader(Platform::FVF_XYZ | Platform::FVF_DIFFUSE);
    device->drawPrimitiveUP(type, primitives, vertices, sizeof(GLineDrawer::Vertex));
}

}  // namespace

GDeviceLineDrawer& GDeviceLineDrawer::instance() {
    static GDeviceLineDrawer drawer;
    return drawer;
}

void GDeviceLineDrawer::drawLineStrip(const Vertex* vertices, int count) {
    if (count >= 2) drawLines(Platform::PT_LINESTRIP, static_cast<uint32_t>(count - 1), vertices);
}

void GDeviceLineDrawer::drawLineList(const Vertex* vertices, int count) {
    // Five vertices make two separate lines and the last is ignored, while a strip of five makes
    // four.
    if (count >= 2) drawLines(Platform::PT_LINELIST, static_cast<uint32_t>(count / 2), vertices);
}

}  // namespace Vantrel
