#include "vantrel/gui/vgudraw.h"

namespace Vantrel {

namespace {
GUSpriteSink* installed = nullptr;
}  // namespace

GUSpriteSink* guiSprite() {
    // The device's sprite joins here once the display device is part of the engine.
    return installed;
}

void setGuiSpriteSink(GUSpriteSink* sink) {
    installed = sink;
}

void guiPrepare2DState() {}

void guiBegin3DState() {}

Platform::GfxTexture* guiLoadTexture(const char*, uint32_t) {
    return nullptr;
}

void guiReleaseTexture(Platform::GfxTexture*) {}

Platform::GfxTexture* guiCreateTexture(int, int) {
    return nullptr;
}

bool guiUploadTexture(Platform::GfxTexture*, const uint32_t*, int, int) {
    return false;
}

int guiScreenWidth() {
    return 1024;
}

int guiScreenHeight() {
    return 768;
}

}  // namespace Vantrel
