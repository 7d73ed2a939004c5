#pragma once
// The title bar the small HUD windows share (minimap, clock): three 11 x 11 buttons on UI texture 1
// (help, drag handle, fold), and the drag handle's registration with the in-game screen.
#include "vantrel/gui/vgupanel.h"

class WindowDragHost;

struct HudTitleButtons {
    Vantrel::GUButton* help = nullptr;
    Vantrel::GUButton* drag = nullptr;
    Vantrel::GUButton* fold = nullptr;
};

struct HudTitleLayout {
    int helpX, dragX, foldX;
    int helpId, dragId, foldId;
};

// Adds the three buttons to `bar` at y 2, in the order help, drag, fold.
HudTitleButtons addHudTitleButtons(Vantrel::GUPanel& bar, Platform::GfxTexture* atlas,
                                   const HudTitleLayout& layout);

// A mouse move with the left button held while the drag handle was the last control under the
// mouse: `window` follows the mouse from here, held where it was grabbed. True when it registered.
bool startHudDrag(WindowDragHost* host, Vantrel::GUPanel& window, const Vantrel::Event& event, int dragId);
