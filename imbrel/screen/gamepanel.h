#pragma once
// The shape every window of the game shares: built once, controls made in createChildren, events
// first routed by the toolkit and then switched on the id of the control that took them, Esc acting
// on its key-up. Side windows slide in from the right edge and out again.
#include <cstdint>

#include "vantrel/gui/vgupanel.h"

struct UiTexEntry;

class GamePanel : public Vantrel::GUPanel {
public:
    static constexpr int KEY_ESCAPE = 27;
    static constexpr int NOTICE_WAITING_FOR_REVIVAL = 812;

    // Members of derived windows start null or zero through their in-class initialisers; the
    // argumentless constructor builds the same empty window.
    GamePanel() = default;
    GamePanel(Platform::GfxTexture* atlas, int x, int y, int width, int height, int atlasX, int atlasY,
              bool modal);

    // Makes the window's controls; a window stops when uiAtlas() finds no UI texture table, leaving
    // the remaining controls null. Nothing happens for a window with no controls of its own.
    virtual void createChildren() {}

    bool onEvent(Vantrel::Event* event) override;

    // The device texture of a UI texture id (id 1's for a missing id), or null without a table.
    static Platform::GfxTexture* uiAtlas(int32_t uiTextureId);
    // The table entry itself (null without a table): what createChildren tests before going on.
    static const UiTexEntry* uiEntry(int32_t uiTextureId);
    // ((screen width - w) / 2, (screen height - h) / 2), integer division.
    static int centerX(int width);
    static int centerY(int height);

protected:
    // Esc's key-up while visible; the default hides the window.
    virtual void onEscape() { setVisible(false); }
    // False for the heads-up display, which no key closes: Esc's key-up passes it by untouched.
    virtual bool closesOnEscape() const { return true; }
    // The left button on a control (the activation event below); true when the id was handled.
    // Nothing happens (false) for a window whose controls all act through events of their own.
    virtual bool onControl(int /*id*/) { return false; }
    // A mouse move over the window, with the id under the mouse (-1 for none). Nothing happens for a
    // window that shows nothing on hover.
    virtual void onHover(int /*id*/) {}

    // Windows the menu bar opens act on the left button-up (event 5) and refuse Esc and their
    // buttons while the player waits for revival; the others act on the click (event 6).
    void setMenuBarWindow(bool menuBar) { menuBarWindow_ = menuBar; }
    bool isMenuBarWindow() const { return menuBarWindow_; }
    // The mouse event on which a window's controls act when it is no menu-bar window: the click
    // (event 6) unless the window says otherwise (the NPC menus act on the press, the conversation
    // on the button-up).
    void setActivation(uint8_t eventType) { activation_ = eventType; }
    // A window that is no menu-bar window but refuses Esc and its buttons (on its own activation
    // event) while the player waits for revival, as those do.
    void setRevivalGuard(bool guard) { revivalGuard_ = guard; }
    static void playOpenCloseSound();

private:
    bool menuBarWindow_ = false;
    bool revivalGuard_ = false;
    uint8_t activation_ = Vantrel::EVENT_MOUSE_CLICK;
};

// Side windows: 318 wide at the right screen edge, sliding `step` pixels a frame. The default snap
// is screen width - 318; the inventory companions stop at screen width - 636 and move 40 a frame.
class SideWindow : public GamePanel {
public:
    static constexpr int WIDTH = 318;
    static constexpr int HEIGHT = 732;
    static constexpr int STEP = 25;

    // Starts off the screen, at screen width + 318.
    SideWindow();
    SideWindow(int x, int y, int width, int height, bool modal);

    // true shows the window and lets it slide in; false lets it slide out and hide itself.
    virtual void setOpen(bool open);
    bool isOpen() const { return open_; }

    void draw() override;

    // One frame of the slide: moves x and hides the window once it is fully out.
    void slideStep();
    void setSlide(int step, int restOffset) {
        step_ = step;
        restOffset_ = restOffset;
    }

protected:
    void onEscape() override { setOpen(false); }

private:
    bool open_ = false;
    int step_ = STEP;
    // The resting x is screen width - restOffset_.
    int restOffset_ = WIDTH;
};
