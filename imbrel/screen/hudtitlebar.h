#pragma once
// The title bar the small HUD windows share (minimap, clock): three 11 x 11 buttons on UI texture 1
// (help, drag handle, fold), the bar and the body under it, and the drag handle's registration with the
// in-game screen.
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

inline constexpr int HUD_WINDOW_WIDTH = 135;
inline constexpr int HUD_TITLE_HEIGHT = 16;

struct HudTitleBar {
    Vantrel::GUPanel* bar = nullptr;
    HudTitleButtons buttons;
};
// A small HUD window's top: the title bar (HUD_WINDOW_WIDTH x HUD_TITLE_HEIGHT) cut from `barAtlas` at
// (sourceX, sourceY), with the three buttons on `buttonAtlas`.
HudTitleBar addHudTitleBar(Vantrel::GUPanel& window, Platform::GfxTexture* barAtlas, int sourceX, int sourceY,
                           Platform::GfxTexture* buttonAtlas, const HudTitleLayout& layout);

// The panel right under the title bar, as wide and `height` tall, cut from `atlas` at (sourceX, sourceY):
// what the fold button hides.
Vantrel::GUPanel* addHudBody(Vantrel::GUPanel& window, Platform::GfxTexture* atlas, int height, int sourceX,
                             int sourceY);

// A mouse move with the left button held while the drag handle was the last control under the
// mouse: `window` follows the mouse from here, held where it was grabbed. True when it registered.
bool startHudDrag(WindowDragHost* host, Vantrel::GUPanel& window, const Vantrel::Event& event, int dragId);
