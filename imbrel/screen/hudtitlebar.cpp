/*
 * Builds the title bar and body of a small HUD window, and turns a mouse move on the bar's drag
 * handle into a window drag. The bar is hung in the window first and then filled with its buttons;
 * the body is added as a separate child of the window. The ids in the layout tie the two halves
 * together: the drag id given to the button is the one startHudDrag must be called with.
 */
#include "imbrel/screen/hudtitlebar.h"

#include "imbrel/screen/ingamelinks.h"

HudTitleButtons addHudTitleButtons(Vantrel::GUPanel& bar, Platform::GfxTexture* atlas,
                                   const HudTitleLayout& l) {
    const uint32_t white = 0xFFFFFFFFu;
    HudTitleButtons b;
    b.help = new Vantrel::GUButton(atlas, l.helpX, 2, 11, 11, 310, 488, 310, 488, 386, 534, white);
    bar.addChild(b.help, l.helpId);
    b.drag = new Vantrel::GUButton(atlas, l.dragX, 2, 11, 11, 321, 488, 321, 488, 105, 309, white);
    bar.addChild(b.drag, l.dragId);
    b.fold = new Vantrel::GUButton(atlas, l.foldX, 2, 11, 11, 332, 488, 321, 488, 116, 309, white);
    bar.addChild(b.fold, l.foldId);
    return b;
}

HudTitleBar addHudTitleBar(Vantrel::GUPanel& window, Platform::GfxTexture* barAtlas, int sourceX, int sourceY,
                           Platform::GfxTexture* buttonAtlas, const HudTitleLayout& layout) {
    HudTitleBar top;
    top.bar = new Vantrel::GUPanel(barAtlas, 0, 0, HUD_WINDOW_WIDTH, HUD_TITLE_HEIGHT, sourceX, sourceY,
                                   false, 0xFFFFFFFFu);
    window.addChild(top.bar);
    top.buttons = addHudTitleButtons(*top.bar, buttonAtlas, layout);
    return top;
}

Vantrel::GUPanel* addHudBody(Vantrel::GUPanel& window, Platform::GfxTexture* atlas, int height, int sourceX,
                             int sourceY) {
    // The body is a child of the window, not of the bar, so hiding it leaves the bar and its
    // buttons in place. With a height of 100 it covers rows 16 to 115 of the window.
    auto* body = new Vantrel::GUPanel(atlas, 0, HUD_TITLE_HEIGHT, HUD_WINDOW_WIDTH, height, sourceX, sourceY,
                                      false, 0xFFFFFFFFu);
    window.addChild(body);
    return body;
}

bool startHudDrag(WindowDragHost* host, Vantrel::GUPanel& window, const Vantrel::Event& event, int dragId) {
    if (event.type != Vantrel::EVENT_MOUSE_MOVE || host == nullptr || window.getActiveId() != dragId ||
        !InGameLinks::current().leftButtonDown())
        return false;
    const Vantrel::GUPoint at = window.getAbsolutePosition();
    // The offset is the mouse position minus the window's corner: a window at (200, 50) grabbed at
    // (260, 58) is held at (60, 8).
    host->startDrag(&window, static_cast<int>(event.args[0]) - at.x, static_cast<int>(event.args[1]) - at.y);
    return true;
}
