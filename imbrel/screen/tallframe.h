#pragma once
// The frame the tall side windows share (emotes, help): 318 wide, a top frame of 85 from UI texture 2
// over a body of 647 from UI texture 8, and the close button at the bottom right on texture 2.
#include "vantrel/gui/vgupanel.h"

struct TallWindowFrame {
    Vantrel::GUComponent* top = nullptr;
    Vantrel::GUComponent* body = nullptr;
};

// Adds the top frame and the body to `window`, before anything that is drawn over them.
TallWindowFrame addTallWindowFrame(Vantrel::GUPanel& window, Platform::GfxTexture* atlas2,
                                   Platform::GfxTexture* atlas8);

// Adds the close button with the id `closeId`: last of the window's controls, so it is drawn over
// the pieces beside it and takes their clicks.
Vantrel::GUButton* addTallWindowClose(Vantrel::GUPanel& window, Platform::GfxTexture* atlas2, int closeId);
