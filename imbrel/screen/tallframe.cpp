/*
 * Builds the shared pieces of a tall side window and hands back pointers to them, while the window
 * holds them as children.
 */
#include "imbrel/screen/tallframe.h"

namespace {
constexpr uint32_t TALL_FRAME_WHITE = 0xFFFFFFFFu;
}

TallWindowFrame addTallWindowFrame(Vantrel::GUPanel& window, Platform::GfxTexture* atlas2,
                                   Platform::GfxTexture* atlas8) {
    // The body starts where the top ends: 85 + 647 makes the frame 732 high.
    TallWindowFrame frame;
    frame.top = new Vantrel::GUComponent(atlas2, 0, 0, 318, 85, 0, 647, TALL_FRAME_WHITE);
    window.addChild(frame.top);
    frame.body = new Vantrel::GUComponent(atlas8, 0, 85, 318, 647, 318, 0, TALL_FRAME_WHITE);
    window.addChild(frame.body);
    return frame;
}

Vantrel::GUButton* addTallWindowClose(Vantrel::GUPanel& window, Platform::GfxTexture* atlas2, int closeId) {
    // Sits flush in the frame's corner: 259 + 59 = 318 and 655 + 77 = 732.
    auto* close =
        new Vantrel::GUButton(atlas2, 259, 655, 59, 77, 301, 947, 360, 947, 301, 947, TALL_FRAME_WHITE);
    window.addChild(close, closeId);
    return close;
}
