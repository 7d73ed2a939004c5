#pragma once
// The windows that dock to the left of the inventory (shop, storage, player trade, stall): 318 x 732,
// sliding 40 pixels a frame to screen width - 636. While one is open the inventory's close button
// (68) is hidden, since the companion's own close button lies where it would be; once the companion
// has slid out and hidden, the button comes back. Their 3D models sit at screen positions: every
// frame the window moves, `followWindow` places them again.
#include "imbrel/screen/gamepanel.h"

class CompanionWindow : public SideWindow {
public:
    static constexpr int STEP = 40, REST_OFFSET = 636;
    static constexpr int NOTICE_ITEM_HELD = 401;

    CompanionWindow();

    void setOpen(bool open) override;
    void draw() override;

protected:
    // One frame of the slide, the models following; the inventory's close button back once hidden.
    virtual void slide();
    virtual void followWindow() = 0;
    // The panel and its children, then the window's own models (called between them while visible).
    virtual void drawModels() = 0;
    static void showInventoryClose(bool shown);
};
